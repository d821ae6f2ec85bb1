/*
 * Follows server tasks from the request XML to the delivered result, with the status window
 * replaced by a fake that records its calls. The factory tests only build requests, while the
 * fixture's tests connect first and run once for each value in ServerModes. Progress is driven by
 * a gated clock: a started job moves on when the test releases steps, either from the hook run as
 * the modal window opens or after Exec has returned. Jobs, clock and window hooks therefore have
 * to be set up before Exec. Where Exec returns before the result, ProcessUntil runs the user
 * interface until the callback has fired.
 */
#include "server/NServerExec.h"

#include "support/ServerFixture.h"

#include "platform/Application.h"
#include "qo_lib_rt/Xmlutils.h"
#include "support/FakeStatusForm.h"

using namespace nux;
using namespace nux::test;

namespace {

// Windows needs the Ui of the base class, which is built before it and destroyed after it. The
// fake windows are in place before the constructor body connects.
class Tasks : public TServerTest {
protected:
    Tasks() { Connect(); }

    INServerTaskPtr task(const QString& name, const QString& action) {
        INServerTaskPtr made;
        GetNServerTaskIntf(Server, name, action, made);
        return made;
    }

    TScopedFakeStatusForms Windows{*Ui};
};

} // namespace

// Type 1 turns the name into an upper-case root element, while type 2 keeps the root REFERENCE and
// puts the name, its case unchanged, in ref_name. An empty action leaves the attribute out.
TEST(TaskFactory, ProcTypeBuildsTheRootElement) {
    struct Case {
        int procType;
        QString name;
        QString action;
        QString xml;
    };
    const Case cases[] = {
        {1, "sessionprovider", "login", "<SESSIONPROVIDER action=\"login\"/>"},
        {1, "Public", "", "<PUBLIC/>"},
        {2, "Payments", "", "<REFERENCE ref_name=\"Payments\"/>"},
        {2, "Payments", "get", "<REFERENCE ref_name=\"Payments\" action=\"get\"/>"},
    };
    for (const Case& c : cases) {
        INServerTaskPtr made;
        GetNServerTaskIntf(c.procType, c.name, c.action, made);
        EXPECT_EQ(made->GetXML(), c.xml);
        // No server is passed to this overload, so the task must refer to the global one;
        // addresses are compared to prove it is that very object.
        EXPECT_EQ(&made->GetServer(), &NServer);
    }
    INServerTaskPtr made;
    try {
        GetNServerTaskIntf(3, "X", "a", made);
        FAIL() << "no exception";
    } catch (const plat::Exception& e) {
        EXPECT_EQ(e.Message(), "GetNServerTaskIntf: Invalid ProcType!");
    }
}

TEST(TaskFactory, AttributesAndCDataOfTheRequest) {
    INServerTaskPtr made;
    GetNServerTaskIntf("doc", "save", made);
    // An attribute that was never set reads as null, whereas a missing CDATA section, checked at
    // the end, reads as an empty string.
    EXPECT_TRUE(made->GetAttribute("ID").IsNull());
    made->SetAttribute("ID", qint64(42));
    made->SetAttribute("NAME", QStringLiteral("Смета"));
    EXPECT_EQ(plat::VarToStr(made->GetAttribute("ID")), "42");
    made->SetCData("BODY", QStringLiteral("a]]>b"));
    // Setting the same section again replaces its text, so the XML below holds a single BODY.
    made->SetCData("BODY", QStringLiteral("текст"));
    EXPECT_EQ(made->GetCData("BODY"), "текст");
    EXPECT_EQ(made->GetXML(),
              "<DOC action=\"save\" ID=\"42\" NAME=\"Смета\"><BODY><![CDATA[текст]]></BODY></DOC>");
    EXPECT_EQ(made->GetCData("NONE"), "");
}

