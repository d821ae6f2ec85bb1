// The stream form of a store and its files; the layout is in NDataStoreStream.h.

#include "data/NDataStore.h"

#include "data/NDataStoreImpl.h"
#include "data/NParallel.h"
#include "data/NPlainValues.h"
#include "data/NRowTable.h"

#include "core/NError.h"
#include "core/NStringUtils.h"

#include "platform/Classes.h"
#include "platform/Codepage.h"
#include "platform/Exceptions.h"
#include "platform/Format.h"
#include "platform/FormatSettings.h"
#include "platform/SysConst.h"
#include "platform/SysUtils.h"
#include "platform/TextCompare.h"
#include "qo_lib_rt/Nsysclasses.h"
#include "qo_lib_rt/Rvcomobj.h"
#include "qo_lib_rt/Xmlutils.h"

#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cstring>
#include <exception>
#include <limits>

namespace nux {

using detail::fmt;
using detail::parsePlainCurrency;
using detail::parsePlainDateTime;
using detail::parsePlainInteger;
using detail::raiseError;
using detail::rethrowFirst;
using detail::runTasks;
using detail::sortInParallel;
using detail::upper;

namespace {

// The little-endian items of a store stream, written into one buffer.
class TStreamWriter {
public:
    void Int32(qint32 value) { raw(qToLittleEndian(value)); }
    void Int64(qint64 value) { raw(qToLittleEndian(value)); }
    // Text the ANSI code page cannot hold raises EEncodingError: a stream never carries other
    // characters than those it was given.
    void Str(QStringView text) {
        const QByteArray bytes = plat::AnsiEncode(text, plat::TUnmappable::Raise);
        Ascii(bytes.constData(), bytes.size());
    }
    // The N-string of a string cell, written unit by unit into the buffer: ASCII as itself, other
    // characters through the code page's byte for them, looked up once per character. A carriage
    // return (line breaks go as LF) and a character without a byte take the way of the full
    // conversions, which raise for what the code page cannot hold.
    void Text(QStringView text) {
        const qsizetype start = FSize;
        const qsizetype size = text.size();
        const char16_t* units = text.utf16();
        Int32(qint32(size));
        char* out = reserve(size);
        for (qsizetype i = 0; i < size; ++i) {
            const char16_t unit = units[i];
            const quint8 byte = unit < 0x80 ? quint8(unit == u'\r' ? 0 : unit) : ansiByte(unit);
            if (byte == 0 && unit != 0) {
                FSize = start;
                if (text.contains(QLatin1Char('\r')))
                    Str(StringToNString(text.toString()));
                else
                    Str(text);
                return;
            }
            out[i] = char(byte);
        }
        FSize += size;
    }
    void Ascii(const char* text, qsizetype size) {
        char* out = reserve(4 + size);
        const qint32 length = qToLittleEndian(qint32(size));
        std::memcpy(out, &length, 4);
        std::memcpy(out + 4, text, size_t(size));
        FSize += 4 + size;
    }
    // The N-string of a cell.
    void Cell(TNCellView cell, TNDataType type, QChar decimalSeparator) {
        if (cell.IsNull()) {
            Int32(0);
            return;
        }
        char buffer[32];
        switch (type) {
        case dtString:
            Text(GetStrView(cell));
            return;
        case dtLong: {
            const char* end = std::to_chars(buffer, buffer + sizeof buffer, GetLong(cell)).ptr;
            Ascii(buffer, end - buffer);
            return;
        }
        case dtCurrency:
            if (decimalSeparator.unicode() < 0x80) {
                Ascii(buffer,
                      currencyText(GetCurrency(cell).Raw(), char(decimalSeparator.unicode()), buffer));
                return;
            }
            break;
        case dtDateTime:
            DateTime(GetDateTime(cell));
            return;
        default:
            break;
        }
        Str(GetString(cell, type, true));
    }
    QByteArray Take() {
        FBytes.resize(FSize);
        return std::move(FBytes);
    }
    qsizetype Size() const { return FSize; }
    // Room for size bytes in all, so that a large stream is not copied each time it doubles.
    void Reserve(qsizetype size) {
        if (size > FCapacity)
            grow(size);
    }

private:
    // A column of dates holds few distinct values (the days of a few years), so the text of each
    // is kept in a small table by its bits and rarely made twice.
    void DateTime(plat::TDateTime value) {
        const quint64 bits = std::bit_cast<quint64>(value);
        if (!FDates)
            FDates = std::make_unique<TDateText[]>(DateSlots);
        TDateText& slot = FDates[(bits * 0x9E3779B97F4A7C15ULL) >> (64 - DateSlotBits)];
        if (slot.Size < 0 || slot.Bits != bits) {
            slot.Size = -1; // until the text is complete
            slot.Size = qint8(dateTimeText(value, slot.Text));
            slot.Bits = bits;
        }
        Ascii(slot.Text, slot.Size);
    }
    // The byte of a character above ASCII in the ANSI code page; 0 when it has none.
    quint8 ansiByte(char16_t unit) {
        if (!FAnsiBytes)
            FAnsiBytes = std::make_unique<quint8[]>(0x10000);
        quint8& byte = FAnsiBytes[unit];
        if (byte == 0) {
            const QChar character(unit);
            const QStringView one(&character, 1);
            if (!plat::CanEncode(one, plat::CP_ACP))
                return 0;
            const QByteArray bytes = plat::AnsiEncode(one, plat::TUnmappable::Raise);
            if (bytes.size() != 1)
                return 0;
            byte = quint8(bytes[0]);
        }
        return byte;
    }

