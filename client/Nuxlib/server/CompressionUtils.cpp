/*
 * Packs and unpacks byte arrays, streams and texts behind a six-byte marker, and converts between
 * arrays of values and escaped text. The unpacking functions for arrays and for streams in memory
 * meet in unpackMember, which applies the size cap and trims the end; other streams are unpacked
 * through a second stream and trimmed the same way. Text results then pass through unpackedText,
 * which counts the decoded text against the same cap. The cap is one process-wide atomic value,
 * read when a caller gives no limit of its own.
 */
#include "server/CompressionUtils.h"

#include "platform/SysConst.h"
#include "qo_lib_rt/Strutil.h"
#include "qo_lib_rt/Zlibexgz.h"

#include <QStringDecoder>
#include <QStringView>

#include <algorithm>
#include <atomic>

namespace nux {

using plat::TBytesStream;
using plat::Variant;

namespace {

const QByteArrayView GZipV1Marker(GZipMarkers, GZipMarkerLength);
const QByteArrayView GZipV2Marker(GZipMarkers + GZipMarkerLength, GZipMarkerLength);
constexpr QStringView EmptyArrayText = u"emptyArray";

// The size test comes first because first() needs at least that many bytes; a shorter input counts
// as unmarked.
bool beginsWithV2Marker(QByteArrayView bytes) {
    return bytes.size() >= GZipMarkerLength && bytes.first(GZipMarkerLength) == GZipV2Marker;
}

// Blanks, line breaks and other control bytes after the content are padding, not data.
void trimTrailingControlBytes(TBytes& bytes) {
    // The cast to quint8 matters: where char is signed, UTF-8 bytes from 0x80 up would compare as
    // negative and be cut off too. "ab", a blank and a line feed go from length 4 to 2; input of
    // nothing but such bytes ends empty.
    qsizetype length = bytes.size();
    while (length > 0 && quint8(bytes[length - 1]) < 0x21)
        --length;
    bytes.truncate(length);
}

std::atomic<qint64> maxUnzippedSize{DefaultMaxUnzippedSize};

[[noreturn]] void raiseOverCap(qint64 maxSize) {
    throw qo::EZDecompressionError(qo::SGZOutputLimit, {maxSize});
}

// The text of unpacked UTF-8 bytes. Bytes and text together stay within maxSize: a text that
// could pass it is decoded piece by piece and refused as soon as it does.
QString unpackedText(const TBytes& bytes, qint64 maxSize) {
    // With maxSize 100 and 40 bytes the budget is 60. The worst case of 80 does not fit, so the
    // text is decoded by pieces and may reach 30 units. The budget is negative when the bytes
    // alone pass maxSize, hence the lower limit of 0 in the reserve below.
    const qint64 budget = maxSize - bytes.size(); // for the text, two bytes a UTF-16 unit
    // A UTF-8 byte gives at most one UTF-16 unit.
    if (2 * qint64(bytes.size()) <= budget)
        return QString::fromUtf8(bytes);
    constexpr qsizetype piece = qsizetype(1) << 20;
    // One decoder serves all pieces, since it keeps the state of a multi-byte character that a
    // piece boundary cuts in two.
    QStringDecoder decoder(QStringConverter::Utf8);
    QString text;
    text.reserve(qsizetype(std::max<qint64>(0, std::min<qint64>(bytes.size(), budget / 2))));
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
        text += decoder(QByteArrayView(bytes).sliced(at, std::min(piece, bytes.size() - at)));
        if (2 * qint64(text.size()) > budget)
            raiseOverCap(maxSize);
    }
    return text;
}

TBytes unpackMember(QByteArrayView in, qint64 maxSize, qint64* consumed = nullptr) {
    TBytes bytes = qo::GZDecompressBuffer(in, maxSize, consumed);
    trimTrailingControlBytes(bytes);
    return bytes;
}

// The bytes of a stream held in memory, without copying them.
const plat::TMemoryStream* memoryOf(plat::TStream& stream) {
    // Null for any other kind of stream, which callers must then read through the stream
    // interface.
    return dynamic_cast<const plat::TMemoryStream*>(&stream);
}

bool needsEscape(char16_t c) {
    return c == u'\n' || c == u';' || c == u'\\';
}

// Copies runs of ordinary characters whole and puts a backslash before each special one: a;b
// becomes a\;b.
void appendEscaped(QString& out, QStringView value) {
    const char16_t* p = value.utf16();
    const char16_t* const end = p + value.size();
    while (p < end) {
        const char16_t* run = p;
        while (p < end && !needsEscape(*p))
            ++p;
        out.append(QStringView(run, p));
        if (p < end) {
            out.append(QLatin1Char('\\'));
            out.append(QChar(*p++));
        }
    }
}

// The characters that end a plain run in the reader. Carriage return is among them because the
// reader drops it.
bool isReaderSpecial(char16_t c) {
    return c == u'\r' || c == u'\n' || c == u';' || c == u'\\';
}

} // namespace