TEST_P(Tasks, WaitingExecAnsweredAtOnceShowsNoWindow) {
    // No window appears in either case, though the first call passes the default flags: one task
    // is answered at once, and the other is a two-step job that ExecResult waits for.
    TScopedJobClock useClock(std::make_shared<TFakeJobClock>());
    INServerJobPtr job;
    QString text;
    task("report", "run")
        ->Exec(true, NServerExecDefaultFlags, job,
               TNServerResultDataProc([&](const QString& t, const INServerErrorPtr&) { text = t; }));
    EXPECT_EQ(text, "<RESULT/>");
    EXPECT_TRUE(Windows.Made.empty());
    App.AddJob("REPORT", "long", 2, "<RESULT long=\"1\"/>");
    EXPECT_EQ(task("report", "long")->ExecResult(), "<RESULT long=\"1\"/>");
    EXPECT_TRUE(Windows.Made.empty());
}

TEST_P(Tasks, StartedJobWithAllFlagsShowsAModalWindowWithBothButtonsUntilTheResultCloses) {
    const auto clock = std::make_shared<TGatedJobClock>();
    TScopedJobClock useClock(clock);
    // The steps are released only when the window is being shown, so their statuses find it open.
    // One release for each of the three steps lets the job end and close the window.
    Windows.OnShowModal = [clock] { clock->Release(3); };
    App.AddJob("REPORT", "run", 3, "<RESULT done=\"1\"/>");
    INServerJobPtr job;
    QString text;
    int results = 0;
    task("report", "run")
        ->Exec(false, NServerExecDefaultFlags, job,
               TNServerResultDataProc([&](const QString& t, const INServerErrorPtr& e) {
                   ++results;
                   text = t;
                   EXPECT_FALSE(e);
               }));
    // The result has closed the modal window by the time Exec returns, so the checks need no
    // ProcessUntil.
    ASSERT_EQ(Windows.Made.size(), 1u);
    const TFakeStatusForm& window = *Windows.Made[0];
    // Only the button bits reach the window's kind; being modal shows in the recorded ShowModal
    // call instead.
    EXPECT_EQ(window.Kind, StatusFormCancelButton | StatusFormBackgroundButton);
    EXPECT_EQ(results, 1);
    EXPECT_EQ(text, "<RESULT done=\"1\"/>");
    // The first status may come before the window exists, and is then not shown; the others are
    // shown in order.
    QStringList calls = window.Calls;
    // Step 0 leaves two entries right after ShowModal, its text and its position, so both are
    // taken out.
    if (calls.value(1) == u"info:Шаг 0")
        calls.remove(1, 2);
    const QStringList expected = {"ShowModal",  "info:Шаг 1",   "position:1/3", "info:Шаг 2", "position:2/3",
                                  "info:Шаг 3", "position:3/3", "Hide",         "Close"};
    EXPECT_EQ(calls, expected);
}

TEST_P(Tasks, CancelButtonCancelsTheJobOnTheServer) {
    const auto clock = std::make_shared<TGatedJobClock>();
    TScopedJobClock useClock(clock);
    // With 1000 steps and a single release the job cannot end by itself, so a result can only come
    // from the cancellation.
    App.AddJob("REPORT", "run", 1000, "<RESULT/>");
    App.SetCancelledResult("<RESULT cancelled=\"1\"/>");
    Windows.OnShowModal = [clock] { clock->Release(); };
    Windows.PressAfterStatuses = 1;
    // Result 2 is the cancel button; the background test presses 1.
    Windows.PressResult = 2;
    INServerJobPtr job;
    QString text;
    task("report", "run")
        ->Exec(false, NServerExecDefaultFlags, job,
               TNServerResultDataProc([&](const QString& t, const INServerErrorPtr&) { text = t; }));
    ASSERT_EQ(App.Calls("job_cancel").size(), 1u);
    EXPECT_EQ(App.Calls("job_cancel")[0].JobId, QString::number(job->GetJobId()));
    // Exec returned when the button ended the modal showing, and the cancelled job's result comes
    // only later.
    ASSERT_TRUE(Ui->ProcessUntil([&] { return !text.isEmpty(); }));
    EXPECT_EQ(text, "<RESULT cancelled=\"1\"/>");
    // The window was let go when its modal showing ended: the result does not touch it.
    EXPECT_FALSE(Windows.Made[0]->Calls.contains("Hide"));
    EXPECT_FALSE(Windows.Made[0]->Calls.contains("Close"));
}

