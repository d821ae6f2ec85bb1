// The data store against SQLite in memory on the same table: ID int64 under a unique index, NAME
// text, AMOUNT currency, DATE date-time, 1,000,000 rows. Each benchmark is one phase, run once on
// both engines from a freshly filled table; the fill itself is timed only in BulkAdd.
//
//   BulkAdd      every row added in one bracket (SQLite: one transaction, a prepared INSERT)
//   LookupByKey  every ID once, in random order, reading AMOUNT of the row found
//   Update       AMOUNT of 100,000 rows found by ID, in one bracket / one transaction
//   Delete       100,000 rows found by ID, in one bracket / one transaction
//   StreamSave   the store to its stream form / sqlite3_serialize of the database
//   StreamLoad   a closed store from that stream / sqlite3_deserialize of that image
//
// The two engines keep different things. The store's stream holds the definitions and every value
// as text, and loading it parses each value and rebuilds the rows and the index. SQLite's image is
// its pages as they are, so serialize copies the pages out and deserialize merely adopts a copy of
// the buffer as the database: its load does no per-row work at all, and that phase shows what a
// page image saves rather than two equal jobs.
//
// Counters: x_SQLite is the store's time over SQLite's (below 1: the store is faster); Store_ms
// and SQLite_ms the two times. BulkAdd also reports the heap each engine holds per row once the
// table is filled: Store_B/row and SQLite_heap_B/row from mallinfo2(), which counts what malloc
// hands out with its own overhead, and SQLite_B/row from sqlite3_memory_used(), SQLite's own count.
// The stream phases report the bytes per row of the stream and of the image. BulkAdd breaks the
// store's bytes down too: Store_cells_B/row, the value cells alone; Store_block_B/row, the row
// blocks with their headers and offset tables; Store_heap_rows_B/row, what malloc holds for
// them (its header and rounding included). The rest of Store_B/row is the row table and the
// index.

#include "data/NDataStore.h"

#include "platform/Classes.h"
#include "platform/Currency.h"
#include "platform/DateTime.h"
#include "platform/FormatSettings.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace nux;
using Clock = std::chrono::steady_clock;

constexpr int Rows = 1'000'000;
constexpr int Changed = 100'000;

