#include "server/NServerHandlers.h"

#include "support/FakeServerDialogs.h"
#include "support/ServerFixture.h"

#include "platform/Application.h"
#include "platform/DialogBase.h"
#include "server/NServerExec.h"
#include "server/ServIntf.h"

using namespace nux;
using namespace nux::test;

namespace {

const QString Restore =
    QStringLiteral("confirmation: Нет соединения с сервером приложений.\r\rПопробовать восстановить?");

class TLoginAgain : public ILoginForm {
public:
    explicit TLoginAgain(std::function<bool()> login) : FLogin(std::move(login)) {}
    bool ReLogin() override {
        ++Calls;
        return FLogin();
    }
    int Calls = 0;

private:
    std::function<bool()> FLogin;
};

// Exceptions that reached the user interface thread's handler, by message.
class TReported {
public:
    TReported()
        : FPrevious(plat::SetOnException([this](const std::exception& e) {
              if (dynamic_cast<const plat::EAbort*>(&e))
                  return;
              Messages << GetErrorMsg(e);
              Codes << ErrorCodeOf(e);
          })) {}
    ~TReported() { plat::SetOnException(FPrevious); }
    QStringList Messages;
    QList<qint32> Codes;

private:
    plat::TExceptionEvent FPrevious;
};

class StdHandlers : public TServerTest {
protected:
    StdHandlers() {
        TNServerStdHandler::Install();
        Connect();
    }
    ~StdHandlers() override { UnregisterLoginForm(); }

    INServerTaskPtr task(const QString& name, const QString& action) {
        INServerTaskPtr made;
        GetNServerTaskIntf(Server, 1, name, action, made);
        return made;
    }
    // A job that is not waited for, whose result text (or the error's absence) is written down.
    void runAsync(const QString& name, QStringList& results) {
        INServerJobPtr job;
        task(name, "run")
            ->Exec(false, 0, job,
                   TNServerResultDataProc([&results](const QString& text, const INServerErrorPtr& e) {
                       results << (e ? QStringLiteral("error %1").arg(e->GetCode()) : text);
                   }));
    }

    TFakeServerDialogs Dialogs;
};

} // namespace

TEST_P(StdHandlers, IgnorableErrorIsSentAgainAsTheErrorDialogAnswers) {
    struct Case {
        int answer;
        int sends;
        std::vector<std::pair<QString, QString>> ignored; // attributes of the resent ignore element
    };
    const Case cases[] = {
        {plat::mrYes, 2, {{"id", "77"}, {"param", "LIMIT"}}},
        {plat::mrYesToAll, 2, {{"id", "77"}}},
        {plat::mrCancel, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        const QString name = QStringLiteral("PAY%1").arg(c.answer);
        App.AddError(
            {name, "post", ServerErrorText(77, "Превышен лимит", true, {{"77", "LIMIT"}}), {"77"}, -1});
        Dialogs.OnErrorDlg = [&](const INServerErrorInfo& error) {
            EXPECT_TRUE(error.IgnoreParamsAssigned());
            return c.answer;
        };
        Dialogs.Shown.clear();
        if (c.answer == plat::mrCancel) {
            EXPECT_THROW(task(name, "post")->ExecResult(), plat::EAbort); // silent
        } else {
            EXPECT_EQ(task(name, "post")->ExecResult(), "<RESULT/>");
        }
        EXPECT_EQ(Dialogs.Shown, QStringList{"error: Превышен лимит"});
        const std::vector<AppCall> sent = App.Tasks(name, "post");
        ASSERT_EQ(int(sent.size()), c.sends);
        if (c.sends == 2) {
            const auto ignored = sent[1].Task.ChildrenNamed("ignore_exception");
            ASSERT_EQ(ignored.size(), 1u);
            EXPECT_EQ(ignored[0]->Attributes, c.ignored);
        }
    }
}

TEST_P(StdHandlers, ErrorThatCannotBeIgnoredShowsNothingAndRaises) {
    App.AddError({"REPORT", "run", ServerErrorText(55, "Отчёт недоступен"), {}, -1});
    EXPECT_THROW(task("REPORT", "run")->ExecResult(), ENError);
    EXPECT_TRUE(Dialogs.Shown.isEmpty());
}

TEST_P(StdHandlers, LostSessionIsLoggedInAgainThroughTheLoginFormAndTheJobResent) {
    const qint64 first = Server.SessionID();
    const auto form = std::make_shared<TLoginAgain>([this] {
        Server.Close(false); // the logout meets the lost session too; nobody is asked about it
        Login(Server);
        return true;
    });
    RegisterLoginForm(form);
    App.ExpireSessions();
    EXPECT_EQ(task("REPORT", "run")->ExecResult(), "<RESULT/>");
    EXPECT_EQ(form->Calls, 1);
    const std::vector<AppCall> sent = App.Tasks("REPORT", "run");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].SessionId, QString::number(first));
    EXPECT_EQ(sent[1].SessionId, QString::number(App.LastSessionId()));
    EXPECT_NE(App.LastSessionId(), first);
    EXPECT_EQ(Dialogs.MainFormClosed, 0);
    EXPECT_EQ(Server.InteractiveLockCount(), 0);
}

TEST_P(StdHandlers, LostSessionWithoutLoginFormClosesTheMainFormAndSendsNothingMore) {
    App.ExpireSessions();
    EXPECT_THROW(task("REPORT", "run")->ExecResult(), plat::EAbort);
    EXPECT_EQ(Dialogs.MainFormClosed, 1);
    EXPECT_EQ(App.Tasks("REPORT").size(), 1u);
    EXPECT_EQ(Server.InteractiveLockCount(), 0);
}

