#pragma once

// The row table of a store and the entries of its indexes: what the store keeps its rows and
// their orders in.

#include "data/NBinaryUtils.h"
#include "data/NChunkedArray.h"

#include <span>

namespace nux {

namespace detail {

// The rows of a store in position order, which is also row-id order. Each slot owns one
// reference to its row and keeps the row id beside it, so that a search by row id reads only
// the slots and moving slots is a plain copy.
class TNRowTable {
public:
    TNRowTable() = default;
    TNRowTable(const TNRowTable&) = delete;
    TNRowTable& operator=(const TNRowTable&) = delete;
    ~TNRowTable() { Clear(); }

    int Count() const { return FSlots.Count(); }
    const TNRowBlock* Block(int index) const { return FSlots.At(index).Block; }
    qint32 RowID(int index) const { return FSlots.At(index).RowID; }
    qint32 BackRowID() const { return FSlots.Back().RowID; }
    TNBinaryRow Row(int index) const { return TNRowAccess::Share(Block(index)); }

    void PushBack(TNBinaryRow row) {
        const qint32 rowID = row.RowID();
        FSlots.PushBack({rowID, TNRowAccess::Release(std::move(row))});
    }
    void Replace(int index, TNBinaryRow row) {
        const Slot old = FSlots.At(index);
        FSlots.Set(index, {old.RowID, TNRowAccess::Release(std::move(row))});
        ReleaseRowBlock(old.Block);
    }
    void Erase(int index) {
        const TNRowBlock* old = Block(index);
        FSlots.Erase(index);
        ++FErasures;
        ReleaseRowBlock(old);
    }
    // How many rows were erased so far: only an erase moves rows, so a position learned since the
    // last one still holds. Clear leaves it, as every index is emptied with the table.
    quint64 Erasures() const { return FErasures; }
    void Clear() {
        FSlots.ForEach([](const Slot& slot) { ReleaseRowBlock(slot.Block); });
        FSlots.Clear();
    }
    // The slots are in row-id order, and ids are handed out one after the other: a row's place
    // lies near where its id falls between the first and the last.
    int FindRowID(qint32 rowID) const {
        return FSlots.RankLowerBound([](const Slot& slot) { return qint64(slot.RowID); }, rowID);
    }
    // The position of a block the table holds, tried first at hint (where it stood when last
    // looked up): only erases move rows, and far fewer rows are erased than read.
    int PositionOf(const TNRowBlock* block, int hint) const {
        if (hint >= 0 && hint < Count() && Block(hint) == block)
            return hint;
        return FindRowID(block->RowID);
    }
    template <class F> void ForEach(F&& f) const {
        FSlots.ForEach([&f](const Slot& slot) { f(slot.Block); });
    }
    template <class F> void ForEachIn(int begin, int end, F&& f) const {
        FSlots.ForEachIn(begin, end, [&f](const Slot& slot) { f(slot.Block); });
    }

    // Packed to 12 bytes: padding after the row id would be a third of the table.
    struct __attribute__((packed, aligned(4))) Slot {
        // Left unset, so that the array a load fills is not cleared first.
        Slot() noexcept {}
        Slot(qint32 rowID, const TNRowBlock* block) noexcept : RowID(rowID), Block(block) {}

        qint32 RowID;
        const TNRowBlock* Block;
    };
    static_assert(sizeof(Slot) == 12);
    // Rows in row-id order after those held; the table takes over each slot's reference.
    void AppendSlots(std::span<const Slot> added) { FSlots.Append(added.data(), added.size()); }

private:
    TChunkedArray<Slot> FSlots;
    quint64 FErasures = 0;
};

} // namespace detail

// One entry of an index: the row and, for indexes whose first field is a number or a date, that
// field's value as a 64-bit key, so that most comparisons need not reach the row. Position is
// where the row stood in the row table when the entry last learned it: a hint, checked against
// the table before it is trusted, which spares reading the row's place the search by row id.
// Packed to 20 bytes: padding after the hint would be a sixth of the index.
struct __attribute__((packed, aligned(4))) TNIndexEntry {
    // Left unset, so that the arrays a load or a rebuild fills are not cleared first.
    TNIndexEntry() noexcept {}
    TNIndexEntry(qint64 key, const detail::TNRowBlock* row, qint32 position = -1) noexcept
        : Key(key), Row(row), Position(position) {}

    qint64 Key;
    const detail::TNRowBlock* Row;
    mutable qint32 Position;
};
static_assert(sizeof(TNIndexEntry) == 20);

class TNIndexList : public detail::TChunkedArray<TNIndexEntry> {};

} // namespace nux
