/*
 * Does decimal arithmetic on the packed layout by unpacking it, calculating with big integers and
 * packing the result again. decode checks a TBcd and turns it into a Decimal; the helpers work on
 * that form; fitLayout rounds a result to what 64 digits and 63 places can hold, and encode packs
 * it. Conversions from and to text, integers, currency and double pass through the same Decimal.
 * encode does not check its input, so a value that may be too long has to go through fitLayout or
 * normalizeInto first.
 */
#include "platform/Bcd.h"

#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"
#include "platform/SysConst.h"

#include <boost/multiprecision/cpp_int.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace plat {

namespace {

// Fixed-size and checked: the widest intermediate (a 64-digit dividend scaled by two times
// 63 places) needs about 630 bits, so an overflow here would be a fault of this unit.
using Magnitude = boost::multiprecision::checked_uint1024_t;

// value = (negative ? -1 : 1) * magnitude / 10^scale
struct Decimal {
    // A zero can carry the sign in the middle of a calculation, as after -1 + 1; fitLayout and
    // encode drop it.
    bool negative = false;
    Magnitude magnitude;
    int scale = 0;
};

// Covers the largest step needed here: a product can have 63 + 63 = 126 places, all of which may
// be rounded away at once. 10^200 itself takes 665 bits, so the table fits the magnitude type.
constexpr int MaxPowerOfTen = 200;

const Magnitude& powerOfTen(int exponent) {
    // Filled once, at the first call; later calls only index it, so callers may keep the returned
    // reference.
    static const std::array<Magnitude, MaxPowerOfTen + 1> powers = [] {
        std::array<Magnitude, MaxPowerOfTen + 1> result;
        result[0] = 1;
        for (int i = 1; i <= MaxPowerOfTen; ++i)
            result[i] = result[i - 1] * 10u;
        return result;
    }();
    PLAT_ASSERT(exponent >= 0 && exponent <= MaxPowerOfTen, QStringLiteral("BCD power of ten out of range"));
    return powers[exponent];
}

// Decimal digits of the magnitude; zero has one.
int digitCount(const Magnitude& magnitude) {
    if (magnitude == 0)
        return 1;
    // A number of b bits has at least floor((b - 1) * log10(2)) + 1 digits.
    int count = int(double(boost::multiprecision::msb(magnitude)) * 0.30102999566398) + 1;
    // The estimate can be one too low, and comparing with the power corrects it. For 10 the top
    // bit is 3, which gives 1 digit; 10 >= 10^1 then raises the count to 2.
    while (count <= MaxPowerOfTen && magnitude >= powerOfTen(count))
        ++count;
    return count;
}

// Digits before the point, with 0 for values below one: 0.05 is magnitude 5 at scale 2, and 1 - 2
// is raised to 0.
int integerDigits(const Decimal& d) {
    if (d.magnitude == 0)
        return 0;
    return std::max(0, digitCount(d.magnitude) - d.scale);
}

[[noreturn]] void raiseOverflow() {
    throw EBcdOverflowException(SysConst::SBcdOverflow.toString());
}

// Shows the value as hex bytes, because its digits cannot be trusted to be decimal. The length is
// capped at the size of Fraction, since Precision may itself be the invalid part.
[[noreturn]] void raiseInvalidLayout(const TBcd& bcd) {
    const int used = 2 + std::min<int>((bcd.Precision + 1) / 2, sizeof bcd.Fraction);
    const QByteArray bytes(reinterpret_cast<const char*>(&bcd), used);
    throw EBcdException(SysConst::SInvalidBcdValue,
                        {QStringLiteral("$") + QString::fromLatin1(bytes.toHex())});
}

// Drops places, rounding half away from zero; the sign is kept apart, so rounding the magnitude up
// is enough. 1.25 to one place: 125 / 10 is 12 remainder 5, and 5 * 2 >= 10 makes it 13, that is
// 1.3. The scale must not exceed d.scale, or the power of ten would be negative.
void roundToScale(Decimal& d, int scale) {
    const Magnitude& divisor = powerOfTen(d.scale - scale);
    Magnitude quotient, remainder;
    boost::multiprecision::divide_qr(d.magnitude, divisor, quotient, remainder);
    if (remainder * 2u >= divisor)
        ++quotient;
    d.magnitude = quotient;
    d.scale = scale;
}

// Changes the scale and keeps the value, except for rounding when places are lost. Adding places
// multiplies the magnitude, so the digit count grows and callers have to check it afterwards.
void rescale(Decimal& d, int scale) {
    if (scale < d.scale)
        roundToScale(d, scale);
    else if (scale > d.scale) {
        d.magnitude *= powerOfTen(scale - d.scale);
        d.scale = scale;
    }
}

// Rounds away the fraction digits the layout cannot hold, in one step so that no digit is
// rounded twice.
void fitLayout(Decimal& d) {
    const int wholeDigits = integerDigits(d);
    if (wholeDigits > MaxBcdDigits)
        raiseOverflow();
    // Integer digits take precedence: a value with 60 of them keeps at most 4 places, however many
    // it came with.
    const int places = std::min({d.scale, MaxBcdPlaces, MaxBcdDigits - wholeDigits});
    if (places < d.scale)
        roundToScale(d, places);
    // A carry out of all nines adds an integer digit; the value then ends in zeros, so dropping
    // one place is exact.
    if (digitCount(d.magnitude) > MaxBcdDigits) {
        // With no place left to drop, the carry has made a 65-digit integer, as when 64 nines
        // followed by ,5 are rounded.
        if (d.scale == 0)
            raiseOverflow();
        roundToScale(d, d.scale - 1);
    }
    if (d.magnitude == 0)
        d.negative = false;
}

// Unpacks and checks a value. Precision, places and the nibbles in use are verified, because the
// bytes may come raw from a cell; a Precision of 0 gives plain zero. A zero is returned without
// its sign, which compare relies on.
Decimal decode(const TBcd& bcd) {
    const int precision = bcd.Precision;
    const int places = bcd.SignSpecialPlaces & BcdPlacesMask;
    // Checked before the loop, which would otherwise read past the end of Fraction.
    if (precision > MaxBcdDigits || places > precision)
        raiseInvalidLayout(bcd);
    Decimal d;
    d.scale = places;
    // Digits are gathered in machine words first; 10^19 still fits in 64 bits.
    quint64 chunk = 0;
    int chunkDigits = 0;
    for (int i = 0; i < precision; ++i) {
        const int nibble = (i % 2 == 0 ? bcd.Fraction[i / 2] >> 4 : bcd.Fraction[i / 2]) & 0x0F;
        if (nibble > 9)
            raiseInvalidLayout(bcd);
        chunk = chunk * 10 + quint64(nibble);
        // Flushes after 19 digits and again at the last one, so a 64-digit value takes four
        // big-number steps (19 + 19 + 19 + 7) instead of 64.
        if (++chunkDigits == 19 || i == precision - 1) {
            d.magnitude = d.magnitude * powerOfTen(chunkDigits) + chunk;
            chunk = 0;
            chunkDigits = 0;
        }
    }
    d.negative = (bcd.SignSpecialPlaces & BcdSignBit) != 0 && d.magnitude != 0;
    return d;
}

// The value must already fit: at most `precision` digits, scale within the layout.
TBcd encode(const Decimal& d, int precision) {
    std::string digits = d.magnitude.str();
    // Pads with leading zeros, so that the places counted from the right fall on held digits:
    // magnitude 5 with precision 3 becomes 005.
    if (int(digits.size()) < precision)
        digits.insert(0, precision - digits.size(), '0');
    TBcd bcd;
    bcd.Precision = quint8(precision);
    bcd.SignSpecialPlaces = quint8((d.negative && d.magnitude != 0 ? BcdSignBit : 0) | d.scale);
    for (int i = 0; i < precision; ++i) {
        const quint8 digit = quint8(digits[i] - '0');
        // Merges into nibbles that start as 0, even positions in the high half: 1, 2, 3 give the
        // bytes 12 30 in hex.
        bcd.Fraction[i / 2] |= quint8(i % 2 == 0 ? digit << 4 : digit);
    }
    return bcd;
}

// Uses the shortest precision that still holds the places. 0.05 has one significant digit but
// scale 2, so it is stored as the two digits 05; zero at scale 0 takes one digit.
TBcd encode(const Decimal& d) {
    return encode(d, std::max(digitCount(d.magnitude), d.scale));
}

TBcd encodeFitted(Decimal d) {
    fitLayout(d);
    return encode(d);
}

// Gives the value an exact shape, or returns false before out is written. Unlike fitLayout it does
// not give up places to make room for integer digits.
bool normalizeInto(Decimal d, TBcd& out, int precision, int places) {
    if (precision < 1 || precision > MaxBcdDigits || places < 0 || places > MaxBcdPlaces ||
        places > precision)
        return false;
    // Rounding comes before the digit check because it can add a digit: 9.99 with precision 2 and
    // 1 place becomes 10.0, which needs three digits and is refused.
    rescale(d, places);
    if (d.magnitude != 0 && digitCount(d.magnitude) > precision)
        return false;
    out = encode(d, precision);
    return true;
}

// Expects decimal digits only; an empty string gives 0.
Magnitude magnitudeOf(const std::string& digits) {
    Magnitude m;
    for (char c : digits)
        m = m * 10u + unsigned(c - '0');
    return m;
}

// Brings both sides to the larger scale, so 1.5 and 1.50 compare as 150 and 150.
int compareMagnitudes(const Decimal& left, const Decimal& right) {
    const int scale = std::max(left.scale, right.scale);
    const Magnitude a = left.magnitude * powerOfTen(scale - left.scale);
    const Magnitude b = right.magnitude * powerOfTen(scale - right.scale);
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Needs zeros without a sign, as decode delivers them; a negative zero would sort below zero. For
// two negatives the larger magnitude is the smaller value, so the result is turned round.
int compare(const Decimal& left, const Decimal& right) {
    if (left.negative != right.negative)
        return left.negative ? -1 : 1;
    const int byMagnitude = compareMagnitudes(left, right);
    return left.negative ? -byMagnitude : byMagnitude;
}

// Adds signed values by aligning the scales and then adding or subtracting magnitudes. The result
// is not yet fitted to the layout.
Decimal add(Decimal left, Decimal right) {
    const int scale = std::max(left.scale, right.scale);
    rescale(left, scale);
    rescale(right, scale);
    Decimal sum;
    sum.scale = scale;
    if (left.negative == right.negative) {
        sum.negative = left.negative;
        sum.magnitude = left.magnitude + right.magnitude;
    } else if (left.magnitude >= right.magnitude) {
        // The smaller magnitude is subtracted from the larger, since the checked unsigned type
        // throws on a negative difference. The larger side also gives the sign: 2 + -5 is -(5 -
        // 2).
        sum.negative = left.negative;
        sum.magnitude = left.magnitude - right.magnitude;
    } else {
        sum.negative = right.negative;
        sum.magnitude = right.magnitude - left.magnitude;
    }
    return sum;
}

Decimal negated(Decimal d) {
    d.negative = !d.negative && d.magnitude != 0;
    return d;
}

// The product is exact here, with up to 128 digits and 126 places; the caller fits it. Rounding
// only at that point avoids rounding twice.
Decimal multiply(const Decimal& left, const Decimal& right) {
    Decimal product;
    product.negative = left.negative != right.negative;
    product.magnitude = left.magnitude * right.magnitude;
    product.scale = left.scale + right.scale;
    return product;
}

// Divides to as many places as the layout can take beside the integer digits, rounds once on the
// remainder, then removes trailing zeros. The result is already fitted, so callers can encode it
// directly.
Decimal divide(const Decimal& dividend, const Decimal& divisor) {
    if (divisor.magnitude == 0)
        throw EBcdException(SysConst::SDivByZero.toString());
    // dividend / divisor = numerator / denominator, both integers.
    const Magnitude numerator = dividend.magnitude * powerOfTen(divisor.scale);
    // Each side is multiplied by the other's power of ten to clear both scales: 1.5 / 0.25 becomes
    // 15 * 100 / (25 * 10) = 1500 / 250 = 6.
    const Magnitude denominator = divisor.magnitude * powerOfTen(dividend.scale);
    const Magnitude whole = numerator / denominator;
    const int wholeDigits = whole == 0 ? 0 : digitCount(whole);
    if (wholeDigits > MaxBcdDigits)
        raiseOverflow();
    Decimal quotient;
    quotient.negative = dividend.negative != divisor.negative;
    // The integer part is worked out first because it decides the room for places. For 2 / 3 there
    // are no integer digits and 63 places; for 200 / 3 there are two, which leaves 62.
    quotient.scale = std::min(MaxBcdPlaces, MaxBcdDigits - wholeDigits);
    Magnitude remainder;
    boost::multiprecision::divide_qr(numerator * powerOfTen(quotient.scale), denominator, quotient.magnitude,
                                     remainder);
    if (remainder * 2u >= denominator)
        ++quotient.magnitude;
    fitLayout(quotient);
    // A quotient such as 1 / 4 comes out with 63 places and shrinks to 0.25 here. The scale test
    // also ends the loop for a zero quotient, whose remainder by 10 stays 0.
    while (quotient.scale > 0 && quotient.magnitude % 10u == 0) {
        quotient.magnitude /= 10u;
        --quotient.scale;
    }
    return quotient;
}

// Counts control characters such as tab and line feed as blanks too.
bool isBlank(QChar c) {
    return c.unicode() <= 32;
}

enum class ParseResult { Ok, Invalid, Overflow };

// Reads text without raising, so StrToBcd and TryStrToBcd can share it. "007,50" with a comma
// separator gives whole "7" and fraction "50", that is magnitude 750 at scale 2. On any outcome
// but Ok the result must not be used, as it may be partly filled.
ParseResult parse(const QString& text, QChar separator, Decimal& result) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    bool negative = false;
    if (begin < end && (text[begin] == u'-' || text[begin] == u'+'))
        negative = text[begin++] == u'-';
    std::string whole;
    std::string fraction;
    bool separatorSeen = false;
    bool anyDigit = false;
    for (qsizetype i = begin; i < end; ++i) {
        const QChar c = text[i];
        if (c >= u'0' && c <= u'9') {
            anyDigit = true;
            std::string& part = separatorSeen ? fraction : whole;
            // Leading zeros are left out so that whole.size() counts significant digits and a long
            // run of zeros is no overflow. anyDigit is set before this, so "0" still counts as a
            // number.
            if (!separatorSeen && whole.empty() && c == u'0')
                continue;
            part += char(c.unicode());
        } else if (c == separator && !separatorSeen) {
            separatorSeen = true;
        } else {
            return ParseResult::Invalid;
        }
    }
    if (!anyDigit)
        return ParseResult::Invalid;
    if (int(whole.size()) > MaxBcdDigits)
        return ParseResult::Overflow;
    // Rounding at 63 places or fewer looks at one digit past the kept ones, so digits beyond
    // place 64 can never change the result.
    if (int(fraction.size()) > MaxBcdDigits)
        fraction.resize(MaxBcdDigits);
    result.negative = negative;
    result.magnitude = magnitudeOf(whole + fraction);
    result.scale = int(fraction.size());
    // The length check above cannot foresee a carry: 64 nines with the fraction 5 round up to 65
    // digits, and fitLayout raises.
    try {
        fitLayout(result);
    } catch (const EBcdOverflowException&) {
        return ParseResult::Overflow;
    }
    return ParseResult::Ok;
}

QString toText(const Decimal& d, QChar separator) {
    std::string digits = d.magnitude.str();
    // Makes sure at least one digit stands before the separator. Magnitude 5 at scale 2 is padded
    // to "005", which splits into "0" and "05".
    if (int(digits.size()) <= d.scale)
        digits.insert(0, d.scale + 1 - digits.size(), '0');
    const std::string whole = digits.substr(0, digits.size() - d.scale);
    std::string fraction = digits.substr(digits.size() - d.scale);
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    QString text;
    if (d.negative && d.magnitude != 0)
        text += u'-';
    text += QLatin1String(whole.data(), qsizetype(whole.size()));
    if (!fraction.empty()) {
        text += separator;
        text += QLatin1String(fraction.data(), qsizetype(fraction.size()));
    }
    return text;
}

Decimal fromInt64(qint64 value) {
    Decimal d;
    d.negative = value < 0;
    // Negated as unsigned, because the lowest qint64 has no positive counterpart; the wraparound
    // gives its magnitude, 2^63.
    d.magnitude = value < 0 ? 0 - quint64(value) : quint64(value);
    return d;
}

} // namespace

