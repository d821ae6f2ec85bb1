// The data set over a store of 1,000,000 rows (ID int64 unique, AMT int64, CODE int64 unique):
//
//   SortByCalculated   the data set re-sorted by a calculated field (KEY = AMT * 7919 mod 1000003,
//                      then ID): every calculated value computed once and the own order built;
//                      peer: the same keys computed and std::stable_sort of (key, id)
//   UpdatesKeepOrder   100,000 single-row updates of AMT, each followed by the data set keeping
//                      its order by KEY; peer: a std::multimap of (key, id) kept up to date, each
//                      update an erase and an insert; StoreAlone_ms: the same updates on the
//                      store without the data set, x_peer_order_only: the data set's own part
//                      (its time less the store's) over the peer's
//   LocateScan         Locate by CODE, which no index covers, 20 keys spread over the rows;
//                      peer: SQLite in memory, SELECT ... WHERE CODE = ? LIMIT 1 without an index
//   LocateIndexed      Locate by CODE under a store index, 100,000 keys; peer: the same query
//                      with an index on CODE
//   Walk               First, then Next to the end, summing AMT through its field (AsLargeInt) and
//                      reading ID as text; peer: a loop over std::vectors of the same values
//
// The Locate phases time Locate, which also moves the cursor and refills the record buffers,
// and LocateRecord alone, the search that the SQLite query does (LocateRecord_ms, x_peer_LocateRecord).
//
// Counters: x_peer is the data set's time over the peer's (below 1: the data set is faster);
// DataSet_ms and Peer_ms the two times. Each phase runs once on a freshly filled table.

#include "data/NDataSet.h"

#include "platform/FormatSettings.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace nux;
using Clock = std::chrono::steady_clock;

constexpr int Rows = 1'000'000;
constexpr int Updates = 100'000;
constexpr int Scans = 20;
constexpr int Seeks = 100'000;

qint64 sortKey(qint64 amount) {
    return amount * 7919 % 1000003;
}

struct Values {
    std::vector<qint64> amounts;
    std::vector<qint64> codes;    // a permutation of 0 .. Rows - 1, spread out
    std::vector<int> updatedRows; // store positions
    std::vector<qint64> newAmounts;
    std::vector<qint64> scanCodes;
    std::vector<qint64> seekCodes;
};

const Values& values() {
    static const Values v = [] {
        Values d;
        quint64 state = 0x9E3779B97F4A7C15ULL;
        const auto next = [&] {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            return state;
        };
        for (int i = 0; i < Rows; ++i) {
            d.amounts.push_back(qint64(next() % 1000000));
            d.codes.push_back(qint64(i) * 7 + 3);
        }
        for (int i = Rows - 1; i > 0; --i)
            std::swap(d.codes[size_t(i)], d.codes[size_t(next() % quint64(i + 1))]);
        for (int i = 0; i < Updates; ++i) {
            d.updatedRows.push_back(int(next() % Rows));
            d.newAmounts.push_back(qint64(next() % 1000000));
        }
        for (int i = 0; i < Scans; ++i)
            d.scanCodes.push_back(d.codes[size_t(Rows / 2 + int(next() % (Rows / 2)))]);
        for (int i = 0; i < Seeks; ++i)
            d.seekCodes.push_back(d.codes[size_t(next() % Rows)]);
        return d;
    }();
    return v;
}

struct DataSetTable {
    DataSetTable() {
        store.Fields().AddField(QStringLiteral("ID"), dtLong);
        store.Fields().AddField(QStringLiteral("AMT"), dtLong);
        store.Fields().AddField(QStringLiteral("CODE"), dtLong);
        store.Open();
        store.IndexDefs().Add(QStringLiteral("ID"));
        const Values& v = values();
        store.BeginUpdate();
        for (int i = 0; i < Rows; ++i)
            store.AddRow(
                TNRow{TNRowItem(qint64(i)), TNRowItem(v.amounts[size_t(i)]), TNRowItem(v.codes[size_t(i)])});
        store.EndUpdate();
        ds.AddField<plat::TLargeintField>(QStringLiteral("ID"));
        amount = ds.AddField<plat::TLargeintField>(QStringLiteral("AMT"));
        ds.AddField<plat::TLargeintField>(QStringLiteral("CODE"));
        key = ds.AddField<plat::TLargeintField>(QStringLiteral("KEY"));
        key->SetFieldKind(plat::fkCalculated);
        ds.OnCalcFields = [this](plat::TDataSet&) { key->SetAsLargeInt(sortKey(amount->AsLargeInt())); };
        ds.SetDataStore(&store);
        ds.SetIndexFields(QStringLiteral("ID"));
        ds.Open();
    }
    TNDataStore store;
    TNDataSet ds;
    plat::TField* amount = nullptr;
    plat::TField* key = nullptr;
};