    char* reserve(qsizetype size) {
        if (FSize + size > FCapacity)
            grow(std::max(FSize + size, 2 * FCapacity + 4096));
        return FData + FSize;
    }
    void grow(qsizetype capacity) {
        FBytes.resize(capacity);
        FData = FBytes.data();
        FCapacity = capacity;
    }
    template <class T> void raw(T value) {
        std::memcpy(reserve(sizeof value), &value, sizeof value);
        FSize += qsizetype(sizeof value);
    }
    static char* digits(char* out, int value, int width) {
        for (int i = width - 1; i >= 0; --i, value /= 10)
            out[i] = char('0' + value % 10);
        return out + width;
    }
    // CurrToStr's form: the shortest decimal text ("12,5", "-0,0001", "0").
    static qsizetype currencyText(qint64 raw, char separator, char* out) {
        char* p = out;
        const quint64 magnitude = raw < 0 ? 0 - quint64(raw) : quint64(raw);
        if (raw < 0)
            *p++ = '-';
        p = std::to_chars(p, out + 32, magnitude / 10000).ptr;
        unsigned fraction = unsigned(magnitude % 10000);
        if (fraction != 0) {
            *p++ = separator;
            for (unsigned divisor = 1000; fraction != 0; divisor /= 10) {
                *p++ = char('0' + fraction / divisor);
                fraction %= divisor;
            }
        }
        return p - out;
    }
    // DateTimeToNString's forms, written straight into the buffer.
    static qsizetype dateTimeText(plat::TDateTime value, char* out) {
        int year, month, day, hour, minute, second, msec;
        plat::DecodeDateTime(value, year, month, day, hour, minute, second, msec);
        const bool zeroDate = year == 1899 && month == 12 && day == 30;
        const bool midnight = hour == 0 && minute == 0 && second == 0 && msec == 0;
        char* p = out;
        if (!zeroDate) {
            p = digits(p, year, 4);
            *p++ = '-';
            p = digits(p, month, 2);
            *p++ = '-';
            p = digits(p, day, 2);
            if (midnight)
                return p - out;
            *p++ = 'T';
        } else if (midnight) {
            return 0;
        }
        p = digits(p, hour, 2);
        *p++ = ':';
        p = digits(p, minute, 2);
        *p++ = ':';
        p = digits(p, second, 2);
        *p++ = '.';
        p = digits(p, msec, 3);
        return p - out;
    }

    QByteArray FBytes;     // FSize bytes written, the rest room to grow
    char* FData = nullptr; // FBytes.data(), which would check for sharing on every call
    qsizetype FCapacity = 0;
    qsizetype FSize = 0;
    std::unique_ptr<quint8[]> FAnsiBytes; // by UTF-16 unit; 0 not looked up yet
    struct TDateText {
        quint64 Bits = 0;
        qint8 Size = -1; // -1: empty slot
        char Text[23];
    };
    static constexpr int DateSlotBits = 12;
    static constexpr size_t DateSlots = size_t(1) << DateSlotBits;
    std::unique_ptr<TDateText[]> FDates;
};

[[noreturn]] void raiseReadError() {
    raiseError(SErrorReadingStream.toString());
}

// Reads a store stream in blocks, knowing how many bytes the stream still holds, so that no
// count read from it is trusted beyond what is really there. Leaves the stream just after
// what was read.
class TStreamReader {
public:
    explicit TStreamReader(plat::TStream& stream) : FStream(stream) {
        FStart = stream.Position();
        FRemaining = std::max<qint64>(0, stream.Size() - FStart);
    }
    ~TStreamReader() {
        try {
            FStream.SetPosition(FStart + FConsumed);
        } catch (...) {
        }
    }

