#pragma once

// Rows of the data engine in their two forms. Inside a store a row is a binary row: one value
// cell per utilized field, each a 16-bit flag word (0 null, 1 value) followed by the value in
// its native width, little-endian and packed:
//
//   dtString    2 bytes when null, else 2 * (length + 2): UTF-16 code units and a zero unit
//   dtDateTime  10 bytes: an 8-byte TDateTime
//   dtLong      10 bytes: an 8-byte signed integer
//   dtCurrency  10 bytes: the 8-byte count of ten-thousandths
//   dtBCD       36 bytes: the 34-byte TBcd
//
// The empty text is stored as a null string cell: for strings null and empty are one value.
// Outside the store a row travels as TNRow, one TNRowItem (the N-string of a value) per field.
//
// A stored binary row is immutable and shared: everyone who holds a TNBinaryRow keeps the row
// alive, so a reader is never left with a freed row when the store replaces or deletes it.
// New rows are made with TNBinaryRowBuilder (or from TNCell values) and never change after.

#include "core/NDataTypes.h"

#include "platform/Bcd.h"
#include "platform/Currency.h"
#include "platform/DateTime.h"
#include "platform/Variant.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

namespace plat {
class TStream;
}

namespace nux {

inline constexpr QStringView SUnknownType = u"Unknown type";

// Where a cell lies and how many bytes it has. Every read of a cell takes one; a view with no
// bytes reads as null.
struct TNCellView {
    const quint8* Data = nullptr;
    quint32 Size = 0;

    bool IsNull() const { return Size < 2 || (Data[0] | Data[1]) == 0; }
};

// One owned, changeable cell: the target of the Set operations, which allocate it when it has
// no bytes yet. A data set's record buffer and row builders keep their values in these.
class TNCell {
public:
    TNCell() = default;
    TNCell(const TNCell& other);
    TNCell& operator=(const TNCell& other);
    TNCell(TNCell&&) noexcept = default;
    TNCell& operator=(TNCell&&) noexcept = default;

    bool IsAllocated() const { return FSize != 0; }
    TNCellView View() const { return {FData.get(), FSize}; }
    operator TNCellView() const { return View(); }
    // Frees the bytes; the cell reads as null afterwards.
    void Free();

private:
    friend struct TNCellAccess;
    std::unique_ptr<quint8[]> FData;
    quint32 FSize = 0;
};

// The size in bytes of a null cell of the type (0 for dtBinary, which has no cell form).
quint32 NullCellSize(TNDataType dataType);

// --- cell operations -----------------------------------------------------------------------
// Reads give 0, the empty text or NullBcd for a null cell.
qint64 GetLong(TNCellView P);
plat::Currency GetCurrency(TNCellView P);
plat::TDateTime GetDateTime(TNCellView P);
QString GetStr(TNCellView P);
// The text of a string cell without a copy; valid while the cell lives.
QStringView GetStrView(TNCellView P);
void GetBCD(TNCellView P, plat::TBcd& Value);

// A fixed-width setter allocates the cell when it has none and otherwise rewrites it in place;
// IsNull clears the flag and leaves the old value bytes.
void SetLong(TNCell& P, bool IsNull, qint64 Value);
void SetCurrency(TNCell& P, bool IsNull, plat::Currency Value);
void SetDateTime(TNCell& P, bool IsNull, plat::TDateTime Value);
void SetBCD(TNCell& P, const plat::TBcd& Value, bool IsNull);
// Always a new cell: the empty text is a null cell.
void SetStr(TNCell& P, QStringView Value);

// Null is the empty text for every type. AsNString passes strings through StringToNString.
QString GetString(TNCellView P, TNDataType DataType, bool AsNString);
// The empty text is a null cell of the type; other texts are parsed, and a text that does not
// parse raises the conversion error with the cell unchanged. FromNString passes strings
// through NStringToString. dtBinary raises ENError "Unknown type".
void SetString(TNCell& P, const QString& Value, TNDataType DataType, bool FromNString);
// dtString: a string variant, also for null; null cells of the other types give Null; dtBCD
// gives a double; dtBinary gives Unassigned.
plat::Variant GetVariant(TNCellView P, TNDataType DataType, bool AsNString);
void CopyValue(TNCellView Source, TNCell& Dest, TNDataType DataType);

// The order of every index and sort of the engine. Nulls are the lowest value when NullsLow is
// set and the highest otherwise, before the direction is applied: with NullsLow, nulls come
// first ascending and last descending. Strings compare with the engine's total text order,
// date-times by whole milliseconds (so the order is transitive). Length takes no part.
int CompareValue(TNCellView P1, TNCellView P2, bool Ascending, TNDataType DataType, int Length,
                 bool NullsLow);

namespace detail {

// The block behind a TNBinaryRow: this header, CellCount offsets of where each cell ends, from
// the start of the block (16-bit, or 32-bit when WideOffsets), then the cells, one after the
// other from the end of the table, where the first begins. Cells start at even offsets, so the
// text of a string cell is aligned for char16_t.
struct TNRowBlock {
    mutable std::atomic<qint32> Refs;
    qint32 RowID;
    quint16 CellCount;
    quint8 WideOffsets;
    quint8 InArena; // carved from a TNRowArena rather than allocated alone

