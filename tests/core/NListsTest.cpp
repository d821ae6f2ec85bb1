/*
 * Checks how the list and map containers order, find, grow and refuse. The list tests fill a
 * container, flatten it into a vector and compare that with the expected order, so one check
 * covers count, order and content. Failing list calls go through a helper that turns the raised
 * EListError into its text. For the pair list, sorted positions and storage positions are read by
 * separate helpers, because the two orders differ.
 */
#include "core/NLists.h"

#include "platform/Exceptions.h"
#include "support/Printers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

using namespace nux;

namespace {

// The result is a number in pointer form and points at nothing. It suits a plain TSortedList; in a
// TEntryList the key access would read memory at that address.
void* P(std::intptr_t value) {
    return reinterpret_cast<void*>(value);
}
std::intptr_t V(const void* item) {
    return reinterpret_cast<std::intptr_t>(item);
}

std::vector<std::intptr_t> ItemsOf(const TSortedList& list) {
    std::vector<std::intptr_t> items;
    for (int i = 0; i < list.Count(); ++i)
        items.push_back(V(list.Items(i)));
    return items;
}

std::vector<qint64> ItemsOf(const TInt64List& list) {
    std::vector<qint64> items;
    for (int i = 0; i < list.Count(); ++i)
        items.push_back(list.Items(i));
    return items;
}

std::vector<qint64> KeysOf(const T2Int64List& list) {
    std::vector<qint64> keys;
    for (int i = 0; i < list.Count(); ++i)
        keys.push_back(list.Items(i));
    return keys;
}

// The index here is a storage position, unlike in Items and Values, which take a sorted position.
// After adding 5, 3 and 9 this gives 5, 3, 9, while KeysOf gives 3, 5, 9.
std::vector<std::pair<qint64, qint64>> StorageOf(const T2Int64List& list) {
    std::vector<std::pair<qint64, qint64>> pairs;
    for (int i = 0; i < list.Count(); ++i) {
        qint64 key = 0;
        qint64 value = 0;
        list.GetNotSorted(i, key, value);
        pairs.emplace_back(key, value);
    }
    return pairs;
}

// Other exception types pass through and fail the test. When nothing is raised a marker comes back
// that differs from the expected messages, so a missing error shows as a mismatch.
QString ListErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const plat::EListError& e) {
        return e.Message();
    }
    return QStringLiteral("<no EListError>");
}

// Items are entries; the key is the entry's number, so equal keys stay distinguishable.
struct Entry {
    int key;
    const char* tag;
};

// Compare receives keys as KeyOf returns them, so both overrides must agree that a key is a
// pointer to int. That pointer leads into the entry itself, so an entry has to stay alive while
// the list compares it.
class TEntryList : public TSortedList {
protected:
    int Compare(const void* key1, const void* key2) const override {
        const int a = *static_cast<const int*>(key1);
        const int b = *static_cast<const int*>(key2);
        // Gives 1, 0 or -1 without subtracting the keys, which could overflow int. For 7 and 1: 1
        // - 0 = 1.
        return (a > b) - (a < b);
    }
    const void* KeyOf(void* item) const override { return &static_cast<Entry*>(item)->key; }
};

// --- TSortedList --------------------------------------------------------------------------

TEST(SortedList, FindGivesTheLowerBound) {
    TSortedList list;
    int index = -1;
    EXPECT_FALSE(list.Find(P(1), index));
    EXPECT_EQ(index, 0);

    list.SetUnique(false);
    for (const std::intptr_t v : {20, 10, 30, 20})
        list.Add(P(v));
    EXPECT_EQ(ItemsOf(list), (std::vector<std::intptr_t>{10, 20, 20, 30}));
    // The index is the number of items smaller than the key. 15 has one smaller (10), 25 has three
    // (10, 20, 20), and 20 gives 1, the first of the equal pair. For 40 it equals Count, which
    // fits Insert but is out of bounds for Items.
    const struct {
        std::intptr_t key;
        bool found;
        int index;
    } cases[] = {{5, false, 0},  {10, true, 0}, {15, false, 1}, {20, true, 1},
                 {25, false, 3}, {30, true, 3}, {40, false, 4}};
    for (const auto& c : cases) {
        EXPECT_EQ(list.Find(P(c.key), index), c.found) << c.key;
        EXPECT_EQ(index, c.index) << c.key;
    }
}

