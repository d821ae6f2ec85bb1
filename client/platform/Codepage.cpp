/*
 * Converts between UTF-16 text and the bytes of code pages 1251, 866 and UTF-8. Resolve turns a
 * code page number, or the ANSI or OEM alias, into a table, or into null for UTF-8, and the
 * conversions branch on that. The tables do not change once built; the mutable state is the atomic
 * ANSI code page, read anew by each call that names CP_ACP. In a single-byte page a character
 * without a byte raises EEncodingError or becomes '?', as the TUnmappable argument says.
 */
#include "platform/Codepage.h"

#include "platform/Exceptions.h"
#include "platform/SysConst.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace plat {

namespace {

using HighHalf = std::array<char16_t, 128>; // the characters of bytes 0x80..0xFF

// 0x98 has no character of its own in 1251; the platform decodes it to U+0098 and back.
constexpr HighHalf cp1251 = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, // C0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, // C8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, // D0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, // D8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, // E0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, // E8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, // F0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F, // F8
};

// An entry's position is its byte less 0x80, so the order must be kept; the note after each row is
// its first byte.
constexpr HighHalf cp866 = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, // 80
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, // 88
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, // 90
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, // 98
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, // A0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, // D8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, // E0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F, // E8
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E, // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0, // F8
};

// A single-byte code page: the table for decoding and a full reverse map for encoding, in
// which 0 means "no byte" (every character below 0x80 is itself and never looked up).
class SingleByteCodePage {
public:
    // Inverts the table: entry 64 of cp1251 is U+0410, so FReverse[0x0410] becomes 0x80 + 64 =
    // 0xC0. The stored bytes run from 0x80 to 0xFF, so none collides with the 0 that marks a gap.
    SingleByteCodePage(int number, const HighHalf& high) : FNumber(number), FHigh(high) {
        FReverse.fill(0);
        for (int i = 0; i < 128; ++i)
            FReverse[FHigh[i]] = std::uint8_t(0x80 + i);
    }

    int Number() const { return FNumber; }
    // Byte 0xC0 reads entry 0x40, which is U+0410 in 1251 and U+2514 in 866.
    char16_t Decode(std::uint8_t byte) const { return byte < 0x80 ? char16_t(byte) : FHigh[byte - 0x80]; }
    // 0 when the character has no byte.
    std::uint8_t Encode(char16_t unit) const { return unit < 0x80 ? std::uint8_t(unit) : FReverse[unit]; }
    bool Holds(char16_t unit) const { return unit < 0x80 || FReverse[unit] != 0; }

private:
    int FNumber;
    // Held by reference, so the table must outlive the page.
    const HighHalf& FHigh;
    // One slot for each char16_t value, so a lookup needs no bounds check.
    std::array<std::uint8_t, 0x10000> FReverse;
};

// The local static is built once, on the first call, even when several threads arrive together.
const SingleByteCodePage& Cp1251() {
    static const SingleByteCodePage page(1251, cp1251);
    return page;
}

const SingleByteCodePage& Cp866() {
    static const SingleByteCodePage page(866, cp866);
    return page;
}

// Relaxed order is enough, since no other data is published through this value.
std::atomic<int> ansiCodePage{DefaultAnsiCodePage};

[[noreturn]] void RaiseUnsupported(int codePage) {
    throw EEncodingError(SysConst::SCodePageNotSupported, {codePage});
}

[[noreturn]] void RaiseUnmappable(char32_t character, int codePage) {
    // Pads to four digits without cutting longer codes: 0xE9 gives 00E9 and 0x1F600 gives 1F600.
    const QString code = QString::number(uint(character), 16).toUpper().rightJustified(4, QLatin1Char('0'));
    throw EEncodingError(SysConst::SNoMappingForUnicodeChar, {code, codePage});
}

// The table of a single-byte code page, or null for UTF-8; raises for the rest.
const SingleByteCodePage* Resolve(int codePage) {
    // Aliases become real numbers first, so the switch and the error message see the actual page.
    if (codePage == CP_ACP)
        codePage = ansiCodePage.load(std::memory_order_relaxed);
    else if (codePage == CP_OEMCP)
        codePage = OemCodePage;
    switch (codePage) {
    case 1251:
        return &Cp1251();
    case 866:
        return &Cp866();
    case CP_UTF8:
        return nullptr;
    default:
        RaiseUnsupported(codePage);
    }
}

// The character starting at text[i] and the number of code units it takes; an unpaired
// surrogate is a character of its own.
char32_t CharacterAt(QStringView text, qsizetype i, qsizetype& units) {
    const char16_t unit = text[i].unicode();
    // The bounds check comes before text[i + 1] is read, so a high surrogate at the very end
    // counts as one unit.
    if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        units = 2;
        return QChar::surrogateToUcs4(unit, text[i + 1].unicode());
    }
    units = 1;
    return unit;
}