// Bytes is replaced only after compression has finished, so an exception on the way leaves the old
// content. The prefix is written before the gzip data and is not compressed.
void GZCompressBytes(TBytes& Bytes, const char* Prefix, int PrefixLen) {
    TBytesStream in(Bytes);
    TBytesStream out;
    if (Prefix && PrefixLen > 0)
        out.WriteBuffer(Prefix, PrefixLen);
    qo::GZCompressStream(in, out);
    Bytes = out.Bytes();
}

void GZCompressBytes(TBytes& Bytes) {
    GZCompressBytes(Bytes, nullptr, 0);
}

void GZDecompressBytes(TBytes& Bytes, int Offset, qint64 MaxSize) {
    // An Offset equal to the size passes and hands an empty view to the unpacker; the check keeps
    // sliced() within its precondition.
    if (Offset < 0 || Offset > Bytes.size())
        throw plat::ERangeError(plat::SysConst::SRangeError.toString());
    Bytes = unpackMember(QByteArrayView(Bytes).sliced(Offset), MaxSize);
}

void ZipBytes(TBytes& Bytes) {
    // Strictly longer: 8192 bytes stay plain, 8193 are packed.
    if (Bytes.size() > ZipThreshold)
        GZCompressBytes(Bytes, GZipV2Marker.data(), GZipMarkerLength);
}

void UnzipBytes(TBytes& Bytes, qint64 MaxSize) {
    if (beginsWithV2Marker(Bytes))
        GZDecompressBytes(Bytes, GZipMarkerLength, MaxSize);
}

// Starts from the beginning whatever the stream's position was. The first bytes decide between
// packed and plain, and the kind of stream decides whether its memory can be used directly.
bool UnzipStream(plat::TStream& Stream, TBytes& Bytes, qint64 MaxSize) {
    Bytes.clear();
    Stream.SetPosition(0);
    char head[GZipMarkerLength];
    const qint64 headLength = Stream.Read(head, GZipMarkerLength);
    const bool packed = beginsWithV2Marker(QByteArrayView(head, headLength));
    const qint64 size = Stream.Size();
    // A plain byte stream gives its array without a read, so the position is moved to the end by
    // hand, where reading would have left it.
    if (const auto* bytesStream = dynamic_cast<const TBytesStream*>(&Stream); bytesStream && !packed) {
        Bytes = bytesStream->Bytes();
        Stream.SetPosition(size);
        return false;
    }
    if (const plat::TMemoryStream* memory = memoryOf(Stream); memory && packed) {
        qint64 consumed = 0;
        Bytes =
            unpackMember(QByteArrayView(memory->Memory(), size).sliced(GZipMarkerLength), MaxSize, &consumed);
        // Bytes after the member stay unread.
        Stream.SetPosition(GZipMarkerLength + consumed);
        return true;
    }
    // Reading the head left the position just behind the marker, where the gzip data begins.
    if (packed) {
        TBytesStream out;
        qo::GZDecompressStream(Stream, out, MaxSize);
        Bytes = out.Bytes();
        // QByteArray shares its data between copies; the stream lets go of its own first, so that
        // trimming need not duplicate a large result.
        out.Clear();
        trimTrailingControlBytes(Bytes);
        return true;
    }
    Bytes.resize(qsizetype(size));
    // Back to the start, because reading the head took up to six bytes that belong to the plain
    // content.
    Stream.SetPosition(0);
    Stream.ReadBuffer(Bytes.data(), size);
    return false;
}

QString UnzipStreamText(plat::TStream& Stream, qint64 MaxSize) {
    TBytes bytes;
    // Plain content is decoded without regard to MaxSize, which limits only what unpacking
    // produces.
    if (!UnzipStream(Stream, bytes, MaxSize))
        return QString::fromUtf8(bytes);
    return unpackedText(bytes, MaxSize);
}

qint64 MaxUnzippedSize() {
    // Relaxed order is enough, as no other data is published together with this number.
    return maxUnzippedSize.load(std::memory_order_relaxed);
}

void SetMaxUnzippedSize(qint64 Size) {
    maxUnzippedSize.store(Size > 0 ? Size : DefaultMaxUnzippedSize, std::memory_order_relaxed);
}