    // Where cell index begins; Offset(CellCount) is the size of the block.
    quint32 Offset(int index) const {
        if (index == 0)
            return quint32(sizeof(TNRowBlock) + (WideOffsets ? 4 : 2) * CellCount);
        const auto* table = reinterpret_cast<const quint8*>(this) + sizeof(TNRowBlock);
        if (WideOffsets) {
            quint32 v;
            std::memcpy(&v, table + 4 * (index - 1), 4);
            return v;
        }
        quint16 v;
        std::memcpy(&v, table + 2 * (index - 1), 2);
        return v;
    }
    TNCellView Cell(int index) const {
        const quint32 begin = Offset(index);
        return {reinterpret_cast<const quint8*>(this) + begin, Offset(index + 1) - begin};
    }
};

void ReleaseRowBlock(const TNRowBlock* block) noexcept;
struct TNRowAccess;
struct TNRowSlab;

} // namespace detail

// A stored row: immutable, shared by everyone who holds it. A default one holds no row.
class TNBinaryRow {
public:
    TNBinaryRow() noexcept = default;
    TNBinaryRow(const TNBinaryRow& other) noexcept : FBlock(other.FBlock) { addRef(); }
    TNBinaryRow(TNBinaryRow&& other) noexcept : FBlock(other.FBlock) { other.FBlock = nullptr; }
    TNBinaryRow& operator=(const TNBinaryRow& other) noexcept {
        TNBinaryRow copy(other);
        std::swap(FBlock, copy.FBlock);
        return *this;
    }
    TNBinaryRow& operator=(TNBinaryRow&& other) noexcept {
        TNBinaryRow moved(std::move(other));
        std::swap(FBlock, moved.FBlock);
        return *this;
    }
    ~TNBinaryRow() {
        if (FBlock)
            detail::ReleaseRowBlock(FBlock);
    }

    // One cell per value, copied.
    static TNBinaryRow FromCells(std::span<const TNCell> Cells);