// The table's values, made once from a fixed seed so that every run sees the same rows.
struct TableData {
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

std::vector<int> permutation(Random& random) {
    std::vector<int> order(Rows);
    std::iota(order.begin(), order.end(), 0);
    random.Shuffle(order);
    return order;
}

const TableData& tableData() {
    static const TableData data = [] {
        static const char16_t* const Kinds[] = {u"Счёт", u"ООО «Ромашка»", u"Account", u"ИП Петров",
                                                u"Supplier Ltd"};
        Random random;
        TableData d;
        for (int row : permutation(random))
            d.ids.push_back(1'000'000'000LL + 7LL * row);
        for (int i = 0; i < Rows; ++i) {
            d.names.push_back(QString::fromUtf16(Kinds[random.Below(5)]) + u' ' +
                              QString::number(random.Below(1'000'000)));
            d.utf8Names.push_back(d.names.back().toStdString());
            d.amounts.push_back((qint64(random.Below(2'000'000'000)) - 1'000'000'000) * 100);
            d.dates.push_back(43831.0 + random.Below(2000)); // from 2020-01-01
        }
        d.lookupOrder = permutation(random);
        const std::vector<int> picked = permutation(random);
        d.updated.assign(picked.begin(), picked.begin() + Changed);
        d.deleted.assign(picked.begin() + Changed, picked.begin() + 2 * Changed);
        for (int i = 0; i < Changed; ++i)
            d.newAmounts.push_back(qint64(random.Below(1'000'000)) * 100);
        return d;
    }();
    return data;
}

size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

template <class F> double secondsOf(F&& f) {
    const auto start = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// --- the store ------------------------------------------------------------------------------

constexpr int IdField = 0;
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
void fillStore(TNDataStore& store) {
    const TableData& d = tableData();
    TNBinaryRowBuilder builder;
    store.Open();
    store.BeginUpdate();
    for (int i = 0; i < Rows; ++i) {
        builder.AddLong(false, d.ids[size_t(i)]);
        builder.AddStr(d.names[size_t(i)]);
        builder.AddCurrency(false, plat::Currency::FromRaw(d.amounts[size_t(i)]));
        builder.AddDateTime(false, d.dates[size_t(i)]);
        store.AddBinaryRow(builder.Build());
    }
    store.EndUpdate();
}

std::unique_ptr<TNDataStore> filledStore() {
    auto store = emptyStore();
    fillStore(*store);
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

struct SqliteDb {
    SqliteDb() { check(sqlite3_open(":memory:", &db), db); }
    ~SqliteDb() { sqlite3_close(db); }
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;

    void Exec(const char* sql) const { check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db); }

    sqlite3* db = nullptr;
};

// AMOUNT keeps the exact count of ten-thousandths, DATE the day count: what the store keeps.
void createTable(const SqliteDb& sql) {
    sql.Exec("CREATE TABLE BENCH(ID INTEGER NOT NULL, NAME TEXT, AMOUNT INTEGER, DATE REAL);"
             "CREATE UNIQUE INDEX BENCH_ID ON BENCH(ID);");
}

void fillSqlite(const SqliteDb& sql) {
    const TableData& d = tableData();
    Statement insert(sql.db, "INSERT INTO BENCH(ID, NAME, AMOUNT, DATE) VALUES(?, ?, ?, ?)");
    sql.Exec("BEGIN");
    for (int i = 0; i < Rows; ++i) {
        const std::string& name = d.utf8Names[size_t(i)];
        sqlite3_bind_int64(insert.get(), 1, d.ids[size_t(i)]);
        sqlite3_bind_text(insert.get(), 2, name.data(), int(name.size()), SQLITE_STATIC);
        sqlite3_bind_int64(insert.get(), 3, d.amounts[size_t(i)]);
        sqlite3_bind_double(insert.get(), 4, d.dates[size_t(i)]);
        insert.Done();
    }
    sql.Exec("COMMIT");
}

std::unique_ptr<SqliteDb> filledSqlite() {
    auto sql = std::make_unique<SqliteDb>();
    createTable(*sql);
    fillSqlite(*sql);
    return sql;
}

qint64 sqliteCount(sqlite3* db) {
    Statement count(db, "SELECT count(*) FROM BENCH");
    check(sqlite3_step(count.get()), db, SQLITE_ROW);
    return sqlite3_column_int64(count.get(), 0);
}

// --- the phases -------------------------------------------------------------------------------

void report(benchmark::State& state, double storeSeconds, double sqliteSeconds) {
    state.SetIterationTime(storeSeconds);
    state.counters["x_SQLite"] = storeSeconds / sqliteSeconds;
    state.counters["Store_ms"] = storeSeconds * 1e3;
    state.counters["SQLite_ms"] = sqliteSeconds * 1e3;
}

// Runs one phase; a disagreement between the engines or a failure of either skips it.
template <class F> void phase(benchmark::State& state, F&& body) {
    const plat::TScopedFormatSettings settings(plat::TFormatSettings::Russian());
    tableData();
    for (auto _ : state) {
        try {
            body(state);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
    }
}

void BulkAdd(benchmark::State& state) {
    phase(state, [](benchmark::State& state) {
        std::unique_ptr<TNDataStore> store;
        size_t heapBefore = heapInUse();
        const double storeSeconds = secondsOf([&] { store = filledStore(); });
        const double storeBytes = double(heapInUse() - heapBefore);

        std::unique_ptr<SqliteDb> sql;
        heapBefore = heapInUse();
        const qint64 sqliteBefore = sqlite3_memory_used();
        const double sqliteSeconds = secondsOf([&] { sql = filledSqlite(); });
        const double sqliteBytes = double(sqlite3_memory_used() - sqliteBefore);
        const double sqliteHeap = double(heapInUse() - heapBefore);

        if (store->FetchedCount() != Rows || sqliteCount(sql->db) != Rows)
            throw std::runtime_error("a table does not hold every row");
        report(state, storeSeconds, sqliteSeconds);
        state.counters["Store_B/row"] = storeBytes / Rows;
        double cells = 0, blocks = 0, heap = 0;
        for (int position = 0; position < Rows; ++position) {
            const TNBinaryRow row = store->GetBinaryRow(position);
            for (int cell = 0; cell < row.CellCount(); ++cell)
                cells += row.Cell(cell).Size;
            blocks += row.Block()->Offset(row.CellCount());
            heap += double(malloc_usable_size(const_cast<detail::TNRowBlock*>(row.Block()))) + sizeof(size_t);
        }
        state.counters["Store_cells_B/row"] = cells / Rows;
        state.counters["Store_block_B/row"] = blocks / Rows;
        state.counters["Store_heap_rows_B/row"] = heap / Rows;
        state.counters["SQLite_B/row"] = sqliteBytes / Rows;
        state.counters["SQLite_heap_B/row"] = sqliteHeap / Rows;
    });
}

void LookupByKey(benchmark::State& state) {
    phase(state, [](benchmark::State& state) {
        const TableData& d = tableData();
        const auto store = filledStore();
        const auto sql = filledSqlite();
        qint64 storeSum = 0;
        const double storeSeconds = secondsOf([&] {
            for (int row : d.lookupOrder)
                storeSum += store->GetAsCurrency(AmountField, findStore(*store, d.ids[size_t(row)])).Raw();
        });
        qint64 sqliteSum = 0;
        Statement select(sql->db, "SELECT AMOUNT FROM BENCH WHERE ID = ?");
        const double sqliteSeconds = secondsOf([&] {
            for (int row : d.lookupOrder) {
                sqlite3_bind_int64(select.get(), 1, d.ids[size_t(row)]);
                check(sqlite3_step(select.get()), sql->db, SQLITE_ROW);
                sqliteSum += sqlite3_column_int64(select.get(), 0);
                sqlite3_reset(select.get());
            }
        });
        if (storeSum != sqliteSum)
            throw std::runtime_error("the engines found different amounts");
        report(state, storeSeconds, sqliteSeconds);
    });
}

// The new row keeps the old one's cells but AMOUNT, as a data set posts an edited record.
void Update(benchmark::State& state) {
    phase(state, [](benchmark::State& state) {
        const TableData& d = tableData();
        const auto store = filledStore();
        const auto sql = filledSqlite();
        const double storeSeconds = secondsOf([&] {
            TNBinaryRowBuilder builder;
            store->BeginUpdate();
            for (int i = 0; i < Changed; ++i) {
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
        Statement update(sql->db, "UPDATE BENCH SET AMOUNT = ? WHERE ID = ?");
        const double sqliteSeconds = secondsOf([&] {
            sql->Exec("BEGIN");
            for (int i = 0; i < Changed; ++i) {
                sqlite3_bind_int64(update.get(), 1, d.newAmounts[size_t(i)]);
                sqlite3_bind_int64(update.get(), 2, d.ids[size_t(d.updated[size_t(i)])]);
                update.Done();
            }
            sql->Exec("COMMIT");
        });
        const qint64 probe = d.ids[size_t(d.updated.back())];
        if (store->GetAsCurrency(AmountField, findStore(*store, probe)).Raw() != d.newAmounts.back())
            throw std::runtime_error("store: the update did not land");
        report(state, storeSeconds, sqliteSeconds);
    });
}

void Delete(benchmark::State& state) {
    phase(state, [](benchmark::State& state) {
        const TableData& d = tableData();
        const auto store = filledStore();
        const auto sql = filledSqlite();
        const double storeSeconds = secondsOf([&] {
            store->BeginUpdate();
            for (int row : d.deleted)
                store->DeleteRow(findStore(*store, d.ids[size_t(row)]));
            store->EndUpdate();
        });
        Statement remove(sql->db, "DELETE FROM BENCH WHERE ID = ?");
        const double sqliteSeconds = secondsOf([&] {
            sql->Exec("BEGIN");
            for (int row : d.deleted) {
                sqlite3_bind_int64(remove.get(), 1, d.ids[size_t(row)]);
                remove.Done();
            }
            sql->Exec("COMMIT");
        });
        if (store->FetchedCount() != Rows - Changed || sqliteCount(sql->db) != Rows - Changed)
            throw std::runtime_error("a table lost a different number of rows");
        report(state, storeSeconds, sqliteSeconds);
    });
}

// SaveToStream writes the definitions and every value as its N-string in the ANSI code page, the
// rows formatted in chunks on all cores, then copies the pieces into the memory stream.
// sqlite3_serialize copies every page of the database into one buffer it allocates.
void StreamSave(benchmark::State& state) {
    phase(state, [](benchmark::State& state) {
        const auto store = filledStore();
        const auto sql = filledSqlite();
        plat::TMemoryStream stream;
        const double storeSeconds = secondsOf([&] { store->SaveToStream(stream); });
        sqlite3_int64 imageSize = 0;
        unsigned char* image = nullptr;
        const double sqliteSeconds =
            secondsOf([&] { image = sqlite3_serialize(sql->db, "main", &imageSize, 0); });
        sqlite3_free(image);
        if (!image)
            throw std::runtime_error("sqlite: serialize failed");
        report(state, storeSeconds, sqliteSeconds);
        state.counters["Store_stream_B/row"] = double(stream.Size()) / Rows;
        state.counters["SQLite_image_B/row"] = double(imageSize) / Rows;
    });
}

// LoadFromStream checks the definitions against the stream, walks the counts once on one thread,
// parses every value and builds the rows in chunks on all cores, and sorts the index on them too.
// sqlite3_deserialize makes the given buffer the connection's database; its pages are read as
// queries reach them.
void StreamLoad(benchmark::State& state) {
    phase(state, [](benchmark::State& state) {
        QByteArray bytes;
        {
            const auto store = filledStore();
            plat::TBytesStream stream;
            store->SaveToStream(stream);
            bytes = stream.Bytes();
        }
        sqlite3_int64 imageSize = 0;
        std::unique_ptr<unsigned char, decltype(&sqlite3_free)> image(nullptr, sqlite3_free);
        {
            const auto sql = filledSqlite();
            image.reset(sqlite3_serialize(sql->db, "main", &imageSize, 0));
            if (!image)
                throw std::runtime_error("sqlite: serialize failed");
        }

        const auto store = emptyStore();
        plat::TBytesStream stream(bytes);
        const double storeSeconds = secondsOf([&] { store->LoadFromStream(stream); });
        SqliteDb loaded;
        const double sqliteSeconds = secondsOf([&] {
            // deserialize takes the buffer over, so the image is copied first, as a load must.
            auto* copy = static_cast<unsigned char*>(sqlite3_malloc64(sqlite3_uint64(imageSize)));
            if (!copy)
                throw std::runtime_error("sqlite: out of memory");
            std::memcpy(copy, image.get(), size_t(imageSize));
            check(sqlite3_deserialize(loaded.db, "main", copy, imageSize, imageSize,
                                      SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE),
                  loaded.db);
        });
        if (store->FetchedCount() != Rows || sqliteCount(loaded.db) != Rows)
            throw std::runtime_error("a load lost rows");
        report(state, storeSeconds, sqliteSeconds);
    });
}

void phaseArgs(benchmark::internal::Benchmark* b) {
    b->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BulkAdd)->Apply(phaseArgs);
BENCHMARK(LookupByKey)->Apply(phaseArgs);
BENCHMARK(Update)->Apply(phaseArgs);
BENCHMARK(Delete)->Apply(phaseArgs);
BENCHMARK(StreamSave)->Apply(phaseArgs);
BENCHMARK(StreamLoad)->Apply(phaseArgs);

} // namespace
