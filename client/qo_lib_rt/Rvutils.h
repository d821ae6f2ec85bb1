#pragma once

// Decimal rounding of the in-house runtime library. Halves are rounded away from zero, the
// rule of money amounts (0,005 -> 0,01 and -0,005 -> -0,01).

#include "platform/Currency.h"

namespace qo {

// Rounds to `digits` decimals (0..4 for currency). A result outside the currency range
// raises EInvalidOp, as the platform's floating-point store would.
plat::Currency RoundAcc(plat::Currency value, int digits);
long double RoundAcc(long double value, int digits);
// Cuts to `digits` decimals toward zero.
plat::Currency TruncAcc(plat::Currency value, int digits);
long double TruncAcc(long double value, int digits);

} // namespace qo
