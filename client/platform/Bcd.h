#pragma once

// The platform's packed decimal: up to 64 decimal digits with up to 63 of them after the
// point, held in a fixed 34-byte layout that the data engine copies raw into its cells and
// files. All arithmetic is exact; a result that needs more than 64 digits loses fraction
// digits (rounded half away from zero), and one whose integer part alone needs more raises
// EBcdOverflowException "BCD overflow".

#include "platform/Currency.h"
#include "platform/SysUtils.h"

#include <QString>

#include <compare>
#include <type_traits>

namespace plat {

struct TFormatSettings;

// Precision: how many digits the value holds (1..64; 0 only in NullBcd). SignSpecialPlaces:
// bit 7 the sign, bit 6 unused (kept 0), bits 0..5 how many of the held digits lie after the
// point. Fraction: the held digits as packed nibbles, high nibble first, left-aligned, so digit
// i is nibble i; nibbles past Precision are 0.
struct TBcd {
    quint8 Precision = 0;
    quint8 SignSpecialPlaces = 0;
    quint8 Fraction[32] = {};
};

static_assert(sizeof(TBcd) == 34, "TBcd is stored raw in 36-byte cells");
static_assert(alignof(TBcd) == 1);
static_assert(std::is_trivially_copyable_v<TBcd> && std::is_standard_layout_v<TBcd>);

inline constexpr int MaxBcdDigits = 64;
inline constexpr int MaxBcdPlaces = 63;
inline constexpr quint8 BcdSignBit = 0x80;
inline constexpr quint8 BcdPlacesMask = 0x3F;

// The platform's zero value with no digits at all: every byte 0.
inline constexpr TBcd NullBcd{};

// All `precision` digits 9 with `places` of them after the point: MakeBcdOfNines(64, 0, false)
// is the largest value the layout holds, MakeBcdOfNines(64, 0, true) the smallest.
constexpr TBcd MakeBcdOfNines(int precision, int places, bool negative) {
    TBcd bcd;
    bcd.Precision = quint8(precision);
    bcd.SignSpecialPlaces = quint8((negative ? BcdSignBit : 0) | (places & BcdPlacesMask));
    for (int i = 0; i < precision && i < MaxBcdDigits; ++i)
        bcd.Fraction[i / 2] |= quint8(i % 2 == 0 ? 0x90 : 0x09);
    return bcd;
}

// --- text -------------------------------------------------------------------------------
// StrToBcd accepts blanks around, one sign, then digits with at most one decimal separator of
// the settings (digits on at least one side). Leading zeros are dropped, the written scale is
// kept ("1,50" holds two places). More than 64 digits lose fraction digits, rounded half away
// from zero; an integer part of more than 64 digits raises EBcdOverflowException "BCD overflow".
// Any other text, the empty one included, raises EBcdException "%s is not a valid BCD value".
TBcd StrToBcd(const QString& text);
TBcd StrToBcd(const QString& text, const TFormatSettings& settings);
// False for texts StrToBcd refuses; bcd is then left as it was.
bool TryStrToBcd(const QString& text, TBcd& bcd);
bool TryStrToBcd(const QString& text, TBcd& bcd, const TFormatSettings& settings);

// The canonical text: a sign only for a nonzero negative value, no leading zeros but the one
// before the separator, no trailing fraction zeros, no separator without a fraction
// ("-12,34", "0,5", "100").
QString BcdToStr(const TBcd& bcd);
QString BcdToStr(const TBcd& bcd, const TFormatSettings& settings);

// The exact digits of the value for the shared decimal formatter.
TFloatRec BcdToFloatRec(const TBcd& bcd);
// FloatToStrF's layouts and FormatFloat's pattern language, applied to the exact digits.
QString BcdToStrF(const TBcd& bcd, TFloatFormat format, int precision, int digits);
QString BcdToStrF(const TBcd& bcd, TFloatFormat format, int precision, int digits,
                  const TFormatSettings& settings);
QString FormatBcd(QStringView format, const TBcd& bcd);
QString FormatBcd(QStringView format, const TBcd& bcd, const TFormatSettings& settings);

// --- arithmetic -------------------------------------------------------------------------
// -1, 0 or 1 by value, whatever the scales ("1,5" equals "1,50"; "-0" equals "0").
int BcdCompare(const TBcd& left, const TBcd& right);
// Sums and differences keep the larger scale, products the sum of the scales; quotients get as
// many places as fit and lose trailing zeros. Division by zero raises EBcdException
// "Division by zero". The output may be one of the inputs.
void BcdAdd(const TBcd& in1, const TBcd& in2, TBcd& out);
void BcdSubtract(const TBcd& in1, const TBcd& in2, TBcd& out);
void BcdMultiply(const TBcd& in1, const TBcd& in2, TBcd& out);
void BcdDivide(const TBcd& dividend, const TBcd& divisor, TBcd& out);
// Out gets exactly `precision` digits with `places` after the point (leading zeros padded),
// the value rounded half away from zero. False, with out untouched, when the integer digits do
// not fit or the layout cannot have that shape.
bool NormalizeBcd(const TBcd& in, TBcd& out, int precision, int places);

// Digits held, leading zeros before the point not counted (at least 1).
int BcdPrecision(const TBcd& bcd);
// Digits after the point.
int BcdScale(const TBcd& bcd);
// True for a negative nonzero value.
bool IsBcdNegative(const TBcd& bcd);
bool BcdIsZero(const TBcd& bcd);

// --- conversions ------------------------------------------------------------------------
TBcd IntegerToBcd(int value);
TBcd Int64ToBcd(qint64 value);
// Toward zero; a result out of range raises EBcdOverflowException.
int BcdToInteger(const TBcd& bcd);
qint64 BcdToInt64(const TBcd& bcd);
// As NormalizeBcd of the exact currency value.
bool CurrToBCD(Currency value, TBcd& bcd, int precision = 32, int decimals = 4);
// Rounded half away from zero to four places; false, with value untouched, when that is out of
// the currency range.
bool BCDToCurr(const TBcd& bcd, Currency& value);
// Through the 15 significant digits FloatToStr shows, so DoubleToBcd(0.1) is exactly 0,1.
// NaN and infinities raise EBcdException; magnitudes of 1E64 and more EBcdOverflowException.
TBcd DoubleToBcd(double value);
// The double nearest to the exact value.
double BcdToDouble(const TBcd& bcd);

// --- operators --------------------------------------------------------------------------
// By value, so "1,5" == "1,50" although their bytes differ.
inline bool operator==(const TBcd& left, const TBcd& right) {
    return BcdCompare(left, right) == 0;
}
inline std::weak_ordering operator<=>(const TBcd& left, const TBcd& right) {
    return BcdCompare(left, right) <=> 0;
}
TBcd operator+(const TBcd& left, const TBcd& right);
TBcd operator-(const TBcd& left, const TBcd& right);
TBcd operator*(const TBcd& left, const TBcd& right);
TBcd operator/(const TBcd& left, const TBcd& right);
TBcd operator-(const TBcd& value);

} // namespace plat
