/*
 * Converts integers, floating point numbers, currency amounts and booleans to and from text, and
 * trims, quotes, searches and replaces strings. For output, a double, a Currency or a TFloatRec
 * first becomes a Decimal, is rounded there, and is then laid out by formatDecimal or, for a
 * pattern, by applySection. For input, parseInteger reads integers, while splitNumber cuts other
 * numbers into parts for parseFloat and parseCurrency. These helpers report failure as false; the
 * public functions turn that into an EConvertError, a false result or the caller's default.
 * Overloads without a settings argument use FormatSettings(), and the helpers keep no state
 * between calls.
 */
#include "platform/SysUtils.h"

#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"
#include "platform/SysConst.h"

#include <QVarLengthArray>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace plat {

namespace {

using UInt128 = unsigned __int128;

// Result text built on the stack, so that a conversion allocates only the returned string.
using Text = QVarLengthArray<char16_t, 128>;

// The cast relies on QChar being a single 16-bit code unit, like char16_t. The QString copies the
// characters, so the stack buffer may go away afterwards.
QString toQString(const Text& text) {
    return QString(reinterpret_cast<const QChar*>(text.data()), text.size());
}

void put(Text& out, QChar c) {
    out.append(c.unicode());
}
void put(Text& out, QStringView s) {
    out.append(s.utf16(), s.size());
}
// Each char is widened as it stands, so the input has to be ASCII. The length is explicit because
// to_chars results have no terminating zero.
void putAscii(Text& out, const char* s, qsizetype n) {
    for (qsizetype i = 0; i < n; ++i)
        out.append(char16_t(s[i]));
}

// Decimal digits of an unsigned value, at least minDigits of them.
void putUnsigned(Text& out, quint64 value, int minDigits = 1) {
    // The largest 64-bit value has 20 digits, so 24 characters suffice. The padding goes out
    // before the digits: 7 with minDigits 2 gives "07". A longer value is not cut.
    char buffer[24];
    char* end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    for (qsizetype n = end - buffer; n < minDigits; ++n)
        out.append(u'0');
    putAscii(out, buffer, end - buffer);
}

// ---------------------------------------------------------------------------------------
// Integers

int hexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}

// The platform's integer syntax; wide selects 64 bits instead of 32.
bool parseInteger(QStringView text, bool wide, qint64& result) {
    // Blanks before the number are skipped but blanks after it are not, so " 12" is accepted and
    // "12 " is refused. result is written only on success, which TryStrToInt64 relies on.
    const char16_t* p = text.utf16();
    const char16_t* const end = p + text.size();
    while (p != end && *p == u' ')
        ++p;
    bool negative = false;
    if (p != end && (*p == u'-' || *p == u'+')) {
        negative = *p == u'-';
        ++p;
    }
    // Catches empty text, blanks alone and a sign with nothing after it.
    if (p == end)
        return false;
    const quint64 mask = wide ? ~quint64(0) : quint64(0xFFFFFFFFu);
    quint64 magnitude = 0;
    // The length test guards p[1], and it also lets a lone "0" fall through to the decimal branch.
    if (*p == u'$' || (*p == u'0' && end - p > 1 && (p[1] == u'x' || p[1] == u'X'))) {
        p += *p == u'$' ? 1 : 2;
        // A prefix without digits, "$" or "0x", is not a number.
        if (p == end)
            return false;
        for (; p != end; ++p) {
            const int digit = hexDigit(*p);
            // Once magnitude exceeds mask >> 4, another shift by four would push a set bit out of
            // the width. With 32 bits the bound is 0x0FFFFFFF, so "$FFFFFFFF" passes and a ninth
            // significant digit fails. Leading zeros do not count towards it.
            if (digit < 0 || magnitude > (mask >> 4))
                return false;
            magnitude = magnitude << 4 | quint64(digit);
        }
        // Hexadecimal is the bit pattern of the width; a sign negates that pattern.
        const quint64 bits = (negative ? 0 - magnitude : magnitude) & mask;
        // The 32-bit pattern goes through qint32 to extend its sign: "$FFFFFFFF" yields -1, not
        // 4294967295. "-$1" negates to the pattern FFFFFFFF and also yields -1.
        result = wide ? qint64(bits) : qint64(qint32(quint32(bits)));
        return true;
    }
    // The negative side reaches one further than the positive, so "-2147483648" fits 32 bits while
    // "2147483648" does not.
    const quint64 limit =
        (wide ? quint64(std::numeric_limits<qint64>::max()) : quint64(std::numeric_limits<qint32>::max())) +
        (negative ? 1 : 0);
    for (; p != end; ++p) {
        if (*p < u'0' || *p > u'9')
            return false;
        const quint64 digit = *p - u'0';
        // Tests before multiplying, so magnitude cannot overflow. For limit 2147483647 and
        // magnitude 214748364, digit 7 gives (2147483640) / 10 = 214748364 and passes; digit 8
        // gives 214748363 and is refused.
        if (magnitude > (limit - digit) / 10)
            return false;
        magnitude = magnitude * 10 + digit;
    }
    // Negating in unsigned arithmetic also covers the lowest 64-bit value, whose magnitude has no
    // positive qint64.
    result = qint64(negative ? 0 - magnitude : magnitude);
    return true;
}

// Declared as not returning, so callers can go straight on to use the parsed value after a failed
// check.
[[noreturn]] void raiseInvalidInteger(const QString& text) {
    throw EConvertError(SysConst::SInvalidInteger, {text});
}

// digits is a minimum, filled with zeros on the left; a longer value keeps all its digits.
// to_chars writes lower-case letters, so the loop raises them: 255 with 4 digits gives "00FF".
QString hexText(quint64 bits, int digits) {
    char buffer[20];
    char* end = std::to_chars(buffer, buffer + sizeof buffer, bits, 16).ptr;
    Text out;
    for (qsizetype n = end - buffer; n < digits; ++n)
        out.append(u'0');
    for (char* c = buffer; c != end; ++c)
        out.append(char16_t(*c >= 'a' ? *c - 'a' + 'A' : *c));
    return toQString(out);
}

// ---------------------------------------------------------------------------------------
// Exact decimal values: 0.digits x 10^exponent, digits without leading or trailing zeros.

constexpr int kInfExponent = 0x7FFF;
// Both markers also travel in TFloatRec::Exponent, where fromRec recognises infinity and NaN by
// them alone.
constexpr int kNanExponent = 0x8000;
// Decimals "without limit": more than any value has.
constexpr int kAllDecimals = 9999;
// Significant digits of a currency amount.
constexpr int kCurrencyPrecision = 19;

// 123.45 is held as digits "12345" with exponent 3, and 0.00123 as "123" with exponent -2. The
// digits are characters, not numbers 0 to 9. Zero is the empty digit list.
struct Decimal {
    QVarLengthArray<char, 80> digits;
    int exponent = 0;
    bool negative = false;
    int special = 0; // 0, kInfExponent or kNanExponent

    // Infinity and NaN carry no digits either and so answer true here. Test special first where
    // they can occur.
    bool isZero() const { return digits.isEmpty(); }
    void setZero() {
        digits.clear();
        exponent = 0;
        negative = false;
    }
    // Drops trailing zeros; zero itself is canonical (positive, exponent 0).
    void normalise() {
        // The exponent counts from the front of the digits, so dropping zeros at the back leaves
        // it alone: "1200" with exponent 4 becomes "12" with exponent 4, still 1200.
        while (!digits.isEmpty() && digits.back() == '0')
            digits.removeLast();
        if (digits.isEmpty())
            setZero();
    }
};

