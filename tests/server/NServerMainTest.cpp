/*
 * Drives the shared NServer session object through login, logout, refusal, certificate login and
 * lost connections, and checks both its own state and the tasks the test application server App
 * recorded. Most tests wrap the real driver in a spy, so the order of connection calls can be
 * compared with the order of tasks. Session tests run once per entry of ServerModes and
 * SessionHttp tests once per entry of HttpBackEnds. The closing SessionState group uses local
 * TNServer objects and needs no server. NServer, the ini file names and the message dialog
 * procedure are global, so a test that changes one has to put it back.
 */
#include "server/NServerMain.h"

#include "support/Raised.h"
#include "support/ServerFixture.h"

#include "core/DialogSeams.h"
#include "core/NError.h"
#include "core/NSettings.h"
#include "platform/DialogBase.h"
#include "server/ClientIniParams.h"
#include "server/NServerConnHttp.h"
#include "server/NServerExec.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace nux;
using namespace nux::test;

namespace {

// A driver that passes every call on to the real one and writes down the calls that set up and
// release the connection.
class TSpyConnection : public INServerConnection {
public:
    explicit TSpyConnection(INServerConnectionPtr inner) : FInner(std::move(inner)) {}

    QString GetConnectionMode() override { return FInner->GetConnectionMode(); }
    void InitConnection(const QString& Login, bool CertLogin) override {
        // The entry is written before the call is passed on, so a call that throws in the real
        // driver still shows in Log. The bool prints as 0 or 1: a password login by ivanov gives
        // "InitConnection ivanov 0", and an empty login leaves two spaces in a row.
        Log << QStringLiteral("InitConnection %1 %2").arg(Login).arg(CertLogin);
        FInner->InitConnection(Login, CertLogin);
    }
    void DoneConnection() override {
        Log << "DoneConnection";
        FInner->DoneConnection();
    }
    void AfterLogin(qint64 SessionID) override {
        Log << QStringLiteral("AfterLogin %1").arg(SessionID);
        FInner->AfterLogin(SessionID);
    }
    void BeforeLogout() override {
        Log << "BeforeLogout";
        FInner->BeforeLogout();
    }
    // Job calls pass through unlogged. That keeps Log down to the set-up and release calls, which
    // tests compare as whole lists or by position.
    void ProcessJob(const QString& Task, bool Compress, QString& Result) override {
        FInner->ProcessJob(Task, Compress, Result);
    }
    qint32 StartJob(const QString& Task) override { return FInner->StartJob(Task); }
    bool CancelJob(qint32 JobID) override { return FInner->CancelJob(JobID); }
    plat::Variant GetJobStatus(qint32 JobID) override { return FInner->GetJobStatus(JobID); }
    void FetchJob(qint32 JobID, QString& Result) override { FInner->FetchJob(JobID, Result); }
    void GetMetadata(const QString& ProviderName, plat::Variant& Metadata) override {
        FInner->GetMetadata(ProviderName, Metadata);
    }

