#include "server/NServerJobs.h"

#include "support/ServerFixture.h"

#include "qo_lib_rt/Xmlutils.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QEventLoop>
#include <thread>

using namespace nux;
using namespace nux::test;

namespace {

qo::TXmlElement request(const QString& xml) {
    return qo::LoadFromXML(xml).DocumentElement();
}

// What a job delivered, and where.
struct TDelivery {
    int Count = 0;
    QString Result;
    bool OnUiThread = false;
};

TNServerJobResultProc recordInto(TDelivery& delivery, const TTestDispatcher& ui) {
    return [&delivery, &ui](const INServerJobPtr& job, bool&) {
        ++delivery.Count;
        delivery.Result = job->GetResult();
        delivery.OnUiThread = ui.IsUiThread();
    };
}

class Jobs : public TServerTest {
protected:
    Jobs() { Connect(); }

    INServerJobPtr job(const QString& xml, int flags = NServerJobSendFromCaller) {
        INServerJobPtr made;
        GetNServerJobIntf(Server, request(xml), flags, made);
        return made;
    }
    std::vector<AppCall> statusCalls() const { return App.Calls(QStringLiteral("job_get_status")); }
};

} // namespace

TEST_P(Jobs, AnswerWithoutJobStartedIsDeliveredAtOnce) {
    TDelivery delivery;
    const INServerJobPtr made = job("<REPORT action=\"run\"/>");
    made->Execute(false, recordInto(delivery, *Ui));
    EXPECT_FALSE(made->IsRunning());
    EXPECT_EQ(made->GetJobId(), -1);
    EXPECT_EQ(delivery.Count, 1);
    EXPECT_EQ(delivery.Result, "<RESULT/>");
    // The double refuses a request whose TRUST_CODE it does not recompute.
    EXPECT_FALSE(delivery.Result.startsWith("error:"));
    made->Cancel(); // without a polling task: nothing is sent
    EXPECT_EQ(App.CallCount("job_cancel"), 0);
}

TEST_P(Jobs, RequestIsStampedWithTimeoutTrustCodeAndZipResult) {
    struct Case {
        QString xml;
        bool wait;
        bool serverCompression;
        QString expected;
    };
    const QString trust = NServerTrustCode(request("<REPORT action=\"run\"/>"));
    const Case cases[] = {
        {"<REPORT action=\"run\"/>", false, true,
         "<REPORT action=\"run\" timeout=\"1000\" TRUST_CODE=\"" + trust + "\" zip_result=\"1\"/>"},
        {"<REPORT action=\"run\"/>", true, true,
         "<REPORT action=\"run\" TRUST_CODE=\"" + trust + "\" zip_result=\"1\"/>"},
        {"<REPORT action=\"run\" timeout=\"5\"/>", false, false,
         "<REPORT action=\"run\" timeout=\"5\" TRUST_CODE=\"" + trust + "\" zip_result=\"0\"/>"},
    };
    for (const Case& c : cases) {
        TNServer server;
        InitServer(server, c.serverCompression);
        Login(server);
        INServerJobPtr made;
        GetNServerJobIntf(server, request(c.xml), made);
        made->Execute(c.wait, nullptr);
        EXPECT_EQ(made->GetRequest().Xml(), c.expected);
        EXPECT_EQ(App.Calls().back().Task.AttrNames(), ParseXml(c.expected).AttrNames());
        server.Done();
    }
}

TEST_P(Jobs, TrustCodeIsTheDigestOfNameAndTheSixAttributes) {
    const auto md5 = [](const QByteArray& text) {
        return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex());
    };
    EXPECT_EQ(NServerTrustCode(request("<DATASETFETCH action=\"fetch\" providerName=\"P\"/>")),
              md5("DATASETFETCHfetch"));
    EXPECT_EQ(NServerTrustCode(request("<REFERENCE ref_name=\"Платежи\" DOCUMENTCLASS_ID=\"4\" ID=\"1\" "
                                       "VERSION=\"2\" DOCUMENT_ID=\"3\" action=\"a\"/>")),
              md5("REFERENCEa1234" + QByteArray("\xcf\xeb\xe0\xf2\xe5\xe6\xe8")));
}

