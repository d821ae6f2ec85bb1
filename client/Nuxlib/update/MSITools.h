#pragma once

// Re-installing a product through the Windows Installer.

#include <QString>

namespace nux {

// What ReInstallProduct answers where there is no installer library to ask.
inline constexpr quint32 ReInstallNoInstaller = 1600;

// The Windows Installer's result code for re-installing the product (a product code GUID) in
// the given mode. This platform has no Windows Installer: the result is always
// ReInstallNoInstaller, as on a system without the installer library.
quint32 ReInstallProduct(const QString& ProductCode, quint32 ReinstallMode);

} // namespace nux
