// The data store against SQLite in memory on the same table: ID int64 under a unique index, NAME
// text, AMOUNT currency, DATE date-time, at 10,000, 1,000,000 and 5,000,000 rows (the argument).
// Each benchmark is one phase, run once on both engines from a freshly filled table; the fill
// itself is timed only in BulkAdd. SQLite runs three ways: with the unique index on ID, with ID as
// its INTEGER PRIMARY KEY (the row id itself), and with the unique index on a connection opened
// without its mutex.
//
//   BulkAdd      every row added in one bracket (SQLite: one transaction, a prepared INSERT)
//   LookupByKey  every ID once, in random order, reading AMOUNT of the row found; also beside a
//                binary search over a sorted std::vector of the keys with the amounts beside them
//   Update       AMOUNT of a tenth of the rows found by ID, in one bracket / one transaction
//   Delete       another tenth of the rows found by ID, in one bracket / one transaction
//   StreamSave   the store to its stream form / sqlite3_serialize of the database
//   StreamLoad   a closed store from that stream / sqlite3_deserialize of that image and a scan
//                of every row, which is what it takes before the rows are all in reach
//
// The two engines keep different things. The store's stream holds the definitions and every value
// as text, and loading it parses each value and rebuilds the rows and the index. SQLite's image is
// its pages as they are, so serialize copies the pages out and deserialize merely adopts a copy of
// the buffer as the database.
//
// Counters: x_SQLite is the store's time over SQLite's (below 1: the store is faster), with the
// unique index; x_SQLite_IPK and x_SQLite_NoMutex the same against the other two ways; x_Vector
// the lookup's time over the sorted vector's. Store_ms and SQLite_ms are the two times; the stream
// phases give Store_cpu_ms and SQLite_cpu_ms, the process's CPU time, beside them, as the store
// uses every core there. BulkAdd also reports the heap each engine holds per row once the table is
// filled: Store_B/row and SQLite_heap_B/row from mallinfo2(), which counts what malloc hands out
// with its own overhead, and SQLite_B/row from sqlite3_memory_used(), SQLite's own count. The
// stream phases report the bytes per row of the stream and of the image. BulkAdd breaks the
// store's bytes down too: Store_cells_B/row, the value cells alone; Store_block_B/row, the row
// blocks with their headers and offset tables; Store_heap_rows_B/row, what the heap holds for them
// (headers, rounding and slabs included), counted on the same rows built again. The rest of Store_B/row is
// the row table and the index.

#include "data/NDataStore.h"

#include "platform/Classes.h"
#include "platform/Currency.h"
#include "platform/DateTime.h"
#include "platform/FormatSettings.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace nux;
using Clock = std::chrono::steady_clock;

// The table's values, made once per size from a fixed seed so that every run sees the same rows.
struct TableData {
    int rows = 0;
    int changed = 0;
    std::vector<qint64> ids;    // a permutation of spread-out keys, so neither engine gets sorted input
    std::vector<QString> names; // a Russian or Latin name and a number, 6 to 20 characters
    std::vector<std::string> utf8Names;
    std::vector<qint64> amounts; // ten-thousandths, whole kopecks
    std::vector<double> dates;   // whole days
    std::vector<int> lookupOrder;
    std::vector<int> updated;
    std::vector<qint64> newAmounts;
    std::vector<int> deleted;
};

class Random {
public:
    quint64 Next() {
        FState ^= FState << 13;
        FState ^= FState >> 7;
        FState ^= FState << 17;
        return FState;
    }
    int Below(int bound) { return int(Next() % quint64(bound)); }
    template <class T> void Shuffle(std::vector<T>& items) {
        for (int i = int(items.size()) - 1; i > 0; --i)
            std::swap(items[size_t(i)], items[size_t(Below(i + 1))]);
    }

private:
    quint64 FState = 88172645463325252ULL;
};

std::vector<int> permutation(Random& random, int rows) {
    std::vector<int> order(static_cast<size_t>(rows));
    std::iota(order.begin(), order.end(), 0);
    random.Shuffle(order);
    return order;
}