    qint64 Remaining() const { return FRemaining - FConsumed; }

    void Read(void* target, qint64 count) {
        if (count < 0 || count > Remaining())
            raiseReadError();
        auto* out = static_cast<char*>(target);
        while (count > 0) {
            if (FBufferPosition == FBuffer.size())
                fill();
            const qint64 piece = std::min<qint64>(count, FBuffer.size() - FBufferPosition);
            std::memcpy(out, FBuffer.constData() + FBufferPosition, size_t(piece));
            FBufferPosition += piece;
            FConsumed += piece;
            out += piece;
            count -= piece;
        }
    }
    qint32 Int32() {
        qint32 value;
        Read(&value, sizeof value);
        return qFromLittleEndian(value);
    }
    qint64 Int64() {
        qint64 value;
        Read(&value, sizeof value);
        return qFromLittleEndian(value);
    }
    // A count of items each at least minimumSize bytes long: negative counts, and counts the
    // rest of the stream cannot hold, are refused before anything is allocated for them.
    qint32 Count(qint64 minimumSize) {
        const qint32 count = Int32();
        if (count < 0 || (minimumSize > 0 && count > Remaining() / minimumSize))
            raiseReadError();
        return count;
    }
    QString Str() {
        const qint32 size = Count(1);
        if (size == 0)
            return {};
        QByteArray bytes(size, Qt::Uninitialized);
        Read(bytes.data(), size);
        return plat::AnsiDecode(bytes);
    }
    // The bytes of the next item: inside the read buffer when they lie there, else copied into
    // scratch. Valid until the next read.
    QByteArrayView Bytes(QByteArray& scratch) {
        const qint32 size = Count(1);
        if (size == 0)
            return {};
        if (FBufferPosition + size <= FBuffer.size()) {
            const QByteArrayView view(FBuffer.constData() + FBufferPosition, size);
            FBufferPosition += size;
            FConsumed += size;
            return view;
        }
        scratch.resize(size);
        Read(scratch.data(), size);
        return scratch;
    }

    // Every byte left, to be taken with Skip: the memory of a memory stream itself, else read
    // into holder (the stream's own size bounds it, not a count read from it).
    QByteArrayView Rest(QByteArray& holder) {
        if (const auto* memory = dynamic_cast<const plat::TMemoryStream*>(&FStream))
            return QByteArrayView(memory->Memory() + FStart + FConsumed, Remaining());
        const qint64 buffered = FBuffer.size() - FBufferPosition;
        holder.resize(qsizetype(Remaining()));
        std::memcpy(holder.data(), FBuffer.constData() + FBufferPosition, size_t(buffered));
        qint64 got = buffered;
        while (got < holder.size()) {
            const qint64 n = FStream.Read(holder.data() + got, holder.size() - got);
            if (n <= 0)
                break;
            got += n;
        }
        holder.resize(qsizetype(got));
        FBuffer.clear();
        FBufferPosition = 0;
        return holder;
    }
    void Skip(qint64 count) { FConsumed += count; }

private:
    void fill() {
        const qint64 wanted = std::min<qint64>(BlockSize, Remaining());
        FBuffer.resize(qsizetype(wanted));
        FBufferPosition = 0;
        qint64 got = 0;
        while (got < wanted) {
            const qint64 n = FStream.Read(FBuffer.data() + got, wanted - got);
            if (n <= 0)
                break;
            got += n;
        }
        if (got < wanted) {
            // The stream held less than its size said.
            FRemaining = FConsumed + got;
            FBuffer.resize(qsizetype(got));
            if (got == 0)
                raiseReadError();
        }
    }

    static constexpr qint64 BlockSize = 64 * 1024;
    plat::TStream& FStream;
    qint64 FStart = 0;
    qint64 FRemaining = 0;
    qint64 FConsumed = 0;
    QByteArray FBuffer;
    qint64 FBufferPosition = 0;
};

} // namespace

// A stream built in pieces: the definitions, then the rows in order, one piece per chunk of rows.
struct TNDataStore::TStreamParts {
    std::vector<QByteArray> Pieces;