// Adds one unit in the last digit; a carry out of the first digit becomes a new leading "1".
void incrementLast(Decimal& d) {
    // "1299" becomes "1300"; the new zeros stay until the caller normalises. "999" with exponent
    // 1, which is 9.99, becomes "1" with exponent 2, which is 10.
    for (qsizetype i = d.digits.size() - 1; i >= 0; --i) {
        if (d.digits[i] != '9') {
            ++d.digits[i];
            return;
        }
        d.digits[i] = '0';
    }
    // All nines: the next power of ten.
    d.digits.clear();
    d.digits.append('1');
    ++d.exponent;
}

// Keeps `keep` significant digits, halves away from zero, which on exact digits means
// looking at the first digit dropped.
void roundDecimal(Decimal& d, qint64 keep) {
    // Nothing to drop, or no digits to look at. This test also guarantees that digits[keep] below
    // exists.
    if (d.special || keep >= d.digits.size())
        return;
    // The value is under a tenth of the last kept place and cannot round up to it. 0.004 at one
    // decimal has exponent -2, so keep is -1 and the result is zero.
    if (keep < 0) {
        d.setZero();
        return;
    }
    const bool up = d.digits[keep] >= '5';
    d.digits.resize(keep);
    if (up) {
        // No digit survives, but the first one dropped may still carry. 0.06 at one decimal is "6"
        // with exponent -1; it becomes "1" with exponent 0, which is 0.1.
        if (keep == 0) {
            d.digits.append('1');
            ++d.exponent;
        } else {
            incrementLast(d);
        }
    }
    d.normalise();
}

qint64 keepFor(const Decimal& d, int precision, int decimals) {
    // Turns the two limits into one count of significant digits; the tighter wins. 123.456 with
    // precision 15 and 2 decimals keeps min(15, 3 + 2) = 5. The sum is done in 64 bits so that
    // large arguments cannot overflow.
    return std::min<qint64>(precision, qint64(d.exponent) + decimals);
}

void roundDecimal(Decimal& d, int precision, int decimals) {
    // keepFor returns qint64 and there are only two arguments, so this picks the overload above
    // and does not recurse.
    roundDecimal(d, keepFor(d, precision, decimals));
}

// Reads the ASCII digits of a to_chars result ("d.ddde+xx" or "ddd.ddd") into d.
void readChars(Decimal& d, const char* first, const char* last, bool scientific) {
    // Only digits and exponent are set. The sign is left to the caller, which passes the text of
    // an absolute value.
    d.digits.clear();
    int integerDigits = 0;
    bool seenPoint = false;
    const char* p = first;
    for (; p != last && *p != 'e'; ++p) {
        if (*p == '.') {
            seenPoint = true;
            continue;
        }
        // Leading zeros are not stored. "0.0012" skips the first zero, counts two more after the
        // point and ends as "12" with exponent -2.
        if (d.digits.isEmpty() && *p == '0') {
            if (seenPoint)
                --integerDigits; // a leading zero after the point moves the value down
            continue;
        }
        d.digits.append(*p);
        if (!seenPoint)
            ++integerDigits;
    }
    if (scientific && p != last) {
        int exponent = 0;
        // from_chars does not accept a plus sign, so it is stepped over; a minus is left for it to
        // read. The form d.ddd has one integer digit, hence the + 1: "1.2345e+02" gets exponent 3.
        std::from_chars(p + 1 + (p[1] == '+'), last, exponent);
        integerDigits = exponent + 1;
    }
    d.exponent = integerDigits;
    d.normalise();
}

struct Binary {
    std::uint64_t mantissa; // odd
    int exponent;           // value = mantissa * 2^exponent
};

// Needs a finite value above zero, because counting the trailing zero bits of 0 is undefined.
// frexp gives a fraction of at least one half, so scaling by 2^53 yields a whole number exactly.
// For 2.5 the result is mantissa 5 and exponent -1.
Binary decompose(double a) {
    int exponent = 0;
    const double fraction = std::frexp(a, &exponent);
    std::uint64_t mantissa = std::uint64_t(std::ldexp(fraction, 53));
    exponent -= 53;
    const int zeros = __builtin_ctzll(mantissa);
    return {mantissa >> zeros, exponent + zeros};
}

// True when a > 0 lies exactly halfway between two multiples of 10^unit, i.e. 2a / 10^unit
// is an odd integer.
bool isTie(double a, int unit) {
    const Binary b = decompose(a);
    // 10^unit holds the factor 2 exactly unit times, and the mantissa is odd. So 2a / 10^unit can
    // be odd only when the exponent plus one equals unit. 2.5 at unit 0 has exponent -1 and
    // passes.
    if (b.exponent != unit - 1)
        return false;
    // With no positive power of five to divide by, the quotient is whole already. 0.125 at unit -2
    // has mantissa 1 and exponent -3, and is a tie between 0.12 and 0.13.
    if (unit <= 0)
        return true;
    if (unit > 22)
        return false; // 5^23 exceeds any mantissa
    std::uint64_t power = 1;
    for (int i = 0; i < unit; ++i)
        power *= 5;
    // For tens and above the mantissa must hold all the fives. 15 at unit 1 has mantissa 15,
    // divisible by 5, and lies halfway between 10 and 20.
    return b.mantissa % power == 0;
}

