/*
 * Keeps one root path for the whole process and points HOME and four XDG variables at folders
 * below it; the format reset does not depend on that root.
 */
#include "support/TestEnvironment.h"

#include "platform/FormatSettings.h"

#include <QDir>

namespace nux::test {

namespace {
QString& rootPath() {
    static QString path;
    return path;
}
} // namespace

void SetTemporaryRoot(const QString& dir) {
    rootPath() = dir;
    const struct {
        const char* variable;
        const char* folder;
    } locations[] = {{"HOME", "home"},
                     {"XDG_CONFIG_HOME", "config"},
                     {"XDG_DATA_HOME", "data"},
                     {"XDG_CACHE_HOME", "cache"},
                     {"XDG_STATE_HOME", "state"}};
    // Each folder exists before its variable names it: with dir "/tmp/t", HOME becomes
    // "/tmp/t/home" and XDG_CACHE_HOME "/tmp/t/cache".
    for (const auto& location : locations) {
        const QString path = dir + QLatin1Char('/') + QLatin1String(location.folder);
        QDir().mkpath(path);
        qputenv(location.variable, path.toLocal8Bit());
    }
}

QString TemporaryRoot() { return rootPath(); }

void ResetFormatSettings() { plat::SetFormatSettings(plat::TFormatSettings::Russian()); }

} // namespace nux::test
