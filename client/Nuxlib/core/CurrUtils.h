#pragma once

// Money amounts that must fit a numeric column of precision P (1..19 significant digits)
// and scale S (0..4 decimals). Each operation rounds to S decimals and checks the result
// against the largest value the column holds; the Try forms report failure as false, the
// others raise ENumericOverflow. Only the upper bound is checked: negative amounts pass
// whatever their size, which the callers' totals rely on.

#include "platform/Currency.h"
#include "platform/Exceptions.h"

namespace plat {
class Variant;
}

namespace nux {

inline constexpr const char16_t* SNumericOverflow =
    u"В результате арифметической операции произошло переполнение результата.";

class ENumericOverflow : public plat::Exception {
public:
    using plat::Exception::Exception;
    ENumericOverflow();
    PLAT_EXCEPTION_BODY(ENumericOverflow, plat::Exception)
};

// Raises the platform's standard exception for a precision or scale out of range.
plat::Currency MaxAllowedValue(int precision, int scale);

bool TryValidPrecision(plat::Currency& value, int precision, int scale);
bool TryValidPrecision(long double value, plat::Currency& result, int precision, int scale);
void ValidPrecision(plat::Currency& value, int precision, int scale);
plat::Currency ValidPrecision(long double value, int precision, int scale);

bool TryCurrRound(plat::Currency& value, int precision, int scale);
bool TryCurrRound(long double value, plat::Currency& result, int precision, int scale);
plat::Currency CurrRound(plat::Currency value, int precision, int scale);
plat::Currency CurrRound(long double value, int precision, int scale);

bool TryNumericSum(plat::Currency a, plat::Currency b, plat::Currency& result, int precision, int scale);
plat::Currency NumericSum(plat::Currency a, plat::Currency b, int precision, int scale);
bool TryNumericMultiply(plat::Currency a, plat::Currency b, plat::Currency& result, int precision, int scale);
plat::Currency NumericMultiply(plat::Currency a, plat::Currency b, int precision, int scale);
bool TryNumericDivide(plat::Currency a, plat::Currency b, plat::Currency& result, int precision, int scale);
plat::Currency NumericDivide(plat::Currency a, plat::Currency b, int precision, int scale);

// The default for an empty or null value, or one that does not convert to currency.
plat::Currency IsNull(const plat::Variant& value, plat::Currency defaultValue = plat::Currency());

} // namespace nux
