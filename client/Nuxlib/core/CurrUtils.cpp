/*
 * Rounds money amounts to a column's scale and checks them against the largest value its precision
 * allows. MaxAllowedValue supplies that limit and also rejects a bad precision or scale, which is
 * why the Try functions call it before anything else. Sums are added as raw ten-thousandths;
 * products and quotients go through 128-bit integers. The raising functions are thin wrappers that
 * turn a false result into ENumericOverflow.
 */
#include "core/CurrUtils.h"

#include "platform/Variant.h"
#include "qo_lib_rt/Rvutils.h"

namespace nux {

namespace {

constexpr const char16_t* SBadPrecision = u"Точность должна быть значением из диапазона 1..19 цифр";
constexpr const char16_t* SBadScale = u"Масштаб должен быть значением из диапазона 0..4 цифр";
constexpr const char16_t* SScaleNotAllowed = u"Масштаб недопустим для указанной точности";

// A currency is a 64-bit count of ten-thousandths and ends near 922 337 203 685 477.58, so 15
// digits is the longest integer part it can hold, and not every 15-digit number fits.
constexpr int MaxIntegerDigits = 15;

// An exponent of 0 or less gives 1. The largest power that fits the result is 10^18.
qint64 pow10(int exponent) {
    qint64 result = 1;
    while (exponent-- > 0)
        result *= 10;
    return result;
}

// Rounds an exact quotient numerator/denominator to the nearest integer, halves away from zero.
__int128 roundedQuotient(__int128 numerator, __int128 denominator) {
    // The sign is moved to the numerator so that the rounding below can work on magnitudes. The
    // denominator must not be 0.
    if (denominator < 0) {
        numerator = -numerator;
        denominator = -denominator;
    }
    // Adding half the denominator before dividing is done in doubled terms to stay in integers:
    // 5/2 gives (10 + 2) / 4 = 3, and -5/2 gives -3.
    const __int128 magnitude = (numerator < 0 ? -numerator : numerator) * 2 + denominator;
    const __int128 q = magnitude / (denominator * 2);
    return numerator < 0 ? -q : q;
}

// An exact result in units of 10^-scale, brought back to currency; false when it does not fit.
bool toCurrency(__int128 units, int scale, plat::Currency& result) {
    // With scale 2, 1234 units become 123400 ten-thousandths, which is 12.34. The range is checked
    // in 128 bits, before the value is narrowed.
    const __int128 raw = units * pow10(4 - scale);
    if (raw > plat::Currency::MaxValue().Raw() || raw < plat::Currency::MinValue().Raw())
        return false;
    result = plat::Currency::FromRaw(qint64(raw));
    return true;
}

} // namespace

ENumericOverflow::ENumericOverflow() : plat::Exception(QString::fromUtf16(SNumericOverflow)) {}

// Precision 5 and scale 2 give 10^7 - 10^2 = 9999900 ten-thousandths, which is 999.99. Precision 1
// and scale 4 give 10 - 1 = 9, which is 0.0009. Precision 16 with scale 0 is refused, as it leaves
// 16 integer digits.
plat::Currency MaxAllowedValue(int precision, int scale) {
    if (precision < 1 || precision > 19)
        throw plat::Exception(QString::fromUtf16(SBadPrecision));
    if (scale < 0 || scale > 4)
        throw plat::Exception(QString::fromUtf16(SBadScale));
    const int integerDigits = precision - scale;
    if (integerDigits > MaxIntegerDigits)
        throw plat::Exception(QString::fromUtf16(SScaleNotAllowed));
    // Here the formula below would need 10^19, which overflows 64 bits, so the type's own maximum
    // cut to the scale is the limit.
    if (integerDigits == MaxIntegerDigits)
        return qo::TruncAcc(plat::Currency::MaxValue(), scale);
    // 10^(P-S) - 10^(-S) in ten-thousandths; P-S may be negative down to -3.
    return plat::Currency::FromRaw(pow10(integerDigits + 4) - pow10(4 - scale));
}

// The value is rounded in place. When it is merely too large, false is returned and the rounded
// amount stays in it; when the rounding itself fails, it becomes zero.
bool TryValidPrecision(plat::Currency& value, int precision, int scale) {
    const plat::Currency maximum = MaxAllowedValue(precision, scale);
    try {
        value = qo::RoundAcc(value, scale);
    } catch (const plat::EInvalidOp&) {
        value = plat::Currency();
        return false;
    }
    return value <= maximum;
}

bool TryValidPrecision(long double value, plat::Currency& result, int precision, int scale) {
    const plat::Currency maximum = MaxAllowedValue(precision, scale);
    try {
        // The rounding to the scale is done on the long double, before the value is reduced to the
        // four decimals of a currency.
        result = plat::Currency::FromDouble(double(qo::RoundAcc(value, scale)));
    } catch (const plat::EInvalidOp&) {
        result = plat::Currency();
        return false;
    }
    return result <= maximum;
}

// The argument is already changed when the exception leaves.
void ValidPrecision(plat::Currency& value, int precision, int scale) {
    if (!TryValidPrecision(value, precision, scale))
        throw ENumericOverflow();
}

plat::Currency ValidPrecision(long double value, int precision, int scale) {
    plat::Currency result;
    if (!TryValidPrecision(value, result, precision, scale))
        throw ENumericOverflow();
    return result;
}

bool TryCurrRound(plat::Currency& value, int precision, int scale) {
    return TryValidPrecision(value, precision, scale);
}

bool TryCurrRound(long double value, plat::Currency& result, int precision, int scale) {
    return TryValidPrecision(value, result, precision, scale);
}

plat::Currency CurrRound(plat::Currency value, int precision, int scale) {
    ValidPrecision(value, precision, scale);
    return value;
}

plat::Currency CurrRound(long double value, int precision, int scale) {
    plat::Currency amount;
    try {
        // Unlike ValidPrecision, this reduces the value to a currency first and rounds it to the
        // scale afterwards.
        amount = plat::Currency::FromDouble(double(value));
    } catch (const plat::EInvalidOp&) {
        // Called for its checks alone, so that a bad precision or scale is reported as such and
        // not as an overflow.
        MaxAllowedValue(precision, scale);
        throw ENumericOverflow();
    }
    return CurrRound(amount, precision, scale);
}

bool TryNumericSum(plat::Currency a, plat::Currency b, plat::Currency& result, int precision, int scale) {
    MaxAllowedValue(precision, scale);
    qint64 sum;
    // A sum beyond 64 bits gives a zero result; one that only exceeds the column keeps its rounded
    // amount.
    if (__builtin_add_overflow(a.Raw(), b.Raw(), &sum)) {
        result = plat::Currency();
        return false;
    }
    result = plat::Currency::FromRaw(sum);
    return TryValidPrecision(result, precision, scale);
}

plat::Currency NumericSum(plat::Currency a, plat::Currency b, int precision, int scale) {
    plat::Currency result;
    if (!TryNumericSum(a, b, result, precision, scale))
        throw ENumericOverflow();
    return result;
}

// The product and the quotient are computed exactly and rounded once to the scale, so no
// intermediate floating-point step can move an amount across a rounding boundary.
bool TryNumericMultiply(plat::Currency a, plat::Currency b, plat::Currency& result, int precision, int scale) {
    const plat::Currency maximum = MaxAllowedValue(precision, scale);
    const __int128 product = __int128(a.Raw()) * b.Raw(); // units of 10^-8
    // 1.25 * 0.50 at scale 2 is 12500 * 5000 = 62500000; divided by 10^6 that is 62.5, which
    // rounds to 63 units, or 0.63.
    if (!toCurrency(roundedQuotient(product, pow10(8 - scale)), scale, result)) {
        result = plat::Currency();
        return false;
    }
    return result <= maximum;
}

plat::Currency NumericMultiply(plat::Currency a, plat::Currency b, int precision, int scale) {
    plat::Currency result;
    if (!TryNumericMultiply(a, b, result, precision, scale))
        throw ENumericOverflow();
    return result;
}

bool TryNumericDivide(plat::Currency a, plat::Currency b, plat::Currency& result, int precision, int scale) {
    const plat::Currency maximum = MaxAllowedValue(precision, scale);
    // The factor of 10^4 in both raw values cancels out: 10 / 3 at scale 2 is 100000 * 100 /
    // 30000, rounded to 333 units, or 3.33. The test for zero must come first; a zero divisor is
    // reported like an overflow.
    if (b.Raw() == 0 || !toCurrency(roundedQuotient(__int128(a.Raw()) * pow10(scale), b.Raw()), scale, result)) {
        result = plat::Currency();
        return false;
    }
    return result <= maximum;
}

plat::Currency NumericDivide(plat::Currency a, plat::Currency b, int precision, int scale) {
    plat::Currency result;
    if (!TryNumericDivide(a, b, result, precision, scale))
        throw ENumericOverflow();
    return result;
}

plat::Currency IsNull(const plat::Variant& value, plat::Currency defaultValue) {
    if (plat::VarIsNull(value) || plat::VarIsEmpty(value))
        return defaultValue;
    try {
        return value.AsCurrency();
    } catch (const plat::Exception&) {
        return defaultValue;
    }
}

} // namespace nux