TEST_P(Tasks, BackgroundButtonLetsTheJobRunOnAndItsResultStillArrives) {
    const auto clock = std::make_shared<TGatedJobClock>();
    TScopedJobClock useClock(clock);
    // Two steps but one release while the window is open: the job is still running when Exec
    // returns, and the second release below finishes it.
    App.AddJob("REPORT", "run", 2, "<RESULT background=\"1\"/>");
    Windows.OnShowModal = [clock] { clock->Release(); };
    Windows.PressAfterStatuses = 1;
    Windows.PressResult = 1;
    INServerJobPtr job;
    QString text;
    task("report", "run")
        ->Exec(false, NServerExecDefaultFlags, job,
               TNServerResultDataProc([&](const QString& t, const INServerErrorPtr&) { text = t; }));
    EXPECT_TRUE(text.isEmpty());
    EXPECT_TRUE(job->IsRunning());
    clock->Release();
    ASSERT_TRUE(Ui->ProcessUntil([&] { return !text.isEmpty(); }));
    EXPECT_EQ(text, "<RESULT background=\"1\"/>");
    // Leaving the window by the background button must not send a cancel to the server.
    EXPECT_EQ(App.CallCount("job_cancel"), 0);
}

TEST_P(Tasks, WindowWithoutModalBitIsShownAndClosedByTheResult) {
    const auto clock = std::make_shared<TGatedJobClock>();
    TScopedJobClock useClock(clock);
    App.AddJob("REPORT", "run", 1, "<RESULT/>");
    INServerJobPtr job;
    bool delivered = false;
    task("report", "run")
        ->Exec(false, NServerExecStatus | NServerExecCancelButton, job,
               TNServerTaskResultProc(
                   [&](const INServerJobPtr&, const INServerErrorPtr&, bool&) { delivered = true; }));
    ASSERT_EQ(Windows.Made.size(), 1u);
    EXPECT_EQ(Windows.Made[0]->Kind, StatusFormCancelButton);
    // The step is released only after Exec has returned, which shows that without the modal bit
    // Exec does not wait for the job.
    clock->Release();
    ASSERT_TRUE(Ui->ProcessUntil([&] { return delivered; }));
    EXPECT_EQ(Windows.Made[0]->Calls.front(), "Show");
    // Only the first and the last two calls are compared, so the test does not depend on which
    // statuses arrive in between.
    EXPECT_EQ(Windows.Made[0]->Calls.mid(Windows.Made[0]->Calls.size() - 2), QStringList({"Hide", "Close"}));
}

TEST_P(Tasks, StatusOfOneStepRunsTheBarAsMarquee) {
    const auto clock = std::make_shared<TGatedJobClock>();
    TScopedJobClock useClock(clock);
    Windows.OnShowModal = [clock] { clock->Release(); };
    App.AddJob("REPORT", "run", 1, "<RESULT/>");
    INServerJobPtr job;
    // The result callback is empty here, and the job must still run to its end and close the
    // window.
    task("report", "run")->Exec(false, NServerExecStatus | NServerExecModal, job, TNServerResultDataProc());
    ASSERT_EQ(Windows.Made.size(), 1u);
    EXPECT_TRUE(Windows.Made[0]->Calls.contains("marquee"));
    // With one step in all the bar gets no position, unlike the three-step job above, which
    // reports 1/3, 2/3 and 3/3.
    EXPECT_FALSE(Windows.Made[0]->Calls.join(' ').contains("position:"));
}

TEST_P(Tasks, UnhandledServerErrorRaisesENErrorWithTheServersMessage) {
    App.AddError({"REPORT", "run", ServerErrorText(55, "Отчёт недоступен"), {}, -1});
    try {
        // Neither a callback nor a handler takes the error here, so ExecResult raises it with the
        // server's own code and text.
        task("report", "run")->ExecResult();
        FAIL() << "no ENError";
    } catch (const ENError& e) {
        EXPECT_EQ(e.Code(), 55);
        EXPECT_EQ(e.Msg(), "Отчёт недоступен");
    }
}

