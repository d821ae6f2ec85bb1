/*
 * Stores typed values as byte cells, packs the cells of a row into one reference-counted block,
 * and converts cells and text row items to and from platform values. A cell begins with a two-byte
 * flag, 0 for null, and its value follows. The row builder gathers cells in one buffer and notes
 * where they begin; Build then writes a header, a table of cell ends and the cell bytes into
 * memory from the slot pool, the heap or an arena. ReleaseRowBlock finds the way back from the
 * block's arena mark and size, so allocation and release must keep to the same size limit.
 */
#include "data/NBinaryUtils.h"

#include "core/NError.h"
#include "core/NStringUtils.h"

#include "platform/Classes.h"
#include "platform/Codepage.h"
#include "platform/Exceptions.h"
#include "platform/SysUtils.h"
#include "platform/TextCompare.h"
#include "qo_lib_rt/Strutil.h"

#include <QtEndian>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include <bit>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <new>

namespace nux {

namespace {

// Long, currency and date cells share one layout of 10 bytes, 2 for the flag and 8 for the value.
constexpr quint32 FlagSize = 2;
constexpr quint32 FixedCellSize = FlagSize + 8;
constexpr quint32 BcdCellSize = FlagSize + sizeof(plat::TBcd);
// Bytes a lying length may make ReadFromStream allocate beyond what the stream really holds.
constexpr qint64 ReadChunk = 64 * 1024;

[[noreturn]] void raiseUnknownType() {
    throw ENError(SUnknownType.toString(), -1);
}

// The value starts 2 bytes into the cell, where an eight-byte load may be misaligned, hence the
// copy. P must hold at least 10 bytes; nothing here checks it.
quint64 readBits(TNCellView P) {
    quint64 v;
    std::memcpy(&v, P.Data + FlagSize, sizeof v);
    return qFromLittleEndian(v);
}

// The flag is stored low byte first, so a cell with a value begins with the bytes 1, 0 on any
// machine.
void writeFlag(quint8* cell, bool isNull) {
    const quint16 flag = qToLittleEndian(quint16(isNull ? 0 : 1));
    std::memcpy(cell, &flag, FlagSize);
}

// A fixed-width cell: the value is written only with the flag set, so a null keeps old bytes.
void writeCell(quint8* cell, bool isNull, quint64 bits) {
    writeFlag(cell, isNull);
    if (!isNull) {
        bits = qToLittleEndian(bits);
        std::memcpy(cell + FlagSize, &bits, sizeof bits);
    }
}

// The cell must have the size strCellSize gives. "AB" takes 8 bytes: the flag, two 16-bit units
// and a closing zero unit.
void writeStr(quint8* cell, QStringView value) {
    writeFlag(cell, false);
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(cell + FlagSize, value.utf16(), size_t(value.size()) * 2);
    } else {
        for (qsizetype i = 0; i < value.size(); ++i)
            qToLittleEndian(quint16(value[i].unicode()), cell + FlagSize + 2 * i);
    }
    const quint16 zero = 0;
    std::memcpy(cell + FlagSize + 2 * value.size(), &zero, 2);
}

// An empty text is just a flag, the same as a null, so the two cannot be told apart once stored.
// Otherwise two extra units stand for the flag and the closing zero: 2 * (2 + 2) = 8 for "AB".
quint32 strCellSize(QStringView value) {
    if (value.isEmpty())
        return FlagSize;
    // A text too long for a 32-bit cell size cannot be a cell at all.
    PLAT_ASSERT(value.size() < (std::numeric_limits<qint32>::max() / 2) - 2,
                QStringLiteral("Text too long for a cell"));
    return quint32(2 * (value.size() + 2));
}

// Two comparisons instead of a subtraction, which could overflow for values far apart.
int sign64(qint64 a, qint64 b) {
    return (a > b) - (a < b);
}

} // namespace

// Gives the write functions access to a cell's memory. Ensure suits fixed sizes, which can be
// rewritten in place; Renew drops the old bytes and suits texts.
struct TNCellAccess {
    // The cell with exactly size bytes, keeping its bytes when it already has that size.
    static quint8* Ensure(TNCell& cell, quint32 size) {
        if (cell.FSize != size) {
            // New memory is zeroed here, so a null written into a fresh cell has zeros behind its
            // flag rather than undefined bytes.
            cell.FData = std::make_unique<quint8[]>(size);
            cell.FSize = size;
        }
        return cell.FData.get();
    }
    static quint8* Renew(TNCell& cell, quint32 size) {
        // These bytes are not initialised: the caller has to fill the whole cell.
        cell.FData = std::make_unique_for_overwrite<quint8[]>(size);
        cell.FSize = size;
        return cell.FData.get();
    }
};

// --- TNCell ---------------------------------------------------------------------------------

TNCell::TNCell(const TNCell& other) : FSize(other.FSize) {
    if (FSize) {
        FData = std::make_unique_for_overwrite<quint8[]>(FSize);
        std::memcpy(FData.get(), other.FData.get(), FSize);
    }
}