// The pauses run on a fake clock: the double stamps each status query with the clock's time.
TEST_P(Jobs, StartedJobIsPolledOnTheScheduleAndDeliveredOnTheUserInterfaceThread) {
    const auto clock = std::make_shared<TFakeJobClock>();
    TScopedJobClock useClock(clock);
    App.SetClock([clock] { return clock->Now(); });
    App.AddJob("REPORT", "run", 8, "<RESULT rows=\"8\"/>");

    TDelivery delivery;
    QStringList statuses;
    bool statusOffUiThread = false;
    const INServerJobPtr made = job("<REPORT action=\"run\"/>");
    made->SetStatusProc([&](const TNServerJobStatus& status) {
        statusOffUiThread |= !Ui->IsUiThread();
        statuses << QStringLiteral("%1/%2 %3")
                        .arg(status.globalCompletionStatus)
                        .arg(status.globalWorkAmount)
                        .arg(status.globalTaskName);
    });
    made->Execute(false, recordInto(delivery, *Ui));
    EXPECT_EQ(delivery.Count, 0);
    ASSERT_TRUE(Ui->ProcessUntil([&] {
        // Read while the pool writes: these must be safe from the user interface thread.
        (void)made->IsRunning();
        (void)made->GetJobId();
        return delivery.Count > 0;
    }));
    EXPECT_FALSE(made->IsRunning());
    EXPECT_EQ(delivery.Count, 1);
    EXPECT_TRUE(delivery.OnUiThread);
    EXPECT_EQ(delivery.Result, "<RESULT rows=\"8\"/>");
    EXPECT_FALSE(statusOffUiThread);
    ASSERT_EQ(statuses.size(), 9);
    EXPECT_EQ(statuses.front(), "0/8 Шаг 0");
    EXPECT_EQ(statuses.back(), "8/8 Шаг 8");

    EXPECT_EQ(clock->Pauses(), std::vector<int>({500, 1000, 2000, 4000, 8000, 16000, 30000, 30000}));
    std::vector<qint64> stamps;
    for (const AppCall& call : statusCalls()) {
        stamps.push_back(call.Stamp);
        EXPECT_EQ(call.JobId, "17");
    }
    EXPECT_EQ(stamps, std::vector<qint64>({0, 500, 1500, 3500, 7500, 15500, 31500, 61500, 91500}));
    ASSERT_EQ(App.CallCount("job_fetch"), 1);
    EXPECT_EQ(App.Calls().back().Method, "job_fetch");
}

TEST_P(Jobs, FinishedAtTheFirstQueryIsFetchedWithoutAPause) {
    const auto clock = std::make_shared<TFakeJobClock>();
    TScopedJobClock useClock(clock);
    App.AddJob("REPORT", "run", 0, "<RESULT/>");
    TDelivery delivery;
    const INServerJobPtr made = job("<REPORT action=\"run\"/>");
    made->Execute(false, recordInto(delivery, *Ui));
    ASSERT_TRUE(Ui->ProcessUntil([&] { return delivery.Count > 0; }));
    EXPECT_TRUE(clock->Pauses().empty());
    EXPECT_EQ(statusCalls().size(), 1u);
    EXPECT_EQ(App.CallCount("job_fetch"), 1);
}

// The real clock, once: one pause of half a second between the two status queries.
TEST_P(Jobs, RealPausesEndAndTheResultArrives) {
    App.AddJob("REPORT", "run", 1, "<RESULT real=\"1\"/>");
    TDelivery delivery;
    const INServerJobPtr made = job("<REPORT action=\"run\"/>");
    made->Execute(false, recordInto(delivery, *Ui));
    ASSERT_TRUE(Ui->ProcessUntil([&] { return delivery.Count > 0; }));
    EXPECT_EQ(delivery.Result, "<RESULT real=\"1\"/>");
    EXPECT_EQ(statusCalls().size(), 2u);
}