TEST(SortedList, UniqueRefusesAnEqualKeyOtherwiseItGoesFirst) {
    Entry first{7, "first"}, second{7, "second"}, third{7, "third"}, low{1, "low"};
    TEntryList list;
    EXPECT_TRUE(list.Unique());
    EXPECT_EQ(list.Add(&first), 0);
    EXPECT_EQ(list.Add(&low), 0);
    EXPECT_EQ(list.Add(&second), -1);
    EXPECT_EQ(list.Count(), 2);

    list.SetUnique(false);
    // With low at 0, the lower bound of key 7 is 1, so each new equal entry goes to 1 and pushes
    // the older ones right: low, third, second, first.
    EXPECT_EQ(list.Add(&second), 1);
    EXPECT_EQ(list.Add(&third), 1);
    ASSERT_EQ(list.Count(), 4);
    EXPECT_STREQ(static_cast<Entry*>(list.Items(1))->tag, "third");
    EXPECT_STREQ(static_cast<Entry*>(list.Items(2))->tag, "second");
    EXPECT_STREQ(static_cast<Entry*>(list.Items(3))->tag, "first");
}

TEST(SortedList, BaseOrderHoldsForKeysFarApart) {
    // A 32-bit difference would call 0 and 2^32 equal and put 2^31 below 0.
    TSortedList list;
    const std::intptr_t far = std::intptr_t(1) << 32;
    const std::intptr_t half = std::intptr_t(1) << 31;
    // The list refuses equal keys, so a non-negative index also shows that no two of these
    // compared equal. The minimum is included because subtracting it from 0 overflows even 64
    // bits.
    for (const std::intptr_t v :
         {far, std::intptr_t(0), half, std::intptr_t(-1), std::numeric_limits<std::intptr_t>::min()})
        EXPECT_GE(list.Add(P(v)), 0) << v;
    EXPECT_EQ(ItemsOf(list),
              (std::vector<std::intptr_t>{std::numeric_limits<std::intptr_t>::min(), -1, 0, half, far}));
}

TEST(SortedList, InsertDeleteItemsAndCount) {
    TSortedList list;
    list.Insert(0, P(3));
    list.Insert(0, P(9)); // without regard to order
    list.Insert(2, P(1));
    EXPECT_EQ(ItemsOf(list), (std::vector<std::intptr_t>{9, 3, 1}));
    list.SetItems(0, P(4));
    list.Delete(1);
    EXPECT_EQ(ItemsOf(list), (std::vector<std::intptr_t>{4, 1}));
    list.SetCount(4);
    EXPECT_EQ(ItemsOf(list), (std::vector<std::intptr_t>{4, 1, 0, 0}));
    list.SetCount(1);
    EXPECT_EQ(ItemsOf(list), (std::vector<std::intptr_t>{4}));
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Capacity(), 0);
}

TEST(SortedList, GrowthThroughSetCapacity) {
    TSortedList list;
    std::vector<int> capacities;
    for (int i = 0; i < 90; ++i) {
        list.Insert(list.Count(), P(i));
        // Notes the capacity only when it changes, so the vector holds the growth steps: by 4 up
        // to 12, by 16 up to 76, then by a quarter, 76 + 19 = 95.
        if (capacities.empty() || capacities.back() != list.Capacity())
            capacities.push_back(list.Capacity());
    }
    EXPECT_EQ(capacities, (std::vector<int>{4, 8, 12, 28, 44, 60, 76, 95}));
}

TEST(SortedList, ViolationsRaiseListErrorsWithTheNumber) {
    TSortedList list;
    list.Add(P(1));
    list.Add(P(2));
    // With two items, 2 is the first bad index for Items and Delete, but Insert still takes 2 as
    // an append and fails at 3.
    EXPECT_EQ(ListErrorOf([&] { list.Items(2); }), "List index out of bounds (2)");
    EXPECT_EQ(ListErrorOf([&] { list.SetItems(-1, P(0)); }), "List index out of bounds (-1)");
    EXPECT_EQ(ListErrorOf([&] { list.Insert(3, P(0)); }), "List index out of bounds (3)");
    EXPECT_EQ(ListErrorOf([&] { list.Delete(2); }), "List index out of bounds (2)");
    EXPECT_EQ(ListErrorOf([&] { list.SetCount(-1); }), "List count out of bounds (-1)");
    EXPECT_EQ(ListErrorOf([&] { list.SetCount(134217728); }), "List count out of bounds (134217728)");
    EXPECT_EQ(ListErrorOf([&] { list.SetCapacity(1); }), "List capacity out of bounds (1)");
    EXPECT_EQ(ListErrorOf([&] { list.SetCapacity(134217728); }), "List capacity out of bounds (134217728)");
    EXPECT_EQ(ItemsOf(list), (std::vector<std::intptr_t>{1, 2}));
}

// --- TInt64List ---------------------------------------------------------------------------