    bool IsNull() const { return FBlock == nullptr; }
    explicit operator bool() const { return FBlock != nullptr; }
    int CellCount() const { return FBlock ? FBlock->CellCount : 0; }
    // The caller keeps index within CellCount.
    TNCellView Cell(int Index) const { return FBlock->Cell(Index); }
    TNCellView operator[](int Index) const { return FBlock->Cell(Index); }
    // The id the store gave the row; 0 for a row that was never stored.
    qint32 RowID() const { return FBlock ? FBlock->RowID : 0; }
    // The same stored row, not merely equal values.
    bool SameRow(const TNBinaryRow& other) const { return FBlock == other.FBlock; }
    const detail::TNRowBlock* Block() const { return FBlock; }
    // The cells as owned, changeable cells, to edit and build a new row from.
    std::vector<TNCell> ToCells() const;
    // The same cells under the row id: the block itself when it already has that id or nobody
    // else holds it.
    TNBinaryRow WithRowID(qint32 RowID) &&;

private:
    friend class TNBinaryRowBuilder;
    friend struct detail::TNRowAccess;
    explicit TNBinaryRow(detail::TNRowBlock* block) noexcept : FBlock(block) {}
    void addRef() noexcept {
        if (FBlock)
            FBlock->Refs.fetch_add(1, std::memory_order_relaxed);
    }

    detail::TNRowBlock* FBlock = nullptr;
};

namespace detail {

// For containers that keep blocks without a TNBinaryRow around each (the store's row table):
// they take over a row's reference, and hand out new references to the blocks they hold.
struct TNRowAccess {
    static const TNRowBlock* Release(TNBinaryRow&& row) noexcept {
        const TNRowBlock* block = row.FBlock;
        row.FBlock = nullptr;
        return block;
    }
    static TNBinaryRow Share(const TNRowBlock* block) noexcept {
        block->Refs.fetch_add(1, std::memory_order_relaxed);
        return TNBinaryRow(const_cast<TNRowBlock*>(block));
    }
};

} // namespace detail

// One allocation for the blocks of many rows, for loads that know beforehand how much room
// their rows take (RecordSize of each row's BlockSize). Each row still lives as long as anyone
// holds it, on any thread; the memory goes when the arena and the last of its rows are gone.
class TNRowArena {
public:
    explicit TNRowArena(size_t Bytes);
    ~TNRowArena();
    TNRowArena(const TNRowArena&) = delete;
    TNRowArena& operator=(const TNRowArena&) = delete;

    // The room a row of that block size takes in an arena.
    static size_t RecordSize(size_t BlockSize) { return 4 + (BlockSize + 3) / 4 * 4; }

private:
    friend class TNBinaryRowBuilder;
    // Room for a block of the size, or null when the arena has no more.
    void* Take(size_t BlockSize);

    detail::TNRowSlab* FSlab = nullptr;
    size_t FUsed = 0;
    size_t FCapacity = 0;
};

// Builds a binary row cell by cell, in field order, into one block. A builder can be reused:
// Build leaves it empty with its buffers kept.
class TNBinaryRowBuilder {
public:
    TNBinaryRowBuilder() = default;

    void Clear();
    int Count() const { return int(FOffsets.size()); }
    void AddCell(TNCellView Cell);
    void AddNull(TNDataType DataType);
    void AddLong(bool IsNull, qint64 Value);
    void AddCurrency(bool IsNull, plat::Currency Value);
    void AddDateTime(bool IsNull, plat::TDateTime Value);
    void AddBCD(const plat::TBcd& Value, bool IsNull);
    void AddStr(QStringView Value);
    // SetString's rules: parse failures raise and add nothing.
    void AddString(const QString& Value, TNDataType DataType, bool FromNString);
    TNBinaryRow Build();
    // The same row in the arena's room; in a block of its own when the arena has none left.
    TNBinaryRow Build(TNRowArena& Arena);
    // The size of the block Build makes of the cells added so far.
    size_t BlockSize() const;
    // The block size of a row of Count cells that take CellBytes in all.
    static size_t BlockSize(size_t Count, size_t CellBytes);

private:
    quint8* append(quint32 size);
    size_t checkedSize() const;
    TNBinaryRow buildAt(void* memory, size_t size, bool inArena);