void report(benchmark::State& state, double dataSetSeconds, double peerSeconds) {
    state.SetIterationTime(dataSetSeconds);
    state.counters["x_peer"] = dataSetSeconds / peerSeconds;
    state.counters["DataSet_ms"] = dataSetSeconds * 1e3;
    state.counters["Peer_ms"] = peerSeconds * 1e3;
}

double seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

template <class F> void phase(benchmark::State& state, F&& body) {
    const plat::TScopedFormatSettings settings(plat::TFormatSettings::Russian());
    values();
    for (auto _ : state) {
        try {
            body();
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
        }
    }
}

void SortByCalculated(benchmark::State& state) {
    phase(state, [&] {
        DataSetTable table;
        auto start = Clock::now();
        table.ds.SetIndexFields(QStringLiteral("KEY;ID"));
        const double dataSetSeconds = seconds(start);
        if (table.ds.RecordCount() != Rows)
            throw std::runtime_error("the data set lost rows");

        const Values& v = values();
        start = Clock::now();
        std::vector<std::pair<qint64, qint64>> keys;
        keys.reserve(Rows);
        for (int i = 0; i < Rows; ++i)
            keys.emplace_back(sortKey(v.amounts[size_t(i)]), i);
        std::stable_sort(keys.begin(), keys.end());
        const double peerSeconds = seconds(start);
        table.ds.First();
        if (table.ds.FieldByName(QStringLiteral("ID"))->AsLargeInt() != keys.front().second)
            throw std::runtime_error("the orders disagree");
        report(state, dataSetSeconds, peerSeconds);
    });
}

void updateRows(TNDataStore& store, const std::vector<qint64>& amounts) {
    const Values& v = values();
    for (int i = 0; i < Updates; ++i) {
        const int position = v.updatedRows[size_t(i)];
        store.UpdateRow(position, TNRow{TNRowItem(qint64(position)), TNRowItem(amounts[size_t(i)]),
                                        TNRowItem(v.codes[size_t(position)])});
    }
}

void UpdatesKeepOrder(benchmark::State& state) {
    phase(state, [&] {
        const Values& v = values();
        DataSetTable table;
        table.ds.Close();
        // The store alone: what the store itself spends on the updates.
        auto start = Clock::now();
        updateRows(table.store, v.amounts);
        const double storeSeconds = seconds(start);
        table.ds.Open();
        table.ds.SetIndexFields(QStringLiteral("KEY;ID"));
        // The data set's bracket keeps the cursor where it is: each update still reaches the data
        // set on its own and moves the row in its order, but the record buffers are not read again.
        start = Clock::now();
        table.ds.BeginUpdate();
        updateRows(table.store, v.newAmounts);
        table.ds.EndUpdate();
        const double dataSetSeconds = seconds(start);
        table.ds.First();
        const qint64 first = table.ds.FieldByName(QStringLiteral("ID"))->AsLargeInt();

        std::multimap<qint64, qint64> order;
        std::vector<std::multimap<qint64, qint64>::iterator> places(Rows);
        for (int i = 0; i < Rows; ++i)
            places[size_t(i)] = order.emplace(sortKey(v.amounts[size_t(i)]), i);
        start = Clock::now();
        for (int i = 0; i < Updates; ++i) {
            const int row = v.updatedRows[size_t(i)];
            order.erase(places[size_t(row)]);
            places[size_t(row)] = order.emplace(sortKey(v.newAmounts[size_t(i)]), row);
        }
        const double peerSeconds = seconds(start);
        if (first != order.begin()->second)
            throw std::runtime_error("the orders disagree");
        report(state, dataSetSeconds, peerSeconds);
        state.counters["StoreAlone_ms"] = storeSeconds * 1e3;
        state.counters["x_peer_order_only"] = (dataSetSeconds - storeSeconds) / peerSeconds;
    });
}

// --- SQLite -------------------------------------------------------------------------------------

void check(int rc, sqlite3* db, int expected = SQLITE_OK) {
    if (rc != expected)
        throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db));
}