TEST_P(StdHandlers, ConnectionLostWhilePollingIsRestoredAfterTheServerComesBack) {
    for (const int answer : {plat::mrYes, plat::mrNo}) {
        SCOPED_TRACE(answer);
        const auto clock = std::make_shared<TGatedJobClock>();
        TScopedJobClock useClock(clock);
        App.AddJob("REPORT", "run", 5, "<RESULT/>");
        Dialogs.Shown.clear();
        Dialogs.OnMsgDlg = [&](plat::TMsgDlgType, const QString&, plat::TMsgDlgButtons buttons) {
            EXPECT_EQ(buttons, plat::mbYesNo);
            App.Http().Start(); // same port
            App.AddJob("REPORT", "run", 0, "<RESULT restored=\"1\"/>");
            return answer;
        };
        const std::size_t before = App.Tasks("REPORT").size();
        QStringList results;
        runAsync("REPORT", results);
        ASSERT_TRUE(clock->WaitForPauses(1));
        App.Http().Stop();
        clock->Release();
        ASSERT_TRUE(Ui->ProcessUntil([&] { return !results.isEmpty() && NServerRunningJobCount() == 0; }));
        Ui->ProcessPending();
        EXPECT_EQ(Dialogs.Shown, QStringList{Restore});
        if (answer == plat::mrYes) {
            EXPECT_EQ(results, QStringList({"error -2147467260", "<RESULT restored=\"1\"/>"}));
            EXPECT_EQ(App.Tasks("REPORT").size(), before + 2);
        } else {
            EXPECT_EQ(results, QStringList{"error -2147467260"});
            EXPECT_EQ(App.Tasks("REPORT").size(), before + 1);
        }
        EXPECT_EQ(Server.InteractiveLockCount(), 0);
    }
}

TEST_P(StdHandlers, ConnectionLostDuringOpenRaisesToTheCaller) {
    TNServer other;
    InitServer(other);
    App.Http().Stop();
    try {
        Login(other);
        FAIL() << "no exception";
    } catch (const plat::Exception& e) {
        EXPECT_EQ(ErrorCodeOf(e), ServerConnectionInvalidCode);
    }
    App.Http().Start();
    EXPECT_FALSE(other.Active());
    EXPECT_TRUE(Dialogs.Shown.isEmpty());
}

// The first prompt is open (its modal loop runs the user interface thread's calls) when the
// second job's result arrives: that one finds the lock held and its error is raised.
TEST_P(StdHandlers, TwoJobsLosingTheConnectionAtOnceAskOnce) {
    const auto clock = std::make_shared<TGatedJobClock>();
    TScopedJobClock useClock(clock);
    App.AddJob("REPORT", "run", 5, "<RESULT/>");
    TReported reported;
    Dialogs.OnMsgDlg = [&](plat::TMsgDlgType, const QString&, plat::TMsgDlgButtons) {
        EXPECT_TRUE(Ui->ProcessUntil([&] { return !reported.Messages.isEmpty(); }));
        return plat::mrNo;
    };
    QStringList results;
    runAsync("REPORT", results);
    runAsync("REPORT", results);
    ASSERT_TRUE(clock->WaitForPauses(2));
    App.Http().Stop();
    clock->Release(2);
    ASSERT_TRUE(Ui->ProcessUntil([&] { return results.size() == 2 && NServerRunningJobCount() == 0; }));
    Ui->ProcessPending();
    App.Http().Start();
    EXPECT_EQ(Dialogs.Shown, QStringList{Restore});
    ASSERT_EQ(reported.Messages.size(), 1);
    EXPECT_EQ(reported.Codes, QList<qint32>{ServerConnectionInvalidCode});
    EXPECT_EQ(Server.InteractiveLockCount(), 0);
}

TEST_P(StdHandlers, RegisteredConfirmationSetsTheAttributeAsAnswered) {
    TNServerStdHandler::RegisterConfirm(91, "FORCE", {plat::mbYes, plat::mbCancel, plat::mbAbort});
    struct Case {
        int answer;
        QString force; // of the resent request; empty: not resent
    };
    for (const Case& c : {Case{plat::mrYes, "1"}, Case{plat::mrCancel, "0"}, Case{plat::mrAbort, ""}}) {
        SCOPED_TRACE(c.answer);
        const QString name = QStringLiteral("DOC%1").arg(c.answer);
        App.AddError({name, "post", ServerErrorText(91, "Документ изменён. Сохранить?"), {}, 1});
        Dialogs.OnMsgDlg = [&](plat::TMsgDlgType type, const QString& msg, plat::TMsgDlgButtons buttons) {
            EXPECT_EQ(type, plat::mtConfirmation);
            EXPECT_EQ(msg, "Документ изменён. Сохранить?");
            EXPECT_EQ(buttons, plat::TMsgDlgButtons({plat::mbYes, plat::mbCancel, plat::mbAbort}));
            return c.answer;
        };
        if (c.force.isEmpty()) {
            EXPECT_THROW(task(name, "post")->ExecResult(), plat::EAbort);
        } else {
            EXPECT_EQ(task(name, "post")->ExecResult(), "<RESULT/>");
        }
        const std::vector<AppCall> sent = App.Tasks(name, "post");
        ASSERT_EQ(sent.size(), c.force.isEmpty() ? 1u : 2u);
        if (!c.force.isEmpty()) {
            EXPECT_EQ(sent[1].Task.Attr("FORCE"), c.force);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryDriver, StdHandlers, testing::ValuesIn(ServerModes));