QByteArray EncodeSingleByte(QStringView text, const SingleByteCodePage& page, TUnmappable mode) {
    // No code unit gives more than one byte, so the text's length is room enough.
    QByteArray result(text.size(), Qt::Uninitialized);
    char* out = result.data();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size;) {
        const std::uint8_t byte = page.Encode(text[i].unicode());
        // Encode returns 0 both for a missing byte and for U+0000, so the unit itself is checked
        // to let a real NUL through.
        if (byte != 0 || text[i].unicode() == 0) {
            *out++ = char(byte);
            ++i;
            continue;
        }
        qsizetype units = 1;
        const char32_t character = CharacterAt(text, i, units);
        if (mode == TUnmappable::Raise)
            RaiseUnmappable(character, page.Number());
        *out++ = '?';
        // A surrogate pair gives one '?' and skips both units: an A followed by U+1F600 is three
        // units but two bytes, hence the truncate below.
        i += units;
    }
    result.truncate(out - result.constData());
    return result;
}

QString DecodeSingleByte(QByteArrayView bytes, const SingleByteCodePage& page) {
    // Each byte gives exactly one code unit, so the length is final and decoding has no failing
    // case.
    QString result(bytes.size(), Qt::Uninitialized);
    QChar* out = result.data();
    for (const char byte : bytes)
        *out++ = QChar(page.Decode(std::uint8_t(byte)));
    return result;
}

// Returns the index of the first surrogate without a partner, or -1. Index 0 is a valid hit, so
// callers compare with 0.
qsizetype FirstUnpairedSurrogate(QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text[i];
        if (!unit.isSurrogate())
            continue;
        if (unit.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else
            return i;
    }
    return -1;
}

QByteArray EncodeUtf8(QStringView text, TUnmappable mode) {
    // toUtf8 does not report a lone surrogate, so Raise mode has to search for one before
    // converting.
    if (mode == TUnmappable::Raise) {
        const qsizetype bad = FirstUnpairedSurrogate(text);
        if (bad >= 0)
            RaiseUnmappable(text[bad].unicode(), CP_UTF8);
    }
    return text.toUtf8();
}

} // namespace

int AnsiCodePage() {
    return ansiCodePage.load(std::memory_order_relaxed);
}

// Aliases and UTF-8 are refused, so after a change CP_ACP still resolves to a single-byte table.
void SetAnsiCodePage(int codePage) {
    if (codePage != 1251 && codePage != 866)
        RaiseUnsupported(codePage);
    ansiCodePage.store(codePage, std::memory_order_relaxed);
}

// Must accept the same numbers as Resolve; a page added to one needs adding to the other.
bool IsCodePageSupported(int codePage) {
    return codePage == CP_ACP || codePage == CP_OEMCP || codePage == CP_UTF8 || codePage == 1251 ||
           codePage == 866;
}

QByteArray EncodeCodePage(QStringView text, int codePage, TUnmappable mode) {
    // Resolved once per call, so a SetAnsiCodePage from another thread cannot mix two pages in one
    // result.
    const SingleByteCodePage* page = Resolve(codePage);
    return page ? EncodeSingleByte(text, *page, mode) : EncodeUtf8(text, mode);
}

QString DecodeCodePage(QByteArrayView bytes, int codePage) {
    const SingleByteCodePage* page = Resolve(codePage);
    return page ? DecodeSingleByte(bytes, *page) : QString::fromUtf8(bytes);
}

// True exactly when encoding in Raise mode would not throw for a character. An empty text passes,
// and an unsupported page raises here too.
bool CanEncode(QStringView text, int codePage) {
    const SingleByteCodePage* page = Resolve(codePage);
    if (!page)
        return FirstUnpairedSurrogate(text) < 0;
    for (const QChar unit : text)
        if (!page->Holds(unit.unicode()))
            return false;
    return true;
}

QByteArray AnsiEncode(QStringView text, TUnmappable mode) {
    return EncodeCodePage(text, CP_ACP, mode);
}
QString AnsiDecode(QByteArrayView bytes) {
    return DecodeCodePage(bytes, CP_ACP);
}
// Names the OEM page directly, so SetAnsiCodePage does not affect it.
QByteArray OemEncode(QStringView text, TUnmappable mode) {
    return EncodeCodePage(text, OemCodePage, mode);
}
QString OemDecode(QByteArrayView bytes) {
    return DecodeCodePage(bytes, OemCodePage);
}

} // namespace plat