TNCell& TNCell::operator=(const TNCell& other) {
    // The copy is finished before this cell changes, so a failed allocation leaves the old value
    // in place.
    if (this != &other)
        *this = TNCell(other);
    return *this;
}

void TNCell::Free() {
    FData.reset();
    FSize = 0;
}

// Fixed-width types keep room for their value in a null cell, so a later value fits in place; a
// null text is the flag alone. Binary has no cell form here and gives 0.
quint32 NullCellSize(TNDataType dataType) {
    switch (dataType) {
    case dtString:
        return FlagSize;
    case dtDateTime:
    case dtLong:
    case dtCurrency:
        return FixedCellSize;
    case dtBCD:
        return BcdCellSize;
    case dtBinary:
        break;
    }
    return 0;
}

// --- reads ------------------------------------------------------------------------------------

// A cell too short for the value (another type's) reads as null rather than past its end.
bool holdsFixed(TNCellView P) {
    return !P.IsNull() && P.Size >= FixedCellSize;
}

// Null also reads as 0, so a caller that must tell null from a real zero has to ask the cell
// itself.
qint64 GetLong(TNCellView P) {
    return holdsFixed(P) ? qint64(readBits(P)) : 0;
}

plat::Currency GetCurrency(TNCellView P) {
    // The eight bytes are the currency's raw scaled integer, so no rounding takes place on the way
    // in or out.
    return holdsFixed(P) ? plat::Currency::FromRaw(qint64(readBits(P))) : plat::Currency();
}

plat::TDateTime GetDateTime(TNCellView P) {
    return holdsFixed(P) ? std::bit_cast<double>(readBits(P)) : 0.0;
}

// The view points into the cell's own bytes and is good only while the cell lives unchanged. The 4
// bytes taken off are the flag and the closing zero: an 8-byte cell gives 2 characters.
QStringView GetStrView(TNCellView P) {
    if (P.IsNull() || P.Size < 2 * FlagSize)
        return {};
    return QStringView(reinterpret_cast<const char16_t*>(P.Data + FlagSize), qsizetype((P.Size - 4) / 2));
}

QString GetStr(TNCellView P) {
    return GetStrView(P).toString();
}

void GetBCD(TNCellView P, plat::TBcd& Value) {
    if (P.IsNull() || P.Size < BcdCellSize) {
        Value = plat::NullBcd;
        return;
    }
    // A BCD is kept as its bytes in memory, without the byte order conversion the eight-byte
    // values get.
    std::memcpy(&Value, P.Data + FlagSize, sizeof Value);
}

// --- writes -----------------------------------------------------------------------------------

void SetLong(TNCell& P, bool IsNull, qint64 Value) {
    writeCell(TNCellAccess::Ensure(P, FixedCellSize), IsNull, quint64(Value));
}

void SetCurrency(TNCell& P, bool IsNull, plat::Currency Value) {
    writeCell(TNCellAccess::Ensure(P, FixedCellSize), IsNull, quint64(Value.Raw()));
}

void SetDateTime(TNCell& P, bool IsNull, plat::TDateTime Value) {
    writeCell(TNCellAccess::Ensure(P, FixedCellSize), IsNull, std::bit_cast<quint64>(Value));
}

void SetBCD(TNCell& P, const plat::TBcd& Value, bool IsNull) {
    quint8* cell = TNCellAccess::Ensure(P, BcdCellSize);
    writeFlag(cell, IsNull);
    if (!IsNull)
        std::memcpy(cell + FlagSize, &Value, sizeof Value);
}

// Value must not be a view into P itself, because Renew frees the old bytes before the text is
// copied.
void SetStr(TNCell& P, QStringView Value) {
    const quint32 size = strCellSize(Value);
    quint8* cell = TNCellAccess::Renew(P, size);
    if (Value.isEmpty())
        writeFlag(cell, true);
    else
        writeStr(cell, Value);
}

// AsNString matters for texts alone; the other types come out as N-strings whatever it says. A
// null of any type gives an empty text.
QString GetString(TNCellView P, TNDataType DataType, bool AsNString) {
    if (P.IsNull())
        return {};
    switch (DataType) {
    case dtString:
        return AsNString ? StringToNString(GetStr(P)) : GetStr(P);
    case dtDateTime:
        return DateTimeToNString(GetDateTime(P));
    case dtLong:
        return LongToNString(GetLong(P));
    case dtCurrency:
        return CurrencyToNString(GetCurrency(P));
    case dtBCD: {
        plat::TBcd bcd;
        GetBCD(P, bcd);
        return BCDToNString(bcd);
    }
    case dtBinary:
        break;
    }
    return {};
}

