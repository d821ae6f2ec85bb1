// Stores of thousands of rows: lookups by number key and by row id over many chunks, and the
// change log of a large bracket, each against a reference kept here.

#include "data/NDataStore.h"

#include "StoreChecks.h"

#include "support/Printers.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <optional>

using namespace nux;
using nux::test::Row;
using nux::test::StoreInvariantsHold;

namespace {

constexpr qint64 Lowest = std::numeric_limits<qint64>::min();

struct ScaleStore : testing::Test {
    ScaleStore() {
        store.SetName(QStringLiteral("ds"));
        store.Fields().AddField(QStringLiteral("ID"), dtLong);
        store.Fields().AddField(QStringLiteral("NUM"), dtLong);
        store.Fields().AddField(QStringLiteral("NAME"), dtString);
        store.IndexDefs().Add(QStringLiteral("ID"));
        store.IndexDefs().Add(QStringLiteral("-NUM"));
        store.Open();
    }
    // NUM: null (which a number key never finds), the lowest number, or a number far from ID.
    static TNRow rowOf(qint64 id, std::optional<qint64> num, const QString& name) {
        return Row({TNRowItem(static_cast<long long>(id)),
                    num ? TNRowItem(static_cast<long long>(*num)) : TNRowItem(), name});
    }
    int find(const QString& fields, qint64 key) {
        int position = -2;
        if (!store.FindRecByIndex(fields, plat::Variant(key), position)) {
            EXPECT_EQ(position, -1);
            return -1;
        }
        return position;
    }

