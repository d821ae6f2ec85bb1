#pragma once

// Conversions between 64-bit integers and the wire currency of the in-house runtime library.

#include "platform/Currency.h"

namespace qo {

// The whole units of the value: Currency 5.0000 gives 5. A fraction is cut toward zero.
qint64 CurrToInt64(plat::Currency value);
// The integer as a currency amount: 5 gives 5.0000. Values beyond +-922337203685477 do not
// fit and raise EInvalidOp.
plat::Currency Int64ToCurr(qint64 value);

} // namespace qo