    // The test and the server share the spy through a shared pointer, so the test can still read
    // this after the session has closed.
    QStringList Log;

private:
    INServerConnectionPtr FInner;
};

// Answers the confirmation with the given result and keeps the texts it was asked.
class TScopedConfirm {
public:
    // The procedure is installed while FPrevious is being initialised. Asked is declared before
    // FPrevious and so already exists by then; swapping the two members would let the lambda refer
    // to a list not yet built.
    explicit TScopedConfirm(int answer)
        : FPrevious(SetMsgDlgProc([this, answer](plat::TMsgDlgType type, const QString& msg, const QString&,
                                                 plat::TMsgDlgButtons buttons) {
              // A dialog of another kind or with other buttons fails the test but still gets its
              // answer, so the code under test runs on to its end.
              EXPECT_EQ(type, plat::mtConfirmation);
              EXPECT_EQ(buttons, plat::mbYesNo);
              Asked << msg;
              return answer;
          })) {}
    // The lambda holds this object's address, so the former procedure has to be back before Asked
    // is destroyed.
    ~TScopedConfirm() { SetMsgDlgProc(std::move(FPrevious)); }
    QStringList Asked;

private:
    TMsgDlgProc FPrevious;
};

// Returns the non-empty lines of the boot log, or an empty list when the file can't be opened.
// Callers take the size before an action and skip that many lines afterwards to see only what the
// action added.
QStringList bootLog() {
    QFile file(LogPath + QStringLiteral("QorBoot.log"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Registers "nobody" with an empty password, the account OpenNoBody logs in with. The destructor
// releases the global NServer before the base fixture is torn down, so no driver or session
// carries over into the next test.
class Session : public TServerTest {
protected:
    Session() { App.AddUser("nobody", ""); }
    ~Session() override { NServer.Done(); }

    // InitServer has to come first, because it creates the real driver that the spy wraps. The
    // second Init then puts the spy in its place, and it must happen before Open, or the login
    // calls would miss the log.
    std::shared_ptr<TSpyConnection> spyOn(TNServer& server) {
        InitServer(server);
        auto spy = std::make_shared<TSpyConnection>(server.Intf());
        server.Init(spy);
        return spy;
    }
};

// What only the HTTP driver shows: its request bodies and its settings.
class SessionHttp : public Session {};

} // namespace

// Follows one session from start to end: check_sessions_count, login, then logout. Attribute names
// are compared as ordered lists, so a changed order fails just as a missing attribute does.
TEST_P(Session, LoginAndLogoutSendTheSessionTasksWithTheirExactAttributes) {
    const auto spy = spyOn(NServer);
    NServer.Open("ivanov", QStringLiteral("Пароль1"), 7, plat::EncodeDateTime(2024, 3, 1, 0, 0, 0, 0));
    ASSERT_TRUE(NServer.Active());
    EXPECT_EQ(NServer.SessionID(), App.LastSessionId());
    EXPECT_EQ(NServer.UserName(), "ivanov");
    EXPECT_EQ(NServer.Budget_ID(), 7);

    // This is a copy taken after login. It does not grow when Close sends the logout, which is why
    // the calls are fetched again further down.
    const std::vector<AppCall> calls = App.Calls();
    ASSERT_EQ(calls.size(), 2u);
    const XmlItem& check = calls[0].Task;
    EXPECT_EQ(check.Name, "SESSIONPROVIDER");
    EXPECT_EQ(check.AttrNames(), QStringList({"action", "LOGIN", "TRUST_CODE", "zip_result"}));
    EXPECT_EQ(check.Attr("action"), "check_sessions_count");
    EXPECT_EQ(check.Attr("LOGIN"), "ivanov");
    const XmlItem& login = calls[1].Task;
    EXPECT_EQ(login.AttrNames(), QStringList({"action", "LOGIN", "PASSWORD", "BUDGET_ID", "CURDATE",
                                              "TRUST_CODE", "zip_result"}));
    EXPECT_EQ(login.Attr("action"), "login");
    EXPECT_EQ(login.Attr("PASSWORD"), ExpectedPasswordForm(QStringLiteral("Пароль1")));
    EXPECT_TRUE(login.Attr("PASSWORD").startsWith("ver3:"));
    EXPECT_EQ(login.Attr("BUDGET_ID"), "7");
    EXPECT_EQ(login.Attr("CURDATE"), "2024-03-01");
    EXPECT_EQ(login.Attr("zip_result"), "1");
    // No session exists yet when the check goes out, so it travels with session id 0. The logout
    // below carries the real id, both on the call and as an attribute.
    EXPECT_EQ(calls[0].SessionId, "0");
    // The full list also proves that DoneConnection was not called during a successful login.
    EXPECT_EQ(spy->Log, QStringList({"InitConnection ivanov 0",
                                     QStringLiteral("AfterLogin %1").arg(NServer.SessionID())}));

    NServer.Close(true);
    EXPECT_FALSE(NServer.Active());
    const std::vector<AppCall> after = App.Calls();
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[2].Action(), "logout");
    EXPECT_EQ(after[2].Task.AttrNames(), QStringList({"action", "SESSION_ID", "TRUST_CODE", "zip_result"}));
    EXPECT_EQ(after[2].Task.Attr("SESSION_ID"), QString::number(App.LastSessionId()));
    EXPECT_EQ(after[2].SessionId, QString::number(App.LastSessionId()));
    EXPECT_EQ(App.LiveSessionCount(), 0);
    // The first two entries belong to the login. BeforeLogout has to precede DoneConnection, as
    // the driver must still be connected for the logout task.
    EXPECT_EQ(spy->Log.mid(2), QStringList({"BeforeLogout", "DoneConnection"}));
    EXPECT_EQ(NServer.InteractiveLockCount(), 0);
}

TEST_P(Session, NewPasswordTravelsOnlyWhenGiven) {
    InitServer(NServer);
    NServer.Open("ivanov", QStringLiteral("Пароль1"), QStringLiteral("Новый2"), 0, 0);
    const XmlItem login = App.Tasks("SESSIONPROVIDER", "login").at(0).Task;
    EXPECT_EQ(login.Attr("NEW_PASSWORD"), ExpectedPasswordForm(QStringLiteral("Новый2")));
    // If NEW_PASSWORD were missing, the left side would be -1 while the right side is at least 0,
    // so this checks presence as well as position.
    EXPECT_EQ(login.AttrNames().indexOf("NEW_PASSWORD"), login.AttrNames().indexOf("PASSWORD") + 1);
    // A date of 0 is sent as an empty CURDATE; the attribute itself stays in the list.
    EXPECT_EQ(login.Attr("CURDATE"), "");
}

// After a refused login the driver must be released exactly once and AfterLogin must not run.
// Initialized stays true, so Open can be called again without another Init.
TEST_P(Session, FailedLoginLeavesTheServerInactiveWithTheConnectionReleasedOnce) {
    const auto spy = spyOn(NServer);
    try {
        NServer.Open("ivanov", "wrong", 7, 0);
        FAIL() << "no ENError";
    } catch (const ENError& e) {
        EXPECT_EQ(e.Code(), BadLoginCode);
    }
    EXPECT_FALSE(NServer.Active());
    EXPECT_TRUE(NServer.Initialized());
    EXPECT_EQ(spy->Log.count("DoneConnection"), 1);
    EXPECT_TRUE(spy->Log.filter("AfterLogin").isEmpty());
    // The object stays usable: the right password opens the session.
    NServer.Open("ivanov", QStringLiteral("Пароль1"), 7, 0);
    EXPECT_TRUE(NServer.Active());
}

TEST_P(Session, LoginAnswerWithoutSessionIdIsAConversionErrorAndOpensNothing) {
    const auto spy = spyOn(NServer);
    // Makes the login answer a bare <RESULT/>. It is no error text, so the failure arises only
    // when the missing session id is converted to a number, and the connection still has to be
    // released.
    App.AddError({"SESSIONPROVIDER", "login", "<RESULT/>", {}, 1});
    EXPECT_THROW(NServer.Open("ivanov", QStringLiteral("Пароль1"), 7, 0), plat::EConvertError);
    EXPECT_FALSE(NServer.Active());
    EXPECT_EQ(spy->Log.count("DoneConnection"), 1);
}

// The second Open is rejected before any task is sent: the recorded login count stays at 1 and the
// session id does not change.
TEST_P(Session, OpenWhileActiveRaisesAndKeepsTheSession) {
    InitServer(NServer);
    Login(NServer);
    const qint64 session = NServer.SessionID();
    try {
        NServer.Open("nobody", "", 0, 0);
        FAIL() << "no exception";
    } catch (const plat::Exception& e) {
        EXPECT_EQ(e.Message(), "Server connection already active");
    }
    EXPECT_TRUE(NServer.Active());
    EXPECT_EQ(NServer.SessionID(), session);
    EXPECT_EQ(App.Tasks("SESSIONPROVIDER", "login").size(), 1u);
}

// Covers three outcomes when the user already has a session: a plain refusal, a question answered
// No, and a question answered Yes. Only the last one may reach the login task.
TEST_P(Session, OpenSessionOfTheSameUserIsRefusedOrReplacedAfterAsking) {
    App.SetSessionCheck(true, false);
    auto spy = spyOn(NServer);
    try {
        NServer.Open("ivanov", QStringLiteral("Пароль1"), 0, 0);
        FAIL() << "no ENError";
    } catch (const ENError& e) {
        // The refusal is raised with code 0, so only its text tells it apart.
        EXPECT_EQ(e.Code(), 0);
        EXPECT_EQ(e.Message(),
                  "Для пользователя с логином 'ivanov' уже существует открытая сессия. Вход в систему "
                  "невозможен.");
    }
    EXPECT_FALSE(NServer.Active());
    EXPECT_EQ(spy->Log.count("DoneConnection"), 1);

    App.SetSessionCheck(true, true);
    {
        TScopedConfirm no(plat::mrNo);
        // Answering No ends in EAbort rather than ENError.
        EXPECT_THROW(NServer.Open("ivanov", QStringLiteral("Пароль1"), 0, 0), plat::EAbort);
        ASSERT_EQ(no.Asked.size(), 1);
        EXPECT_EQ(no.Asked[0],
                  "Для пользователя с логином 'ivanov' уже существует открытая сессия, которая будет "
                  "закрыта в случае создания новой. Продолжить с закрытием старой сессии?");
    }
    EXPECT_FALSE(NServer.Active());
    // App has recorded calls since the start of the test, so this covers the refusal and the No
    // answer together.
    EXPECT_TRUE(App.Tasks("SESSIONPROVIDER", "login").empty());
    {
        TScopedConfirm yes(plat::mrYes);
        NServer.Open("ivanov", QStringLiteral("Пароль1"), 0, 0);
        EXPECT_EQ(yes.Asked.size(), 1);
    }
    EXPECT_TRUE(NServer.Active());
}

// A second OpenNoBody finds its own session open and sends nothing. When ivanov holds the session,
// that one is logged out first and nobody is then checked and logged in, which leaves one live
// session.
TEST_P(Session, OpenNoBodyKeepsItsOwnSessionAndReplacesAnotherUsers) {
    InitServer(NServer);
    NServer.OpenNoBody();
    NServer.OpenNoBody();
    EXPECT_EQ(App.Tasks("SESSIONPROVIDER", "login").size(), 1u);
    EXPECT_EQ(NServer.UserName(), "nobody");
    EXPECT_EQ(App.Tasks("SESSIONPROVIDER", "login")[0].Task.Attr("PASSWORD"), ExpectedPasswordForm(""));

    NServer.Close(true);
    Login(NServer);
    NServer.OpenNoBody();
    const std::vector<AppCall> sessionCalls = App.Tasks("SESSIONPROVIDER");
    QStringList actions;
    for (const AppCall& call : sessionCalls)
        actions << call.Action() + ":" + call.Task.Attr("LOGIN");
    // Only the last four calls matter here. The logout task has no LOGIN attribute, so its entry
    // ends at the colon.
    EXPECT_EQ(actions.mid(actions.size() - 4),
              QStringList({"login:ivanov", "logout:", "check_sessions_count:nobody", "login:nobody"}));
    EXPECT_EQ(App.LiveSessionCount(), 1);
}

// The login name is passed empty, and the server's answer supplies "cert-SN1". The certificate is
// verified before the two session tasks, which makes three calls instead of two.
TEST_P(Session, CertificateLoginVerifiesTheCertificateAndTakesTheUserNameFromTheServer) {
    const auto spy = spyOn(NServer);
    NServer.OpenCert("", "phrase", "signed", "SN1", "ISSUER2", "CERTTEXT", 3, 0);
    ASSERT_TRUE(NServer.Active());
    EXPECT_EQ(NServer.UserName(), "cert-SN1");
    const std::vector<AppCall> calls = App.Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].Element(), "PUBLIC");
    EXPECT_EQ(calls[0].Action(), "verify_cert");
    EXPECT_EQ(calls[0].Task.Attr("signFormat"), "0");
    EXPECT_EQ(calls[0].Task.Attr("cert"), "CERTTEXT");
    EXPECT_EQ(calls[1].Task.Attr("CERTSN"), "SN1");
    EXPECT_EQ(calls[1].Task.Attr("CERTISSUERSN"), "ISSUER2");
    EXPECT_EQ(calls[2].Task.AttrNames(),
              QStringList({"action", "LOGIN", "KEYPHRASE", "SIGNEDPHRASE", "CERTSN", "CERTISSUERSN",
                           "CERTIFICATE", "BUDGET_ID", "CURDATE", "TRUST_CODE", "zip_result"}));
    // The two spaces surround the empty login, and the 1 marks a certificate login.
    EXPECT_EQ(spy->Log.at(0), "InitConnection  1");
}