TBcd StrToBcd(const QString& text) {
    return StrToBcd(text, FormatSettings());
}

TBcd StrToBcd(const QString& text, const TFormatSettings& settings) {
    Decimal d;
    switch (parse(text, settings.DecimalSeparator, d)) {
    case ParseResult::Ok:
        return encode(d);
    case ParseResult::Overflow:
        // Does not return, so control cannot run on into the next case.
        raiseOverflow();
    case ParseResult::Invalid:
        break;
    }
    throw EBcdException(SysConst::SInvalidBcdValue, {text});
}

bool TryStrToBcd(const QString& text, TBcd& bcd) {
    return TryStrToBcd(text, bcd, FormatSettings());
}

bool TryStrToBcd(const QString& text, TBcd& bcd, const TFormatSettings& settings) {
    Decimal d;
    if (parse(text, settings.DecimalSeparator, d) != ParseResult::Ok)
        return false;
    bcd = encode(d);
    return true;
}

QString BcdToStr(const TBcd& bcd) {
    return BcdToStr(bcd, FormatSettings());
}

QString BcdToStr(const TBcd& bcd, const TFormatSettings& settings) {
    return toText(decode(bcd), settings.DecimalSeparator);
}

// Produces digits and an exponent in the form 0.Digits x 10^Exponent: 12.34 gives "1234" and 2,
// 0.05 gives "5" and -1. Zero returns the record as constructed.
TFloatRec BcdToFloatRec(const TBcd& bcd) {
    const Decimal d = decode(bcd);
    TFloatRec rec;
    if (d.magnitude == 0)
        return rec;
    rec.Digits = d.magnitude.str();
    // Taken before trailing zeros are removed, since it depends on the full length: 1500 has
    // exponent 4 and then keeps just "15".
    rec.Exponent = int(rec.Digits.size()) - d.scale;
    rec.Negative = d.negative;
    while (rec.Digits.back() == '0')
        rec.Digits.pop_back();
    return rec;
}

