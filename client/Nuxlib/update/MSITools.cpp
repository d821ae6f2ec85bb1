#include "update/MSITools.h"

namespace nux {

quint32 ReInstallProduct(const QString& /*ProductCode*/, quint32 /*ReinstallMode*/) {
    return ReInstallNoInstaller;
}

} // namespace nux
