/*
 * Carries out checked fixed-point arithmetic on raw ten-thousandths. Operators widen to 128 bits,
 * round there if needed, and narrow through checked(), which raises EInvalidOp when the result
 * does not fit 64 bits.
 */
#include "platform/Currency.h"

#include "platform/Exceptions.h"
#include "platform/SysConst.h"

#include <cmath>
#include <cstdint>

namespace plat {

namespace {

using Int128 = __int128;

constexpr Int128 kMax = Int128(0x7FFFFFFFFFFFFFFFLL);
constexpr Int128 kMin = -kMax - 1;

[[noreturn]] void raiseInvalidOp() {
    throw EInvalidOp(SysConst::SInvalidOp.toString());
}

Currency checked(Int128 raw) {
    if (raw > kMax || raw < kMin)
        raiseInvalidOp();
    return Currency::FromRaw(qint64(raw));
}

// numerator / denominator to the nearest integer, halves to even; denominator > 0.
Int128 divideHalfEven(Int128 numerator, Int128 denominator) {
    // Division truncates toward zero, so the correction steps away from zero: 25/10 stays 2, 35/10
    // becomes 4 and -35/10 becomes -4.
    Int128 quotient = numerator / denominator;
    const Int128 remainder = numerator % denominator;
    const Int128 twice = (remainder < 0 ? -remainder : remainder) * 2;
    if (twice > denominator || (twice == denominator && quotient % 2 != 0))
        quotient += numerator < 0 ? -1 : 1;
    return quotient;
}

} // namespace

Currency Currency::FromInt64(qint64 units) {
    qint64 raw = 0;
    if (__builtin_mul_overflow(units, Scale, &raw))
        raiseInvalidOp();
    return FromRaw(raw);
}

Currency Currency::FromDouble(double value) {
    if (!std::isfinite(value))
        raiseInvalidOp();
    if (value == 0)
        return Currency();
    // value = mantissa * 2^exponent exactly, so value * Scale is rounded once, on the exact product.
    int exponent = 0;
    const double fraction = std::frexp(std::fabs(value), &exponent);
    // The fraction has at most 53 significant bits, so this is exact. For 0.5 the mantissa is 2^52
    // and the exponent -53, which gives raw 5000.
    const auto mantissa = std::uint64_t(std::ldexp(fraction, 53));
    exponent -= 53;
    const Int128 scaled = Int128(mantissa) * Scale; // below 2^67
    Int128 magnitude = 0;
    if (exponent >= 0) {
        // Beyond 60 the result cannot fit anyway; up to 60 the shifted product stays below 2^127.
        if (exponent > 60)
            raiseInvalidOp();
        magnitude = scaled << exponent;
    } else if (exponent > -100) {
        // At -100 and below, the value is under 2^-33 and rounds to zero, so magnitude keeps its
        // 0.
        magnitude = divideHalfEven(scaled, Int128(1) << -exponent);
    }
    return checked(value < 0 ? -magnitude : magnitude);
}

qint64 Currency::Round() const {
    return qint64(divideHalfEven(FValue, Scale));
}

Currency Currency::operator-() const {
    // Negating MinValue raises, since 2^63 is one above the maximum.
    return checked(-Int128(FValue));
}

Currency Currency::operator+(Currency other) const {
    return checked(Int128(FValue) + other.FValue);
}

Currency Currency::operator-(Currency other) const {
    return checked(Int128(FValue) - other.FValue);
}

Currency Currency::operator*(Currency other) const {
    return checked(divideHalfEven(Int128(FValue) * other.FValue, Scale));
}

Currency Currency::operator/(Currency other) const {
    if (other.FValue == 0) {
        if (FValue == 0)
            raiseInvalidOp();
        throw EZeroDivide(SysConst::SZeroDivide.toString());
    }
    Int128 numerator = Int128(FValue) * Scale;
    Int128 denominator = other.FValue;
    // divideHalfEven needs a positive denominator, so the sign moves to the numerator.
    if (denominator < 0) {
        numerator = -numerator;
        denominator = -denominator;
    }
    return checked(divideHalfEven(numerator, denominator));
}

} // namespace plat