QString BcdToStrF(const TBcd& bcd, TFloatFormat format, int precision, int digits) {
    return BcdToStrF(bcd, format, precision, digits, FormatSettings());
}

QString BcdToStrF(const TBcd& bcd, TFloatFormat format, int precision, int digits,
                  const TFormatSettings& settings) {
    return FloatRecToStrF(BcdToFloatRec(bcd), format, precision, digits, settings);
}

QString FormatBcd(QStringView format, const TBcd& bcd) {
    return FormatBcd(format, bcd, FormatSettings());
}

QString FormatBcd(QStringView format, const TBcd& bcd, const TFormatSettings& settings) {
    return FormatFloatRec(format, BcdToFloatRec(bcd), settings);
}

int BcdCompare(const TBcd& left, const TBcd& right) {
    return compare(decode(left), decode(right));
}

// Both inputs are decoded before out is assigned, which is what lets out be one of them; the other
// arithmetic procedures work the same way.
void BcdAdd(const TBcd& in1, const TBcd& in2, TBcd& out) {
    out = encodeFitted(add(decode(in1), decode(in2)));
}

void BcdSubtract(const TBcd& in1, const TBcd& in2, TBcd& out) {
    out = encodeFitted(add(decode(in1), negated(decode(in2))));
}

void BcdMultiply(const TBcd& in1, const TBcd& in2, TBcd& out) {
    out = encodeFitted(multiply(decode(in1), decode(in2)));
}