    std::vector<quint8> FBytes;
    std::vector<quint32> FOffsets;
};

// What the store keeps about one field of an index.
struct TNIndexField {
    QString FieldName;
    bool Ascending = true;
    TNDataType DataType = dtString;
    qint32 Length = 0;
    qint32 FieldIndex = -1; // utilized position
};

// --- row items -----------------------------------------------------------------------------

// One value outside the store: its N-string. The byte form (Data, FromBytes, streams) is the
// text in the process's ANSI code page; a text that the code page cannot hold raises
// EEncodingError there instead of turning into other characters.
class TNRowItem {
public:
    TNRowItem() = default;
    TNRowItem(const QString& Value) : FText(Value) {}
    TNRowItem(QString&& Value) : FText(std::move(Value)) {}
    TNRowItem(const char16_t* Value) : FText(QString::fromUtf16(Value)) {}
    TNRowItem(const char* Utf8) : FText(QString::fromUtf8(Utf8)) {}
    TNRowItem(int Value);
    TNRowItem(long Value) : TNRowItem(qint64(Value)) {}
    TNRowItem(long long Value);
    TNRowItem(plat::Currency Value);
    TNRowItem(double Value);
    TNRowItem(const plat::Variant& Value);

    static TNRowItem FromString(const QString& Value) { return TNRowItem(Value); }
    static TNRowItem FromBytes(const QByteArray& Bytes);
    static QByteArray StringToBytes(const QString& Value);
    static QString BytesToString(const QByteArray& Bytes);

    const QString& ToString() const { return FText; }
    QByteArray Data() const { return StringToBytes(FText); }
    // Always a string variant.
    plat::Variant ToVariant() const { return plat::Variant(FText); }
    // 0 when the text is no number.
    int ToInt() const;
    qint64 ToInt64() const;
    // StrToCurr / StrToFloat: a text that is no number raises EConvertError.
    plat::Currency ToCurr() const;
    double ToFloat() const;
    int ToIntDef(int Default) const;
    qint64 ToInt64Def(qint64 Default) const;
    plat::Currency ToCurrDef(plat::Currency Default) const;
    double ToFloatDef(double Default) const;
    bool IsEmpty() const { return FText.isEmpty(); }

    // Reads Size bytes of ANSI text from the stream; a null stream reads nothing. Returns the
    // number of bytes read.
    qint64 ReadFromStream(plat::TStream* Stream, qint64 Size);

    // By length first, then the case-sensitive text order (exact: 0 only for equal texts).
    static int Compare(const TNRowItem& A, const TNRowItem& B);
    int CompareWith(const TNRowItem& B) const { return Compare(*this, B); }
    friend bool operator==(const TNRowItem& A, const TNRowItem& B) { return A.FText == B.FText; }
    friend bool operator!=(const TNRowItem& A, const TNRowItem& B) { return A.FText != B.FText; }

private:
    QString FText;
};

using TNRow = std::vector<TNRowItem>;

QString NRowItemToString(const TNRowItem& Item);
TNRowItem StringToNRowItem(const QString& Value);
int NRowItemCompare(const TNRowItem& A, const TNRowItem& B);
bool NRowItemEqual(const TNRowItem& A, const TNRowItem& B);
qint64 NRowItemToInt64(const TNRowItem& Item);
qint64 NRowItemToInt64Def(const TNRowItem& Item, qint64 Default);
plat::Currency NRowItemToCurr(const TNRowItem& Item);
plat::Currency NRowItemToCurrDef(const TNRowItem& Item, plat::Currency Default);
TNRowItem IntToNRowItem(qint64 Value);
TNRowItem CurrToNRowItem(plat::Currency Value);
TNRowItem VarToNRowItem(const plat::Variant& Value);
QStringList NRowToStrArray(const TNRow& Row);

// Bookmarks are byte arrays of ANSI text.
using TBookmark = QByteArray;
QString BookmarkToStr(const TBookmark& Bookmark);
QString TBookmarkToString(const TBookmark& Bookmark);
// Raises EEncodingError for text the ANSI code page cannot hold.
TBookmark StringToTBookmark(const QString& Value);

} // namespace nux