// The local session ends in both cases, even though the logout can't be delivered. The argument
// only decides whether the failure is raised after it.
TEST_P(Session, CloseWithTheServerGoneLogsTheFailureAndRaisesOnlyWhenAsked) {
    InitServer(NServer);
    Login(NServer);
    App.Http().Stop();
    // The log may already hold lines from earlier runs, so only lines past this count are
    // examined.
    const int before = int(bootLog().size());
    NServer.Close(false);
    EXPECT_FALSE(NServer.Active());
    EXPECT_EQ(NServer.InteractiveLockCount(), 0);
    // The transport's message may run over several lines.
    const QStringList lines = bootLog().mid(before).filter(" NServer logout error: ");
    ASSERT_EQ(lines.size(), 1);
    // The exact wording is checked only for drivers that are not bridged; for the others, the
    // single log entry is enough.
    if (!Bridged()) {
        EXPECT_TRUE(lines[0].contains(" NServer logout error: Нет соединения с сервером приложений."))
            << lines[0].toStdString();
    }

    // The server has to be running again for the second login, and is then stopped once more to
    // make Close(true) fail.
    App.Http().Start();
    Login(NServer);
    App.Http().Stop();
    try {
        NServer.Close(true);
        FAIL() << "no exception";
    } catch (const plat::Exception& e) {
        EXPECT_EQ(ErrorCodeOf(e), ServerConnectionInvalidCode);
    }
    EXPECT_FALSE(NServer.Active());
    EXPECT_EQ(NServer.InteractiveLockCount(), 0);
    // Leaves the server running for the teardown that follows.
    App.Http().Start();
}