TEST(Int64List, SortedAddAndFind) {
    TInt64List list(true);
    const qint64 low = std::numeric_limits<qint64>::min();
    const qint64 high = std::numeric_limits<qint64>::max();
    for (const qint64 v : {qint64(5), high, qint64(-3), low, qint64(5), qint64(0)})
        list.Add(v);
    EXPECT_EQ(ItemsOf(list), (std::vector<qint64>{low, -3, 0, 5, 5, high}));
    EXPECT_EQ(list.Add(5), 3); // before the equal ones
    int index = -1;
    EXPECT_TRUE(list.Find(5, index));
    EXPECT_EQ(index, 3);
    // 4 has low, -3 and 0 before it, so its insertion index is 3, the same as that of the first 5;
    // the return value alone tells found from missing.
    EXPECT_FALSE(list.Find(4, index));
    EXPECT_EQ(index, 3);
    EXPECT_TRUE(list.Find(high, index));
    EXPECT_EQ(index, 6);
    EXPECT_FALSE(list.Find(-4, index));
    EXPECT_EQ(index, 1);
}

TEST(Int64List, UnsortedAppendsAndRefusesToFind) {
    TInt64List list(false);
    EXPECT_FALSE(list.Sorted());
    EXPECT_EQ(list.Add(9), 0);
    EXPECT_EQ(list.Add(1), 1);
    EXPECT_EQ(ItemsOf(list), (std::vector<qint64>{9, 1}));
    int index = 0;
    EXPECT_EQ(ListErrorOf([&] { list.Find(1, index); }),
              QString::fromUtf16(u"Операция поиска не может быть выполнена на не сортированном списке"));
    list.Insert(1, 4);
    list.SetItems(0, 8);
    list.Delete(2);
    EXPECT_EQ(ItemsOf(list), (std::vector<qint64>{8, 4}));
    list.SetCount(3);
    EXPECT_EQ(ItemsOf(list), (std::vector<qint64>{8, 4, 0}));
    EXPECT_EQ(ListErrorOf([&] { list.Items(3); }), "List index out of bounds (3)");
    EXPECT_EQ(ListErrorOf([&] { list.SetCapacity(2); }), "List capacity out of bounds (2)");
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Capacity(), 0);
}

// --- T2Int64List --------------------------------------------------------------------------

TEST(TwoInt64List, SortedKeysOverStorageOrder) {
    T2Int64List list;
    EXPECT_EQ(list.Capacity(), 4);
    // Add returns the sorted position, not the storage position: 3 goes before 5 and so also gets
    // 0.
    EXPECT_EQ(list.Add(5, 50), 0);
    EXPECT_EQ(list.Add(3, 30), 0);
    EXPECT_EQ(list.Add(9, 90), 2);
    EXPECT_EQ(KeysOf(list), (std::vector<qint64>{3, 5, 9}));
    EXPECT_EQ(list.Values(1), 50);
    EXPECT_EQ(StorageOf(list), (std::vector<std::pair<qint64, qint64>>{{5, 50}, {3, 30}, {9, 90}}));

    // Takes a sorted position: key 3 is first in sorted order but sits in storage slot 1. The pair
    // of 9 moves from slot 2 to 1, and the sorted index must follow it or Values(1) would not read
    // 90.
    list.Delete(0);
    EXPECT_EQ(KeysOf(list), (std::vector<qint64>{5, 9}));
    EXPECT_EQ(StorageOf(list), (std::vector<std::pair<qint64, qint64>>{{5, 50}, {9, 90}}));
    EXPECT_EQ(list.Values(1), 90);

    EXPECT_EQ(list.Add(9, 1), -1); // the key is present: the pair is not kept
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Add(7, 70), 1);
    EXPECT_EQ(StorageOf(list), (std::vector<std::pair<qint64, qint64>>{{5, 50}, {9, 90}, {7, 70}}));
    int index = -1;
    EXPECT_TRUE(list.Find(9, index));
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(list.Find(6, index));
    EXPECT_EQ(index, 1);
    list.SetValues(0, -5);
    EXPECT_EQ(StorageOf(list)[0], (std::pair<qint64, qint64>{5, -5}));
    EXPECT_EQ(ListErrorOf([&] { list.Values(3); }), "List index out of bounds (3)");
}

TEST(TwoInt64List, ManyPairsFollowTheGrowingCapacity) {
    T2Int64List list;
    // 7919 and 500 share no factor, so the products modulo 500 hit each of 0 to 499 once and the
    // keys cover -250 to 249 in scrambled order; i = 1 gives 419 - 250 = 169. No key repeats, so
    // Add must not answer -1.
    for (qint64 i = 0; i < 500; ++i)
        ASSERT_GE(list.Add((i * 7919) % 500 - 250, i), 0);
    ASSERT_EQ(list.Count(), 500);
    for (int i = 0; i < list.Count(); ++i) {
        EXPECT_EQ(list.Items(i), i - 250);
        qint64 key = 0;
        qint64 value = 0;
        // The value is the insertion number, which equals the storage position while nothing has
        // been deleted, so it can serve as the storage index.
        list.GetNotSorted(int(list.Values(i)), key, value);
        EXPECT_EQ(key, list.Items(i));
    }
    // Deleting from the middle keeps every pair reachable.
    for (int i = 0; i < 100; ++i)
        list.Delete(i * 3 % list.Count());
    // 400 pairs are left. i is a storage position for GetNotSorted and a sorted position for
    // Items; the first works only if storage has no holes.
    for (int i = 0; i < list.Count(); ++i) {
        qint64 key = 0;
        qint64 value = 0;
        list.GetNotSorted(i, key, value);
        int sorted = -1;
        ASSERT_TRUE(list.Find(key, sorted)) << key;
        EXPECT_EQ(list.Values(sorted), value);
        if (i > 0) {
            EXPECT_LT(list.Items(i - 1), list.Items(i));
        }
    }
}