void BcdDivide(const TBcd& dividend, const TBcd& divisor, TBcd& out) {
    out = encode(divide(decode(dividend), decode(divisor)));
}

bool NormalizeBcd(const TBcd& in, TBcd& out, int precision, int places) {
    return normalizeInto(decode(in), out, precision, places);
}

int BcdPrecision(const TBcd& bcd) {
    const Decimal d = decode(bcd);
    // Padding zeros from NormalizeBcd are left out, but zeros after the point count: 0.05 gives 0
    // + 2 = 2.
    return std::max(1, integerDigits(d) + d.scale);
}

int BcdScale(const TBcd& bcd) {
    return decode(bcd).scale;
}

bool IsBcdNegative(const TBcd& bcd) {
    return decode(bcd).negative;
}

bool BcdIsZero(const TBcd& bcd) {
    return decode(bcd).magnitude == 0;
}

TBcd IntegerToBcd(int value) {
    // Needs no fitting: an integer has at most 19 digits and no places.
    return encode(fromInt64(value));
}

TBcd Int64ToBcd(qint64 value) {
    return encode(fromInt64(value));
}

int BcdToInteger(const TBcd& bcd) {
    const qint64 value = BcdToInt64(bcd);
    // Second, narrower check; values beyond 64 bits have already raised in BcdToInt64.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        raiseOverflow();
    return int(value);
}

