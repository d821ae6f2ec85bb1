#pragma once

// Decimal helpers of the in-house runtime library over the platform's TBcd, with its exact
// arithmetic: totals of BCD and currency columns are summed with these.

#include "platform/Bcd.h"

#include <QString>
#include <QStringView>

namespace qo {

// out := in1 + in2 (or in1 - in2), exactly, with the larger scale of the two; out may be
// one of the inputs, as in BcdAdd(total, value, total). A result whose integer part needs
// more than 64 digits raises EBcdOverflowException.
void BcdAdd(const plat::TBcd& in1, const plat::TBcd& in2, plat::TBcd& out);
void BcdSubtract(const plat::TBcd& in1, const plat::TBcd& in2, plat::TBcd& out);

// The value in a display format of FormatFloat's pattern language ("#,##0.00"), on the
// exact digits; an empty format gives every digit, without trailing fraction zeros.
QString FormatBcd(QStringView format, const plat::TBcd& bcd);
QString FormatBcd(QStringView format, const plat::TBcd& bcd, const plat::TFormatSettings& settings);

} // namespace qo