// The platform's FloatToDecimal: precision significant digits and at most `decimals`
// digits after the point, halves away from zero on the exact binary value. std::to_chars
// rounds correctly but halves to even, so exact ties are detected and rounded up here.
Decimal doubleToDecimal(double value, int precision, int decimals) {
    Decimal d;
    if (std::isnan(value)) {
        d.special = kNanExponent;
        // The marker is repeated in exponent because toRec copies that member but not special.
        d.exponent = kNanExponent;
        return d;
    }
    if (std::isinf(value)) {
        d.special = kInfExponent;
        d.exponent = kInfExponent;
        d.negative = value < 0;
        return d;
    }
    // Negative zero also ends here and comes back without a sign.
    if (value == 0)
        return d;
    precision = std::clamp(precision, 1, 18);
    decimals = std::clamp(decimals, 0, kAllDecimals);
    const double a = std::fabs(value);

    // The fixed notation below is the longest text. It is used only while decimals is less than
    // precision minus the value's exponent, so even the smallest double needs under 350
    // characters.
    char buffer[400];
    if (precision <= 15 && a >= std::numeric_limits<double>::min()) {
        // The shortest text that reads back as a normal value is within half a unit of its
        // 16th digit, so when it fits it is the rounded value itself (and never a tie).
        const auto shortest = std::to_chars(buffer, buffer + sizeof buffer, a, std::chars_format::scientific);
        readChars(d, buffer, shortest.ptr, true);
        // The size minus the exponent is the number of digits after the point. 0.1 is "1" with
        // exponent 0, needs one decimal and is returned at once. 2.675 needs three, so at two
        // decimals the longer path runs.
        if (d.digits.size() <= precision && d.digits.size() - d.exponent <= decimals) {
            d.negative = value < 0;
            return d;
        }
    }
    // One digit stands before the point, so precision - 1 after it makes precision significant
    // digits in all.
    auto r = std::to_chars(buffer, buffer + sizeof buffer, a, std::chars_format::scientific, precision - 1);
    readChars(d, buffer, r.ptr, true);
    // When the rounding carried into a new leading digit (9.96 -> 10), the exponent is one
    // above the value's own and the unit one place coarser; rounding there gives the same
    // power of ten, and a tie that carries was already rounded up.
    int unit = d.exponent - precision;
    // unit is the power of ten of the last kept digit. 2.675 with precision 15 and 2 decimals has
    // unit 1 - 15 = -14, and since -2 is coarser, the decimals set the rounding place.
    if (-decimals > unit) {
        // Fewer digits than the precision: the decimals decide (exponent <= 18 here).
        unit = -decimals;
        if (isTie(a, unit)) {
            // At a tie the digit after the last kept place is a final 5, so one more decimal
            // prints the value exactly. Passing r.ptr - 1 leaves that 5 out: 0.125 at two decimals
            // prints "0.125", is read as 0.12 and is then raised to 0.13.
            r = std::to_chars(buffer, buffer + sizeof buffer, a, std::chars_format::fixed, decimals + 1);
            readChars(d, buffer, r.ptr - 1, false);
            // The tie was half of the smallest unit, so it rounds to that unit. 0.5 at no decimals
            // leaves "0." and becomes "1" with exponent 1, which is 1.
            if (d.isZero()) {
                d.digits.append('1');
                d.exponent = 1 - decimals;
            } else {
                // readChars dropped trailing zeros, but the increment must hit the last kept
                // place. 10.5 at no decimals is read as "1" with exponent 2; padded to "10" it
                // becomes 11, where without the padding it would become 20.
                while (d.digits.size() < qint64(d.exponent) + decimals)
                    d.digits.append('0');
                incrementLast(d);
            }
        } else {
            r = std::to_chars(buffer, buffer + sizeof buffer, a, std::chars_format::fixed, decimals);
            readChars(d, buffer, r.ptr, false);
        }
    } else if (isTie(a, unit)) {
        // Prints one digit more than the precision, and at a tie that digit is the 5 to drop. 2.5
        // at precision 1 gives "25", is cut to "2" and raised to 3.
        r = std::to_chars(buffer, buffer + sizeof buffer, a, std::chars_format::scientific, precision);
        readChars(d, buffer, r.ptr, true);
        d.digits.resize(precision);
        incrementLast(d);
    }
    d.negative = value < 0;
    // Removes the zeros left by a carry. It also clears the sign when the value rounded to zero,
    // which is why it follows the line that sets the sign.
    d.normalise();
    return d;
}

// The rounding is done on the scaled integer, in ten-thousandths, and never passes through a
// double.
Decimal currencyToDecimal(Currency value, int decimals) {
    Decimal d;
    decimals = std::clamp(decimals, 0, 4);
    const qint64 raw = value.Raw();
    // Unsigned negation also handles the lowest raw value, which has no positive counterpart in
    // qint64.
    std::uint64_t magnitude = raw < 0 ? 0 - std::uint64_t(raw) : std::uint64_t(raw);
    if (decimals < 4) {
        std::uint64_t divisor = 1;
        for (int i = decimals; i < 4; ++i)
            divisor *= 10;
        // Halves go away from zero, since magnitude has no sign. A raw value of 12350 at two
        // decimals has divisor 100 and remainder 50, so 123 becomes 124, which is 1.24.
        const std::uint64_t remainder = magnitude % divisor;
        magnitude = magnitude / divisor + (remainder * 2 >= divisor ? 1 : 0);
    }
    // Returns zero before the sign is set, so a small negative amount that rounds away carries no
    // minus.
    if (magnitude == 0)
        return d;
    char buffer[24];
    char* end = std::to_chars(buffer, buffer + sizeof buffer, magnitude).ptr;
    d.digits.append(buffer, end - buffer);
    // magnitude counts units of the last decimal. "124" at two decimals gets exponent 3 - 2 = 1.
    d.exponent = int(end - buffer) - decimals;
    d.negative = raw < 0;
    d.normalise();
    return d;
}

Decimal fromRec(const TFloatRec& rec) {
    Decimal d;
    d.exponent = rec.Exponent;
    d.negative = rec.Negative;
    if (rec.Exponent == kInfExponent || rec.Exponent == kNanExponent) {
        d.special = rec.Exponent;
        return d;
    }
    qsizetype first = 0;
    // A record may carry leading zeros, which Decimal does not allow. Each one dropped lowers the
    // exponent: "0012" with exponent 3 becomes "12" with exponent 1, still 1.2. A record of zeros
    // alone ends as canonical zero.
    while (first < qsizetype(rec.Digits.size()) && rec.Digits[first] == '0') {
        ++first;
        --d.exponent;
    }
    d.digits.append(rec.Digits.data() + first, qsizetype(rec.Digits.size()) - first);
    d.normalise();
    return d;
}

// Infinity and NaN survive only through the marker in the exponent. Zero gives a record with empty
// Digits.
TFloatRec toRec(const Decimal& d) {
    TFloatRec rec;
    rec.Exponent = d.exponent;
    rec.Negative = d.negative;
    rec.Digits.assign(d.digits.data(), d.digits.size());
    return rec;
}

// ---------------------------------------------------------------------------------------
// Layouts of FloatToText

char digitAt(const Decimal& d, qint64 index) {
    // Places outside the stored digits read as zero, on both sides. That lets the layouts print
    // 1200 from "12" and the zeros after the point in 0.0012.
    return index >= 0 && index < d.digits.size() ? d.digits[index] : '0';
}

// Integer part (grouped when thousands is not null) and exactly `decimals` fraction digits.
void putPlain(Text& out, const Decimal& d, int decimals, QChar separator, QChar thousands) {
    // Writes no sign; that is the caller's part. A value below one still shows a single "0" before
    // the separator.
    if (d.exponent <= 0) {
        out.append(u'0');
    } else {
        for (int i = 0; i < d.exponent; ++i) {
            out.append(char16_t(digitAt(d, i)));
            // place counts the integer digits still to come. In 1234567 a separator follows the
            // digits with 6 and 3 remaining, giving 1,234,567 when the separator is a comma.
            const int place = d.exponent - 1 - i;
            if (!thousands.isNull() && place > 0 && place % 3 == 0)
                put(out, thousands);
        }
    }
    if (decimals > 0) {
        put(out, separator);
        // The index may start below zero. 0.00123 has exponent -2, so indexes -2 and -1 give the
        // two zeros before "123".
        for (int j = 0; j < decimals; ++j)
            out.append(char16_t(digitAt(d, qint64(d.exponent) + j)));
    }
}

void putExponentValue(Text& out, int exponent, bool alwaysSign, int minDigits) {
    if (exponent < 0)
        out.append(u'-');
    else if (alwaysSign)
        out.append(u'+');
    // Widened before taking the absolute value, so the lowest int is covered. Without a minimum,
    // at least one digit is still written.
    putUnsigned(out, quint64(std::abs(qint64(exponent))), std::max(minDigits, 1));
}

