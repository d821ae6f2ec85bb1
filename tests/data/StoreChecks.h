#pragma once

// Checks of a store's invariants and small builders shared by the data tests.

#include "data/NDataStore.h"

#include <gtest/gtest.h>

#include <set>

namespace nux::test {

// Rows in ascending row-id order; every index holds every row exactly once, strictly sorted
// (so its keys are unique), and finds each row at its own place.
inline testing::AssertionResult StoreInvariantsHold(TNDataStore& store) {
    const int count = store.FetchedCount();
    for (int position = 1; position < count; ++position)
        if (store.GetRowID(position - 1) >= store.GetRowID(position))
            return testing::AssertionFailure() << "row ids out of order at position " << position;
    for (int i = 0; i < store.IndexDefs().Count(); ++i) {
        TNIndexDef& index = *store.IndexDefs()[i];
        if (index.FieldCount() == 0)
            continue;
        if (index.Count() != count)
            return testing::AssertionFailure() << "index " << index.FieldNames().toStdString() << " holds "
                                               << index.Count() << " of " << count;
        std::set<qint32> ids;
        TNBinaryRow previous;
        for (int place = 0; place < count; ++place) {
            const TNBinaryRow row = index.GetBinaryRow(place);
            ids.insert(row.RowID());
            if (place > 0 && index.CompareRows(previous, row) >= 0)
                return testing::AssertionFailure()
                       << "index " << index.FieldNames().toStdString() << " unsorted at " << place;
            int found = -1;
            if (!index.FindBinaryRow(row, found) || found != place)
                return testing::AssertionFailure()
                       << "index " << index.FieldNames().toStdString() << " misses its row at " << place;
            previous = row;
        }
        if (int(ids.size()) != count)
            return testing::AssertionFailure()
                   << "index " << index.FieldNames().toStdString() << " repeats rows";
    }
    return testing::AssertionSuccess();
}

inline TNRow Row(std::initializer_list<TNRowItem> items) {
    return TNRow(items);
}

// A subscriber that counts the inserts its deliveries report.
inline TEventHandle* CountInserts(TNDataStore& store, int& inserts) {
    return store.AddEvent(
        [&inserts](TNDataStore&, TEventCode, const TNChangeData& data) {
            for (const TNChangeRow& change : data)
                inserts += change.Kind == crkInsert ? 1 : 0;
        },
        5);
}

} // namespace nux::test