void SetString(TNCell& P, const QString& Value, TNDataType DataType, bool FromNString) {
    if (DataType == dtString) {
        SetStr(P, FromNString ? NStringToString(Value) : Value);
        return;
    }
    // This has to stand before the empty-text branch: a type NullCellSize does not know has size
    // 0, and the flag bytes would be written past the end of such a cell.
    if (DataType > dtBCD)
        raiseUnknownType();
    if (Value.isEmpty()) {
        quint8* cell = TNCellAccess::Ensure(P, NullCellSize(DataType));
        // Clearing the flag is enough to make the cell null; an old value may stay behind it.
        cell[0] = cell[1] = 0;
        return;
    }
    // Parsed before the cell is touched, so a bad text leaves it as it was.
    switch (DataType) {
    case dtDateTime:
        SetDateTime(P, false, NStringToDateTime(Value));
        break;
    case dtLong:
        SetLong(P, false, NStringToLong(Value));
        break;
    case dtCurrency:
        SetCurrency(P, false, NStringToCurrency(Value));
        break;
    case dtBCD:
        SetBCD(P, NStringToBCD(Value), false);
        break;
    default:
        raiseUnknownType();
    }
}

plat::Variant GetVariant(TNCellView P, TNDataType DataType, bool AsNString) {
    // Texts are dealt with before the null test, so a null text comes back as an empty string and
    // not as a Null variant.
    if (DataType == dtString)
        return plat::Variant(GetString(P, dtString, AsNString));
    if (DataType == dtBinary)
        return plat::Variant();
    if (DataType > dtBinary)
        raiseUnknownType();
    if (P.IsNull())
        return plat::Variant::Null();
    switch (DataType) {
    case dtDateTime:
        return plat::Variant::FromDateTime(GetDateTime(P));
    case dtLong:
        return plat::Variant(static_cast<long long>(GetLong(P)));
    case dtCurrency:
        return plat::Variant(GetCurrency(P));
    case dtBCD: {
        plat::TBcd bcd;
        GetBCD(P, bcd);
        // The variant holds a double, so digits beyond a double's precision are lost; GetString
        // keeps to the BCD conversion instead.
        return plat::Variant(plat::BcdToDouble(bcd));
    }
    default:
        break;
    }
    return plat::Variant();
}

// The value is read and written by type instead of copied as bytes, so Dest gets the type's full
// cell size even from a null source.
void CopyValue(TNCellView Source, TNCell& Dest, TNDataType DataType) {
    const bool isNull = Source.IsNull();
    switch (DataType) {
    case dtString:
        SetStr(Dest, GetStrView(Source));
        return;
    case dtDateTime:
        SetDateTime(Dest, isNull, GetDateTime(Source));
        return;
    case dtLong:
        SetLong(Dest, isNull, GetLong(Source));
        return;
    case dtCurrency:
        SetCurrency(Dest, isNull, GetCurrency(Source));
        return;
    case dtBCD: {
        plat::TBcd bcd;
        GetBCD(Source, bcd);
        SetBCD(Dest, bcd, isNull);
        return;
    }
    case dtBinary:
        break;
    }
    raiseUnknownType();
}

int CompareValue(TNCellView P1, TNCellView P2, bool Ascending, TNDataType DataType, int Length,
                 bool NullsLow) {
    Q_UNUSED(Length);
    const bool null1 = P1.IsNull();
    const bool null2 = P2.IsNull();
    if (null1 || null2) {
        if (null1 && null2)
            return 0;
        // The direction is already in this result, which is why it skips the sign change at the
        // end. With NullsLow, nulls come first ascending and last descending; without it, last
        // ascending and first descending.
        const int nullFirst = Ascending == NullsLow ? -1 : 1;
        return null1 ? nullFirst : -nullFirst;
    }
    int result = 0;
    switch (DataType) {
    case dtString:
        result = qo::TStringComparer::StrCompDef(GetStrView(P1), GetStrView(P2));
        break;
    case dtDateTime:
        // Dates are compared as whole milliseconds, so doubles that differ by a smaller fraction
        // count as equal.
        result = sign64(plat::DateTimeToMilliseconds(GetDateTime(P1)),
                        plat::DateTimeToMilliseconds(GetDateTime(P2)));
        break;
    case dtLong:
    case dtCurrency:
        // Currency shares this branch because its raw values have one scale and therefore order as
        // plain integers.
        result = sign64(qint64(readBits(P1)), qint64(readBits(P2)));
        break;
    case dtBCD: {
        plat::TBcd a, b;
        GetBCD(P1, a);
        GetBCD(P2, b);
        result = plat::BcdCompare(a, b);
        break;
    }
    default:
        raiseUnknownType();
    }
    return Ascending ? result : -result;
}

// --- binary rows ------------------------------------------------------------------------------