// The caller waits on the user interface thread while the job reports statuses to that thread.
TEST_P(Jobs, WaitingCallerWithStatusCallbackIsServedAndDoesNotDeadlock) {
    const auto clock = std::make_shared<TFakeJobClock>();
    TScopedJobClock useClock(clock);
    App.AddJob("REPORT", "run", 3, "<RESULT waited=\"1\"/>");
    TDelivery delivery;
    int statuses = 0;
    bool statusOnUiThread = true;
    const INServerJobPtr made = job("<REPORT action=\"run\"/>");
    made->SetStatusProc([&](const TNServerJobStatus&) {
        ++statuses;
        statusOnUiThread &= Ui->IsUiThread();
    });
    made->Execute(true, recordInto(delivery, *Ui));
    EXPECT_EQ(delivery.Count, 1);
    EXPECT_TRUE(delivery.OnUiThread);
    EXPECT_EQ(delivery.Result, "<RESULT waited=\"1\"/>");
    EXPECT_EQ(statuses, 4);
    EXPECT_TRUE(statusOnUiThread);
    EXPECT_FALSE(made->IsRunning());
}

// A waiting caller on another thread gets its result callback in its own thread.
TEST_P(Jobs, WaitingWorkerThreadGetsItsResultInItsOwnThread) {
    const auto clock = std::make_shared<TFakeJobClock>();
    TScopedJobClock useClock(clock);
    App.AddJob("REPORT", "run", 2, "<RESULT/>");
    std::atomic<bool> done = false;
    std::atomic<bool> inWorker = false;
    std::thread worker([&] {
        INServerJobPtr made;
        GetNServerJobIntf(Server, request("<REPORT action=\"run\"/>"), made);
        const std::thread::id self = std::this_thread::get_id();
        made->Execute(
            true, [&, self](const INServerJobPtr&, bool&) { inWorker = std::this_thread::get_id() == self; });
        done = true;
    });
    ASSERT_TRUE(Ui->ProcessUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_TRUE(inWorker);
}

TEST_P(Jobs, CancelAsksTheServerAndWakesThePollWhichDeliversTheEnd) {
    const auto clock = std::make_shared<TGatedJobClock>();
    TScopedJobClock useClock(clock);
    App.AddJob("REPORT", "run", 1000, "<RESULT/>");
    App.SetCancelledResult("<RESULT cancelled=\"yes\"/>");
    TDelivery delivery;
    const INServerJobPtr made = job("<REPORT action=\"run\"/>");
    made->Execute(false, recordInto(delivery, *Ui));
    ASSERT_TRUE(clock->WaitForPauses(1));
    EXPECT_EQ(made->GetJobId(), 17);
    made->Cancel();
    ASSERT_TRUE(Ui->ProcessUntil([&] { return delivery.Count > 0; }));
    EXPECT_EQ(clock->Woken(), 1);
    EXPECT_EQ(delivery.Result, "<RESULT cancelled=\"yes\"/>");
    const std::vector<AppCall> cancels = App.Calls("job_cancel");
    ASSERT_EQ(cancels.size(), 1u);
    EXPECT_EQ(cancels[0].JobId, "17");
    EXPECT_EQ(statusCalls().size(), 2u);
}

TEST_P(Jobs, ServerStoppedWhilePollingGivesTheClientErrorTextOfTheLostConnection) {
    const auto clock = std::make_shared<TGatedJobClock>();
    TScopedJobClock useClock(clock);
    App.AddJob("REPORT", "run", 5, "<RESULT/>");
    TDelivery delivery;
    const INServerJobPtr made = job("<REPORT action=\"run\"/>");
    made->Execute(false, recordInto(delivery, *Ui));
    ASSERT_TRUE(clock->WaitForPauses(1));
    App.Http().Stop();
    clock->Release();
    ASSERT_TRUE(Ui->ProcessUntil([&] { return delivery.Count > 0; }));
    EXPECT_TRUE(delivery.Result.startsWith("exception:<ERROR code=\"-2147467260\">"))
        << delivery.Result.toStdString();
    INServerErrorPtr error;
    ASSERT_TRUE(TNServerResult::GetError(delivery.Result, error));
    EXPECT_EQ(error->GetCode(), ServerConnectionInvalidCode);
    // The HTTP driver's own text comes back with its carriage returns; the bridge's text is the
    // bridge's.
    if (!Bridged()) {
        EXPECT_TRUE(error->GetMessage().startsWith("Нет соединения с сервером приложений.\r\r"))
            << error->GetMessage().toStdString();
    }
    App.Http().Start();
}

TEST_P(Jobs, UnreadableStatusBecomesTheErrorText) {
    const auto clock = std::make_shared<TGatedJobClock>();
    TScopedJobClock useClock(clock);
    App.AddJob("REPORT", "run", 5, "<RESULT/>");
    TDelivery delivery;
    const INServerJobPtr made = job("<REPORT action=\"run\"/>");
    made->Execute(false, recordInto(delivery, *Ui));
    ASSERT_TRUE(clock->WaitForPauses(1));
    App.Http().Queue(ScriptedReply::Text("<status global_work_amount=\"x\"/>"));
    clock->Release();
    ASSERT_TRUE(Ui->ProcessUntil([&] { return delivery.Count > 0; }));
    EXPECT_TRUE(
        delivery.Result.startsWith("exception:<ERROR><MESSAGE><![CDATA['x' is not a valid integer value"))
        << delivery.Result.toStdString();
}

TEST_P(Jobs, JobWithoutTheSendFlagIsSentFromThePoolAndItsResultQueued) {
    TDelivery delivery;
    const INServerJobPtr made = job("<REPORT action=\"run\"/>", 0);
    made->Execute(false, recordInto(delivery, *Ui));
    EXPECT_EQ(delivery.Count, 0);
    ASSERT_TRUE(Ui->ProcessUntil([&] { return delivery.Count > 0; }));
    EXPECT_TRUE(delivery.OnUiThread);
    EXPECT_EQ(delivery.Result, "<RESULT/>");
    EXPECT_EQ(App.Tasks("REPORT").size(), 1u);
}

TEST_P(Jobs, RetryFromTheResultCallbackSendsTheRequestAgain) {
    int calls = 0;
    const INServerJobPtr made = job("<REPORT action=\"run\"/>");
    made->Execute(true, [&](const INServerJobPtr& j, bool& retry) {
        if (++calls == 1)
            qo::CreateChildElement(j->GetRequest(), "ignore_exception").SetAttribute("id", "5");
        retry = calls == 1;
    });
    EXPECT_EQ(calls, 2);
    const std::vector<AppCall> sent = App.Tasks("REPORT");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(sent[0].Task.Children.empty());
    ASSERT_EQ(sent[1].Task.Children.size(), 1u);
    EXPECT_EQ(sent[1].Task.Children[0].Attr("id"), "5");
}

// The Qt dispatcher: statuses and the result arrive through the application's event loop.
TEST_P(Jobs, QtDispatcherCarriesStatusesAndTheResultThroughTheEventLoop) {
    const auto clock = std::make_shared<TFakeJobClock>();
    TScopedJobClock useClock(clock);
    App.AddJob("REPORT", "run", 2, "<RESULT qt=\"1\"/>");
    const auto qt = std::make_shared<plat::TQtUiDispatcher>();
    const std::shared_ptr<plat::TUiDispatcher> previous = plat::SetUiDispatcher(qt);
    int statuses = 0;
    bool statusesOnMain = true;
    QString result;
    const INServerJobPtr made = job("<REPORT action=\"run\"/>");
    made->SetStatusProc([&](const TNServerJobStatus&) {
        ++statuses;
        statusesOnMain &= qt->IsUiThread();
    });
    made->Execute(false, [&](const INServerJobPtr& j, bool&) { result = j->GetResult(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (result.isEmpty() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    plat::SetUiDispatcher(previous);
    EXPECT_EQ(result, "<RESULT qt=\"1\"/>");
    EXPECT_TRUE(statusesOnMain);
    EXPECT_EQ(statuses, 3);
}

TEST_P(Jobs, MalformedJobStartedAnswerRaisesTheConversionError) {
    App.Http().Queue(ScriptedReply::Text("job started:x17"));
    const INServerJobPtr made = job("<REPORT action=\"run\"/>");
    EXPECT_THROW(made->Execute(false, nullptr), plat::EConvertError);
    EXPECT_FALSE(made->IsRunning());
}

TEST_P(Jobs, JobWithoutDriverRaisesNotInitialized) {
    TNServer bare;
    INServerJobPtr made;
    GetNServerJobIntf(bare, request("<REPORT/>"), made);
    try {
        made->Execute(true, nullptr);
        FAIL() << "no exception";
    } catch (const plat::Exception& e) {
        EXPECT_EQ(e.Message(), "Server connection is not initialized");
    }
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, Jobs, testing::ValuesIn(HttpBackEnds));