TEST(TwoInt64List, ShrinkingTheCountKeepsStorageDense) {
    T2Int64List list;
    for (const qint64 key : {50, 10, 40, 20, 30})
        list.Add(key, key * 10);
    // The cut goes by sorted position, not by age: 10 and 20 stay and are packed from slots 1 and
    // 3 into 0 and 1, while 50, stored first, is dropped.
    list.SetCount(2); // drops the two largest keys, 50 and 40
    EXPECT_EQ(KeysOf(list), (std::vector<qint64>{10, 20}));
    EXPECT_EQ(StorageOf(list), (std::vector<std::pair<qint64, qint64>>{{10, 100}, {20, 200}}));
    list.Add(15, 150); // stored after the survivors, overwriting none of them
    EXPECT_EQ(KeysOf(list), (std::vector<qint64>{10, 15, 20}));
    EXPECT_EQ(list.Values(0), 100);
    EXPECT_EQ(list.Values(2), 200);

    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Add(1, 2), 0);
    EXPECT_EQ(StorageOf(list), (std::vector<std::pair<qint64, qint64>>{{1, 2}}));
    qint64 key = 0;
    qint64 value = 0;
    EXPECT_EQ(ListErrorOf([&] { list.GetNotSorted(1, key, value); }), "List index out of bounds (1)");
}

// --- string containers --------------------------------------------------------------------

TEST(SortedStrList, IgnoresOrAcceptsDuplicates) {
    TSortedStrList ignoring(true);
    ignoring.Add("b");
    ignoring.Add("a");
    ignoring.Add("B");
    EXPECT_TRUE(ignoring.Sorted());
    EXPECT_EQ(ignoring.CommaText(), "a,b");

    // Duplicates are kept, and the later B lands before the equal b.
    TSortedStrList accepting(false);
    accepting.Add("b");
    accepting.Add("a");
    accepting.Add("B");
    EXPECT_EQ(accepting.CommaText(), "a,B,b");
}

TEST(HashSet, MapsKeysWithoutRegardToCase) {
    int one = 1, two = 2, three = 3;
    THashSet<int*> set;
    EXPECT_EQ(set.DoGet("x"), nullptr);
    set.DoPut("Key", &one);
    set.DoPut(QString::fromUtf16(u"Ключ"), &two);
    EXPECT_EQ(set.DoGet("KEY"), &one);
    EXPECT_EQ(set.DoGet(QString::fromUtf16(u"кЛЮЧ")), &two);

    // PutValue swaps the value under an existing key and hands back the old one; for a new key it
    // answers null and the count grows.
    EXPECT_EQ(set.PutValue("key", &three), &one);
    EXPECT_EQ(set.Count(), 2);
    EXPECT_EQ(set.DoGet("Key"), &three);
    EXPECT_EQ(set.PutValue("new", &one), nullptr);
    EXPECT_EQ(set.Count(), 3);

    EXPECT_EQ(set.DeleteValue(QString::fromUtf16(u"КЛЮЧ")), &two);
    EXPECT_EQ(set.DeleteValue(QString::fromUtf16(u"КЛЮЧ")), nullptr);
    EXPECT_EQ(set.Count(), 2);
    EXPECT_EQ(set.DoGet("new"), &one);
}

TEST(HashSet, SharedObjectsLiveWhileHeld) {
    THashSet<std::shared_ptr<QString>> set;
    auto value = std::make_shared<QString>("v");
    set.DoPut("a", value);
    EXPECT_EQ(value.use_count(), 2);
    EXPECT_EQ(*set.DoGet("A"), "v");
    // The returned pointer dies with this statement, so the count falls to 1 only if the map has
    // dropped its own copy.
    EXPECT_EQ(set.DeleteValue("a"), value);
    EXPECT_EQ(value.use_count(), 1);
}

TEST(Int64Slots, AllocateAndFree) {
    void* p = AlocateInt64(std::numeric_limits<qint64>::min());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(*static_cast<qint64*>(p), std::numeric_limits<qint64>::min());
    // Takes the pointer by reference and sets it to null.
    DealocateInt64(p);
    EXPECT_EQ(p, nullptr);
}

} // namespace