// The data of the size asked for; only one size is kept at a time.
const TableData& tableData(int rows) {
    static TableData data;
    if (data.rows == rows)
        return data;
    static const char16_t* const Kinds[] = {u"Счёт", u"ООО «Ромашка»", u"Account", u"ИП Петров",
                                            u"Supplier Ltd"};
    data = TableData();
    TableData& d = data;
    d.rows = rows;
    d.changed = rows / 10;
    Random random;
    for (int row : permutation(random, rows))
        d.ids.push_back(1'000'000'000LL + 7LL * row);
    for (int i = 0; i < rows; ++i) {
        d.names.push_back(QString::fromUtf16(Kinds[random.Below(5)]) + u' ' +
                          QString::number(random.Below(1'000'000)));
        d.utf8Names.push_back(d.names.back().toStdString());
        d.amounts.push_back((qint64(random.Below(2'000'000'000)) - 1'000'000'000) * 100);
        d.dates.push_back(43831.0 + random.Below(2000)); // from 2020-01-01
    }
    d.lookupOrder = permutation(random, rows);
    const std::vector<int> picked = permutation(random, rows);
    d.updated.assign(picked.begin(), picked.begin() + d.changed);
    d.deleted.assign(picked.begin() + d.changed, picked.begin() + 2 * d.changed);
    for (int i = 0; i < d.changed; ++i)
        d.newAmounts.push_back(qint64(random.Below(1'000'000)) * 100);
    return d;
}

size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

double cpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

template <class F> double secondsOf(F&& f) {
    const auto start = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Wall and CPU time of f.
struct Times {
    double Wall;
    double Cpu;
};
template <class F> Times timesOf(F&& f) {
    const double cpu = cpuSeconds();
    const double wall = secondsOf(std::forward<F>(f));
    return {wall, cpuSeconds() - cpu};
}

// --- the store ------------------------------------------------------------------------------

constexpr int AmountField = 2;

std::unique_ptr<TNDataStore> emptyStore() {
    auto store = std::make_unique<TNDataStore>();
    store->SetName(QStringLiteral("BENCH"));
    store->Fields().AddField(QStringLiteral("ID"), dtLong);
    store->Fields().AddField(QStringLiteral("NAME"), dtString);
    store->Fields().AddField(QStringLiteral("AMOUNT"), dtCurrency);
    store->Fields().AddField(QStringLiteral("DATE"), dtDateTime);
    store->IndexDefs().Add(QStringLiteral("ID"));
    return store;
}

// Rows go in as native values through the row builder, as a data set posts its record buffer.
void fillStore(TNDataStore& store, const TableData& d) {
    TNBinaryRowBuilder builder;
    store.Open();
    store.BeginUpdate();
    for (int i = 0; i < d.rows; ++i) {
        builder.AddLong(false, d.ids[size_t(i)]);
        builder.AddStr(d.names[size_t(i)]);
        builder.AddCurrency(false, plat::Currency::FromRaw(d.amounts[size_t(i)]));
        builder.AddDateTime(false, d.dates[size_t(i)]);
        store.AddBinaryRow(builder.Build());
    }
    store.EndUpdate();
}

std::unique_ptr<TNDataStore> filledStore(const TableData& d) {
    auto store = emptyStore();
    fillStore(*store, d);
    return store;
}

int findStore(TNDataStore& store, qint64 id) {
    int position = -1;
    if (!store.FindRecByIndex(QStringLiteral("ID"), plat::Variant(id), position))
        throw std::runtime_error("store: a key was not found");
    return position;
}

// --- SQLite -----------------------------------------------------------------------------------

void check(int rc, sqlite3* db, int expected = SQLITE_OK) {
    if (rc != expected)
        throw std::runtime_error(std::string("sqlite: ") + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
}

class Statement {
public:
    Statement(sqlite3* db, const char* sql) : FDb(db) {
        check(sqlite3_prepare_v2(db, sql, -1, &FStmt, nullptr), db);
    }
    ~Statement() { sqlite3_finalize(FStmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    sqlite3_stmt* get() const { return FStmt; }
    void Done() {
        check(sqlite3_step(FStmt), FDb, SQLITE_DONE);
        sqlite3_reset(FStmt);
    }

private:
    sqlite3* FDb;
    sqlite3_stmt* FStmt = nullptr;
};

// The three ways SQLite runs here.
enum class Way { Indexed, IntegerPrimaryKey, NoMutex };
constexpr Way Ways[] = {Way::Indexed, Way::IntegerPrimaryKey, Way::NoMutex};
const char* const WayCounter[] = {"x_SQLite", "x_SQLite_IPK", "x_SQLite_NoMutex"};

struct SqliteDb {
    explicit SqliteDb(Way way = Way::Indexed) {
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                          (way == Way::NoMutex ? SQLITE_OPEN_NOMUTEX : SQLITE_OPEN_FULLMUTEX);
        check(sqlite3_open_v2(":memory:", &db, flags, nullptr), db);
    }
    ~SqliteDb() { sqlite3_close(db); }
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;

    void Exec(const char* sql) const { check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db); }

    sqlite3* db = nullptr;
};

// AMOUNT keeps the exact count of ten-thousandths, DATE the day count: what the store keeps.
void createTable(const SqliteDb& sql, Way way) {
    if (way == Way::IntegerPrimaryKey)
        sql.Exec("CREATE TABLE BENCH(ID INTEGER PRIMARY KEY, NAME TEXT, AMOUNT INTEGER, DATE REAL);");
    else
        sql.Exec("CREATE TABLE BENCH(ID INTEGER NOT NULL, NAME TEXT, AMOUNT INTEGER, DATE REAL);"
                 "CREATE UNIQUE INDEX BENCH_ID ON BENCH(ID);");
}

void fillSqlite(const SqliteDb& sql, const TableData& d) {
    Statement insert(sql.db, "INSERT INTO BENCH(ID, NAME, AMOUNT, DATE) VALUES(?, ?, ?, ?)");
    sql.Exec("BEGIN");
    for (int i = 0; i < d.rows; ++i) {
        const std::string& name = d.utf8Names[size_t(i)];
        sqlite3_bind_int64(insert.get(), 1, d.ids[size_t(i)]);
        sqlite3_bind_text(insert.get(), 2, name.data(), int(name.size()), SQLITE_STATIC);
        sqlite3_bind_int64(insert.get(), 3, d.amounts[size_t(i)]);
        sqlite3_bind_double(insert.get(), 4, d.dates[size_t(i)]);
        insert.Done();
    }
    sql.Exec("COMMIT");
}

std::unique_ptr<SqliteDb> filledSqlite(const TableData& d, Way way = Way::Indexed) {
    auto sql = std::make_unique<SqliteDb>(way);
    createTable(*sql, way);
    fillSqlite(*sql, d);
    return sql;
}

qint64 sqliteCount(sqlite3* db) {
    Statement count(db, "SELECT count(*) FROM BENCH");
    check(sqlite3_step(count.get()), db, SQLITE_ROW);
    return sqlite3_column_int64(count.get(), 0);
}

// --- the phases -------------------------------------------------------------------------------

void report(benchmark::State& state, double storeSeconds, const double (&sqliteSeconds)[3]) {
    state.SetIterationTime(storeSeconds);
    for (size_t w = 0; w < 3; ++w)
        state.counters[WayCounter[w]] = storeSeconds / sqliteSeconds[w];
    state.counters["Store_ms"] = storeSeconds * 1e3;
    state.counters["SQLite_ms"] = sqliteSeconds[0] * 1e3;
}

// Runs one phase; a disagreement between the engines or a failure of either skips it.
template <class F> void phase(benchmark::State& state, F&& body) {
    const plat::TScopedFormatSettings settings(plat::TFormatSettings::Russian());
    const TableData& d = tableData(int(state.range(0)));
    for (auto _ : state) {
        try {
            body(state, d);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
    }
}

void BulkAdd(benchmark::State& state) {
    phase(state, [](benchmark::State& state, const TableData& d) {
        std::unique_ptr<TNDataStore> store;
        size_t heapBefore = heapInUse();
        const double storeSeconds = secondsOf([&] { store = filledStore(d); });
        const double storeBytes = double(heapInUse() - heapBefore);

        double sqliteSeconds[3];
        double sqliteBytes = 0, sqliteHeap = 0;
        for (const Way way : Ways) {
            std::unique_ptr<SqliteDb> sql;
            heapBefore = heapInUse();
            const qint64 sqliteBefore = sqlite3_memory_used();
            sqliteSeconds[int(way)] = secondsOf([&] { sql = filledSqlite(d, way); });
            if (way == Way::Indexed) {
                sqliteBytes = double(sqlite3_memory_used() - sqliteBefore);
                sqliteHeap = double(heapInUse() - heapBefore);
            }
            if (sqliteCount(sql->db) != d.rows)
                throw std::runtime_error("SQLite does not hold every row");
        }
        if (store->FetchedCount() != d.rows)
            throw std::runtime_error("the store does not hold every row");
        report(state, storeSeconds, sqliteSeconds);
        state.counters["Store_B/row"] = storeBytes / d.rows;
        double cells = 0, blocks = 0;
        for (int position = 0; position < d.rows; ++position) {
            const TNBinaryRow row = store->GetBinaryRow(position);
            for (int cell = 0; cell < row.CellCount(); ++cell)
                cells += row.Cell(cell).Size;
            blocks += row.Block()->Offset(row.CellCount());
        }
        // What the heap holds for row blocks: the same rows built again, as the store builds its
        // own, and the heap they take counted.
        std::vector<TNBinaryRow> copies;
        copies.reserve(size_t(d.rows));
        TNBinaryRowBuilder builder;
        heapBefore = heapInUse();
        for (int position = 0; position < d.rows; ++position) {
            const TNBinaryRow row = store->GetBinaryRow(position);
            for (int cell = 0; cell < row.CellCount(); ++cell)
                builder.AddCell(row.Cell(cell));
            copies.push_back(builder.Build());
        }
        const double heap = double(heapInUse() - heapBefore);
        state.counters["Store_cells_B/row"] = cells / d.rows;
        state.counters["Store_block_B/row"] = blocks / d.rows;
        state.counters["Store_heap_rows_B/row"] = heap / d.rows;
        state.counters["SQLite_B/row"] = sqliteBytes / d.rows;
        state.counters["SQLite_heap_B/row"] = sqliteHeap / d.rows;
    });
}

void LookupByKey(benchmark::State& state) {
    phase(state, [](benchmark::State& state, const TableData& d) {
        qint64 storeSum = 0;
        double storeSeconds;
        {
            const auto store = filledStore(d);
            storeSeconds = secondsOf([&] {
                for (int row : d.lookupOrder)
                    storeSum +=
                        store->GetAsCurrency(AmountField, findStore(*store, d.ids[size_t(row)])).Raw();
            });
        }
        double sqliteSeconds[3];
        for (const Way way : Ways) {
            const auto sql = filledSqlite(d, way);
            qint64 sqliteSum = 0;
            Statement select(sql->db, "SELECT AMOUNT FROM BENCH WHERE ID = ?");
            sqliteSeconds[int(way)] = secondsOf([&] {
                for (int row : d.lookupOrder) {
                    sqlite3_bind_int64(select.get(), 1, d.ids[size_t(row)]);
                    check(sqlite3_step(select.get()), sql->db, SQLITE_ROW);
                    sqliteSum += sqlite3_column_int64(select.get(), 0);
                    sqlite3_reset(select.get());
                }
            });
            if (storeSum != sqliteSum)
                throw std::runtime_error("the engines found different amounts");
        }
        // The least a keyed lookup costs: the keys sorted in one array, the amounts beside them.
        std::vector<qint64> keys(d.ids);
        std::vector<int> order(size_t(d.rows));
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(),
                  [&](int a, int b) { return keys[size_t(a)] < keys[size_t(b)]; });
        std::vector<qint64> amounts(size_t(d.rows));
        for (size_t i = 0; i < order.size(); ++i) {
            keys[i] = d.ids[size_t(order[i])];
            amounts[i] = d.amounts[size_t(order[i])];
        }
        qint64 vectorSum = 0;
        const double vectorSeconds = secondsOf([&] {
            for (int row : d.lookupOrder) {
                const auto it = std::lower_bound(keys.begin(), keys.end(), d.ids[size_t(row)]);
                vectorSum += amounts[size_t(it - keys.begin())];
            }
        });
        if (vectorSum != storeSum)
            throw std::runtime_error("the vector found different amounts");
        report(state, storeSeconds, sqliteSeconds);
        state.counters["x_Vector"] = storeSeconds / vectorSeconds;
    });
}

// The new row keeps the old one's cells but AMOUNT, as a data set posts an edited record.
void Update(benchmark::State& state) {
    phase(state, [](benchmark::State& state, const TableData& d) {
        double storeSeconds;
        {
            const auto store = filledStore(d);
            storeSeconds = secondsOf([&] {
                TNBinaryRowBuilder builder;
                store->BeginUpdate();
                for (int i = 0; i < d.changed; ++i) {
                    const int position = findStore(*store, d.ids[size_t(d.updated[size_t(i)])]);
                    const TNBinaryRow old = store->GetBinaryRow(position);
                    for (int cell = 0; cell < old.CellCount(); ++cell) {
                        if (cell == AmountField)
                            builder.AddCurrency(false, plat::Currency::FromRaw(d.newAmounts[size_t(i)]));
                        else
                            builder.AddCell(old.Cell(cell));
                    }
                    store->UpdateBinaryRow(position, builder.Build());
                }
                store->EndUpdate();
            });
            const qint64 probe = d.ids[size_t(d.updated.back())];
            if (store->GetAsCurrency(AmountField, findStore(*store, probe)).Raw() != d.newAmounts.back())
                throw std::runtime_error("store: the update did not land");
        }
        double sqliteSeconds[3];
        for (const Way way : Ways) {
            const auto sql = filledSqlite(d, way);
            Statement update(sql->db, "UPDATE BENCH SET AMOUNT = ? WHERE ID = ?");
            sqliteSeconds[int(way)] = secondsOf([&] {
                sql->Exec("BEGIN");
                for (int i = 0; i < d.changed; ++i) {
                    sqlite3_bind_int64(update.get(), 1, d.newAmounts[size_t(i)]);
                    sqlite3_bind_int64(update.get(), 2, d.ids[size_t(d.updated[size_t(i)])]);
                    update.Done();
                }
                sql->Exec("COMMIT");
            });
        }
        report(state, storeSeconds, sqliteSeconds);
    });
}

void Delete(benchmark::State& state) {
    phase(state, [](benchmark::State& state, const TableData& d) {
        double storeSeconds;
        {
            const auto store = filledStore(d);
            storeSeconds = secondsOf([&] {
                store->BeginUpdate();
                for (int row : d.deleted)
                    store->DeleteRow(findStore(*store, d.ids[size_t(row)]));
                store->EndUpdate();
            });
            if (store->FetchedCount() != d.rows - d.changed)
                throw std::runtime_error("the store lost a different number of rows");
        }
        double sqliteSeconds[3];
        for (const Way way : Ways) {
            const auto sql = filledSqlite(d, way);
            Statement remove(sql->db, "DELETE FROM BENCH WHERE ID = ?");
            sqliteSeconds[int(way)] = secondsOf([&] {
                sql->Exec("BEGIN");
                for (int row : d.deleted) {
                    sqlite3_bind_int64(remove.get(), 1, d.ids[size_t(row)]);
                    remove.Done();
                }
                sql->Exec("COMMIT");
            });
            if (sqliteCount(sql->db) != d.rows - d.changed)
                throw std::runtime_error("SQLite lost a different number of rows");
        }
        report(state, storeSeconds, sqliteSeconds);
    });
}

void reportCpu(benchmark::State& state, const Times& store, const Times& sqlite) {
    state.counters["Store_cpu_ms"] = store.Cpu * 1e3;
    state.counters["SQLite_cpu_ms"] = sqlite.Cpu * 1e3;
}

// SaveToStream writes the definitions and every value as its N-string in the ANSI code page, the
// rows formatted in chunks on all cores, then copies the pieces into the memory stream.
// sqlite3_serialize copies every page of the database into one buffer it allocates.
void StreamSave(benchmark::State& state) {
    phase(state, [](benchmark::State& state, const TableData& d) {
        const auto store = filledStore(d);
        plat::TMemoryStream stream;
        const Times storeTimes = timesOf([&] { store->SaveToStream(stream); });
        double sqliteSeconds[3];
        Times sqliteTimes{};
        sqlite3_int64 imageSize = 0;
        for (const Way way : Ways) {
            const auto sql = filledSqlite(d, way);
            unsigned char* image = nullptr;
            const Times times = timesOf([&] { image = sqlite3_serialize(sql->db, "main", &imageSize, 0); });
            sqlite3_free(image);
            if (!image)
                throw std::runtime_error("sqlite: serialize failed");
            sqliteSeconds[int(way)] = times.Wall;
            if (way == Way::Indexed)
                sqliteTimes = times;
        }
        report(state, storeTimes.Wall, sqliteSeconds);
        reportCpu(state, storeTimes, sqliteTimes);
        state.counters["Store_stream_B/row"] = double(stream.Size()) / d.rows;
        state.counters["SQLite_image_B/row"] = double(imageSize) / d.rows;
    });
}

// LoadFromStream checks the definitions against the stream, walks the counts once on one thread,
// parses every value and builds the rows in chunks on all cores, and sorts the index on them too.
// sqlite3_deserialize makes the given buffer the connection's database, and a scan of every column
// of every row then reads what the store has built.
void StreamLoad(benchmark::State& state) {
    phase(state, [](benchmark::State& state, const TableData& d) {
        QByteArray bytes;
        {
            const auto store = filledStore(d);
            plat::TBytesStream stream;
            store->SaveToStream(stream);
            bytes = stream.Bytes();
        }
        const auto store = emptyStore();
        plat::TBytesStream stream(bytes);
        const Times storeTimes = timesOf([&] { store->LoadFromStream(stream); });
        if (store->FetchedCount() != d.rows)
            throw std::runtime_error("the store's load lost rows");

        double sqliteSeconds[3];
        Times sqliteTimes{};
        for (const Way way : Ways) {
            sqlite3_int64 imageSize = 0;
            std::unique_ptr<unsigned char, decltype(&sqlite3_free)> image(nullptr, sqlite3_free);
            {
                const auto sql = filledSqlite(d, way);
                image.reset(sqlite3_serialize(sql->db, "main", &imageSize, 0));
                if (!image)
                    throw std::runtime_error("sqlite: serialize failed");
            }
            SqliteDb loaded(way);
            qint64 scanned = 0;
            const Times times = timesOf([&] {
                // deserialize takes the buffer over, so the image is copied first, as a load must.
                auto* copy = static_cast<unsigned char*>(sqlite3_malloc64(sqlite3_uint64(imageSize)));
                if (!copy)
                    throw std::runtime_error("sqlite: out of memory");
                std::memcpy(copy, image.get(), size_t(imageSize));
                check(sqlite3_deserialize(loaded.db, "main", copy, imageSize, imageSize,
                                          SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE),
                      loaded.db);
                Statement scan(loaded.db, "SELECT ID, NAME, AMOUNT, DATE FROM BENCH");
                int rc;
                while ((rc = sqlite3_step(scan.get())) == SQLITE_ROW) {
                    scanned += sqlite3_column_int64(scan.get(), 0) + sqlite3_column_bytes(scan.get(), 1) +
                               sqlite3_column_int64(scan.get(), 2) +
                               qint64(sqlite3_column_double(scan.get(), 3));
                }
                check(rc, loaded.db, SQLITE_DONE);
            });
            benchmark::DoNotOptimize(scanned);
            if (sqliteCount(loaded.db) != d.rows)
                throw std::runtime_error("SQLite's load lost rows");
            sqliteSeconds[int(way)] = times.Wall;
            if (way == Way::Indexed)
                sqliteTimes = times;
        }
        report(state, storeTimes.Wall, sqliteSeconds);
        reportCpu(state, storeTimes, sqliteTimes);
    });
}

void phaseArgs(benchmark::internal::Benchmark* b) {
    b->Arg(10'000)->Arg(1'000'000)->Arg(5'000'000)->Iterations(1)->UseManualTime()->Unit(
        benchmark::kMillisecond);
}

BENCHMARK(BulkAdd)->Apply(phaseArgs);
BENCHMARK(LookupByKey)->Apply(phaseArgs);
BENCHMARK(Update)->Apply(phaseArgs);
BENCHMARK(Delete)->Apply(phaseArgs);
BENCHMARK(StreamSave)->Apply(phaseArgs);
BENCHMARK(StreamLoad)->Apply(phaseArgs);

} // namespace