// The case: the default handler ignores the error, and the request goes again with the
// ignored code and parameter, which the server then lets through.
TEST_P(Tasks, IgnorableErrorOfferedToTheDefaultHandlerIsSentAgainWithTheIgnoredCodes) {
    App.AddError(
        {"PAYMENT", "post", ServerErrorText(77, "Превышен лимит", true, {{"77", "LIMIT"}}), {"77"}, -1});
    int offered = 0;
    TNServerErrorHandlers::SetDefaultHandler(
        [&](const INServerJobPtr& job, const INServerErrorPtr& error, bool& handled) {
            ++offered;
            // A failed ASSERT leaves only this lambda and not the test; handled then stays as it
            // was passed in.
            ASSERT_TRUE(error->GetHasIgnoreParams());
            // Copies the pair "77" and "LIMIT" from the error into the job's request, so it has to
            // come before the request is sent again.
            error->ApplyIgnoreParams(job, false);
            handled = true;
            error->SetHandled(true);
        });
    EXPECT_EQ(task("payment", "post")->ExecResult(), "<RESULT/>");
    EXPECT_EQ(offered, 1);
    const std::vector<AppCall> sent = App.Tasks("PAYMENT", "post");
    // The first request went without an ignore_exception element and got the error; the second
    // carries exactly one.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(sent[0].Task.ChildrenNamed("ignore_exception").empty());
    const auto ignored = sent[1].Task.ChildrenNamed("ignore_exception");
    ASSERT_EQ(ignored.size(), 1u);
    EXPECT_EQ(ignored[0]->Attributes,
              (std::vector<std::pair<QString, QString>>{{"id", "77"}, {"param", "LIMIT"}}));
    EXPECT_TRUE(sent[0].Reply.startsWith("error:"));
}

TEST_P(Tasks, RetryFromTheResultCallbackShowsTheWindowAgainAndSendsTheSameElement) {
    const auto clock = std::make_shared<TGatedJobClock>();
    TScopedJobClock useClock(clock);
    App.AddJob("REPORT", "run", 1, "<RESULT/>");
    INServerJobPtr job;
    int results = 0;
    task("report", "run")
        ->Exec(false, NServerExecStatus, job,
               TNServerTaskResultProc([&](const INServerJobPtr&, const INServerErrorPtr&, bool& retry) {
                   // True for the first result only: results becomes 1 and asks for another run,
                   // then 2 and stops. Always asking would repeat the job without end.
                   retry = ++results == 1;
               }));
    // One step for each of the two runs, as the job has a single step.
    clock->Release(2);
    ASSERT_TRUE(Ui->ProcessUntil([&] { return results == 2; }));
    const std::vector<AppCall> sent = App.Tasks("REPORT", "run");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].Task.Attributes, sent[1].Task.Attributes);
    const QStringList& calls = Windows.Made[0]->Calls;
    // The same window is shown again for the second run and is closed after the last result.
    EXPECT_EQ(calls.count("Show"), 2);
    EXPECT_EQ(calls.back(), "Close");
}

// A result that raises on the user interface thread still closes its window; the error reaches
// the application's handler instead of leaving the modal showing open.
TEST_P(Tasks, RaisingResultHandlerClosesTheModalWindow) {
    const auto clock = std::make_shared<TGatedJobClock>();
    TScopedJobClock useClock(clock);
    // The job ends with an error text as its result. As the callback is empty, nothing handles the
    // error and it is raised on the user interface thread.
    App.AddJob("REPORT", "run", 1, ServerErrorText(56, "Сбой отчёта"));
    Windows.OnShowModal = [clock] { clock->Release(); };
    QStringList reported;
    const plat::TExceptionEvent previous =
        plat::SetOnException([&](const std::exception& e) { reported << plat::ExceptionMessage(e); });
    INServerJobPtr job;
    task("report", "run")->Exec(false, NServerExecDefaultFlags, job, TNServerResultDataProc());
    // The previous handler is put back before the first ASSERT, which could leave the test early
    // and keep a handler that refers to the local list.
    plat::SetOnException(previous);
    ASSERT_EQ(Windows.Made.size(), 1u);
    EXPECT_EQ(Windows.Made[0]->Calls.mid(Windows.Made[0]->Calls.size() - 2), QStringList({"Hide", "Close"}));
    ASSERT_EQ(reported.size(), 1);
    EXPECT_TRUE(reported[0].contains("Сбой отчёта"));
}

INSTANTIATE_TEST_SUITE_P(EveryDriver, Tasks, testing::ValuesIn(ServerModes));