namespace detail {

// The head of an arena's allocation: how many holders it has, the arena itself and each row
// carved from it. Every row there is preceded by its distance from the head.
struct TNRowSlab {
    std::atomic<qint64> Holders;
};

namespace {

// Row blocks up to PoolMaxBlock bytes live in slots of their size rounded up to PoolGrain,
// carved from aligned slabs of one size each: a block costs its rounded size and a share of a
// slab header instead of malloc's header and rounding. A slot is found its slab by its
// address; a slab that empties goes back to malloc unless it is the last with room in its size.
// Any thread may take and give back slots, each size under a lock of its own.
class TRowBlockPool {
public:
    // Sizes are grouped by (size - 1) / 4: 5 to 8 bytes fall into class 1 with 8-byte slots, and 9
    // bytes start class 2.
    static constexpr size_t Grain = 4;
    static constexpr size_t MaxBlock = 256;

    static TRowBlockPool& Instance() {
        // Never destroyed: rows held by static objects outlive every other static.
        static TRowBlockPool* const pool = new TRowBlockPool;
        return *pool;
    }

    // The size must be from 1 to MaxBlock: 256 gives class 63, the last of the 64. A slot must
    // also have room for a pointer, since it holds the link to the next one while free.
    void* Take(size_t size) {
        TSizeClass& sizeClass = FClasses[(size - 1) / Grain];
        const std::lock_guard lock(sizeClass.Lock);
        // Full slabs are kept out of this list, so its head has a slot to give and no search is
        // needed.
        TSlab* slab = sizeClass.WithRoom;
        if (!slab) {
            slab = newSlab(quint32(((size - 1) / Grain + 1) * Grain), quint32((size - 1) / Grain));
            link(sizeClass, slab);
        }
        void* slot;
        // Returned slots go out before untouched space is carved, and carving on demand spares a
        // new slab from having all its slots linked up front.
        if (slab->Free) {
            slot = slab->Free;
            // The slot must be readable again before the link to the next free one is taken out of
            // it.
            unpoison(slot, slab->SlotSize);
            // Copied by bytes, because slots are multiples of 4 and may not be aligned for a
            // pointer.
            std::memcpy(&slab->Free, slot, sizeof(void*));
        } else {
            slot = reinterpret_cast<quint8*>(slab) + sizeof(TSlab) + size_t(slab->Carved) * slab->SlotSize;
            ++slab->Carved;
        }
        // A slab that has just become full leaves the list; Give links it again when a slot
        // returns.
        if (++slab->Live == slab->Capacity)
            unlink(sizeClass, slab);
        return slot;
    }

    void Give(void* slot) noexcept {
        // Slabs start at multiples of their 16 KiB size, so clearing the low 14 bits of a slot's
        // address gives its slab: 0x12345678 leads to 0x12344000. A pointer that did not come from
        // Take would lead to a wrong header.
        auto* slab = reinterpret_cast<TSlab*>(reinterpret_cast<quintptr>(slot) & ~quintptr(SlabBytes - 1));
        // The class can be read before the lock is held: it does not change after newSlab, and the
        // slab cannot be freed while this slot is still counted as live.
        TSizeClass& sizeClass = FClasses[slab->SizeClass];
        const std::lock_guard lock(sizeClass.Lock);
        // The link is written before the slot is poisoned; the other order would trip the
        // sanitizer.
        std::memcpy(slot, &slab->Free, sizeof(void*));
        slab->Free = slot;
        poison(slot, slab->SlotSize);
        // The count before the decrement is compared: a slab that was full is outside the list and
        // has to come back into it.
        if (slab->Live-- == slab->Capacity)
            link(sizeClass, slab);
        // A slab with no neighbour is the last in its list and stays, so taking and giving back a
        // single block does not allocate and free a slab every time.
        if (slab->Live == 0 && (slab->Previous || slab->Next)) {
            unlink(sizeClass, slab);
            std::free(slab);
        }
    }

private:
    static constexpr size_t SlabBytes = 16 * 1024;

    struct TSlab {
        TSlab* Previous; // in the list of its size's slabs with room
        TSlab* Next;
        void* Free; // slots given back, each holding the next
        quint32 SlotSize;
        quint32 SizeClass;
        quint32 Capacity;
        quint32 Carved; // slots taken from the untouched end so far
        quint32 Live;
    };
    struct TSizeClass {
        std::mutex Lock;
        TSlab* WithRoom = nullptr;
    };

