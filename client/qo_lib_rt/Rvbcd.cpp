/*
 * Gives namespace qo its own entry points for decimal sums, differences and formatting; each
 * function passes its arguments unchanged to the plat function of the same name.
 */
#include "qo_lib_rt/Rvbcd.h"

namespace qo {

void BcdAdd(const plat::TBcd& in1, const plat::TBcd& in2, plat::TBcd& out) {
    plat::BcdAdd(in1, in2, out);
}

void BcdSubtract(const plat::TBcd& in1, const plat::TBcd& in2, plat::TBcd& out) {
    plat::BcdSubtract(in1, in2, out);
}

QString FormatBcd(QStringView format, const plat::TBcd& bcd) {
    return plat::FormatBcd(format, bcd);
}

QString FormatBcd(QStringView format, const plat::TBcd& bcd, const plat::TFormatSettings& settings) {
    return plat::FormatBcd(format, bcd, settings);
}

} // namespace qo