// The session is dropped on the server only, so the client still takes itself for active and
// learns of the loss from the answer to its next task.
TEST_P(Session, ExpiredSessionAnswersTheSessionLostCode) {
    InitServer(NServer);
    Login(NServer);
    App.ExpireSessions();
    INServerTaskPtr task;
    GetNServerTaskIntf("report", "run", task);
    try {
        task->ExecResult();
        FAIL() << "no ENError";
    } catch (const ENError& e) {
        EXPECT_EQ(e.Code(), SessionLostCode);
    }
}

TEST_P(SessionHttp, ClientCompressionChoosesTheBinaryBody) {
    // Each setting gets its own TNServer. The last recorded request is the one Login sent, and
    // both the binary content type and the "method" header must appear with compression and be
    // absent without it.
    for (const bool compression : {true, false}) {
        TNServer server;
        InitServer(server, true, compression);
        Login(server);
        const RecordedRequest sent = App.Http().Requests().back();
        EXPECT_EQ(sent.ContentType().startsWith("application/octet-stream"), compression);
        EXPECT_EQ(sent.HasHeader("method"), compression);
        server.Close(true);
    }
}

TEST_P(SessionHttp, OpenWithoutInitReadsTheClientSettingsFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("qor2clnt.ini");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // ClientCompression is left out on purpose, to show that a missing key counts as on, while the
    // two false values differ in case.
    file.write(
        QStringLiteral("[SERVER]\nServerMode=http\nInteractive=false\nServerCompression=False\n[HTTP]\n"
                       "HttpLib=%1\nURL=%2\n")
            .arg(GetParam(), App.Url())
            .toUtf8());
    file.close();
    const QString previous = IniFileName;
    IniFileName = path;
    ResetClientIniParams();
    // Dropping the driver forces the following login to set itself up from the ini file named
    // above.
    NServer.Done();
    Login(NServer);
    // ResetClientIniParams goes with each change of IniFileName, here on the way back as well as
    // above. Both are restored before the checks.
    IniFileName = previous;
    ResetClientIniParams();
    EXPECT_TRUE(NServer.Active());
    EXPECT_EQ(NServer.ConnectionMode(), "HTTP");
    EXPECT_FALSE(NServer.Interactive());
    EXPECT_FALSE(NServer.ServerCompression());
    EXPECT_TRUE(NServer.ClientCompression());
    // ServerCompression=False shows on the wire as zip_result 0, against 1 in the login test
    // above.
    EXPECT_EQ(App.Tasks("SESSIONPROVIDER", "login")[0].Task.Attr("zip_result"), "0");
}