QString Base64EncodeAndZipBytes(const TBytes& Bytes) {
    // Compression works in place, so it is given a copy and the caller's array stays as it was.
    TBytes packed = Bytes;
    GZCompressBytes(packed);
    // The marker stands before the Base64 text, not inside the packed bytes, which is why the
    // decoder unpacks from offset 0.
    return QString::fromLatin1(GZipV1Marker) + qo::Base64EncodeArray(packed, 0);
}

QString Base64EncodeAndZipString(const QString& Text) {
    return Base64EncodeAndZipBytes(Text.toUtf8());
}

QString Base64DecodeAndUnZipString(const QString& Text) {
    if (!Text.startsWith(QLatin1String(GZipV1Marker)))
        return Text;
    TBytes bytes = qo::Base64DecodeArray(Text.mid(GZipMarkerLength));
    // Read once, so that unpacking and decoding obey the same limit even if another thread changes
    // the setting between them.
    const qint64 maxSize = MaxUnzippedSize();
    GZDecompressBytes(bytes, 0, maxSize);
    return unpackedText(bytes, maxSize);
}

QString VarArrayToEscapedStr(const Variant& Values) {
    if (Values.IsEmpty() || Values.IsNull())
        return EmptyArrayText.toString();
    const int low = plat::VarArrayLowBound(Values, 1);
    const int high = plat::VarArrayHighBound(Values, 1);
    if (high < low)
        return EmptyArrayText.toString();
    // Storage order runs along the first dimension first, so its elements lead the span.
    const std::span<const Variant> elements = plat::VarArrayElements(Values);
    QString result;
    // Counted from 0 whatever the lower bound is: bounds 5..7 give k = 0, 1, 2. The subtraction is
    // done in qsizetype so that far-apart bounds do not overflow int.
    for (qsizetype k = 0; k <= qsizetype(high) - low; ++k) {
        const Variant& element = elements[std::size_t(k)];
        if (element.Kind() == plat::VariantKind::String)
            appendEscaped(result, element.StringValue());
        else
            appendEscaped(result, plat::VarToStr(element));
        result.append(QLatin1Char(';'));
    }
    // Takes off the last separator; at least one was written, since arrays without elements
    // returned above.
    result.chop(1);
    return result;
}

void EscapedStrToVarArray(const QString& Text, int Count1, int Count2, bool OneDimensional, Variant& Result) {
    // Multiplied in 64 bits: 70000 by 70000 is 4900000000, which would overflow int and could slip
    // under the limit.
    const qint64 elementCount = OneDimensional ? qint64(Count1) : qint64(Count1) * qint64(Count2);
    // The signs are tested apart from the product, because two negative counts multiply to a
    // positive one.
    if (Count1 < 0 || (!OneDimensional && Count2 < 0) || elementCount > MaxEscapedArrayElements)
        throw plat::EVariantArrayCreateError(plat::SysConst::SVarArrayCreate.toString());
    Variant array = OneDimensional
                        ? plat::VarArrayCreate({{0, Count1 - 1}}, plat::varOleStr)
                        : plat::VarArrayCreate({{0, Count1 - 1}, {0, Count2 - 1}}, plat::varOleStr);

    // Collects the current value, which can be put together from several runs and escaped
    // characters.
    QString value;
    value.reserve(4096);
    int i = 0;
    int j = 0;
    bool escaped = false;
    const auto store = [&] {
        // A copy of exactly the value's length, so that the builder keeps its capacity.
        Variant stored(QString(value.constData(), value.size()));
        if (OneDimensional)
            plat::VarArrayPut(array, stored, {i});
        else
            plat::VarArrayPut(array, stored, {i, j});
        value.resize(0);
    };

    const char16_t* p = reinterpret_cast<const char16_t*>(Text.utf16());
    const char16_t* const end = p + Text.size();
    while (p < end) {
        // Skipped right after a backslash, so that the next character is taken singly below, even
        // if it is special.
        if (!escaped) {
            const char16_t* run = p;
            while (p < end && !isReaderSpecial(*p))
                ++p;
            value.append(QStringView(run, p));
            if (p == end)
                break;
        }
        const char16_t c = *p++;
        // Tested before the escape, so a backslash followed by carriage return and line feed still
        // makes the line feed literal.
        if (c == u'\r')
            continue;
        if (escaped) {
            value.append(QChar(c));
            escaped = false;
            continue;
        }
        // With Count1 = 2 and Count2 = 2, the rows "a;b" and "c;d", each ended by a line feed, go
        // to [0,0], [1,0], [0,1] and [1,1].
        switch (c) {
        case u'\n':
            store();
            i = 0;
            ++j;
            break;
        case u';':
            store();
            ++i;
            break;
        case u'\\':
            escaped = true;
            break;
        default:
            value.append(QChar(c));
            break;
        }
    }
    Result = std::move(array);
}

} // namespace nux