void putGeneral(Text& out, const Decimal& d, int precision, int exponentDigits, QChar separator) {
    if (d.isZero()) {
        out.append(u'0');
        return;
    }
    if (d.negative)
        out.append(u'-');
    // Switches to scientific form for more integer digits than precision, or more than three zeros
    // after the point. 0.0001 has exponent -3 and stays plain; 0.00001 has -4 and becomes "1E-5".
    if (d.exponent > precision || d.exponent < -3) {
        out.append(char16_t(d.digits[0]));
        if (d.digits.size() > 1) {
            put(out, separator);
            for (qsizetype i = 1; i < d.digits.size(); ++i)
                out.append(char16_t(d.digits[i]));
        }
        out.append(u'E');
        putExponentValue(out, d.exponent - 1, false, exponentDigits);
        return;
    }
    // Asks for just the fraction digits that are stored. 1200 is "12" with exponent 4, and the
    // difference -2 is raised to 0.
    putPlain(out, d, int(std::max<qint64>(0, d.digits.size() - d.exponent)), separator, QChar());
}

// Writes precision digits in all, filled with zeros, and a sign on the exponent in either
// direction. 1234.5 rounded to precision 3 comes out as "1.23E+3", with the settings' separator
// for the point.
void putExponentForm(Text& out, const Decimal& d, int precision, int exponentDigits, QChar separator) {
    if (d.negative && !d.isZero())
        out.append(u'-');
    out.append(char16_t(digitAt(d, 0)));
    if (precision > 1) {
        put(out, separator);
        for (int i = 1; i < precision; ++i)
            out.append(char16_t(digitAt(d, i)));
    }
    out.append(u'E');
    // The exponent printed is one less than the stored one because a digit stands before the
    // point. Zero has stored exponent 0 and would show -1, so it is forced to 0.
    putExponentValue(out, d.isZero() ? 0 : d.exponent - 1, true, exponentDigits);
}

// Positive and negative currency layouts of the settings: '$' stands for the currency
// string and '1' for the number.
constexpr const char* kPositiveCurrency[] = {"$1", "1$", "$ 1", "1 $"};
// Indexed directly by NegCurrFormat, so the order of entries is part of the settings' meaning.
// Characters other than '$' and '1' are copied as they stand, including the minus and the
// brackets.
constexpr const char* kNegativeCurrency[] = {"($1)", "-$1",  "$-1",   "$1-",  "(1$)", "-1$",
                                             "1-$",  "1$-",  "-1 $",  "-$ 1", "1 $-", "$ 1-",
                                             "$ -1", "1- $", "($ 1)", "(1 $)"};

void putCurrency(Text& out, const Decimal& d, int decimals, const TFormatSettings& settings) {
    const bool negative = d.negative && !d.isZero();
    // A negative layout number of 16 or more falls back to the first entry, and the positive one
    // is masked to 0 to 3, so stray settings do not index past the tables. The layout supplies the
    // sign, since putPlain writes none.
    const char* layout = negative
                             ? kNegativeCurrency[settings.NegCurrFormat < 16 ? settings.NegCurrFormat : 0]
                             : kPositiveCurrency[settings.CurrencyFormat & 3];
    for (const char* c = layout; *c; ++c) {
        if (*c == '$')
            put(out, settings.CurrencyString);
        else if (*c == '1')
            putPlain(out, d, decimals, settings.DecimalSeparator, settings.ThousandSeparator);
        else
            out.append(char16_t(*c));
    }
}

// Returns true when the text is complete and no layout should follow. Infinity keeps its sign; NaN
// shows none.
bool putSpecial(Text& out, const Decimal& d) {
    if (d.special == kNanExponent) {
        putAscii(out, "NAN", 3);
        return true;
    }
    if (d.special == kInfExponent) {
        if (d.negative)
            out.append(u'-');
        putAscii(out, "INF", 3);
        return true;
    }
    return false;
}

int decimalsFor(TFloatFormat format, int digits) {
    // In the general and exponent formats digits means the least number of exponent digits, so it
    // must not limit the decimals there.
    return format == TFloatFormat::ffGeneral || format == TFloatFormat::ffExponent
               ? kAllDecimals
               : std::clamp(digits, 0, 18);
}

// One formatter for doubles, currency and BCD; d is already rounded for the layout.
QString formatDecimal(const Decimal& d, TFloatFormat format, int precision, int digits,
                      const TFormatSettings& settings) {
    Text out;
    // Has to come before the layouts, which would take the missing digits of infinity or NaN for
    // zero.
    if (putSpecial(out, d))
        return toQString(out);
    const QChar separator = settings.DecimalSeparator;
    switch (format) {
    case TFloatFormat::ffGeneral:
        putGeneral(out, d, precision, std::clamp(digits, 0, 4), separator);
        break;
    case TFloatFormat::ffExponent:
        putExponentForm(out, d, precision, std::clamp(digits, 0, 4), separator);
        break;
    case TFloatFormat::ffFixed:
    case TFloatFormat::ffNumber:
    case TFloatFormat::ffCurrency:
        // With precision 15, 1E20 in a fixed format has exponent 21 and is written as "1E20" and
        // not as digits the precision does not cover.
        if (d.exponent > precision) {
            // More integer digits than the precision holds: the general (scientific) form.
            putGeneral(out, d, precision, 0, separator);
        } else if (format == TFloatFormat::ffCurrency) {
            putCurrency(out, d, std::clamp(digits, 0, 18), settings);
        } else {
            if (d.negative && !d.isZero())
                out.append(u'-');
            putPlain(out, d, std::clamp(digits, 0, 18), separator,
                     format == TFloatFormat::ffNumber ? settings.ThousandSeparator : QChar());
        }
        break;
    }
    return toQString(out);
}

// ---------------------------------------------------------------------------------------
// FormatFloat's pattern language

bool isQuote(QChar c) {
    return c == QLatin1Char('"') || c == QLatin1Char('\'');
}

// The ';'-separated sections of a pattern (quotes respected); at most three count.
int splitSections(QStringView format, QStringView (&sections)[3]) {
    int count = 0;
    qsizetype start = 0;
    QChar quote;
    // The loop runs one step past the end so that the end of the pattern closes the last section
    // just as ';' does. An unclosed quote therefore reaches to the end as well.
    for (qsizetype i = 0; i <= format.size(); ++i) {
        if (i < format.size()) {
            const QChar c = format[i];
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
                continue;
            }
            if (isQuote(c)) {
                quote = c;
                continue;
            }
            if (c != QLatin1Char(';'))
                continue;
        }
        // The sections are views into the pattern, which must outlive them. "0;'a;b';z" gives
        // three: 0, 'a;b' with its quotes, and z.
        sections[count++] = format.mid(start, i - start);
        start = i + 1;
        if (count == 3)
            break;
    }
    return count;
}

// What one section asks for, gathered by scanSection before any digit is written. "#,##0.00" gives
// 4 integer places with at least 1 digit, 2 fraction places with at least 2, and thousands set.
struct Pattern {
    int integerPlaces = 0;    // '0' and '#' before the decimal point
    int minIntegerDigits = 0; // from the first '0' before the point up to the point
    int fractionPlaces = 0;
    int minFractionDigits = 0; // up to the last '0' after the point
    bool thousands = false;
    bool scientific = false;
};

