/*
 * Converts line ends, encodes and decodes Base64, tests prefixes and passes text comparison on to
 * the platform's total order. The line-end functions return the text as it is when there is
 * nothing to convert, and otherwise build a new string in one pass. The decoder looks characters
 * up in a table built at compile time, gathers four sextets into three bytes and throws at the
 * first character that does not fit.
 */
#include "qo_lib_rt/Strutil.h"

#include "platform/Exceptions.h"
#include "platform/TextCompare.h"

#include <algorithm>
#include <array>

namespace qo {

QString CRLF2LF(const QString& text) {
    if (!text.contains(QLatin1Char('\r')))
        return text;
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Only the CR is dropped; the next round copies the LF. The length test keeps a CR that
        // ends the text.
        if (text[i] == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
            continue;
        result += text[i];
    }
    return result;
}

QString LF2CRLF(const QString& text) {
    if (!text.contains(QLatin1Char('\n')))
        return text;
    QString result;
    result.reserve(text.size() + text.size() / 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The character before is looked up in the input, not in the result, and the test for 0
        // keeps the lookup from running off the start.
        if (text[i] == QLatin1Char('\n') && (i == 0 || text[i - 1] != QLatin1Char('\r')))
            result += QLatin1Char('\r');
        result += text[i];
    }
    return result;
}

namespace {

constexpr QStringView SBase64InvalidChar = u"Invalid character '%s' at position %d of Base64 text";
constexpr QStringView SBase64InvalidLength = u"Base64 text ends in an incomplete group";

constexpr char Base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The markers are negative so that they cannot collide with the sextet values 0 to 63.
constexpr qint8 Skip = -1;
constexpr qint8 Invalid = -2;
constexpr qint8 Pad = -3;

constexpr std::array<qint8, 128> base64Table() {
    std::array<qint8, 128> table{};
    table.fill(Invalid);
    for (int i = 0; i < 64; ++i)
        table[size_t(Base64Alphabet[i])] = qint8(i);
    table['\r'] = table['\n'] = table[' '] = table['\t'] = Skip;
    table['='] = Pad;
    return table;
}

constexpr std::array<qint8, 128> Base64Table = base64Table();

[[noreturn]] void raiseInvalidChar(const QString& text, qsizetype index) {
    throw plat::EConvertError(SBase64InvalidChar, {QString(text[index]), qint64(index + 1)});
}

} // namespace

bool StrBeginWith(const QString& text, const QString& prefix, Qt::CaseSensitivity cs) {
    return text.startsWith(prefix, cs);
}

QByteArray Base64DecodeArray(const QString& text) {
    QByteArray result;
    result.reserve(text.size() / 4 * 3 + 3);
    quint32 group = 0;
    int count = 0; // sextets in the group
    // With two sextets in the group, a third "=" meets 2 + 2 >= 4 and raises; at the start of a
    // group the first one already does, since count is below 2.
    int padding = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // The table has 128 entries, so the range test has to guard the lookup; characters from
        // 128 on are Invalid.
        const qint8 value = c < 128 ? Base64Table[c] : Invalid;
        if (value == Skip)
            continue;
        // After the padding only blanks may follow, and at most as many "=" as the group lacks.
        if (value == Invalid || (padding > 0 && value != Pad) ||
            (value == Pad && (count < 2 || count + padding >= 4)))
            raiseInvalidChar(text, i);
        if (value == Pad) {
            ++padding;
            continue;
        }
        // Each sextet enters at the low end, so the first one ends up on top: "TWFu" fills 24 bits
        // that come out as "Man".
        group = group << 6 | quint32(value);
        if (++count == 4) {
            result.append(char(group >> 16)).append(char(group >> 8)).append(char(group));
            group = 0;
            count = 0;
        }
    }
    // A single sextet has 6 bits, too few for a byte.
    if (count == 1)
        throw plat::EConvertError(SBase64InvalidLength.toString());
    // Two sextets hold 12 bits, of which the top 8 are the byte: "TQ" gives 19 * 64 + 16 = 1232,
    // and 1232 >> 4 = 77, "M". Three hold 18 bits for two bytes.
    if (count == 2)
        result.append(char(group >> 4));
    else if (count == 3)
        result.append(char(group >> 10)).append(char(group >> 2));
    return result;
}

QString Base64EncodeArray(const QByteArray& bytes, int lineLength) {
    const QByteArray encoded = bytes.toBase64();
    if (lineLength <= 0 || encoded.size() <= lineLength)
        return QString::fromLatin1(encoded);
    QString result;
    result.reserve(encoded.size() + encoded.size() / lineLength * 2);
    // The break goes before each line but the first. 100 bytes encode to 136 characters, so the
    // default length gives lines of 76 and 60.
    for (qsizetype at = 0; at < encoded.size(); at += lineLength) {
        if (at > 0)
            result += QLatin1String("\r\n");
        result +=
            QLatin1String(encoded.constData() + at, std::min<qsizetype>(lineLength, encoded.size() - at));
    }
    return result;
}

int TStringComparer::StrCompDef(QStringView a, QStringView b) {
    return plat::CompareTextTotal(a, b);
}

} // namespace qo
