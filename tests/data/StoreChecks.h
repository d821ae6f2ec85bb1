#pragma once

// Checks of a store's invariants and small builders shared by the data tests.

#include "data/NDataStore.h"

#include "platform/Exceptions.h"

#include <gtest/gtest.h>

namespace nux::test {

// The store's own check of its invariants, as a test assertion.
inline testing::AssertionResult StoreInvariantsHold(const TNDataStore& store) {
    try {
        store.CheckInvariants();
    } catch (const plat::Exception& e) {
        return testing::AssertionFailure() << e.Message().toStdString();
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
