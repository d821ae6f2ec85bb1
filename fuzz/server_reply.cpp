// Replies of the application server as the session object reads them: server error texts, job
// status, provider metadata and packet answers filling a store. A driver stands in for the wire
// and answers every call with the input, after a scripted login.

#include "FuzzInput.h"

#include "data/NDataStore.h"
#include "data/NDataStoreFetcher.h"
#include "server/NServerJobs.h"
#include "server/NServerMain.h"
#include "server/NServerResult.h"

#include "core/NError.h"
#include "platform/Threads.h"
#include "platform/Variant.h"

namespace {

using namespace nux;

// Feeds the input text to one of four readers of server replies, picked by the selector byte. One
// TSession is built on the first input and serves the later ones; its driver is shared with
// TNServer, so a text put into Reply is what the next call on the server object reads. The driver
// has two phases split by LoggedIn: fixed login answers until AfterLogin is called, the input
// after it.
class TReplyDriver : public INServerConnection {
public:
    QString Reply;
    bool LoggedIn = false;

    QString GetConnectionMode() override { return QStringLiteral("HTTP"); }
    void InitConnection(const QString&, bool) override {}
    void DoneConnection() override {}
    void AfterLogin(qint64) override { LoggedIn = true; }
    void BeforeLogout() override {}
    // Before the login the answer depends on the task: a session count check is told that no
    // session exists, and other tasks get session number 1. Open can thus finish without the input
    // having any part in it.
    void ProcessJob(const QString& Task, bool, QString& Result) override {
        if (!LoggedIn)
            Result = Task.contains(u"check_sessions_count")
                         ? QStringLiteral("<RESULT session_already_exists=\"0\" can_overwrite_session=\"1\"/>")
                         : QStringLiteral("<RESULT SESSION_ID=\"1\"/>");
        else
            Result = Reply;
    }
    qint32 StartJob(const QString&) override { return 1; }
    bool CancelJob(qint32) override { return true; }
    plat::Variant GetJobStatus(qint32) override { return plat::Variant(Reply); }
    void FetchJob(qint32, QString& Result) override { Result = Reply; }
    void GetMetadata(const QString&, plat::Variant& Metadata) override { Metadata = plat::Variant(Reply); }
};

// Polling pauses take no time.
class TNoPause : public INServerJobClock {
public:
    void Pause(int, plat::TEvent&) override {}
};

// The pause clock and the driver must be in place before Open, which logs in through them. The
// fetcher gets the address of Server, so the session has to outlive the stores that fetch; the
// static in the fuzz target sees to that.
struct TSession {
    std::shared_ptr<TReplyDriver> Driver = std::make_shared<TReplyDriver>();
    TNServer Server;

    TSession() {
        SetNServerJobClock(std::make_shared<TNoPause>());
        Server.Init(Driver);
        Server.Open(QStringLiteral("fuzz"), QString(), 0, 0);
        SetDefaultDataStoreFetcher(std::make_shared<TNServerDataStoreFetcher>(&Server));
    }
};

// The store names no fetcher and relies on the default one set by TSession. Reply stays the same
// throughout, so each packet request is answered with the same text.
void FillStore(TReplyDriver& driver) {
    TNDataStore store;
    store.SetName(QStringLiteral("ds"));
    store.SetProviderName(QStringLiteral("P"));
    store.Fields().AddField(QStringLiteral("ID"), dtLong);
    store.Fields().AddField(QStringLiteral("NAME"), dtString, 20);
    store.Fields().AddField(QStringLiteral("SUMMA"), dtCurrency);
    store.Header().AddHeadValue(QStringLiteral("SUM_SUMMA"), dtCurrency);
    store.IndexDefs().Add(QStringLiteral("ID"));
    store.SetPacketSize(3);
    (void)driver;
    store.Open();
    // Later packets merge into the rows of the first: updates, deletions, the version.
    for (int packet = 0; packet < 3 && !store.Finished(); ++packet)
        store.FetchNextPacket(false);
}

} // namespace

NUX_FUZZ_TARGET(input) {
    static TSession session;
    const QString reply = input.Rest().Text();
    session.Driver->Reply = reply;
    nux::fuzz::ReadGuarded([&] {
        // The remainder covers the whole byte: selector 7 gives 3 and fills a store, selector 8
        // gives 0 and reads an error text.
        switch (input.Selector() % 4) {
        case 0: {
            INServerErrorPtr error;
            (void)TNServerResult::GetError(reply, error);
            (void)ENError::CreateFromServerResult(reply);
            break;
        }
        case 1: {
            TNServerJobStatus status;
            session.Server.GetJobStatus(1, status);
            break;
        }
        case 2: {
            TNServerMetadata metadata;
            session.Server.GetMetadata(QStringLiteral("P"), metadata);
            break;
        }
        default: FillStore(*session.Driver); break;
        }
    });
}