// Length of an exponent marker ("E+00") starting at i, or 0 when there is none.
qsizetype exponentSpecAt(QStringView section, qsizetype i) {
    const QChar c = section[i];
    if ((c != QLatin1Char('E') && c != QLatin1Char('e')) || i + 1 >= section.size())
        return 0;
    const QChar sign = section[i + 1];
    if (sign != QLatin1Char('+') && sign != QLatin1Char('-'))
        return 0;
    // Starts at two for the letter and the sign, so the result minus two is the number of zeros.
    // "E+00" gives 4 and "E-" gives 2; an E without a sign after it is plain text.
    qsizetype n = 2;
    while (i + n < section.size() && section[i + n] == QLatin1Char('0'))
        ++n;
    return n;
}

Pattern scanSection(QStringView section) {
    Pattern p;
    bool afterPoint = false;
    int firstZero = -1;
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section[i];
        if (isQuote(c)) {
            const qsizetype close = section.indexOf(c, i + 1);
            // Leaves i on the closing quote and the loop's increment steps past it. Without a
            // closing quote, the rest of the section is text.
            i = close < 0 ? section.size() : close;
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            if (afterPoint) {
                ++p.fractionPlaces;
                if (c == QLatin1Char('0'))
                    p.minFractionDigits = p.fractionPlaces;
            } else {
                // Remembers only the first zero, as every place from there to the point must show
                // a digit. "#0##" has firstZero 1 and 4 places, so at least 3 digits.
                if (c == QLatin1Char('0') && firstZero < 0)
                    firstZero = p.integerPlaces;
                ++p.integerPlaces;
            }
        } else if (c == QLatin1Char('.')) {
            afterPoint = true;
        } else if (c == QLatin1Char(',')) {
            if (!afterPoint)
                p.thousands = true;
        } else if (exponentSpecAt(section, i) > 0) {
            p.scientific = true;
            break; // what follows the exponent is text
        }
    }
    if (firstZero >= 0)
        p.minIntegerDigits = p.integerPlaces - firstZero;
    if (p.scientific)
        p.thousands = false;
    return p;
}

// Writes the section with the value's digits in its placeholders.
void applySection(Text& out, QStringView section, const Pattern& p, const Decimal& d,
                  const TFormatSettings& settings) {
    // The digits are laid out in two buffers first, then the section is walked once and its
    // placeholders filled from them. d must already be rounded for this pattern.
    QVarLengthArray<char16_t, 40> integerDigits;
    QVarLengthArray<char16_t, 40> fractionDigits;
    int exponent = 0;
    qint64 valueIntegers = 0; // integer digits of the value itself
    if (p.scientific) {
        if (!d.isZero()) {
            // The value is shifted so that its digits fill the integer places. 1234.5 under
            // "0.00E+00" is rounded to "123" with exponent 4, so the exponent is 4 - 1 = 3 and the
            // text "1.23E+03".
            exponent = d.exponent - p.integerPlaces;
            valueIntegers = p.integerPlaces;
        }
    } else {
        valueIntegers = std::max(0, d.exponent);
    }
    for (qint64 n = valueIntegers; n < p.minIntegerDigits; ++n)
        integerDigits.append(u'0');
    for (qint64 i = 0; i < valueIntegers; ++i)
        integerDigits.append(char16_t(digitAt(d, i)));
    // A value below 0.1 starts at a negative index, which digitAt reads as zeros: 0.05 has
    // exponent -1 and gives "05". In scientific form the fraction begins after the digits already
    // taken as integers.
    if (!d.isZero())
        for (qint64 i = p.scientific ? valueIntegers : d.exponent; i < d.digits.size(); ++i)
            fractionDigits.append(char16_t(digitAt(d, i)));
    while (fractionDigits.size() < p.minFractionDigits)
        fractionDigits.append(u'0');
    while (fractionDigits.size() > p.minFractionDigits && fractionDigits.back() == u'0')
        fractionDigits.removeLast();

    const qsizetype integerCount = integerDigits.size();
    auto putIntegerDigit = [&](qsizetype index) {
        out.append(integerDigits[index]);
        // Grouping counts from the units digit of the value and not from the pattern, so digits
        // beyond the placeholders are grouped too.
        const qsizetype place = integerCount - 1 - index;
        if (p.thousands && place > 0 && place % 3 == 0)
            put(out, settings.ThousandSeparator);
    };
    // Digits beyond the placeholders go where the digits start.
    bool excessWritten = false;
    auto putExcess = [&] {
        if (excessWritten)
            return;
        excessWritten = true;
        // 12345 under "#0" has 5 digits for 2 places, so 123 is written ahead of the first
        // placeholder and the placeholders show 4 and 5.
        for (qsizetype index = 0; index < integerCount - p.integerPlaces; ++index)
            putIntegerDigit(index);
    };
    // Takes i by reference and leaves it on the closing quote, or at the end if there is none, for
    // the calling loop to step over.
    auto putQuoted = [&](qsizetype& i) {
        const qsizetype close = section.indexOf(section[i], i + 1);
        const qsizetype stop = close < 0 ? section.size() : close;
        put(out, section.mid(i + 1, stop - i - 1));
        i = stop;
    };
    int integerSeen = 0;
    int fractionSeen = 0;
    bool afterPoint = false;
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section[i];
        if (isQuote(c)) {
            putQuoted(i);
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            if (afterPoint) {
                // A '#' with no digit left writes nothing, but is still counted so that the
                // following places line up.
                if (fractionSeen < fractionDigits.size())
                    out.append(fractionDigits[fractionSeen]);
                ++fractionSeen;
            } else {
                putExcess();
                // A placeholder shows the digit of its place when the value has one.
                const qsizetype place = p.integerPlaces - 1 - integerSeen++;
                if (place < integerCount)
                    putIntegerDigit(integerCount - 1 - place);
            }
        } else if (c == QLatin1Char('.')) {
            if (!afterPoint) {
                // Needed for patterns without integer placeholders: 12.5 under ".00" still shows
                // its 12 before the separator. A section with neither placeholder, point nor
                // exponent shows its text alone.
                putExcess();
                afterPoint = true;
                // "0.##" with the value 3 gives "3", without a dangling separator.
                if (!fractionDigits.isEmpty())
                    put(out, settings.DecimalSeparator);
            }
        } else if (c == QLatin1Char(',')) {
            continue;
        } else if (const qsizetype n = p.scientific ? exponentSpecAt(section, i) : 0) {
            putExcess();
            put(out, c);
            // A plus in the marker asks for a sign on positive exponents as well; a minus shows
            // the sign only for negative ones. The zeros set the least number of digits, at most
            // four.
            putExponentValue(out, exponent, section[i + 1] == QLatin1Char('+'),
                             int(std::min<qsizetype>(n - 2, 4)));
            // What follows the exponent is text.
            for (i += n; i < section.size(); ++i) {
                if (isQuote(section[i]))
                    putQuoted(i);
                else
                    put(out, section[i]);
            }
            return;
        } else {
            put(out, c);
        }
    }
}

// ---------------------------------------------------------------------------------------
// Parsing decimal text