    // Under the address sanitizer a slot given back is out of bounds until it is taken again,
    // as freed memory is.
    static void poison([[maybe_unused]] void* slot, [[maybe_unused]] size_t size) noexcept {
#if defined(__SANITIZE_ADDRESS__)
        __asan_poison_memory_region(slot, size);
#endif
    }
    static void unpoison([[maybe_unused]] void* slot, [[maybe_unused]] size_t size) noexcept {
#if defined(__SANITIZE_ADDRESS__)
        __asan_unpoison_memory_region(slot, size);
#endif
    }
    static TSlab* newSlab(quint32 slotSize, quint32 sizeClass) {
        // The alignment is what Give's address mask relies on, and the memory has to go back
        // through std::free.
        void* memory = std::aligned_alloc(SlabBytes, SlabBytes);
        if (!memory)
            throw std::bad_alloc();
        auto* slab = new (memory) TSlab{};
        slab->SlotSize = slotSize;
        slab->SizeClass = sizeClass;
        // Space left over behind the last whole slot stays unused. With a 48-byte header, 256-byte
        // slots give 16336 / 256 = 63.
        slab->Capacity = quint32((SlabBytes - sizeof(TSlab)) / slotSize);
        return slab;
    }
    static void link(TSizeClass& sizeClass, TSlab* slab) noexcept {
        slab->Previous = nullptr;
        slab->Next = sizeClass.WithRoom;
        if (slab->Next)
            slab->Next->Previous = slab;
        sizeClass.WithRoom = slab;
    }
    // A slab without a predecessor is the head of the list, so the head pointer is moved on
    // instead of a neighbour's link.
    static void unlink(TSizeClass& sizeClass, TSlab* slab) noexcept {
        (slab->Previous ? slab->Previous->Next : sizeClass.WithRoom) = slab->Next;
        if (slab->Next)
            slab->Next->Previous = slab->Previous;
        slab->Previous = slab->Next = nullptr;
    }

