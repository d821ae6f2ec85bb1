/*
 * Checks the process-wide settings: their start values, the data folder taken from XDG_DATA_HOME
 * or an override, the boot log and the password digest. The settings are globals shared by the
 * tests, so a test that changes one has to put it back; the log fixture does this for the log path
 * and prefix. The log tests write through LogRecord, read the file back and strip the time stamp
 * before comparing.
 */
#include "core/NSettings.h"

#include "platform/Codepage.h"
#include "platform/Exceptions.h"
#include "support/Printers.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(NSettings, PublishedNamesStartWithTheirValues) {
    const struct {
        const char* name;
        // Binds to the global itself. The table expects start values, so another test that changes
        // one of these must restore it.
        const QString& value;
        QString expected;
    } cases[] = {
        {"cRegNode", nux::cRegNode, QStringLiteral("\\Software\\Orlix\\")},
        {"cRegKey", nux::cRegKey, QStringLiteral("ControllerVersion")},
        {"cPathKey", nux::cPathKey, QStringLiteral("ControllerPath")},
        {"ApplicationID", nux::ApplicationID, QStringLiteral("QOR2")},
        {"ApplicationName", nux::ApplicationName, QStringLiteral("Нукс")},
        {"MainController", nux::MainController, QStringLiteral("MainController.exe")},
        {"InstanceName", nux::InstanceName, QString()},
        {"RegName", nux::RegName, QString()},
        {"CachePrefix", nux::CachePrefix, QString()},
        {"HelpFileName", nux::HelpFileName, QString()},
        {"RegRootKeyPath", nux::RegRootKeyPath, QStringLiteral("\\Software\\Orlix\\QOR2\\")},
        {"RegFormsPath", nux::RegFormsPath, QStringLiteral("\\Software\\Orlix\\QOR2\\Forms\\")},
        {"RegGridsPath", nux::RegGridsPath, QStringLiteral("\\Software\\Orlix\\QOR2\\Grids\\")},
        {"LogPrefix", nux::LogPrefix, QString()},
        {"IniFileName", nux::IniFileName, QStringLiteral("qor2clnt.ini")},
        {"HelpPath", nux::HelpPath, QStringLiteral("\\Help\\")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.value, c.expected) << c.name;
    EXPECT_FALSE(nux::IsRCP);
}

TEST(NSettings, TheRootFolderIsTheUsersDataFolderAndIsCreated) {
    const QString data = qEnvironmentVariable("XDG_DATA_HOME"); // a temporary folder of the test main
    ASSERT_FALSE(data.isEmpty());
    // Creates the folder as a side effect and ends the path with a slash, so names can be appended
    // directly.
    const QString folder = nux::GetRootFolder();
    EXPECT_EQ(folder, data + QStringLiteral("/QOR2/"));
    EXPECT_TRUE(QDir(folder).exists());

    nux::SetLogPath();
    EXPECT_EQ(nux::LogPath, data + QStringLiteral("/QOR2/ClientLog/"));
    EXPECT_TRUE(QDir(nux::LogPath).exists());
}

