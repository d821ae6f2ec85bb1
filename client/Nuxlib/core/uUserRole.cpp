/*
 * Both setters store the value first and then call Changed(), even when it equals the old one.
 */
#include "core/uUserRole.h"

namespace nux {

void TUserRole::SetAction(const QString& AAction) {
    FAction = AAction;
    Changed();
}

void TUserRole::SetCheck(bool ACheck) {
    FCheck = ACheck;
    Changed();
}

} // namespace nux