    TSizeClass FClasses[MaxBlock / Grain];
};

// ReleaseRowBlock repeats this size test to choose between pool and heap; the two must change
// together.
void* allocateBlockMemory(size_t size) {
    return size <= TRowBlockPool::MaxBlock ? TRowBlockPool::Instance().Take(size) : ::operator new(size);
}

void releaseSlab(TNRowSlab* slab) noexcept {
    // The old count is returned, so 1 means this was the last holder. The acquire-release order
    // makes the other threads' work on the slab complete before it is freed.
    if (slab->Holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        slab->~TNRowSlab();
        ::operator delete(slab);
    }
}

} // namespace

// Gives up one hold on the block; the last one frees it by the route it was allocated on.
void ReleaseRowBlock(const TNRowBlock* block) noexcept {
    if (block->Refs.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // The arena mark and the size are read before the destructor ends the block's life. The end of
    // the last cell is the size of the whole block, the same number the allocation was made with.
    const bool inArena = block->InArena != 0;
    const quint32 size = block->Offset(block->CellCount);
    block->~TNRowBlock();
    auto* bytes = reinterpret_cast<quint8*>(const_cast<TNRowBlock*>(block));
    if (!inArena) {
        if (size <= TRowBlockPool::MaxBlock)
            TRowBlockPool::Instance().Give(bytes);
        else
            ::operator delete(bytes);
        return;
    }
    // TNRowArena::Take put this distance into the 4 bytes before the row; going back by it reaches
    // the head, whose count this row was part of.
    quint32 distance;
    std::memcpy(&distance, bytes - 4, 4);
    releaseSlab(reinterpret_cast<TNRowSlab*>(bytes - distance));
}

namespace {

// The one place where row blocks are allocated; ReleaseRowBlock frees them.
TNRowBlock* makeRowBlock(void* memory, quint16 cellCount, bool wide, bool inArena) {
    auto* block = new (memory) TNRowBlock;
    // The count starts at one, for the row object that is wrapped around the block.
    block->Refs.store(1, std::memory_order_relaxed);
    block->RowID = 0;
    block->CellCount = cellCount;
    block->WideOffsets = wide ? 1 : 0;
    block->InArena = inArena ? 1 : 0;
    return block;
}

TNRowBlock* allocateRowBlock(size_t size, quint16 cellCount, bool wide) {
    return makeRowBlock(allocateBlockMemory(size), cellCount, wide, false);
}

} // namespace

} // namespace detail

TNBinaryRow TNBinaryRow::FromCells(std::span<const TNCell> Cells) {
    TNBinaryRowBuilder builder;
    for (const TNCell& cell : Cells)
        builder.AddCell(cell.View());
    return builder.Build();
}

// The cells get copies of their own and do not depend on the row afterwards; a cell of no bytes
// stays an empty TNCell.
std::vector<TNCell> TNBinaryRow::ToCells() const {
    std::vector<TNCell> cells(static_cast<size_t>(CellCount()));
    for (int i = 0; i < CellCount(); ++i) {
        const TNCellView view = Cell(i);
        if (view.Size)
            std::memcpy(TNCellAccess::Renew(cells[size_t(i)], view.Size), view.Data, view.Size);
    }
    return cells;
}

// Callable on a row being given up, which lets a block with one holder take the id in place.
TNBinaryRow TNBinaryRow::WithRowID(qint32 RowID) && {
    PLAT_ASSERT(FBlock, QStringLiteral("Row id of no row"));
    if (FBlock->RowID == RowID)
        return std::move(*this);
    // A count of 1 means this object is the sole holder, so no other row can see the change.
    if (FBlock->Refs.load(std::memory_order_acquire) != 1) {
        // Others hold this row: they keep it as it is, and the new id goes on a copy.
        const quint32 size = FBlock->Offset(FBlock->CellCount);
        // The copy goes to the pool or heap even when the original lies in an arena. Its header is
        // set up afresh, and the offset table can be copied as it is, since it counts from the
        // start of the block.
        detail::TNRowBlock* copy =
            detail::allocateRowBlock(size, FBlock->CellCount, FBlock->WideOffsets != 0);
        std::memcpy(reinterpret_cast<quint8*>(copy) + sizeof(detail::TNRowBlock),
                    reinterpret_cast<const quint8*>(FBlock) + sizeof(detail::TNRowBlock),
                    size - sizeof(detail::TNRowBlock));
        *this = TNBinaryRow(copy);
    }
    FBlock->RowID = RowID;
    return std::move(*this);
}

void TNBinaryRowBuilder::Clear() {
    FBytes.clear();
    FOffsets.clear();
}

// The pointer returned is good until the next append, which may move the buffer.
quint8* TNBinaryRowBuilder::append(quint32 size) {
    // Even sizes keep every cell at an even offset, as the 16-bit text units read in place by
    // GetStrView require.
    PLAT_ASSERT(size % 2 == 0, QStringLiteral("Cell of odd size"));
    const size_t begin = FBytes.size();
    FOffsets.push_back(quint32(begin));
    FBytes.resize(begin + size);
    return FBytes.data() + begin;
}

void TNBinaryRowBuilder::AddCell(TNCellView Cell) {
    quint8* cell = append(Cell.Size);
    if (Cell.Size)
        std::memcpy(cell, Cell.Data, Cell.Size);
}

void TNBinaryRowBuilder::AddNull(TNDataType DataType) {
    if (DataType > dtBCD)
        raiseUnknownType();
    const quint32 size = NullCellSize(DataType);
    // Zeros cover the flag as well as the value, and a zero flag is what marks the null.
    std::memset(append(size), 0, size);
}

void TNBinaryRowBuilder::AddLong(bool IsNull, qint64 Value) {
    quint8* cell = append(FixedCellSize);
    // writeCell leaves the value bytes of a null alone; zeroing them first gives all null cells of
    // this kind the same bytes.
    std::memset(cell, 0, FixedCellSize);
    writeCell(cell, IsNull, quint64(Value));
}

void TNBinaryRowBuilder::AddCurrency(bool IsNull, plat::Currency Value) {
    // The raw integer goes into the same 10-byte cell SetCurrency writes, so the cell reads back
    // with GetCurrency.
    AddLong(IsNull, Value.Raw());
}

void TNBinaryRowBuilder::AddDateTime(bool IsNull, plat::TDateTime Value) {
    AddLong(IsNull, qint64(std::bit_cast<quint64>(Value)));
}

void TNBinaryRowBuilder::AddBCD(const plat::TBcd& Value, bool IsNull) {
    quint8* cell = append(BcdCellSize);
    std::memset(cell, 0, BcdCellSize);
    writeFlag(cell, IsNull);
    if (!IsNull)
        std::memcpy(cell + FlagSize, &Value, sizeof Value);
}

void TNBinaryRowBuilder::AddStr(QStringView Value) {
    const quint32 size = strCellSize(Value);
    quint8* cell = append(size);
    if (Value.isEmpty())
        writeFlag(cell, true);
    else
        writeStr(cell, Value);
}

// Follows the rules of SetString. The text is converted before a cell is appended, so one that
// cannot be parsed raises with the builder unchanged.
void TNBinaryRowBuilder::AddString(const QString& Value, TNDataType DataType, bool FromNString) {
    if (DataType == dtString) {
        if (FromNString)
            AddStr(NStringToString(Value));
        else
            AddStr(Value);
        return;
    }
    if (DataType > dtBCD)
        raiseUnknownType();
    if (Value.isEmpty()) {
        AddNull(DataType);
        return;
    }
    switch (DataType) {
    case dtDateTime:
        AddDateTime(false, NStringToDateTime(Value));
        break;
    case dtLong:
        AddLong(false, NStringToLong(Value));
        break;
    case dtCurrency:
        AddCurrency(false, NStringToCurrency(Value));
        break;
    case dtBCD:
        AddBCD(NStringToBCD(Value), false);
        break;
    default:
        raiseUnknownType();
    }
}

// One allocation serves many rows. The arena counts as a holder from the start, so the memory
// cannot go while rows are still being carved from it.
TNRowArena::TNRowArena(size_t Bytes) : FCapacity(Bytes) {
    void* memory = ::operator new(sizeof(detail::TNRowSlab) + Bytes);
    FSlab = new (memory) detail::TNRowSlab;
    FSlab->Holders.store(1, std::memory_order_relaxed);
}

TNRowArena::~TNRowArena() {
    // This gives up the arena's own hold; rows carved from it stay valid, and the last of them
    // frees the memory.
    detail::releaseSlab(FSlab);
}

// Gives null when the rest is too small, and the builder then allocates the row on its own. The
// used size is a plain field, so one thread at a time may take from an arena.
void* TNRowArena::Take(size_t BlockSize) {
    const size_t record = RecordSize(BlockSize);
    if (record > FCapacity - FUsed)
        return nullptr;
    auto* at = reinterpret_cast<quint8*>(FSlab) + sizeof(detail::TNRowSlab) + FUsed;
    // The distance is counted to the row itself, behind these 4 bytes: with an 8-byte head the
    // first row stands at 8 + 0 + 4 = 12.
    const quint32 distance = quint32(sizeof(detail::TNRowSlab) + FUsed + 4);
    std::memcpy(at, &distance, 4);
    FUsed += record;
    // Each row adds a holder. Relaxed order is enough, as the arena's own hold keeps the count
    // above zero meanwhile.
    FSlab->Holders.fetch_add(1, std::memory_order_relaxed);
    return at + 4;
}

size_t TNBinaryRowBuilder::BlockSize(size_t Count, size_t CellBytes) {
    const size_t header = sizeof(detail::TNRowBlock);
    // The largest offset in the table is the block's whole size, so two-byte entries do while that
    // size, worked out with a two-byte table, is at most 65535. Beyond that entries take 4 bytes:
    // 10 cells then need a table of 40 bytes instead of 20.
    const bool wide = header + 2 * Count + CellBytes > std::numeric_limits<quint16>::max();
    return header + (wide ? 4 : 2) * Count + CellBytes;
}

size_t TNBinaryRowBuilder::BlockSize() const {
    return BlockSize(FOffsets.size(), FBytes.size());
}

// The cell count has to fit the header's 16-bit field and the size the 32-bit offsets; a larger
// row would be cut off silently by the casts in buildAt.
size_t TNBinaryRowBuilder::checkedSize() const {
    PLAT_ASSERT(FOffsets.size() <= std::numeric_limits<quint16>::max(),
                QStringLiteral("Too many cells in a row"));
    const size_t size = BlockSize();
    PLAT_ASSERT(size <= std::numeric_limits<quint32>::max(), QStringLiteral("Row too large"));
    return size;
}

// The builder is empty afterwards and ready for the next row.
TNBinaryRow TNBinaryRowBuilder::Build() {
    const size_t size = checkedSize();
    return buildAt(detail::allocateBlockMemory(size), size, false);
}

TNBinaryRow TNBinaryRowBuilder::Build(TNRowArena& Arena) {
    const size_t size = checkedSize();
    if (void* memory = Arena.Take(size))
        return buildAt(memory, size, true);
    // The arena was full: the row is marked as standing alone, so its release goes to the pool or
    // heap and not to the arena's head.
    return buildAt(detail::allocateBlockMemory(size), size, false);
}

TNBinaryRow TNBinaryRowBuilder::buildAt(void* memory, size_t size, bool inArena) {
    const size_t count = FOffsets.size();
    const size_t cellsStart = size - FBytes.size();
    // The width is worked out from the table's length instead of being passed in: more than 2
    // bytes per cell means 4. This holds as long as size comes from BlockSize.
    const bool wide = cellsStart - sizeof(detail::TNRowBlock) > 2 * count;

    detail::TNRowBlock* block = detail::makeRowBlock(memory, quint16(count), wide, inArena);
    auto* bytes = reinterpret_cast<quint8*>(block);
    quint8* table = bytes + sizeof(detail::TNRowBlock);
    for (size_t i = 0; i < count; ++i) {
        // The table holds where cells end, counted from the block's start. Cells of 10 and 8 bytes
        // begin at 0 and 10 in the buffer, so their ends are cellsStart + 10 and cellsStart + 18,
        // the second being the block's size.
        const quint32 end = quint32(cellsStart + (i + 1 < count ? FOffsets[i + 1] : FBytes.size()));
        if (wide) {
            std::memcpy(table + 4 * i, &end, 4);
        } else {
            const quint16 narrow = quint16(end);
            std::memcpy(table + 2 * i, &narrow, 2);
        }
    }
    if (!FBytes.empty())
        std::memcpy(bytes + cellsStart, FBytes.data(), FBytes.size());
    Clear();
    return TNBinaryRow(block);
}

// --- row items --------------------------------------------------------------------------------

TNRowItem::TNRowItem(int Value) : FText(plat::IntToStr(Value)) {}

TNRowItem::TNRowItem(long long Value) : FText(plat::IntToStr(qint64(Value))) {}

TNRowItem::TNRowItem(plat::Currency Value) : FText(plat::CurrToStr(Value)) {}

TNRowItem::TNRowItem(double Value) : FText(plat::FloatToStr(Value)) {}

TNRowItem::TNRowItem(const plat::Variant& Value) : FText(plat::VarToStr(Value)) {}

TNRowItem TNRowItem::FromBytes(const QByteArray& Bytes) {
    return TNRowItem(BytesToString(Bytes));
}

// A character the ANSI code page lacks is to raise rather than be replaced, so text is not changed
// unnoticed.
QByteArray TNRowItem::StringToBytes(const QString& Value) {
    return plat::AnsiEncode(Value, plat::TUnmappable::Raise);
}

QString TNRowItem::BytesToString(const QByteArray& Bytes) {
    return plat::AnsiDecode(Bytes);
}

// Text that is not a number gives 0 here and in ToInt64. ToCurr and ToFloat have no such default
// and leave bad text to the platform conversion.
int TNRowItem::ToInt() const {
    return ToIntDef(0);
}

qint64 TNRowItem::ToInt64() const {
    return ToInt64Def(0);
}

plat::Currency TNRowItem::ToCurr() const {
    return plat::StrToCurr(FText);
}

double TNRowItem::ToFloat() const {
    return plat::StrToFloat(FText);
}

int TNRowItem::ToIntDef(int Default) const {
    int value = 0;
    return plat::TryStrToInt(FText, value) ? value : Default;
}

qint64 TNRowItem::ToInt64Def(qint64 Default) const {
    qint64 value = 0;
    return plat::TryStrToInt64(FText, value) ? value : Default;
}

plat::Currency TNRowItem::ToCurrDef(plat::Currency Default) const {
    plat::Currency value;
    return plat::TryStrToCurr(FText, value) ? value : Default;
}

double TNRowItem::ToFloatDef(double Default) const {
    double value = 0;
    return plat::TryStrToFloat(FText, value) ? value : Default;
}

// Gives the number of bytes read, not characters. Without a stream it returns 0 and the item keeps
// its text; a Size of 0 empties it.
qint64 TNRowItem::ReadFromStream(plat::TStream* Stream, qint64 Size) {
    if (!Stream)
        return 0;
    // Read in pieces so that a size larger than the stream never allocates more than it holds.
    QByteArray bytes;
    qint64 total = 0;
    while (total < Size) {
        // A Size of 150000 is read as 65536, 65536 and 18928 bytes. If the stream holds just 100,
        // the first read falls short, the loop ends and the text is made of those 100.
        const qint64 piece = std::min(ReadChunk, Size - total);
        bytes.resize(qsizetype(total + piece));
        const qint64 read = Stream->Read(bytes.data() + total, piece);
        total += read;
        if (read < piece)
            break;
    }
    bytes.resize(qsizetype(total));
    // Decoding waits until the pieces are together, so a character whose bytes lie across two
    // pieces is not split.
    FText = BytesToString(bytes);
    return total;
}

int TNRowItem::Compare(const TNRowItem& A, const TNRowItem& B) {
    const qsizetype a = A.FText.size();
    const qsizetype b = B.FText.size();
    // The shorter text comes first whatever it says, so "9" stands before "10" and "B" before
    // "AA". Plain digits without leading zeros thus order as numbers.
    if (a != b)
        return a < b ? -1 : 1;
    if (a == 0)
        return 0;
    if (const int c = plat::AnsiCompareStr(A.FText, B.FText))
        return c;
    // Settles texts that the locale's comparison calls equal though their characters differ, so
    // they still get a fixed order.
    return plat::CompareStr(A.FText, B.FText);
}

QString NRowItemToString(const TNRowItem& Item) {
    return Item.ToString();
}

TNRowItem StringToNRowItem(const QString& Value) {
    return TNRowItem(Value);
}

int NRowItemCompare(const TNRowItem& A, const TNRowItem& B) {
    return TNRowItem::Compare(A, B);
}

bool NRowItemEqual(const TNRowItem& A, const TNRowItem& B) {
    return A == B;
}

qint64 NRowItemToInt64(const TNRowItem& Item) {
    return Item.ToInt64();
}

qint64 NRowItemToInt64Def(const TNRowItem& Item, qint64 Default) {
    return Item.ToInt64Def(Default);
}

plat::Currency NRowItemToCurr(const TNRowItem& Item) {
    return Item.ToCurr();
}

plat::Currency NRowItemToCurrDef(const TNRowItem& Item, plat::Currency Default) {
    return Item.ToCurrDef(Default);
}

TNRowItem IntToNRowItem(qint64 Value) {
    return TNRowItem(static_cast<long long>(Value));
}

TNRowItem CurrToNRowItem(plat::Currency Value) {
    return TNRowItem(Value);
}

TNRowItem VarToNRowItem(const plat::Variant& Value) {
    return TNRowItem(Value);
}

QStringList NRowToStrArray(const TNRow& Row) {
    QStringList result;
    result.reserve(qsizetype(Row.size()));
    for (const TNRowItem& item : Row)
        result.append(item.ToString());
    return result;
}

QString BookmarkToStr(const TBookmark& Bookmark) {
    return plat::AnsiDecode(Bookmark);
}

QString TBookmarkToString(const TBookmark& Bookmark) {
    return plat::AnsiDecode(Bookmark);
}

// The way back from BookmarkToStr and TBookmarkToString, through the same ANSI code page.
TBookmark StringToTBookmark(const QString& Value) {
    return plat::AnsiEncode(Value, plat::TUnmappable::Raise);
}

} // namespace nux
