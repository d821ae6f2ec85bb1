#pragma once

// Where the client keeps its settings: the registry paths and the settings file name, the
// user's root folder, the boot log, and the form in which a password goes to the server.
// The names are process-wide variables that the host may change during start-up, before
// anything else here is used.

#include <QString>

#include <exception>

namespace nux {

extern QString cRegNode;      // "\Software\Orlix\"
extern QString cRegKey;       // "ControllerVersion"
extern QString cPathKey;      // "ControllerPath"
extern QString ApplicationID; // "QOR2": the folder below the user's data folder
extern QString ApplicationName;
extern QString MainController; // "MainController.exe"
extern QString InstanceName;
extern QString RegName;
extern QString CachePrefix;
extern QString HelpFileName;
extern QString RegRootKeyPath; // "\Software\Orlix\QOR2\"
extern QString RegFormsPath;   // "\Software\Orlix\QOR2\Forms\"
extern QString RegGridsPath;   // "\Software\Orlix\QOR2\Grids\"
extern QString LogPrefix;      // names the boot log: "QorBoot_<prefix>.log"
extern QString IniFileName;    // "qor2clnt.ini", relative to the current folder
extern QString HelpPath;       // "\Help\"
// The boot log's folder, with a trailing "/"; set by SetLogPath.
extern QString LogPath;
extern bool IsRCP;

// The user's data folder ($XDG_DATA_HOME) + ApplicationID + "/", created when missing.
// Raises EOleSysError when there is no such folder or it cannot be created.
QString GetRootFolder();
// Puts GetRootFolder in place of the user's data folder + ApplicationID (for tests); an
// empty folder brings the default back. A trailing "/" is added when missing.
void SetRootFolderOverride(const QString& folder);

// LogPath := GetRootFolder + "ClientLog/", and the folder is created. Runs when the module
// is loaded; the boot log also runs it itself the first time when LogPath is still empty.
void SetLogPath();

// Appends one line to the boot log LogPath + "QorBoot.log" (or "QorBoot_" + LogPrefix +
// ".log"): the local date and time (short date format, a blank, long time format), a blank
// and the text, in UTF-8. With rewrite the file is emptied first. Never raises; a log that
// cannot be written is silently skipped. Safe from several threads at once: every line
// arrives whole.
void LogRecord(const QString& text, bool rewrite = false);
// "ClassName: message" of the exception.
void LogRecord(const std::exception& error);
// Returns once a line that another thread is writing has reached the file. Lines are never
// held back, so this is all the log needs before the process ends at once.
void FlushLog();

// "ver3:" + the upper-case hexadecimal MD5 digest of the password's bytes in the ANSI code
// page, as the server checks it at login. The result is as good as the password itself:
// it must never be logged.
QString EncodePassword(const QString& password);

} // namespace nux
