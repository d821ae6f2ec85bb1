/*
 * Holds the client's process-wide names and paths, finds the root folder and writes the boot log
 * below it. A log record fills an empty LogPath through SetLogPath and GetRootFolder, so the root
 * lock is taken inside the log lock and code holding the root lock must not log. The locks guard
 * the root override and the writing of records; the name variables themselves have no lock.
 * Building the login form of a password touches none of this state.
 */
#include "core/NSettings.h"

#include "platform/Codepage.h"
#include "platform/DateTime.h"
#include "platform/Exceptions.h"
#include "platform/SysConst.h"
#include "qo_lib_rt/Md5.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <mutex>

namespace nux {

QString cRegNode = QStringLiteral("\\Software\\Orlix\\");
QString cRegKey = QStringLiteral("ControllerVersion");
QString cPathKey = QStringLiteral("ControllerPath");
QString ApplicationID = QStringLiteral("QOR2");
QString ApplicationName = QStringLiteral("Нукс");
QString MainController = QStringLiteral("MainController.exe");
QString InstanceName;
QString RegName;
QString CachePrefix;
QString HelpFileName;
// This path and the two below are separate literals: changing cRegNode or ApplicationID does not
// alter them.
QString RegRootKeyPath = QStringLiteral("\\Software\\Orlix\\QOR2\\");
QString RegFormsPath = QStringLiteral("\\Software\\Orlix\\QOR2\\Forms\\");
QString RegGridsPath = QStringLiteral("\\Software\\Orlix\\QOR2\\Grids\\");
QString LogPrefix;
QString IniFileName = QStringLiteral("qor2clnt.ini");
QString HelpPath = QStringLiteral("\\Help\\");
QString LogPath;
bool IsRCP = false;

namespace {

constexpr qint32 unspecifiedErrorCode = qint32(0x80004005); // E_FAIL

std::mutex& rootMutex() {
    static std::mutex mutex;
    return mutex;
}

// The caller must hold rootMutex while it uses the returned reference.
QString& rootOverride() {
    static QString folder;
    return folder;
}

// One lock for every line of the boot log: lines of concurrent callers follow one another.
std::mutex& logMutex() {
    static std::mutex mutex;
    return mutex;
}

// An empty folder would turn into "/", so callers rule it out first.
QString withSlash(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString logFileName() {
    const QString name = LogPrefix.isEmpty() ? QStringLiteral("QorBoot.log")
                                             : QLatin1String("QorBoot_") + LogPrefix + QLatin1String(".log");
    return LogPath + name;
}

} // namespace

void SetRootFolderOverride(const QString& folder) {
    std::lock_guard lock(rootMutex());
    rootOverride() = folder.isEmpty() ? QString() : withSlash(folder);
}

QString GetRootFolder() {
    QString folder;
    {
        // The override is copied out, so the lock is not held during the file system work below.
        std::lock_guard lock(rootMutex());
        folder = rootOverride();
    }
    if (folder.isEmpty()) {
        const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        if (data.isEmpty())
            throw plat::EOleSysError(plat::SysConst::SOleUnspecifiedError.toString(), unspecifiedErrorCode);
        folder = withSlash(data) + ApplicationID + QLatin1Char('/');
    }
    // Runs on each call and also succeeds for an existing folder, so one deleted in the meantime
    // is created again.
    if (!QDir().mkpath(folder))
        throw plat::EOleSysError(plat::SysConst::SOleUnspecifiedError.toString(), unspecifiedErrorCode);
    return folder;
}

void SetLogPath() {
    LogPath = GetRootFolder() + QLatin1String("ClientLog/");
    // A failure is not reported here; the log file then fails to open and the record is skipped.
    QDir().mkpath(LogPath);
}

void LogRecord(const QString& text, bool rewrite) {
    try {
        std::lock_guard lock(logMutex());
        if (LogPath.isEmpty())
            SetLogPath();
        QFile file(logFileName());
        // Unbuffered: the line leaves in one write, so lines of other processes appending
        // to the same log do not interleave with it.
        const QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Unbuffered;
        // A failed append falls through to truncation, so the file can start anew even without
        // rewrite.
        bool opened = !rewrite && file.open(mode | QIODevice::Append);
        if (!opened)
            opened = file.open(mode | QIODevice::Truncate);
        if (!opened)
            return;
        const QString stamp = plat::FormatDateTime(u"ddddd tt", plat::Now());
        file.write((stamp + QLatin1Char(' ') + text + QLatin1Char('\n')).toUtf8());
    } catch (...) {
        // The boot log is the last resort of error reporting: it has nowhere to report to.
    }
}

void LogRecord(const std::exception& error) {
    QString line;
    // The line is built before the log lock is taken and under its own catch, so a failure here
    // drops the record instead of raising.
    try {
        line = plat::ExceptionClassName(error) + QLatin1String(": ") + plat::ExceptionMessage(error);
    } catch (...) {
        return;
    }
    LogRecord(line, false);
}

void FlushLog() {
    // LogRecord's file object is destroyed before its lock is released, so getting the lock means
    // the file is closed.
    std::lock_guard lock(logMutex());
}

QString EncodePassword(const QString& password) {
    const QByteArray bytes = plat::AnsiEncode(password);
    // The result has 37 characters: 5 of prefix and 32 of digest.
    return QLatin1String("ver3:") + qo::MD5DigestToStr(qo::MD5String(bytes), qo::THexCase::Upper);
}

} // namespace nux