// The platform's float syntax, split into parts: blanks around, a sign, digits with the
// decimal separator, an exponent.
struct NumberText {
    // The parts are views into the parsed text, so this must not outlive it.
    bool negative = false;
    QStringView integerPart;
    QStringView fractionPart;
    qint64 exponent = 0; // saturated far beyond any representable value
};

bool isAsciiDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// n has to arrive freshly constructed: the exponent is built up from its present value and absent
// parts are not cleared. On failure it may be partly filled.
bool splitNumber(QStringView text, QChar separator, NumberText& n) {
    const char16_t* p = text.utf16();
    const char16_t* end = p + text.size();
    while (p != end && *p == u' ')
        ++p;
    while (end != p && end[-1] == u' ')
        --end;
    if (p != end && (*p == u'-' || *p == u'+')) {
        n.negative = *p == u'-';
        ++p;
    }
    const char16_t* start = p;
    while (p != end && isAsciiDigit(*p))
        ++p;
    n.integerPart = QStringView(start, p);
    // Only the decimal separator is known here. A thousands separator stops the scan and makes the
    // final test fail.
    if (p != end && *p == separator.unicode()) {
        start = ++p;
        while (p != end && isAsciiDigit(*p))
            ++p;
        n.fractionPart = QStringView(start, p);
    }
    // One side of the separator may be missing, so "5." and ".5" are accepted and a lone separator
    // is not.
    if (n.integerPart.isEmpty() && n.fractionPart.isEmpty())
        return false;
    if (p != end && (*p == u'E' || *p == u'e')) {
        ++p;
        bool negativeExponent = false;
        if (p != end && (*p == u'-' || *p == u'+')) {
            negativeExponent = *p == u'-';
            ++p;
        }
        if (p == end || !isAsciiDigit(*p))
            return false;
        // Capping at each step keeps a long run of exponent digits from overflowing, while the
        // size still shows that the value is out of range.
        for (; p != end && isAsciiDigit(*p); ++p)
            n.exponent = std::min<qint64>(n.exponent * 10 + (*p - u'0'), 1000000000);
        if (negativeExponent)
            n.exponent = -n.exponent;
    }
    // Anything left over, such as letters or a blank inside the number, refuses the whole text.
    return p == end;
}

bool parseFloat(QStringView text, QChar separator, double& value) {
    NumberText n;
    if (!splitNumber(text, separator, n))
        return false;
    // The number is rebuilt with '.' because from_chars knows no other separator. splitNumber let
    // only ASCII digits through, so narrowing each character loses nothing.
    QVarLengthArray<char, 64> ascii;
    if (n.negative)
        ascii.append('-');
    for (QChar c : n.integerPart)
        ascii.append(char(c.unicode()));
    if (n.integerPart.isEmpty())
        ascii.append('0');
    if (!n.fractionPart.isEmpty()) {
        ascii.append('.');
        for (QChar c : n.fractionPart)
            ascii.append(char(c.unicode()));
    }
    if (n.exponent != 0) {
        char buffer[24];
        buffer[0] = 'e';
        char* end = std::to_chars(buffer + 1, buffer + sizeof buffer, n.exponent).ptr;
        ascii.append(buffer, end - buffer);
    }
    double result = 0;
    const auto r = std::from_chars(ascii.data(), ascii.data() + ascii.size(), result);
    if (r.ptr != ascii.data() + ascii.size())
        return false;
    // from_chars reports overflow and underflow with the same code, so the position of the first
    // non-zero digit decides. "1E400" gives 400 + 1 = 401 and is refused; "0.001E-400" gives -400
    // - 2 = -402 and reads as zero.
    if (r.ec == std::errc::result_out_of_range) {
        // Underflow reads as zero; overflow does not fit a double and is refused.
        qint64 magnitude = n.exponent;
        qsizetype i = 0;
        while (i < n.integerPart.size() && n.integerPart[i] == QLatin1Char('0'))
            ++i;
        if (i < n.integerPart.size()) {
            magnitude += n.integerPart.size() - i;
        } else {
            qsizetype zeros = 0;
            while (zeros < n.fractionPart.size() && n.fractionPart[zeros] == QLatin1Char('0'))
                ++zeros;
            magnitude -= zeros;
        }
        if (magnitude > 0)
            return false;
        result = n.negative ? -0.0 : 0.0;
    } else if (r.ec != std::errc()) {
        return false;
    }
    // Assigned only on success, so a caller's variable keeps its value when the text is refused.
    value = result;
    return true;
}

// Reads the text exactly into ten-thousandths; more than four decimals round half to even.
bool parseCurrency(QStringView text, QChar separator, qint64& raw) {
    NumberText n;
    if (!splitNumber(text, separator, n))
        return false;
    QVarLengthArray<char, 40> digits;
    for (QChar c : n.integerPart)
        if (!digits.isEmpty() || c != QLatin1Char('0'))
            digits.append(char(c.unicode()));
    // Digits of the value and the power of ten of the last one, in ten-thousandths.
    qint64 shift = n.exponent + 4 - n.fractionPart.size();
    // Leading zeros are dropped in the fraction too. shift is not affected, since it belongs to
    // the last digit. "12.5" gives digits 125 and shift 0 + 4 - 1 = 3, so 125000 ten-thousandths.
    for (QChar c : n.fractionPart)
        if (!digits.isEmpty() || c != QLatin1Char('0'))
            digits.append(char(c.unicode()));
    // Zero digits make zero whatever the exponent, so "0E999" is accepted.
    if (digits.isEmpty()) {
        raw = 0;
        return true;
    }
    const qint64 count = digits.size();
    const qint64 integerCount = count + shift; // digits left of the ten-thousandths point
    // The first digit is not zero, so more than 20 integer digits cannot fit 64 bits. The bound
    // also limits the loops below and keeps the 128-bit value from overflowing.
    if (integerCount > 20)
        return false;
    UInt128 magnitude = 0;
    for (qint64 i = 0; i < std::min(count, integerCount); ++i)
        magnitude = magnitude * 10 + unsigned(digits[i] - '0');
    for (qint64 i = count; i < integerCount; ++i)
        magnitude *= 10;
    // With integerCount below zero the value is under a tenth of a unit and stays zero. "0.00015"
    // has digits 15 and integerCount 1: the 5 is an exact half and 1 is odd, so it becomes 2.
    // "0.00005" is a half over 0, which is even, and stays 0.
    if (integerCount >= 0 && integerCount < count) {
        const char first = digits[integerCount];
        bool up = first > '5';
        if (first == '5') {
            const bool exact =
                std::all_of(digits.begin() + integerCount + 1, digits.end(), [](char c) { return c == '0'; });
            up = !exact || magnitude % 2 != 0;
        }
        if (up)
            ++magnitude;
    }
    // The negative side allows one more, and the negation below is done unsigned so that this
    // lowest value works.
    const UInt128 limit = UInt128(std::numeric_limits<qint64>::max()) + (n.negative ? 1 : 0);
    if (magnitude > limit)
        return false;
    const auto bits = std::uint64_t(magnitude);
    raw = qint64(n.negative ? 0 - bits : bits);
    return true;
}

// Shared by the floating point and currency conversions. The message carries the text as the
// caller passed it, blanks included.
[[noreturn]] void raiseInvalidFloat(const QString& text) {
    throw EConvertError(SysConst::SInvalidFloat, {text});
}