    TNDataStore store;
};

struct ModelRow {
    qint64 id;
    std::optional<qint64> num;
};

// Number keys are found by the index's own keys, row ids by where they fall between the first
// and the last: keys spread unevenly (squares, negatives, the extremes) and gaps left by deletes
// must not lead either search astray.
TEST_F(ScaleStore, NumberKeysAndRowIdsAreFoundAfterDeletesAcrossChunks) {
    std::map<qint32, ModelRow> model; // row id -> values
    QRandomGenerator random(7);
    store.BeginUpdate();
    for (qint64 i = 0; i < 6000; ++i) {
        const qint64 id = i % 3 == 0 ? i * i : -i * 1000 - 1;
        std::optional<qint64> num = (i * 7919) % 100'003 * 1'000'000'000LL;
        if (i == 5)
            num.reset(); // the one null a unique index can hold
        else if (i == 17)
            num = Lowest;
        else if (i == 18)
            num = std::numeric_limits<qint64>::max();
        store.AddRow(rowOf(id, num, QString::number(i)));
        model[store.CurrentRowID()] = {id, num};
    }
    store.EndUpdate();

    auto check = [&] {
        ASSERT_TRUE(StoreInvariantsHold(store));
        int position = 0;
        for (const auto& [rowID, row] : model) {
            ASSERT_EQ(find(QStringLiteral("ID"), row.id), position) << row.id;
            if (row.num) {
                ASSERT_EQ(find(QStringLiteral("-NUM"), *row.num), position) << *row.num;
            }
            int found = -1;
            ASSERT_TRUE(store.GetByRowID(rowID, found));
            ASSERT_EQ(found, position);
            ++position;
        }
        // Keys between and beyond those held.
        for (qint64 missing : {qint64(2), qint64(-1000), qint64(36'000'001), Lowest + 1, qint64(1) << 62})
            EXPECT_EQ(find(QStringLiteral("ID"), missing), -1) << missing;
        EXPECT_EQ(find(QStringLiteral("-NUM"), 1), -1);
    };
    check();
    if (HasFatalFailure())
        return;

    // Deletes in one bracket and outside one, with the lookups that find the rows.
    for (int round = 0; round < 3; ++round) {
        store.BeginUpdate();
        for (int k = 0; k < 900; ++k) {
            auto target = std::next(model.begin(), int(random.bounded(quint32(model.size()))));
            const int position = find(QStringLiteral("ID"), target->second.id);
            ASSERT_GE(position, 0);
            store.DeleteRow(position);
            model.erase(target);
        }
        store.EndUpdate();
        check();
        if (HasFatalFailure())
            return;
    }
    // A deleted row id is not found, and its place is where it would be.
    const qint32 gap = [&] {
        for (qint32 id = 1;; ++id)
            if (!model.contains(id))
                return id;
    }();
    int position = -1;
    EXPECT_FALSE(store.GetByRowID(gap, position));
    EXPECT_EQ(position, int(std::distance(model.begin(), model.lower_bound(gap))));
}

// The log of one bracket over thousands of rows folds as a short one does: a new row reports once
// as inserted however often it changes, and not at all when it is deleted again; a held row
// reports one update, or one delete with its values as they were at the delete.
TEST_F(ScaleStore, LargeBracketFoldsEveryRowsChanges) {
    for (int i = 0; i < 2000; ++i)
        store.AddRow(rowOf(i, i, QStringLiteral("old")));

    struct Expected {
        TNChangeRowKind kind;
        QString deletedName;
    };
    std::vector<std::pair<qint32, Expected>> expected; // in log order
    auto entryOf = [&](qint32 rowID) {
        return std::find_if(expected.begin(), expected.end(),
                            [rowID](const auto& e) { return e.first == rowID; });
    };
    TNChangeData delivered;
    int deliveries = 0;
    TEventHandle* handle = store.AddEvent(
        [&](TNDataStore&, TEventCode code, const TNChangeData& data) {
            if (code == evData) {
                delivered = data;
                ++deliveries;
            }
        },
        5);

    QRandomGenerator random(11);
    std::vector<qint32> held;
    for (int position = 0; position < store.FetchedCount(); ++position)
        held.push_back(store.GetRowID(position));
    qint64 nextID = 100'000;
    store.BeginUpdate();
    for (int step = 0; step < 12'000; ++step) {
        const quint32 action = random.bounded(10);
        if (action < 3 || held.empty()) {
            store.AddRow(rowOf(nextID, nextID, QStringLiteral("new")));
            ++nextID;
            held.push_back(store.CurrentRowID());
            expected.push_back({store.CurrentRowID(), {crkInsert, {}}});
            continue;
        }
        const size_t pick = size_t(random.bounded(quint32(held.size())));
        const qint32 rowID = held[pick];
        int position = -1;
        ASSERT_TRUE(store.GetByRowID(rowID, position));
        const TNRow row = store.GetRow(position);
        if (action < 7) {
            const QString name = QStringLiteral("u%1").arg(step);
            store.UpdateRow(position, Row({row[0], row[1], name}));
            if (entryOf(rowID) == expected.end())
                expected.push_back({rowID, {crkUpdate, {}}});
        } else {
            store.DeleteRow(position);
            held.erase(held.begin() + qsizetype(pick));
            const auto entry = entryOf(rowID);
            const bool inserted = entry != expected.end() && entry->second.kind == crkInsert;
            if (entry != expected.end())
                expected.erase(entry);
            if (!inserted)
                expected.push_back({rowID, {crkDelete, row[2].ToString()}});
        }
    }
    ASSERT_EQ(deliveries, 0);
    store.EndUpdate();
    store.DeleteEvent(handle);

    ASSERT_EQ(deliveries, 1);
    ASSERT_EQ(delivered.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const TNChangeRow& change = delivered[i];
        ASSERT_EQ(change.RowID, expected[i].first) << i;
        ASSERT_EQ(change.Kind, expected[i].second.kind) << i;
        if (change.Kind == crkDelete) {
            ASSERT_EQ(change.Row.size(), 3u);
            EXPECT_EQ(change.Row[2].ToString(), expected[i].second.deletedName) << i;
        } else {
            EXPECT_TRUE(change.Row.empty()) << i;
        }
    }
    EXPECT_TRUE(StoreInvariantsHold(store));
}

} // namespace
