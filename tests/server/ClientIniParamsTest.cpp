/*
 * Checks how client settings are looked up by name in the list built from an ini file. Tests that
 * need a file write it into a temporary folder, point nux::IniFileName at it and reset the list,
 * because the list is built at the first lookup and then kept. Lookups go through
 * GetClientIniParam; one test calls LoadClientIniParams directly to see the whole list in its
 * order. The file name and the list belong to the process, so the fixture restores the name and
 * drops the list after a test. A separate table at the end checks when a job status counts as
 * finished.
 */
#include "server/ClientIniParams.h"
#include "server/NServerIntf.h"

#include "core/NSettings.h"
#include "platform/Codepage.h"
#include "platform/Exceptions.h"
#include "support/Printers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

class ClientIniParamsTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        FSavedName = nux::IniFileName;
        nux::ResetClientIniParams();
    }
    void TearDown() override {
        // Restoring the name is not enough: without the reset the next lookup would still answer
        // from this test's list.
        nux::IniFileName = FSavedName;
        nux::ResetClientIniParams();
    }

    // Writing to a name used before replaces that file's contents. The list is not reset here, so
    // a test can change the file beneath a list already built. QFile closes on return, which puts
    // the bytes on disk before any lookup.
    QString writeFile(const QByteArray& bytes, const QString& name = "qor2clnt.ini") {
        const QString path = FDir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }
    // The reset lets a test call this several times; without it the second call's lookups would
    // answer from the first file.
    void useFile(const QByteArray& bytes) {
        nux::IniFileName = writeFile(bytes);
        nux::ResetClientIniParams();
    }

    QTemporaryDir FDir;
    QString FSavedName;
};

// An empty expected value covers both an absent name and a name with nothing after the equals
// sign, since the lookup returns the same for both.
struct Lookup {
    const char* name;
    QString expected;
};

struct SettingsCase {
    const char* title;
    QByteArray text;
    std::vector<Lookup> lookups;
};

} // namespace

TEST_F(ClientIniParamsTest, MergedListTable) {
    const SettingsCase cases[] = {
        {"a file without sections is read whole",
         "ServerMode=HTTP\r\nURL=http://127.0.0.1/qor\r\n\r\nHttpLib=WINHTTP",
         {{"ServerMode", "HTTP"}, {"url", "http://127.0.0.1/qor"}, {"HttpLib", "WINHTTP"}}},
        {"a lower-case mode merges its section",
         "[SERVER]\nServerMode=http\n[HTTP]\nURL=http://h/q\n[CORBA]\nServer=c:2001\n",
         {{"ServerMode", "http"}, {"URL", "http://h/q"}, {"Server", ""}}},
        {"an empty mode with a CORBA section means CORBA",
         "[SERVER]\nInteractive=TRUE\n[CORBA]\nServer=a:2001;b:2001\nUseSSL=true\n",
         {{"ServerMode", "CORBA"}, {"Server", "a:2001;b:2001"}, {"UseSSL", "true"}, {"Interactive", "TRUE"}}},
        {"an empty ServerMode line with a CORBA section",
         "[SERVER]\nServerMode=\n[CORBA]\nServer=x:1\n",
         {{"ServerMode", "CORBA"}, {"Server", "x:1"}}},
        {"an empty CORBA section counts as a section",
         "[SERVER]\nInteractive=1\n[CORBA]\n",
         {{"ServerMode", "CORBA"}}},
        {"an empty mode without a CORBA section merges no third section",
         "[SERVER]\nInteractive=false\n[HTTP]\nURL=http://h/q\n",
         {{"ServerMode", ""}, {"URL", ""}, {"Interactive", "false"}}},
        {"COMMON and SERVER both count, section names without letter case",
         "[common]\nServerMode=Http\n[Server]\nClientCompression=0\n[http]\nURL=http://h/q\n",
         {{"ServerMode", "Http"}, {"ClientCompression", "0"}, {"URL", "http://h/q"}}},
        {"of one name in two sections the line that sorts first wins",
         "[COMMON]\nInteractive=true\nURL=http://a/\n[SERVER]\nInteractive=FALSE\nServerMode=HTTP\n[HTTP]\n"
         "URL=http://b/\n",
         {{"Interactive", "FALSE"}, {"URL", "http://a/"}}},
        {"blanks, comments and lines outside sections",
         "URL=outside\n; comment\n[SERVER]\n  ServerMode =  HTTP  \n;ServerMode=CORBA\n[HTTP]\n"
         "URL = http://h/q ; not a comment\n",
         {{"ServerMode", "HTTP"}, {"URL", "http://h/q ; not a comment"}}},
        {"other sections are never merged",
         "[SERVER]\nServerMode=HTTP\n[HTTP]\nURL=u\n[UPDATER]\nPath=p\n",
         {{"Path", ""}, {"URL", "u"}}},
        {"a repeated section header continues the section",
         "[SERVER]\nServerMode=HTTP\n[HTTP]\nURL=u\n[SERVER]\nInteractive=no\n",
         {{"Interactive", "no"}, {"URL", "u"}}},
    };
    for (const SettingsCase& c : cases) {
        SCOPED_TRACE(c.title);
        useFile(c.text);
        for (const Lookup& lookup : c.lookups)
            EXPECT_EQ(nux::GetClientIniParam(lookup.name), lookup.expected) << lookup.name;
    }
}