bool isTrimmable(QChar c) {
    // Covers the blank and all control characters below it, tabs and line breaks among them, but
    // not the non-breaking space.
    return c.unicode() <= u' ';
}

bool asciiEqualIgnoreCase(QStringView a, QLatin1String b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

// --- integers ---------------------------------------------------------------------------

QString IntToStr(qint64 value) {
    char buffer[24];
    char* end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return QString::fromLatin1(buffer, end - buffer);
}

QString IntToHex(qint64 value, int digits) {
    return hexText(quint64(value), digits);
}

QString IntToHex(int value, int digits) {
    // Going through quint32 keeps -1 at eight digits, "FFFFFFFF". The 64-bit overload gives
    // sixteen, so the argument's type decides the width.
    return hexText(quint32(value), digits);
}

int StrToInt(const QString& text) {
    qint64 value = 0;
    if (!parseInteger(text, false, value))
        raiseInvalidInteger(text);
    // The cast loses nothing, because parseInteger with wide false accepts only what fits 32 bits.
    return int(value);
}

qint64 StrToInt64(const QString& text) {
    qint64 value = 0;
    if (!parseInteger(text, true, value))
        raiseInvalidInteger(text);
    return value;
}

bool TryStrToInt(const QString& text, int& value) {
    qint64 result = 0;
    if (!parseInteger(text, false, result))
        return false;
    // Copied only after success, so value is unchanged when the text is refused.
    value = int(result);
    return true;
}

bool TryStrToInt64(const QString& text, qint64& value) {
    return parseInteger(text, true, value);
}

int StrToIntDef(const QString& text, int defaultValue) {
    qint64 value = 0;
    return parseInteger(text, false, value) ? int(value) : defaultValue;
}

qint64 StrToInt64Def(const QString& text, qint64 defaultValue) {
    qint64 value = 0;
    return parseInteger(text, true, value) ? value : defaultValue;
}

// --- floating point ---------------------------------------------------------------------

TFloatRec FloatToDecimal(double value, int precision, int decimals) {
    return toRec(doubleToDecimal(value, precision, decimals));
}

TFloatRec CurrToDecimal(Currency value, int decimals) {
    return toRec(currencyToDecimal(value, decimals));
}

QString FloatToStr(double value) {
    return FloatToStr(value, FormatSettings());
}

QString FloatToStr(double value, const TFormatSettings& settings) {
    // Fifteen significant digits hide binary noise: 0.1 + 0.2 prints as "0.3". The price is that
    // the text does not always read back as the same double.
    return FloatToStrF(value, TFloatFormat::ffGeneral, 15, 0, settings);
}

QString FloatToStrF(double value, TFloatFormat format, int precision, int digits) {
    return FloatToStrF(value, format, precision, digits, FormatSettings());
}

QString FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                    const TFormatSettings& settings) {
    // doubleToDecimal applies the same clamp to its own copy. It is repeated here because
    // formatDecimal compares the exponent with precision and must see the same number.
    precision = std::clamp(precision, 1, 18);
    const Decimal d = doubleToDecimal(value, precision, decimalsFor(format, digits));
    return formatDecimal(d, format, precision, digits, settings);
}

QString FloatRecToStrF(const TFloatRec& rec, TFloatFormat format, int precision, int digits,
                       const TFormatSettings& settings) {
    // No upper limit, unlike the double version, because the record's decimal digits are taken as
    // exact.
    precision = std::max(precision, 1);
    Decimal d = fromRec(rec);
    roundDecimal(d, precision, decimalsFor(format, digits));
    return formatDecimal(d, format, precision, digits, settings);
}

QString FormatFloatRec(QStringView format, const TFloatRec& rec, const TFormatSettings& settings) {
    Decimal d = fromRec(rec);
    Text out;
    // Infinity and NaN ignore the pattern altogether.
    if (putSpecial(out, d))
        return toQString(out);
    auto general = [&] {
        // putGeneral does not round; its limit only decides when scientific form begins. Raising
        // it to the digit count keeps a 20-digit whole number in plain form.
        putGeneral(out, d, std::max<int>(15, d.digits.size()), 0, settings.DecimalSeparator);
        return toQString(out);
    };
    QStringView sections[3];
    const int count = format.isEmpty() ? 0 : splitSections(format, sections);
    if (count == 0)
        return general();
    // An empty section counts as absent, so "0;;z" shows negative values through the first
    // section.
    const bool hasNegative = count > 1 && !sections[1].isEmpty();
    const bool hasZero = count > 2 && !sections[2].isEmpty();

    int index = 0;
    if (d.isZero() && hasZero)
        index = 2;
    else if (d.negative && hasNegative)
        index = 1;
    if (sections[index].isEmpty())
        return general();
    Pattern p = scanSection(sections[index]);
    // Scientific patterns keep as many significant digits as they have placeholders, at least one.
    // Others limit only the decimals and leave the integer digits unrestricted.
    if (p.scientific)
        roundDecimal(d, std::max(1, p.integerPlaces + p.fractionPlaces));
    else
        roundDecimal(d, std::numeric_limits<int>::max(), p.fractionPlaces);
    // A value that rounds to zero is zero: its own section, or the positive one unsigned.
    if (d.isZero() && index != 2) {
        const int zeroIndex = hasZero ? 2 : 0;
        if (zeroIndex != index) {
            index = zeroIndex;
            if (sections[index].isEmpty())
                return general();
            // The pattern describes one particular section, so a change of section needs a new
            // scan. Zero needs no second rounding.
            p = scanSection(sections[index]);
        }
    }
    // Only the first section gets an automatic minus. A negative section marks the sign itself, so
    // -5 under "0.00;(0.00)" gives "(5.00)".
    if (d.negative && index == 0)
        out.append(u'-');
    applySection(out, sections[index], p, d, settings);
    return toQString(out);
}

double StrToFloat(const QString& text) {
    return StrToFloat(text, FormatSettings());
}

double StrToFloat(const QString& text, const TFormatSettings& settings) {
    double value = 0;
    if (!parseFloat(text, settings.DecimalSeparator, value))
        raiseInvalidFloat(text);
    return value;
}

bool TryStrToFloat(const QString& text, double& value) {
    return TryStrToFloat(text, value, FormatSettings());
}

bool TryStrToFloat(const QString& text, double& value, const TFormatSettings& settings) {
    // Only the decimal separator of the settings matters for reading; grouped numbers are refused.
    return parseFloat(text, settings.DecimalSeparator, value);
}

double StrToFloatDef(const QString& text, double defaultValue) {
    double value = defaultValue;
    return parseFloat(text, FormatSettings().DecimalSeparator, value) ? value : defaultValue;
}

// --- currency ---------------------------------------------------------------------------

QString CurrToStr(Currency value) {
    return CurrToStr(value, FormatSettings());
}

QString CurrToStr(Currency value, const TFormatSettings& settings) {
    return CurrToStrF(value, TFloatFormat::ffGeneral, 0, settings);
}

QString CurrToStrF(Currency value, TFloatFormat format, int digits) {
    return CurrToStrF(value, format, digits, FormatSettings());
}

