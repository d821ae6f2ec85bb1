#pragma once

// Common routines of the core.

#include "platform/Format.h"

#include <QString>

#include <initializer_list>
#include <span>

namespace nux {

// Format that never fails: when the arguments do not fit the format (or formatting fails in
// any other way) the format text comes back unchanged, so that a wrong argument list never
// hides the error being reported with it.
QString TryFormat(QStringView AFormat, std::span<const plat::TVarRec> Args);
inline QString TryFormat(QStringView AFormat, std::initializer_list<plat::TVarRec> Args) {
    return TryFormat(AFormat, std::span<const plat::TVarRec>(Args.begin(), Args.size()));
}

} // namespace nux