    qint64 Size() const {
        qint64 size = 0;
        for (const QByteArray& piece : Pieces)
            size += piece.size();
        return size;
    }
    // Every piece at its place, side by side for a large stream.
    void CopyTo(char* out) const {
        std::vector<qint64> offsets(Pieces.size() + 1);
        for (size_t i = 0; i < Pieces.size(); ++i)
            offsets[i + 1] = offsets[i] + Pieces[i].size();
        auto copy = [&](int i) {
            const QByteArray& piece = Pieces[size_t(i)];
            std::memcpy(out + offsets[size_t(i)], piece.constData(), size_t(piece.size()));
        };
        if (Pieces.size() > 2)
            rethrowFirst(runTasks(int(Pieces.size()), copy));
        else
            for (size_t i = 0; i < Pieces.size(); ++i)
                copy(int(i));
    }
    QByteArray Join() const {
        QByteArray bytes(Size(), Qt::Uninitialized);
        CopyTo(bytes.data());
        return bytes;
    }
};

TNDataStore::TStreamParts TNDataStore::StreamData() const {
    TStreamWriter out;
    const std::vector<TNField*>& fields = FFields->UtilizedFields();
    out.Int32(qint32(fields.size()));
    for (const TNField* field : fields)
        out.Str(field->Name());
    out.Str(IndexFields());
    std::vector<const TNParam*> params;
    for (int i = 0; i < FParams->Count(); ++i)
        if (FParams->Items(i)->Utilized())
            params.push_back(FParams->Items(i));
    out.Int32(qint32(params.size()));
    for (const TNParam* param : params) {
        out.Str(param->Name());
        out.Str(param->AsNString());
    }
    // RECORD_COUNT always goes with the header values, which marks the newer layout.
    std::vector<const TNHeadValue*> values;
    for (int i = 0; i < FHeader->Count(); ++i) {
        const TNHeadValue* value = FHeader->Items(i);
        if (value->Utilized() || value->Name() == RecordCountName)
            values.push_back(value);
    }
    out.Int32(qint32(values.size()));
    for (const TNHeadValue* value : values) {
        out.Str(value->Name());
        out.Str(value->AsNString());
    }
    out.Int32(FFinished ? 1 : 0);
    out.Int64(FVersion);
    const int rowCount = FData->Count();
    out.Int32(qint32(rowCount));

    const QChar separator = plat::FormatSettings().DecimalSeparator;
    auto writeRows = [&](TStreamWriter& writer, int begin, int end) {
        // The first rows tell how much room the rest will take.
        constexpr int SampleRows = 1024;
        const qsizetype rowsStart = writer.Size();
        int written = 0;
        FData->ForEachIn(begin, end, [&](const detail::TNRowBlock* row) {
            for (size_t i = 0; i < fields.size(); ++i)
                writer.Cell(row->Cell(int(i)), fields[i]->DataType(), separator);
            if (++written == SampleRows && end - begin > 2 * SampleRows)
                writer.Reserve(writer.Size() +
                               (writer.Size() - rowsStart) * (end - begin - written) / SampleRows * 9 / 8);
        });
    };
    TStreamParts parts;
    if (rowCount < StreamParallelRows) {
        writeRows(out, 0, rowCount);
        parts.Pieces.push_back(out.Take());
        return parts;
    }
    parts.Pieces.push_back(out.Take());
    const int chunks = (rowCount + StreamChunkRows - 1) / StreamChunkRows;
    parts.Pieces.resize(size_t(chunks) + 1);
    // A text the code page cannot hold fails its chunk; the first such chunk is the one to report.
    rethrowFirst(runTasks(chunks, [&](int chunk) {
        TStreamWriter writer;
        const int begin = chunk * StreamChunkRows;
        writeRows(writer, begin, std::min(rowCount, begin + StreamChunkRows));
        parts.Pieces[size_t(chunk) + 1] = writer.Take();
    }));
    return parts;
}

void TNDataStore::SaveToStream(plat::TStream& Stream) {
    CheckActive(true);
    // Built whole first: a failure part-way writes nothing at all.
    const TStreamParts parts = StreamData();
    if (auto* memory = dynamic_cast<plat::TMemoryStream*>(&Stream)) {
        parts.CopyTo(memory->WriteSpace(parts.Size()));
        return;
    }
    for (const QByteArray& piece : parts.Pieces)
        Stream.WriteBuffer(piece.constData(), piece.size());
}

void TNDataStore::SaveToFile(const QString& FileName) {
    CheckActive(true);
    plat::TBytesStream stream(StreamData().Join());
    // Written beside the file and moved into its place once complete, so a failure never
    // leaves a truncated file where a good one was.
    qo::TfxStreamPr::SaveToFile(stream, FileName);
}

// The text of string cells: each byte's character in the ANSI code page, decoded into one
// buffer that every cell reuses.
struct TNDataStore::TStreamText {
    TStreamText() {
        QByteArray bytes(256, Qt::Uninitialized);
        for (int i = 0; i < 256; ++i)
            bytes[i] = char(i);
        const QString characters = plat::AnsiDecode(bytes);
        // A code page of one byte per character, which both of the ANSI code pages are.
        SingleByte = characters.size() == 256;
        if (SingleByte)
            std::copy(characters.utf16(), characters.utf16() + 256, Characters);
    }
    // Null when a byte is a carriage return (line breaks are converted on the general way) or
    // the code page is not single-byte.
    const QString* Decode(QByteArrayView bytes) {
        if (!SingleByte)
            return nullptr;
        Buffer.resize(bytes.size());
        char16_t* out = reinterpret_cast<char16_t*>(Buffer.data());
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            const quint8 byte = quint8(bytes[i]);
            if (byte == '\r')
                return nullptr;
            out[i] = Characters[byte];
        }
        return &Buffer;
    }