QString CurrToStrF(Currency value, TFloatFormat format, int digits, const TFormatSettings& settings) {
    // Currency has four decimals at most, so rounding stops there. formatDecimal still gets the
    // full digits and fills up with zeros: 1.5 in the fixed format with 6 digits shows six
    // decimals.
    const Decimal d = currencyToDecimal(value, std::min(decimalsFor(format, digits), 4));
    return formatDecimal(d, format, kCurrencyPrecision, digits, settings);
}

Currency StrToCurr(const QString& text) {
    return StrToCurr(text, FormatSettings());
}

Currency StrToCurr(const QString& text, const TFormatSettings& settings) {
    qint64 raw = 0;
    if (!parseCurrency(text, settings.DecimalSeparator, raw))
        raiseInvalidFloat(text);
    return Currency::FromRaw(raw);
}

bool TryStrToCurr(const QString& text, Currency& value) {
    return TryStrToCurr(text, value, FormatSettings());
}

bool TryStrToCurr(const QString& text, Currency& value, const TFormatSettings& settings) {
    qint64 raw = 0;
    if (!parseCurrency(text, settings.DecimalSeparator, raw))
        return false;
    // value is touched only after the text has been read completely.
    value = Currency::FromRaw(raw);
    return true;
}

Currency StrToCurrDef(const QString& text, Currency defaultValue) {
    qint64 raw = 0;
    return parseCurrency(text, FormatSettings().DecimalSeparator, raw) ? Currency::FromRaw(raw)
                                                                       : defaultValue;
}

Currency FloatToCurr(double value) {
    // Reports an amount that does not fit as a conversion error, like the other conversions here.
    // Exceptions of other types pass through unchanged.
    try {
        return Currency::FromDouble(value);
    } catch (const EInvalidOp&) {
        throw EConvertError(SysConst::SInvalidCurrency, {FloatToStr(value)});
    }
}

// --- booleans ---------------------------------------------------------------------------

QString BoolToStr(bool value, bool useBoolStrs) {
    if (useBoolStrs)
        return value ? QStringLiteral("True") : QStringLiteral("False");
    // Both spellings read back through TryStrToBool: "-1" counts as true because it is a non-zero
    // number.
    return value ? QStringLiteral("-1") : QStringLiteral("0");
}

bool StrToBool(const QString& text) {
    bool value = false;
    if (!TryStrToBool(text, value))
        throw EConvertError(SysConst::SInvalidBoolean, {text});
    return value;
}

bool TryStrToBool(const QString& text, bool& value) {
    double number = 0;
    // Numbers are tried first, with the decimal separator of FormatSettings(), and anything but
    // zero is true. Blanks are accepted around a number but not around the words, which must match
    // as a whole in any case.
    if (TryStrToFloat(text, number)) {
        value = number != 0;
        return true;
    }
    if (asciiEqualIgnoreCase(text, QLatin1String("True"))) {
        value = true;
        return true;
    }
    if (asciiEqualIgnoreCase(text, QLatin1String("False"))) {
        value = false;
        return true;
    }
    return false;
}

// --- text -------------------------------------------------------------------------------

QString Trim(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && isTrimmable(text[first]))
        ++first;
    while (last > first && isTrimmable(text[last - 1]))
        --last;
    // Untouched text is returned as it is, without building a new string. For text of blanks only,
    // first runs up to last and the result is empty.
    return first == 0 && last == text.size() ? text : text.mid(first, last - first);
}

QString TrimLeft(const QString& text) {
    qsizetype first = 0;
    while (first < text.size() && isTrimmable(text[first]))
        ++first;
    return first == 0 ? text : text.mid(first);
}

QString TrimRight(const QString& text) {
    qsizetype last = text.size();
    while (last > 0 && isTrimmable(text[last - 1]))
        --last;
    return last == text.size() ? text : text.left(last);
}

QString UpperCase(const QString& text) {
    QString result = text;
    // Changes only a to z, whose upper-case forms lie 32 below. Accented letters stay as they are
    // and the length does not change, unlike in AnsiUpperCase, which follows Unicode.
    for (QChar& c : result)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    return result;
}

QString LowerCase(const QString& text) {
    QString result = text;
    for (QChar& c : result)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    return result;
}

QString AnsiUpperCase(const QString& text) {
    return text.toUpper();
}

QString AnsiLowerCase(const QString& text) {
    return text.toLower();
}

QString QuotedStr(const QString& text, QChar quote) {
    QString result;
    result.reserve(text.size() + 2);
    result += quote;
    for (QChar c : text) {
        result += c;
        // Doubles each quote inside the text so that AnsiDequotedStr can tell it from the closing
        // one: it's becomes 'it''s'.
        if (c == quote)
            result += quote;
    }
    result += quote;
    return result;
}

QString AnsiDequotedStr(const QString& text, QChar quote) {
    // The platform extracts the quoted text at the start; when the text is not one whole
    // quoted string and nothing could be extracted, it comes back unchanged.
    if (text.isEmpty())
        return text;
    QString extracted;
    qsizetype i = 0;
    if (text[0] == quote) {
        for (i = 1; i < text.size(); ++i) {
            if (text[i] == quote) {
                // Two quotes in a row stand for one in the result, so the second is skipped. A
                // single quote ends the text, with i left just behind it.
                if (i + 1 < text.size() && text[i + 1] == quote) {
                    extracted += quote;
                    ++i;
                    continue;
                }
                ++i;
                break;
            }
            extracted += text[i];
        }
    }
    const bool atEnd = i >= text.size();
    // 'ab'cd yields ab, as something was extracted before the end. 'ab without a closing quote ran
    // to the end and does not finish with a quote, so it comes back whole. '' has quotes at both
    // ends and yields empty text.
    if ((extracted.isEmpty() || atEnd) && (text[0] != quote || text[text.size() - 1] != quote))
        return text;
    return extracted;
}

QString StringReplace(const QString& text, const QString& from, const QString& to, int flags) {
    // An empty search text would match at each position without moving start forward, and the loop
    // would not end.
    if (from.isEmpty())
        return text;
    const Qt::CaseSensitivity cs = flags & rfIgnoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
    qsizetype found = text.indexOf(from, 0, cs);
    if (found < 0)
        return text;
    QString result;
    result.reserve(text.size());
    qsizetype start = 0;
    while (found >= 0) {
        result += QStringView(text).mid(start, found - start);
        result += to;
        // The search goes on behind the match in the source, so inserted text is not searched
        // again. Replacing all "aa" by "a" in "aaa" gives "aa".
        start = found + from.size();
        if (!(flags & rfReplaceAll))
            break;
        found = text.indexOf(from, start, cs);
    }
    result += QStringView(text).mid(start);
    return result;
}

int Pos(const QString& sub, const QString& text, int offset) {
    if (sub.isEmpty() || offset < 1 || offset > text.size())
        return 0;
    // Positions count from 1. indexOf returns -1 for no match, which the + 1 turns into the 0 that
    // means not found.
    return int(text.indexOf(sub, offset - 1)) + 1;
}

QString Copy(const QString& text, int index, int count) {
    // A start before the text moves to the first character and count is not shortened for it.
    if (index < 1)
        index = 1;
    if (index > text.size() || count <= 0)
        return QString();
    // Limits count to what is left from index on: Copy of "abcdef" from 3 with count 10 gives
    // "cdef".
    return text.mid(index - 1, std::min<qsizetype>(count, text.size() - (index - 1)));
}

} // namespace plat