TEST_F(ClientIniParamsTest, LinesThatDifferOnlyInLetterCaseAreHeldOnce) {
    const QString path =
        writeFile("[COMMON]\nURL=http://h/\n[SERVER]\nurl=HTTP://H/\nServerMode=HTTP\n[HTTP]\nX=1\n");
    // The whole list is compared because a lookup by name would show one match and hide a second.
    // The [COMMON] spelling of the URL line stays, and the lines come out sorted.
    plat::TStringList params;
    nux::LoadClientIniParams(path, params);
    EXPECT_EQ(params.Text(), QString("ServerMode=HTTP\r\nURL=http://h/\r\nX=1\r\n"));
}

TEST_F(ClientIniParamsTest, UnicodeAndAnsiFilesBothRead) {
    useFile("\xEF\xBB\xBF[SERVER]\nServerMode=HTTP\n[HTTP]\nProxyUser=Пользователь\n");
    EXPECT_EQ(nux::GetClientIniParam("ProxyUser"), QString("Пользователь"));

    // Neither this file nor the next has a byte order mark, yet one is code page 1251 and the
    // other UTF-8, so the reader has to tell them apart by their bytes.
    useFile("[SERVER]\nServerMode=HTTP\n[HTTP]\nProxyUser=" + plat::EncodeCodePage(u"Пароль", 1251) + "\n");
    EXPECT_EQ(nux::GetClientIniParam("ProxyUser"), QString("Пароль"));

    useFile("[SERVER]\nServerMode=HTTP\n[HTTP]\nProxyUser=Без метки\n");
    EXPECT_EQ(nux::GetClientIniParam("ProxyUser"), QString("Без метки"));

    // With no section header the file is read whole, and that path must decode code page 1251 too.
    useFile("ProxyUser=" + plat::EncodeCodePage(u"Имя", 1251) + "\r\n");
    EXPECT_EQ(nux::GetClientIniParam("ProxyUser"), QString("Имя"));
}

TEST_F(ClientIniParamsTest, MissingFileRaisesOnceAndThenReadsEmpty) {
    nux::IniFileName = FDir.filePath("absent.ini");
    EXPECT_THROW(nux::GetClientIniParam("ServerMode"), plat::EFOpenError);
    // The failed attempt still counts as building the list, so the second lookup finds it empty
    // and does not raise again.
    EXPECT_EQ(nux::GetClientIniParam("ServerMode"), QString());
    // Creating the file later changes nothing: the list is built once.
    writeFile("ServerMode=HTTP\n", "absent.ini");
    EXPECT_EQ(nux::GetClientIniParam("ServerMode"), QString());
}

TEST_F(ClientIniParamsTest, FileIsReadOnceAndByItsBareNameInTheCurrentFolder) {
    writeFile("[SERVER]\nServerMode=HTTP\n");
    const QString savedFolder = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(FDir.path()));
    nux::IniFileName = "qor2clnt.ini";
    nux::ResetClientIniParams();
    // The lookup has to run while the temporary folder is current, because the bare name is
    // resolved when the list is built.
    const QString mode = nux::GetClientIniParam("ServerMode");
    QDir::setCurrent(savedFolder);
    EXPECT_EQ(mode, QString("HTTP"));

    writeFile("[SERVER]\nServerMode=CORBA\n");
    EXPECT_EQ(nux::GetClientIniParam("ServerMode"), QString("HTTP"));
}

TEST_F(ClientIniParamsTest, EmptyFileNameGivesAnEmptyList) {
    nux::IniFileName = QString();
    // Unlike a name whose file is absent, an empty name raises nothing, even at the first lookup.
    EXPECT_EQ(nux::GetClientIniParam("ServerMode"), QString());
}

TEST(NServerJobStatus, FinishedWhenTheGlobalCompletionReachesTheGlobalAmount) {
    struct Case {
        qint32 amount;
        qint32 completed;
        bool finished;
    };
    // The rule is completion >= amount: 10 of 10 and 11 of 10 are finished, 0 of 0 is finished at
    // once, and -2 against -1 is not.
    const Case cases[] = {{10, 9, false}, {10, 10, true},  {0, 0, true},
                          {10, 11, true}, {-1, -2, false}, {5, -1, false}};
    for (const Case& c : cases) {
        nux::TNServerJobStatus status;
        status.globalWorkAmount = c.amount;
        status.globalCompletionStatus = c.completed;
        status.localWorkAmount = 100; // the current step does not count
        EXPECT_EQ(status.Finished(), c.finished) << c.amount << "/" << c.completed;
    }
}
