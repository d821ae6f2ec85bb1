/*
 * Keeps items in slot vectors as long as Capacity, of which the first Count slots are used, and
 * finds places in them by binary search. Both list classes hand their counters and vectors to
 * shared helpers, which hold the index and size rules. Adding to a sorted list runs Find for the
 * lower bound, then Insert, which grows the slots when they are full. T2Int64List sorts storage
 * positions instead of values: the base reaches its pairs through the virtual KeyOf and Compare,
 * so a pair must be stored before its position is inserted. The lists take no locks.
 */
#include "core/NLists.h"

#include "platform/Exceptions.h"
#include "platform/SysConst.h"

#include <algorithm>
#include <cstdint>
#include <memory>

namespace nux {

namespace {

constexpr QStringView SFindOnUnsortedList =
    u"Операция поиска не может быть выполнена на не сортированном списке";

constexpr int MaxListSize = 0x8000000 - 1;

[[noreturn]] void ListError(QStringView text, int number) {
    throw plat::EListError(text, {number});
}

// Capacity after growing a full list: by 4 up to 8 slots, by 16 up to 64, then by a quarter.
int GrownCapacity(int capacity) {
    // From an empty list the sizes run 0, 4, 8, 12, 28, 44, 60, 76, 95. A result above MaxListSize
    // is refused later, by SetSlotCapacity.
    if (capacity > 64)
        return capacity + capacity / 4;
    if (capacity > 8)
        return capacity + 16;
    return capacity + 4;
}

template <class T> int ThreeWay(T a, T b) {
    // Comparing instead of subtracting cannot overflow, whatever the two values are; the result is
    // -1, 0 or 1.
    return (a > b) - (a < b);
}

// TSortedList and TInt64List keep their items the same way: Count used slots of Capacity.
void CheckIndex(int index, int count) {
    if (index < 0 || index >= count)
        ListError(plat::SysConst::SListIndexError, index);
}

// The lower bound among count items, compareAt(i) comparing the key with item i; true when the
// item there equals the key.
template <class CompareAt> bool FindLowerBound(int count, int& index, CompareAt&& compareAt) {
    int lo = 0;
    int hi = count;
    // Items before lo are below the key and items from hi on are not. For items 10, 20, 20, 30 and
    // key 20, hi goes 4, 2, 1, then lo becomes 1: index 1, found. An empty list gives 0 and false.
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (compareAt(mid) > 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    index = lo;
    // lo equals count when all items are below the key, so the range test must come first.
    return lo < count && compareAt(lo) == 0;
}

// Unlike CheckIndex this accepts count itself, since inserting there appends.
void CheckInsertIndex(int index, int count) {
    if (index < 0 || index > count)
        ListError(plat::SysConst::SListIndexError, index);
}

// The caller has checked index and made room: count < capacity.
template <class T> void InsertSlot(std::vector<T>& list, int& count, int index, T item) {
    // The ranges overlap and shift right, so the move starts at the last item; a forward one would
    // overwrite items not yet moved.
    std::move_backward(list.begin() + index, list.begin() + count, list.begin() + count + 1);
    list[index] = item;
    ++count;
}

template <class T> void DeleteSlot(std::vector<T>& list, int& count, int index) {
    CheckIndex(index, count);
    // The slot just past the new count keeps its old value; TSortedList::Delete clears it,
    // TInt64List::Delete leaves it.
    std::move(list.begin() + index + 1, list.begin() + count, list.begin() + index);
    --count;
}

void CheckCount(int newCount) {
    if (newCount < 0 || newCount > MaxListSize)
        ListError(plat::SysConst::SListCountError, newCount);
}

template <class T> void SetSlotCapacity(std::vector<T>& list, int count, int& capacity, int newCapacity) {
    // Refusing a capacity below count keeps shrinking from cutting off used items.
    if (newCapacity < count || newCapacity > MaxListSize)
        ListError(plat::SysConst::SListCapacityError, newCapacity);
    if (newCapacity == capacity)
        return;
    // The vector's length, not just its reserve, follows the capacity, because InsertSlot writes
    // to the slot at count by index.
    list.resize(newCapacity, T{});
    list.shrink_to_fit();
    capacity = newCapacity;
}

// The number travels in the pointer's bits; such an item must never be dereferenced.
void* PositionItem(int position) {
    return reinterpret_cast<void*>(std::intptr_t(position));
}
int ItemPosition(const void* item) {
    return int(reinterpret_cast<std::intptr_t>(item));
}

} // namespace

// --- TSortedList --------------------------------------------------------------------------

TSortedList::TSortedList() = default;

TSortedList::~TSortedList() {
    // Virtual calls made from here reach this class's own SetCount, Delete and SetCapacity, since
    // derived parts are already destroyed. Whatever the items point to is not freed.
    Clear();
}

bool TSortedList::Find(const void* key, int& index) const {
    return FindLowerBound(FCount, index, [&](int i) { return Compare(key, KeyOf(FList[i])); });
}

int TSortedList::Add(void* item) {
    int index = 0;
    // Find sets index even when it returns false, and that is where the item goes.
    if (Find(KeyOf(item), index) && FUnique)
        return -1;
    Insert(index, item);
    return index;
}

void TSortedList::Insert(int index, void* item) {
    CheckInsertIndex(index, FCount);
    // Grow goes through the virtual SetCapacity, so T2Int64List enlarges its pair arrays in the
    // same step.
    if (FCount == FCapacity)
        Grow();
    InsertSlot(FList, FCount, index, item);
}

void TSortedList::Delete(int index) {
    DeleteSlot(FList, FCount, index);
    // FCount is already lowered, so this is the slot just vacated.
    FList[FCount] = nullptr;
}

void TSortedList::Clear() {
    // The count goes first: SetCapacity(0) raises while items remain.
    SetCount(0);
    SetCapacity(0);
}

void* TSortedList::Items(int index) const {
    CheckIndex(index, FCount);
    return FList[index];
}

void TSortedList::SetItems(int index, void* item) {
    CheckIndex(index, FCount);
    FList[index] = item;
}

void TSortedList::SetCount(int newCount) {
    CheckCount(newCount);
    if (newCount > FCapacity)
        SetCapacity(newCount);
    if (newCount > FCount) {
        std::fill(FList.begin() + FCount, FList.begin() + newCount, nullptr);
        FCount = newCount;
    } else {
        // Goes through the virtual Delete, so an override can tidy its own data; from the end, no
        // items need shifting.
        for (int i = FCount - 1; i >= newCount; --i)
            Delete(i);
    }
}

void TSortedList::SetCapacity(int newCapacity) {
    SetSlotCapacity(FList, FCount, FCapacity, newCapacity);
}

// The items compared as signed pointer-sized integers. A plain difference (as 32-bit
// arithmetic once did) would wrap for keys far apart and misorder them.
int TSortedList::Compare(const void* key1, const void* key2) const {
    return ThreeWay(reinterpret_cast<std::intptr_t>(key1), reinterpret_cast<std::intptr_t>(key2));
}

const void* TSortedList::KeyOf(void* item) const {
    return item;
}

void TSortedList::Grow() {
    SetCapacity(GrownCapacity(FCapacity));
}

// --- TInt64List ---------------------------------------------------------------------------

TInt64List::TInt64List(bool sorted) : FSorted(sorted) {}

TInt64List::~TInt64List() {
    Clear();
}

int TInt64List::Add(qint64 item) {
    // Count is the place for appending. Find runs only on a sorted list, as it raises otherwise,
    // and its answer is ignored, so equal values are kept.
    int index = FCount;
    if (FSorted)
        Find(item, index);
    Insert(index, item);
    return index;
}

bool TInt64List::Find(qint64 key, int& index) const {
    if (!FSorted)
        throw plat::EListError(SFindOnUnsortedList.toString());
    return FindLowerBound(FCount, index, [&](int i) { return Compare(key, FList[i]); });
}

void TInt64List::Insert(int index, qint64 item) {
    CheckInsertIndex(index, FCount);
    if (FCount == FCapacity)
        Grow();
    InsertSlot(FList, FCount, index, item);
}

void TInt64List::Delete(int index) {
    DeleteSlot(FList, FCount, index);
}

void TInt64List::Clear() {
    SetCount(0);
    SetCapacity(0);
}

qint64 TInt64List::Items(int index) const {
    CheckIndex(index, FCount);
    return FList[index];
}

void TInt64List::SetItems(int index, qint64 item) {
    CheckIndex(index, FCount);
    FList[index] = item;
}

void TInt64List::SetCount(int newCount) {
    CheckCount(newCount);
    if (newCount > FCapacity)
        SetCapacity(newCount);
    if (newCount > FCount)
        std::fill(FList.begin() + FCount, FList.begin() + newCount, 0);
    FCount = newCount;
}

void TInt64List::SetCapacity(int newCapacity) {
    SetSlotCapacity(FList, FCount, FCapacity, newCapacity);
}

int TInt64List::Compare(qint64 item1, qint64 item2) const {
    return ThreeWay(item1, item2);
}

void TInt64List::Grow() {
    SetCapacity(GrownCapacity(FCapacity));
}

// --- T2Int64List --------------------------------------------------------------------------

T2Int64List::T2Int64List() {
    // Runs this class's SetCapacity, giving 4 slots and room for 5 pairs.
    SetCapacity(4);
}

int T2Int64List::Add(qint64 item, qint64 value) {
    // The pair goes to the spare place at Count first, because the base reads the new key from
    // there through KeyOf. On a duplicate Count stays the same and the next Add overwrites the
    // place.
    FA1[FCount] = item;
    FA2[FCount] = value;
    return TSortedList::Add(PositionItem(FCount));
}

bool T2Int64List::Find(qint64 item, int& index) const {
    return TSortedList::Find(&item, index);
}

void T2Int64List::Delete(int index) {
    // Read before the base removes the slot that holds it.
    const int position = PositionAt(index);
    TSortedList::Delete(index);
    // FCount is already one lower, so the last pair sits at FCount and the range ends one past it.
    std::move(FA1.begin() + position + 1, FA1.begin() + FCount + 1, FA1.begin() + position);
    std::move(FA2.begin() + position + 1, FA2.begin() + FCount + 1, FA2.begin() + position);
    // Positions above the gap drop by one to follow their pairs. Keys added as 30, 10, 20 give
    // items 1, 2, 0; deleting index 0 removes position 1 and leaves 2, 0, which becomes 1, 0.
    for (int i = 0; i < FCount; ++i) {
        const int stored = ItemPosition(FList[i]);
        if (stored > position)
            FList[i] = PositionItem(stored - 1);
    }
}

void T2Int64List::GetNotSorted(int index, qint64& item, qint64& value) const {
    // Checked, though callers keep to 0..Count-1: a stray index must not read past the pairs.
    CheckIndex(index, FCount);
    item = FA1[index];
    value = FA2[index];
}

qint64 T2Int64List::Items(int index) const {
    return FA1[PositionAt(index)];
}
void T2Int64List::SetItems(int index, qint64 item) {
    // The sorted positions are not adjusted, so searches stay right only while the new key fits
    // between its neighbours.
    FA1[PositionAt(index)] = item;
}
qint64 T2Int64List::Values(int index) const {
    return FA2[PositionAt(index)];
}
void T2Int64List::SetValues(int index, qint64 value) {
    FA2[PositionAt(index)] = value;
}

// Deleting one by one would close up the pairs once per item; emptying needs none of that.
void T2Int64List::SetCount(int newCount) {
    // The old pairs stay in FA1 and FA2; with Count at 0, later Adds overwrite them from position
    // 0.
    if (newCount == 0) {
        std::fill(FList.begin(), FList.begin() + FCount, nullptr);
        FCount = 0;
        return;
    }
    TSortedList::SetCount(newCount);
}

void T2Int64List::SetCapacity(int newCapacity) {
    // The base goes first: it raises on a bad capacity before the pair arrays change.
    TSortedList::SetCapacity(newCapacity);
    FA1.resize(std::size_t(newCapacity) + 1, 0);
    FA2.resize(std::size_t(newCapacity) + 1, 0);
}

int T2Int64List::Compare(const void* key1, const void* key2) const {
    return ThreeWay(*static_cast<const qint64*>(key1), *static_cast<const qint64*>(key2));
}

const void* T2Int64List::KeyOf(void* item) const {
    return &FA1[std::size_t(ItemPosition(item))];
}

int T2Int64List::PositionAt(int index) const {
    // The base must be named, as this class's own Items returns a key. The call also checks index.
    return ItemPosition(TSortedList::Items(index));
}

// --- TSortedStrList -----------------------------------------------------------------------

TSortedStrList::TSortedStrList(bool ignoreDup) {
    SetDuplicates(ignoreDup ? plat::TDuplicates::dupIgnore : plat::TDuplicates::dupAccept);
    SetSorted(true);
}

// --- Int64 slots --------------------------------------------------------------------------

void* AlocateInt64(qint64 value) {
    // The caller owns the block from here on.
    return std::make_unique<qint64>(value).release();
}

void DealocateInt64(void*& p) {
    // A null p is accepted, since deleting null does nothing.
    std::unique_ptr<qint64>(static_cast<qint64*>(p)).reset();
    p = nullptr;
}

} // namespace nux