qint64 BcdToInt64(const TBcd& bcd) {
    const Decimal d = decode(bcd);
    const Magnitude whole = d.magnitude / powerOfTen(d.scale);
    // The negative range reaches one further, so -2^63 is accepted while +2^63 overflows. The
    // fraction is already cut off, so it cannot push a value over the limit.
    const Magnitude limit = Magnitude(quint64(std::numeric_limits<qint64>::max())) + (d.negative ? 1u : 0u);
    if (whole > limit)
        raiseOverflow();
    const quint64 bits = whole.convert_to<quint64>();
    // Subtracting as unsigned also covers 2^63, which could not be negated as a qint64.
    return d.negative ? qint64(0 - bits) : qint64(bits);
}

bool CurrToBCD(Currency value, TBcd& bcd, int precision, int decimals) {
    Decimal d = fromInt64(value.Raw());
    // The raw currency value counts ten-thousandths: raw 12345 is 1.2345, and with decimals = 2 it
    // is stored as 1.23.
    d.scale = 4;
    return normalizeInto(d, bcd, precision, decimals);
}

bool BCDToCurr(const TBcd& bcd, Currency& value) {
    Decimal d = decode(bcd);
    // After this the magnitude is itself the raw currency number, so the range check below sees
    // the rounded value.
    rescale(d, 4);
    const Magnitude limit = Magnitude(quint64(std::numeric_limits<qint64>::max())) + (d.negative ? 1u : 0u);
    if (d.magnitude > limit)
        return false;
    const quint64 bits = d.magnitude.convert_to<quint64>();
    value = Currency::FromRaw(d.negative ? qint64(0 - bits) : qint64(bits));
    return true;
}