struct SqliteTable {
    explicit SqliteTable(bool indexed) {
        check(sqlite3_open(":memory:", &db), db);
        exec("CREATE TABLE T(ID INTEGER NOT NULL, AMT INTEGER, CODE INTEGER)");
        const Values& v = values();
        sqlite3_stmt* insert = nullptr;
        check(sqlite3_prepare_v2(db, "INSERT INTO T VALUES(?, ?, ?)", -1, &insert, nullptr), db);
        exec("BEGIN");
        for (int i = 0; i < Rows; ++i) {
            sqlite3_bind_int64(insert, 1, i);
            sqlite3_bind_int64(insert, 2, v.amounts[size_t(i)]);
            sqlite3_bind_int64(insert, 3, v.codes[size_t(i)]);
            check(sqlite3_step(insert), db, SQLITE_DONE);
            sqlite3_reset(insert);
        }
        exec("COMMIT");
        sqlite3_finalize(insert);
        if (indexed)
            exec("CREATE UNIQUE INDEX T_CODE ON T(CODE)");
        check(sqlite3_prepare_v2(db, "SELECT ID FROM T WHERE CODE = ? LIMIT 1", -1, &query, nullptr), db);
    }
    ~SqliteTable() {
        sqlite3_finalize(query);
        sqlite3_close(db);
    }
    void exec(const char* sql) { check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db); }
    qint64 find(qint64 code) {
        sqlite3_bind_int64(query, 1, code);
        check(sqlite3_step(query), db, SQLITE_ROW);
        const qint64 id = sqlite3_column_int64(query, 0);
        sqlite3_reset(query);
        return id;
    }
    sqlite3* db = nullptr;
    sqlite3_stmt* query = nullptr;
};

void locatePhase(benchmark::State& state, bool indexed) {
    phase(state, [&] {
        DataSetTable table;
        if (indexed)
            table.store.IndexDefs().Add(QStringLiteral("CODE"));
        const std::vector<qint64>& codes = indexed ? values().seekCodes : values().scanCodes;
        qint64 searchSum = 0;
        auto start = Clock::now();
        for (qint64 code : codes)
            searchSum +=
                table.store.GetRowID(table.ds.LocateRecord(QStringLiteral("CODE"), plat::Variant(code), 0));
        const double searchSeconds = seconds(start);
        qint64 dataSetSum = 0;
        start = Clock::now();
        for (qint64 code : codes) {
            if (!table.ds.Locate(QStringLiteral("CODE"), plat::Variant(code), 0))
                throw std::runtime_error("the data set did not find a code");
            dataSetSum += table.ds.GetRowID();
        }
        const double dataSetSeconds = seconds(start);

        SqliteTable sql(indexed);
        qint64 peerSum = 0;
        start = Clock::now();
        for (qint64 code : codes)
            peerSum += sql.find(code) + 1; // row ids count from 1, IDs from 0
        const double peerSeconds = seconds(start);
        if (dataSetSum != peerSum || searchSum != peerSum)
            throw std::runtime_error("the engines found other rows");
        report(state, dataSetSeconds, peerSeconds);
        state.counters["LocateRecord_ms"] = searchSeconds * 1e3;
        state.counters["x_peer_LocateRecord"] = searchSeconds / peerSeconds;
    });
}

void LocateScan(benchmark::State& state) {
    locatePhase(state, false);
}

void LocateIndexed(benchmark::State& state) {
    locatePhase(state, true);
}

void Walk(benchmark::State& state) {
    phase(state, [&] {
        DataSetTable table;
        const Values& v = values();
        plat::TField* id = table.ds.FieldByName(QStringLiteral("ID"));
        auto start = Clock::now();
        qint64 sum = 0;
        qsizetype textSize = 0;
        for (table.ds.First(); !table.ds.Eof(); table.ds.Next()) {
            sum += table.amount->AsLargeInt();
            textSize += id->AsString().size();
        }
        const double dataSetSeconds = seconds(start);

        std::vector<qint64> ids(Rows);
        for (int i = 0; i < Rows; ++i)
            ids[size_t(i)] = i;
        start = Clock::now();
        qint64 peerSum = 0;
        qsizetype peerTextSize = 0;
        for (int i = 0; i < Rows; ++i) {
            peerSum += v.amounts[size_t(i)];
            peerTextSize += QString::number(ids[size_t(i)]).size();
        }
        const double peerSeconds = seconds(start);
        if (sum != peerSum || textSize != peerTextSize)
            throw std::runtime_error("the walks disagree");
        report(state, dataSetSeconds, peerSeconds);
    });
}

void phaseArgs(benchmark::internal::Benchmark* b) {
    b->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(SortByCalculated)->Apply(phaseArgs);
BENCHMARK(UpdatesKeepOrder)->Apply(phaseArgs);
BENCHMARK(LocateScan)->Apply(phaseArgs);
BENCHMARK(LocateIndexed)->Apply(phaseArgs);
BENCHMARK(Walk)->Apply(phaseArgs);

} // namespace
