#pragma once

// Array indexes and element access of the script library on the platform's variant arrays.

#include "script/MainConst.h"

#include "platform/Exceptions.h"
#include "platform/Variant.h"

#include <span>

namespace nux {

inline constexpr QStringView SVariableNotArray = u"Variable is not an array";
inline constexpr QStringView SArrayBoundsViolation = u"Array bounds violation";

PLAT_DECLARE_EXCEPTION(EArray, Exception)

// Each value converted to a 32-bit integer: arguments become array indexes.
TIntegerArray VarArrayToInt(TVarParams Values);

// Element access that checks the array, the number of indexes and every bound itself and
// raises EArray. An element of a typed array is converted to the element type when put.
plat::Variant VarArrayGet(const plat::Variant& A, std::span<const qint32> Indexes);
void VarArrayPut(plat::Variant& A, const plat::Variant& Value, std::span<const qint32> Indexes);

} // namespace nux
