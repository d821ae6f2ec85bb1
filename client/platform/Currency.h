#pragma once

// The platform's fixed-point currency: a signed 64-bit count of ten-thousandths.
// Arithmetic is checked: a result outside the range raises EInvalidOp (as the platform's
// floating-point unit does when it stores such a result), never wraps.

#include <QtGlobal>

#include <compare>

namespace plat {

class Currency {
public:
    static constexpr qint64 Scale = 10000;

    constexpr Currency() = default;
    // Whole units: Currency(5) is 5.0000. Raises EInvalidOp when out of range.
    static Currency FromInt64(qint64 units);
    // Rounded to the nearest ten-thousandth, halves to even. NaN, infinities and values
    // out of range raise EInvalidOp.
    static Currency FromDouble(double value);
    static constexpr Currency FromRaw(qint64 tenThousandths) {
        Currency c;
        c.FValue = tenThousandths;
        return c;
    }
    static constexpr Currency MaxValue() { return FromRaw(0x7FFFFFFFFFFFFFFFLL); }
    static constexpr Currency MinValue() { return FromRaw(-0x7FFFFFFFFFFFFFFFLL - 1); }

    constexpr qint64 Raw() const { return FValue; }
    double ToDouble() const { return double(FValue) / double(Scale); }
    // Toward zero, and to the nearest with halves to even (the platform's Trunc and Round).
    qint64 Trunc() const { return FValue / Scale; }
    qint64 Round() const;

    Currency operator-() const;
    Currency operator+(Currency other) const;
    Currency operator-(Currency other) const;
    // Exact product and quotient rounded to the nearest ten-thousandth, halves to even.
    Currency operator*(Currency other) const;
    // Division by zero raises EZeroDivide; 0 / 0 raises EInvalidOp.
    Currency operator/(Currency other) const;
    Currency& operator+=(Currency other) { return *this = *this + other; }
    Currency& operator-=(Currency other) { return *this = *this - other; }
    Currency& operator*=(Currency other) { return *this = *this * other; }
    Currency& operator/=(Currency other) { return *this = *this / other; }

    constexpr auto operator<=>(const Currency&) const = default;

private:
    qint64 FValue = 0;
};

} // namespace plat
