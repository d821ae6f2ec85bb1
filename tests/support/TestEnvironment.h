#pragma once

#include <QString>

namespace nux::test {

// Points HOME and the XDG folders at dir (created below it) so that settings, logs and
// the registry file of a test run live in one temporary tree.
void SetTemporaryRoot(const QString& dir);
QString TemporaryRoot();

// The format settings every test starts with: the Russian profile the system is used with
// (',' decimals, no-break space thousands, "dd.mm.yyyy", "h:nn:ss").
void ResetFormatSettings();

} // namespace nux::test