TBcd DoubleToBcd(double value) {
    if (std::isnan(value))
        throw EBcdException(SysConst::SInvalidBcdValue, {QStringLiteral("NAN")});
    if (std::isinf(value))
        throw EBcdException(SysConst::SInvalidBcdValue,
                            {value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF")});
    // NaN and infinity are refused above, so only finite values are turned into digits here.
    const TFloatRec rec = FloatToDecimal(value, 15, 9999);
    Decimal d;
    // 0.Digits x 10^Exponent below 10^-64 rounds to zero at 63 places.
    if (rec.Digits.empty() || rec.Exponent < -MaxBcdPlaces)
        return encode(d);
    // 10^64 has exponent 65 in this form and is the first power of ten refused. The check also
    // bounds the power of ten needed below.
    if (rec.Exponent > MaxBcdDigits)
        raiseOverflow();
    d.negative = rec.Negative;
    d.magnitude = magnitudeOf(rec.Digits);
    // Digits "1" with exponent 3 give scale -2, meaning 1 x 10^2; rescale to 0 then turns it into
    // the integer 100, because encode cannot store a negative scale.
    d.scale = int(rec.Digits.size()) - rec.Exponent;
    if (d.scale < 0)
        rescale(d, 0);
    return encodeFitted(d);
}

double BcdToDouble(const TBcd& bcd) {
    const Decimal d = decode(bcd);
    // "<digits>e-<scale>" has no decimal point, so the conversion does not depend on a locale;
    // from_chars rounds correctly.
    std::string text = d.magnitude.str();
    text += "e-";
    text += std::to_string(d.scale);
    double result = 0;
    std::from_chars(text.data(), text.data() + text.size(), result);
    return d.negative ? -result : result;
}

TBcd operator+(const TBcd& left, const TBcd& right) {
    TBcd result;
    BcdAdd(left, right, result);
    return result;
}

TBcd operator-(const TBcd& left, const TBcd& right) {
    TBcd result;
    BcdSubtract(left, right, result);
    return result;
}

TBcd operator*(const TBcd& left, const TBcd& right) {
    TBcd result;
    BcdMultiply(left, right, result);
    return result;
}

TBcd operator/(const TBcd& left, const TBcd& right) {
    TBcd result;
    BcdDivide(left, right, result);
    return result;
}

// Precision does not grow and encode drops the sign of a zero, so no fitting is needed.
TBcd operator-(const TBcd& value) {
    return encode(negated(decode(value)));
}

} // namespace plat