TEST(NSettings, TheRootFolderCanBeOverridden) {
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    nux::SetRootFolderOverride(temporary.filePath(QStringLiteral("root/deeper")));
    EXPECT_EQ(nux::GetRootFolder(), temporary.filePath(QStringLiteral("root/deeper/")));
    EXPECT_TRUE(QDir(temporary.filePath(QStringLiteral("root/deeper"))).exists());

    // A root that cannot be made is the platform's OLE error.
    QFile blocker(temporary.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The override is only stored here; the folder is attempted, and fails, in GetRootFolder,
    // because a plain file stands where a folder is needed.
    nux::SetRootFolderOverride(temporary.filePath(QStringLiteral("file/QOR2")));
    EXPECT_THROW(nux::GetRootFolder(), plat::EOleSysError);
    // An empty override brings back the XDG_DATA_HOME folder. Left out, later tests would point
    // into the deleted temporary folder.
    nux::SetRootFolderOverride(QString());
    EXPECT_EQ(nux::GetRootFolder(), qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/QOR2/"));
}

// Gives each test its own empty log folder and restores the two global log settings afterwards.
// The path is set with a closing slash because the log's file name is appended to it as is. A
// non-empty path also keeps LogRecord from choosing the default folder.
class BootLog : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FFolder.isValid());
        FSavedPath = nux::LogPath;
        FSavedPrefix = nux::LogPrefix;
        nux::LogPath = FFolder.path() + QLatin1Char('/');
        nux::LogPrefix.clear();
    }
    void TearDown() override {
        nux::LogPath = FSavedPath;
        nux::LogPrefix = FSavedPrefix;
    }

    // A file that cannot be opened gives one marker line, so a size of 1 alone does not prove that
    // a record was written; the text check after it does. Empty parts are skipped because a record
    // ends with a line feed.
    QStringList Lines(const QString& name = QStringLiteral("QorBoot.log")) const {
        QFile file(FFolder.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            return {QStringLiteral("<missing>")};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // The text after the time stamp, checking the stamp's form: "dd.mm.yyyy h:nn:ss ".
    static QString TextOf(const QString& line) {
        static const QRegularExpression stamp(
            QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d{1,2}:\\d\\d:\\d\\d (.*)$"));
        const QRegularExpressionMatch match = stamp.match(line);
        // A line without a stamp comes back marked, so the comparison fails and shows the line.
        return match.hasMatch() ? match.captured(1) : QStringLiteral("<no stamp> ") + line;
    }

    QTemporaryDir FFolder;
    QString FSavedPath;
    QString FSavedPrefix;
};

TEST_F(BootLog, TheFileIsNamedByThePrefix) {
    nux::LogRecord(QStringLiteral("plain"));
    // The prefix is read at each record, so the file changes at once: QorBoot.log, then
    // QorBoot_Instance1.log.
    nux::LogPrefix = QStringLiteral("Instance1");
    nux::LogRecord(QStringLiteral("prefixed"));
    ASSERT_EQ(Lines().size(), 1);
    EXPECT_EQ(TextOf(Lines()[0]), QStringLiteral("plain"));
    ASSERT_EQ(Lines(QStringLiteral("QorBoot_Instance1.log")).size(), 1);
    EXPECT_EQ(TextOf(Lines(QStringLiteral("QorBoot_Instance1.log"))[0]), QStringLiteral("prefixed"));
}

TEST_F(BootLog, CreatesThenAppendsAndRewriteKeepsOnlyTheNewLine) {
    // false appends, creating the file if needed; true starts it over. The Cyrillic text also
    // checks that the file is written as UTF-8.
    nux::LogRecord(QStringLiteral("first"), false);
    nux::LogRecord(QStringLiteral("второй"), false);
    const QStringList appended = Lines();
    ASSERT_EQ(appended.size(), 2);
    EXPECT_EQ(TextOf(appended[0]), QStringLiteral("first"));
    EXPECT_EQ(TextOf(appended[1]), QStringLiteral("второй"));

    nux::LogRecord(QStringLiteral("fresh start"), true);
    const QStringList rewritten = Lines();
    ASSERT_EQ(rewritten.size(), 1);
    EXPECT_EQ(TextOf(rewritten[0]), QStringLiteral("fresh start"));
}

TEST_F(BootLog, ExceptionsAreLoggedWithTheirClassName) {
    nux::LogRecord(plat::EConvertError(QStringLiteral("'x' is not a valid integer value")));
    nux::LogRecord(std::runtime_error("disk gone"));
    const QStringList lines = Lines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(TextOf(lines[0]), QStringLiteral("EConvertError: 'x' is not a valid integer value"));
    EXPECT_EQ(TextOf(lines[1]), QStringLiteral("Exception: disk gone"));
}

TEST_F(BootLog, AFolderThatCannotBeWrittenIsSkippedSilently) {
    // Its parent is a plain file, so it cannot exist, whoever runs the test.
    QFile blocker(FFolder.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    nux::LogPath = FFolder.filePath(QStringLiteral("file/ClientLog/"));
    // Append, rewrite and the exception overload are tried in turn, since a log failure must not
    // stop the caller.
    EXPECT_NO_THROW(nux::LogRecord(QStringLiteral("lost"), false));
    EXPECT_NO_THROW(nux::LogRecord(QStringLiteral("lost"), true));
    EXPECT_NO_THROW(nux::LogRecord(plat::EAbort(QStringLiteral("x"))));
    EXPECT_FALSE(QFile::exists(nux::LogPath + QStringLiteral("QorBoot.log")));
}

TEST_F(BootLog, WithoutALogPathTheFirstRecordSetsIt) {
    // An empty path makes LogRecord set the default one, so this record goes to the data folder
    // and not to the fixture's; hence only the end of the file is checked.
    nux::LogPath.clear();
    nux::LogRecord(QStringLiteral("early"));
    EXPECT_EQ(nux::LogPath, nux::GetRootFolder() + QStringLiteral("ClientLog/"));
    QFile file(nux::LogPath + QStringLiteral("QorBoot.log"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().endsWith(" early\n"));
}

TEST_F(BootLog, ConcurrentRecordsLoseNoLine) {
    constexpr int threads = 8;
    constexpr int perThread = 200;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // t is captured by value, as the loop changes it while threads run. The 40 trailing
        // characters make a torn or mixed line visible at its end.
        workers.emplace_back([t] {
            for (int i = 0; i < perThread; ++i)
                nux::LogRecord(QStringLiteral("thread %1 line %2 ").arg(t).arg(i) +
                               QString(40, QLatin1Char('x')));
        });
    }
    for (std::thread& worker : workers)
        worker.join();

    const QStringList lines = Lines();
    ASSERT_EQ(lines.size(), threads * perThread);
    // 1600 lines could still hide a lost one behind a repeated one; 1600 distinct texts cannot.
    QSet<QString> seen;
    for (const QString& line : lines) {
        const QString text = TextOf(line);
        ASSERT_TRUE(text.startsWith(QStringLiteral("thread ")) &&
                    text.endsWith(QString(40, QLatin1Char('x'))))
            << line.toStdString();
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), threads * perThread);
}

TEST(EncodePassword, IsTheUpperCaseMd5OfTheAnsiBytes) {
    const struct {
        QString password;
        QString expected;
    } cases[] = {
        {QString(), QStringLiteral("ver3:D41D8CD98F00B204E9800998ECF8427E")},
        {QStringLiteral("abc"), QStringLiteral("ver3:900150983CD24FB0D6963F7D28E17F72")},
        // cp1251 bytes: the UTF-8 bytes would give 5EBE55...
        {QStringLiteral("Пароль"), QStringLiteral("ver3:08F8E03BD59A7C67DC44028B3E073D5E")},
    };
    // The third digest holds only for code page 1251. abc has the same bytes in UTF-8, so it could
    // not show which encoding is hashed.
    ASSERT_EQ(plat::AnsiCodePage(), 1251);
    for (const auto& c : cases)
        EXPECT_EQ(nux::EncodePassword(c.password), c.expected) << c.password.toStdString();
}

} // namespace
