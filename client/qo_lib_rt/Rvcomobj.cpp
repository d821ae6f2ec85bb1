/*
 * Converts between whole 64-bit integers and a fixed-point currency whose raw integer counts
 * Scale-ths of a unit.
 */
#include "qo_lib_rt/Rvcomobj.h"

#include "platform/Exceptions.h"
#include "platform/SysConst.h"

namespace qo {

qint64 CurrToInt64(plat::Currency value) {
    return value.Trunc();
}

plat::Currency Int64ToCurr(qint64 value) {
    // Dividing the bounds by Scale first means that the multiplication in the return cannot
    // overflow qint64.
    constexpr qint64 largest = plat::Currency::MaxValue().Raw() / plat::Currency::Scale;
    constexpr qint64 smallest = plat::Currency::MinValue().Raw() / plat::Currency::Scale;
    if (value > largest || value < smallest)
        throw plat::EInvalidOp(plat::SysConst::SInvalidOp.toString());
    return plat::Currency::FromRaw(value * plat::Currency::Scale);
}

} // namespace qo