TEST_P(SessionHttp, OpenForDesignReadsTheDesignSettingsAndLogsInAsRoot) {
    QTemporaryDir dir;
    QFile file(dir.filePath("design.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("[SERVER]\nServerMode=HTTP\n[HTTP]\nHttpLib=%1\nURL=%2\n")
                   .arg(GetParam(), App.Url())
                   .toUtf8());
    file.close();
    App.AddUser("root", "секрет");
    // The file name is given bare, so the folder needs its closing slash, which
    // QTemporaryDir::path() does not supply. Each exchange keeps the old global for the end of the
    // test.
    const QString previousFolder = std::exchange(DesignSettingsFolder, dir.path() + "/");
    const QString previousFile = std::exchange(IniFileName, QStringLiteral("design.ini"));
    const QString previousPassword = std::exchange(DesignPassword, QStringLiteral("секрет"));
    NServer.Done();
    NServer.OpenForDesign();
    EXPECT_TRUE(NServer.Active());
    EXPECT_EQ(NServer.UserName(), "root");

    // Without a design settings file the design session goes to the bridge on this machine.
    NServer.Done();
    IniFileName = QStringLiteral("missing.ini");
    EXPECT_EQ(MessageOf([] { NServer.OpenForDesign(); }),
              "Необходимая библиотека \"libservintf.so\" не найдена!");
    EXPECT_FALSE(NServer.Active());
    DesignSettingsFolder = previousFolder;
    IniFileName = previousFile;
    DesignPassword = previousPassword;
}

INSTANTIATE_TEST_SUITE_P(EveryDriver, Session, testing::ValuesIn(ServerModes));
// SessionHttp derives from Session but is a separate suite, so the tests written for Session are
// not repeated here. The parameter goes into the ini files as HttpLib.
INSTANTIATE_TEST_SUITE_P(BothBackEnds, SessionHttp, testing::ValuesIn(HttpBackEnds));

// --- without a server --------------------------------------------------------------------

TEST(SessionState, ChecksRaiseTheirTexts) {
    TNServer server;
    EXPECT_FALSE(server.Initialized());
    EXPECT_EQ(server.ConnectionMode(), "");
    const auto message = [](const std::function<void()>& call) {
        try {
            call();
        } catch (const plat::Exception& e) {
            return e.Message();
        }
        // Returned as ordinary text, so that a check which fails to raise shows up as a readable
        // mismatch.
        return QStringLiteral("no exception");
    };
    EXPECT_EQ(message([&] { server.CheckInit(); }), "Server connection is not initialized");
    EXPECT_EQ(message([&] { server.CheckActive(); }), "Server connection not active");
    EXPECT_EQ(message([&] {
                  QString result;
                  server.ProcessJob("<X/>", result);
              }),
              "Server connection is not initialized");
    // Has to pass silently on a fresh server; an exception would fail the test.
    server.CheckInactive();
    server.Close(true); // nothing open: nothing to do
}

// DisableInteractive takes the same lock as AcquireInteractive. The lock goes through taken,
// refused with the count still 1, freed, taken by DisableInteractive, refused, freed, and taken
// again.
TEST(SessionState, InteractiveLockIsTakenOnceUntilGivenBack) {
    TNServer server;
    EXPECT_TRUE(server.AcquireInteractive());
    EXPECT_FALSE(server.AcquireInteractive());
    EXPECT_EQ(server.InteractiveLockCount(), 1);
    server.EnableInteractive();
    server.DisableInteractive();
    EXPECT_FALSE(server.AcquireInteractive());
    server.EnableInteractive();
    EXPECT_TRUE(server.AcquireInteractive());
}

TEST(SessionState, ServerParamsAreOnWhenEmptyOrTrue) {
    struct Case {
        QString interactive, server, client;
        bool i, s, c;
    };
    // Empty and "true" in any letter case mean on, and other texts mean off: "0" and "no" both
    // switch compression off.
    const Case cases[] = {
        {"false", "", "True", false, true, true},
        {"TRUE", "0", "no", true, false, false},
        {"", "tRuE", "FALSE", true, true, false},
    };
    for (const Case& c : cases) {
        TNServer server;
        server.SetServerParams(c.interactive, c.server, c.client);
        EXPECT_EQ(server.Interactive(), c.i) << c.interactive.toStdString();
        EXPECT_EQ(server.ServerCompression(), c.s) << c.server.toStdString();
        EXPECT_EQ(server.ClientCompression(), c.c) << c.client.toStdString();
    }
    // Without SetServerParams a server is not interactive, although an empty parameter would make
    // it so; both compressions start switched on.
    TNServer fresh;
    EXPECT_FALSE(fresh.Interactive());
    EXPECT_TRUE(fresh.ServerCompression());
    EXPECT_TRUE(fresh.ClientCompression());
}

// With mode corba and no [CORBA] section, Init raises an error quoting the ini file's name and
// leaves the server uninitialised. The same object can be initialised once the Server value is
// there.
TEST(SessionState, ServerModeOtherThanHttpChoosesTheBridgeDriver) {
    plat::TMemIniFile ini{QStringLiteral("/etc/qor/qor2clnt.ini")};
    ini.WriteString("SERVER", "ServerMode", "corba");
    TNServer server;
    EXPECT_EQ(MessageOf([&] { server.Init(&ini); }),
              "В ini-файле '/etc/qor/qor2clnt.ini' не найдены параметры соединения к серверу");
    EXPECT_FALSE(server.Initialized());
    ini.WriteString("CORBA", "Server", "host:2001");
    server.Init(&ini);
    EXPECT_EQ(server.ConnectionMode(), "CORBA");
}

namespace {

// A driver that answers the status in its array form.
class TArrayStatusDriver : public TSpyConnection {
public:
    // There is no inner driver, so a call that the base class forwards would go through a null
    // pointer. GetJobStatus avoids that by answering on its own.
    TArrayStatusDriver() : TSpyConnection(nullptr) {}
    plat::Variant GetJobStatus(qint32) override {
        // The order is amount, status and name for the whole job, then the same three for the
        // current step.
        return plat::VarArrayOf({3, 2, QStringLiteral("Расчёт"), 10, 4, QStringLiteral("строки")});
    }
};

} // namespace

// All six values differ, so two swapped fields can't go unnoticed. A status of 2 against an amount
// of 3 counts as unfinished.
TEST(SessionState, JobStatusInArrayFormFillsTheRecordInOrder) {
    TNServer server;
    server.Init(std::make_shared<TArrayStatusDriver>());
    TNServerJobStatus status;
    server.GetJobStatus(1, status);
    EXPECT_EQ(status.globalWorkAmount, 3);
    EXPECT_EQ(status.globalCompletionStatus, 2);
    EXPECT_EQ(status.globalTaskName, "Расчёт");
    EXPECT_EQ(status.localWorkAmount, 10);
    EXPECT_EQ(status.localCompletionStatus, 4);
    EXPECT_EQ(status.localTaskName, "строки");
    EXPECT_FALSE(status.Finished());
}
