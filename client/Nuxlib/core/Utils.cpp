#include "core/Utils.h"

#include <exception>

namespace nux {

QString TryFormat(QStringView AFormat, std::span<const plat::TVarRec> Args) {
    try {
        return plat::Format(AFormat, Args);
    } catch (const std::exception&) {
        return AFormat.toString();
    }
}

} // namespace nux
