/*
 * Rounds or cuts numbers to a count of decimals, for currency in integer arithmetic on the raw
 * value and for long double through a power of ten.
 */
#include "qo_lib_rt/Rvutils.h"

#include "platform/Exceptions.h"
#include "platform/SysConst.h"

#include <cmath>

namespace qo {

namespace {

qint64 pow10(int exponent) {
    qint64 result = 1;
    while (exponent-- > 0)
        result *= 10;
    return result;
}

// The unit of the last kept decimal, in ten-thousandths; digits above 4 keep everything.
qint64 currencyStep(int digits) {
    if (digits >= 4)
        return 1;
    // Two digits give a step of 100 raw units, none gives 10000; a negative count is treated as 0.
    return pow10(4 - std::max(digits, 0));
}

} // namespace

plat::Currency RoundAcc(plat::Currency value, int digits) {
    const qint64 step = currencyStep(digits);
    if (step == 1)
        return value;
    // 128 bits leave room to add half a step and to negate the smallest raw value, either of which
    // could overflow qint64.
    const __int128 raw = value.Raw();
    const __int128 half = step / 2;
    // Negative values are rounded by magnitude. Raw 12350 with step 100 becomes 12400 / 100 * 100
    // = 12400, so 1.2350 gives 1.24.
    __int128 rounded = raw >= 0 ? (raw + half) / step * step : -((-raw + half) / step * step);
    if (rounded > plat::Currency::MaxValue().Raw() || rounded < plat::Currency::MinValue().Raw())
        throw plat::EInvalidOp(plat::SysConst::SInvalidOp.toString());
    return plat::Currency::FromRaw(qint64(rounded));
}

plat::Currency TruncAcc(plat::Currency value, int digits) {
    const qint64 step = currencyStep(digits);
    // Integer division drops the remainder toward zero, so the magnitude cannot grow and no range
    // check is needed.
    return plat::Currency::FromRaw(value.Raw() / step * step);
}

long double RoundAcc(long double value, int digits) {
    // A negative count is not clamped here: -2 scales by 0.01 and so rounds to hundreds.
    const long double scale = std::pow(10.0L, digits);
    return std::round(value * scale) / scale;
}

long double TruncAcc(long double value, int digits) {
    const long double scale = std::pow(10.0L, digits);
    return std::trunc(value * scale) / scale;
}

} // namespace qo