    bool SingleByte = false;
    char16_t Characters[256];
    QString Buffer;
};

void TNDataStore::LoadFromStream(plat::TStream& Stream) {
    CheckActive(false);
    FHeader->ClearValues();
    TStreamReader in(Stream);
    const std::vector<TNField*>& fields = FFields->UtilizedFields();
    const qint32 count = in.Count(4);
    for (qint32 i = 0; i < qint32(fields.size()); ++i) {
        if (i >= count)
            raiseError(fmt(SStreamFieldNotFound, {fields[size_t(i)]->Name()}));
        const QString name = in.Str();
        if (name != fields[size_t(i)]->Name())
            raiseError(fmt(SStreamFieldNotFound, {name}));
    }
    // Rows with more cells than the store has fields cannot be held.
    if (count > qint32(fields.size()))
        raiseError(fmt(SStreamFieldNotFound, {in.Str()}));

    if (in.Str() != IndexFields())
        raiseError(SServerIndexFieldsMismatch.toString());
    auto byName = [](const TNCustomItems& items, const QString& name) -> TNCustomItem* {
        for (int i = 0; i < items.Count(); ++i)
            if (items.CustomItem(i)->Name() == name)
                return items.CustomItem(i);
        return nullptr;
    };
    const qint32 paramCount = in.Count(8);
    for (qint32 i = 0; i < paramCount; ++i) {
        const QString name = in.Str();
        const QString value = in.Str();
        const auto* param = static_cast<const TNParam*>(byName(*FParams, name));
        if (!param)
            raiseError(fmt(SStreamParamNotFound, {name}));
        if (param->AsNString() != value)
            raiseError(fmt(SParamValuesMismatch, {FName}));
    }
    const qint32 headCount = in.Count(8);
    for (qint32 i = 0; i < headCount; ++i) {
        const QString name = in.Str();
        const QString value = in.Str();
        auto* item = static_cast<TNHeadValue*>(byName(*FHeader, name));
        if (!item)
            raiseError(fmt(SStreamHeadValueNotFound, {name}));
        item->SetAsNString(value);
    }
    int recordCount = -1;
    const TNCustomItem* recordCountItem = byName(*FHeader, RecordCountName.toString());
    const QString recordCountText =
        recordCountItem ? static_cast<const TNHeadValue*>(recordCountItem)->AsNString() : QString();
    if (!recordCountText.isEmpty()) {
        recordCount = plat::StrToIntDef(recordCountText, -1);
        in.Int32(); // the finished flag: a loaded store counts as finished anyway
    } else {
        recordCount = in.Int32(); // the older layout keeps the record count here
    }
    FVersion = in.Int64();
    const qint32 rowCount = in.Count(4 * qint64(std::max<size_t>(fields.size(), 1)));
    if (fields.empty() && rowCount > 0)
        raiseReadError();

    FRecordCount = -1;
    Init();
    FActive = true;
    InBracket([&] {
        QByteArray scratch;
        TStreamText text;
        const QChar separator = plat::FormatSettings().DecimalSeparator;
        auto readRow = [&] {
            FBuilder.Clear();
            for (const TNField* field : fields)
                AddStreamCell(FBuilder, *field, in.Bytes(scratch), text, separator);
            return FBuilder.Build();
        };
        if (FHasNumField) {
            // Numbering looks at the rows before each one.
            for (qint32 r = 0; r < rowCount; ++r)
                AddBinaryRow(readRow());
        } else {
            // The rows go in first and the indexes are sorted once: inserting a million rows in
            // key order one by one costs many times more.
            std::exception_ptr failure;
            try {
                if (rowCount >= StreamParallelRows &&
                    FCurrentRowID <= std::numeric_limits<qint32>::max() - rowCount) {
                    QByteArray holder;
                    qint64 used = 0;
                    failure = LoadRowsInParallel(in.Rest(holder), rowCount, used);
                    in.Skip(used);
                } else {
                    for (qint32 r = 0; r < rowCount; ++r) {
                        TNBinaryRow row = readRow();
                        FData->PushBack(std::move(row).WithRowID(NextRowID()));
                    }
                }
            } catch (...) {
                failure = std::current_exception();
            }
            IndexLoadedRows();
            if (failure)
                std::rethrow_exception(failure);
        }
        FRecordCount = recordCount;
    });
    FFinished = true;
}

std::exception_ptr TNDataStore::LoadRowsInParallel(QByteArrayView Bytes, qint32 RowCount, qint64& Used) {
    const std::vector<TNField*>& fields = FFields->UtilizedFields();
    std::vector<TNDataType> types;
    for (const TNField* field : fields)
        types.push_back(field->DataType());
    // RowCount has been checked against the bytes left, so what is sized by it is bounded by them.
    const int maxChunks = (RowCount + StreamChunkRows - 1) / StreamChunkRows;
    std::vector<qint64> starts(static_cast<size_t>(maxChunks));
    std::vector<size_t> room(static_cast<size_t>(maxChunks));
    using TSlot = detail::TNRowTable::Slot;
    std::vector<TSlot> rows(static_cast<size_t>(RowCount));
    std::vector<qint32> reached; // the end of the rows each chunk built
    for (int chunk = 0; chunk < maxChunks; ++chunk)
        reached.push_back(chunk * StreamChunkRows);
    // The chunks walked so far, and from bit 32 on that the walk is over; once it is, whole and
    // position are final.
    std::atomic<qint64> walked{0};
    constexpr qint64 WalkOver = qint64(1) << 32;
    qint32 whole = 0;
    qint64 position = 0;

    // Task 0 walks the counts alone: where each chunk of rows starts, the room its rows will take
    // and how many rows the bytes hold whole, every count checked against the bytes left before
    // it is passed over. The other tasks build a chunk each as soon as it has been walked.
    auto walk = [&] {
        // Kept in locals while walking: the waiting threads read what lies beside walked.
        const qint64 size = Bytes.size();
        qint64 at = 0;
        qint32 rowsWhole = 0;
        size_t chunkRoom = 0;
        for (bool cut = false; rowsWhole < RowCount && !cut;) {
            qint64 p = at;
            size_t cellBytes = 0;
            for (size_t c = 0; c < types.size() && !cut; ++c) {
                qint32 count = -1;
                if (size - p >= 4) {
                    count = qFromLittleEndian<qint32>(Bytes.data() + p);
                    p += 4;
                }
                cut = count < 0 || count > size - p;
                if (cut)
                    break;
                p += count;
                // Exact for a code page of one byte per character, more than enough for others.
                cellBytes += types[c] != dtString ? NullCellSize(types[c])
                             : count == 0         ? 2
                                                  : 2 * (size_t(count) + 2);
            }
            if (cut)
                break;
            const int chunk = rowsWhole / StreamChunkRows;
            if (rowsWhole % StreamChunkRows == 0)
                starts[size_t(chunk)] = at;
            chunkRoom += TNRowArena::RecordSize(TNBinaryRowBuilder::BlockSize(types.size(), cellBytes));
            at = p;
            if (++rowsWhole % StreamChunkRows == 0) {
                room[size_t(chunk)] = std::exchange(chunkRoom, 0);
                walked.store(chunk + 1, std::memory_order_release);
                walked.notify_all();
            }
        }
        if (rowsWhole % StreamChunkRows != 0)
            room[size_t(rowsWhole / StreamChunkRows)] = chunkRoom;
        whole = rowsWhole;
        position = at;
        walked.store(WalkOver | ((rowsWhole + StreamChunkRows - 1) / StreamChunkRows),
                     std::memory_order_release);
        walked.notify_all();
    };

    const qint32 firstID = FCurrentRowID + 1;
    const QChar separator = plat::FormatSettings().DecimalSeparator;
    auto build = [&](int chunk) {
        qint64 state = walked.load(std::memory_order_acquire);
        while ((state & (WalkOver - 1)) <= chunk && !(state & WalkOver)) {
            walked.wait(state, std::memory_order_acquire);
            state = walked.load(std::memory_order_acquire);
        }
        if ((state & (WalkOver - 1)) <= chunk)
            return; // past the rows the bytes hold
        const qint32 begin = chunk * StreamChunkRows;
        const qint32 end =
            state & WalkOver ? std::min(whole, begin + StreamChunkRows) : begin + StreamChunkRows;
        TNBinaryRowBuilder builder;
        TStreamText text;
        TNRowArena arena(room[size_t(chunk)]);
        const char* p = Bytes.data() + starts[size_t(chunk)];
        qint32 r = begin;
        try {
            for (; r < end; ++r) {
                for (const TNField* field : fields) {
                    const qint32 count = qFromLittleEndian<qint32>(p);
                    AddStreamCell(builder, *field, QByteArrayView(p + 4, count), text, separator);
                    p += 4 + count;
                }
                rows[size_t(r)] = {firstID + r,
                                   detail::TNRowAccess::Release(builder.Build(arena).WithRowID(firstID + r))};
            }
        } catch (...) {
            // Written at the end only: a counter the threads shared cache lines on would slow
            // every row.
            reached[size_t(chunk)] = r;
            throw;
        }
        reached[size_t(chunk)] = end;
    };
    // Tasks are handed out in order, so the walk is always under way before anyone waits for it.
    const std::vector<std::exception_ptr> errors =
        runTasks(maxChunks + 1, [&](int task) { task == 0 ? walk() : build(task - 1); });

    // The rows before the first failure stay, as when they are read one by one.
    const int chunks = (whole + StreamChunkRows - 1) / StreamChunkRows;
    std::exception_ptr failure = errors.front();
    qint32 kept = whole;
    for (int chunk = 0; chunk < chunks && !failure; ++chunk)
        if (errors[size_t(chunk) + 1]) {
            failure = errors[size_t(chunk) + 1];
            kept = reached[size_t(chunk)];
        }
    if (!failure && whole < RowCount) {
        try {
            raiseReadError();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    FData->AppendSlots(std::span(rows).first(size_t(kept)));
    for (int chunk = 0; chunk < chunks; ++chunk)
        for (qint32 r = std::max(kept, chunk * StreamChunkRows); r < reached[size_t(chunk)]; ++r)
            detail::ReleaseRowBlock(rows[size_t(r)].Block);
    FCurrentRowID = firstID - 1 + kept;
    Used = position;
    return failure;
}

void TNDataStore::IndexLoadedRows() {
    using TRowBlock = detail::TNRowBlock;
    const int count = FData->Count();
    const int indexCount = FIndexDefs->Count();
    // Rows added one by one fail at the first that repeats an earlier row's key in some index,
    // which is reported for the first such index; the rows before it stay.
    qint32 badRowID = std::numeric_limits<qint32>::max();
    TNIndexDef* badIndex = nullptr;
    auto sortedEntries = [&](TNIndexDef& index) {
        std::vector<TNIndexEntry> entries(static_cast<size_t>(count));
        auto fill = [&](int begin, int end) {
            TNIndexEntry* out = entries.data() + begin;
            qint32 position = begin;
            FData->ForEachIn(begin, end, [&](const TRowBlock* row) {
                *out++ = {index.EntryKey(row), row, position++};
            });
        };
        if (count < StreamParallelRows)
            fill(0, count);
        else
            rethrowFirst(runTasks((count + StreamChunkRows - 1) / StreamChunkRows, [&](int chunk) {
                fill(chunk * StreamChunkRows, std::min(count, (chunk + 1) * StreamChunkRows));
            }));
        // Equal keys in row order: all but the first of them repeat a key. Distinct inline keys
        // decide without reaching the rows.
        const bool inlineKey = index.FInlineKey;
        const bool ascending = index.FFields.front().Ascending;
        auto before = [&index, inlineKey, ascending](const TNIndexEntry& a, const TNIndexEntry& b) {
            if (inlineKey && a.Key != b.Key)
                return ascending ? a.Key < b.Key : a.Key > b.Key;
            const int c = index.CompareBlocks(a.Key, a.Row, b.Key, b.Row);
            return c != 0 ? c < 0 : a.Row->RowID < b.Row->RowID;
        };
        if (!std::is_sorted(entries.begin(), entries.end(), before))
            sortInParallel(entries, before, size_t(StreamParallelRows));
        for (size_t j = 1; j < entries.size(); ++j) {
            const TNIndexEntry& a = entries[j - 1];
            const TNIndexEntry& b = entries[j];
            if ((!inlineKey || a.Key == b.Key) && index.CompareBlocks(a.Key, a.Row, b.Key, b.Row) == 0 &&
                b.Row->RowID < badRowID) {
                badRowID = b.Row->RowID;
                badIndex = &index;
            }
        }
        return entries;
    };

    std::vector<std::vector<TNIndexEntry>> lists(static_cast<size_t>(indexCount));
    try {
        for (int i = 0; i < indexCount; ++i)
            if (FIndexDefs->Items(i)->Maintained())
                lists[size_t(i)] = sortedEntries(*FIndexDefs->Items(i));
        for (int i = 0; i < indexCount; ++i) {
            std::vector<TNIndexEntry>& entries = lists[size_t(i)];
            if (badIndex)
                std::erase_if(entries,
                              [badRowID](const TNIndexEntry& e) { return e.Row->RowID >= badRowID; });
            FIndexDefs->Items(i)->FIndexList->Assign(std::move(entries));
            FIndexDefs->Items(i)->FExactAt = FData->Erasures();
        }
    } catch (...) {
        // Out of memory: no row may stay without its index entries.
        for (int i = 0; i < indexCount; ++i)
            FIndexDefs->Items(i)->FIndexList->Clear();
        FData->Clear();
        throw;
    }

    TNBinaryRow badRow;
    if (badIndex) {
        int position = -1;
        GetByRowID(badRowID, position);
        badRow = FData->Row(position);
        for (int last = count - 1; last >= position; --last)
            FData->Erase(last);
        // The failing row had taken its id; the rows after it were never read.
        FCurrentRowID = badRowID;
    }
    // Inside the load's bracket: the inserts are announced together when it ends. When that
    // bracket is the outermost, nobody listens and no handler can run before it ends, the log
    // would be thrown away unread there, so it is not kept.
    const bool unheard = FUpdating == 1 && FEvents.empty() && !OnDataStoreChanged && !badIndex;
    if (!unheard) {
        FChangeLog.Reserve(size_t(FData->Count()));
        FData->ForEach([this](const TRowBlock* row) { FChangeLog.AppendInsert(row->RowID); });
        if (FData->Count() > 0)
            PostEvent(evData);
    }
    if (badIndex)
        RaiseViolation(*badIndex, badRow);
}

// The canonical forms of the values are read here directly; any other text goes the way of
// AddRow, which reads it (or refuses it) as the N-string reader does.
void TNDataStore::AddStreamCell(TNBinaryRowBuilder& Builder, const TNField& Field, QByteArrayView Bytes,
                                TStreamText& Text, QChar DecimalSeparator) const {
    const TNDataType type = Field.DataType();
    if (Bytes.isEmpty()) {
        Builder.AddNull(type);
        return;
    }
    switch (type) {
    case dtString:
        if (const QString* text = Text.Decode(Bytes)) {
            if (Field.Length() != 0 && text->size() > Field.Length())
                throw plat::Exception(fmt(SStringTooLong, {FName, Field.Name()}));
            Builder.AddStr(*text);
            return;
        }
        break;
    case dtLong: {
        qint64 value;
        if (parsePlainInteger(Bytes, value)) {
            Builder.AddLong(false, value);
            return;
        }
        break;
    }
    case dtCurrency: {
        qint64 raw;
        if (DecimalSeparator.unicode() < 0x80 &&
            parsePlainCurrency(Bytes, char(DecimalSeparator.unicode()), raw)) {
            Builder.AddCurrency(false, plat::Currency::FromRaw(raw));
            return;
        }
        break;
    }
    case dtDateTime: {
        plat::TDateTime value;
        if (parsePlainDateTime(Bytes, value)) {
            Builder.AddDateTime(false, value);
            return;
        }
        break;
    }
    default:
        break;
    }
    const QString text = plat::AnsiDecode(Bytes);
    CheckLengthValue(Field, text);
    Builder.AddString(text, type, false);
}

void TNDataStore::LoadFromFile(const QString& FileName) {
    plat::TFileStream stream(FileName, plat::fmOpenRead | plat::fmShareDenyWrite);
    LoadFromStream(stream);
}

void TStringBuilderHelper::WriteToStream(const QString& Text, plat::TStream* Stream,
                                         const plat::TEncoding* Encoding) {
    if (!Stream || Text.isEmpty())
        return;
    QByteArray bytes;
    if (!Encoding || Encoding == &plat::TEncoding::ANSI())
        bytes = plat::AnsiEncode(Text, plat::TUnmappable::Raise);
    else
        bytes = Encoding->GetBytes(Text);
    Stream->WriteBuffer(bytes.constData(), bytes.size());
}

} // namespace nux
