/*
 * Runs a request on the server and, when the answer names a started job, follows that job to its
 * end. Execute stamps the request and passes it to Run, which sends it from the calling thread or
 * leaves that to a polling task on the pool. The task stores the outcome in the job, and the
 * result callback is then called either by Run or by Deliver, queued to the user interface thread.
 * While polling, job and task hold each other by shared pointers; TaskEnded and the end of the
 * task's Execute break that cycle.
 */
#include "server/NServerJobs.h"

#include "server/NServerMain.h"

#include "core/NError.h"
#include "platform/Codepage.h"
#include "platform/SysConst.h"
#include "platform/SysUtils.h"
#include "qo_lib_rt/Md5.h"
#include "qo_lib_rt/Nxmlutils.h"

#include <condition_variable>
#include <mutex>
#include <set>

namespace nux {

namespace {

class TRealClock : public INServerJobClock {
public:
    void Pause(int Milliseconds, plat::TEvent& Wakeup) override {
        Wakeup.WaitFor(std::chrono::milliseconds(Milliseconds));
    }
};

struct TClockSlot {
    std::mutex Lock;
    std::shared_ptr<INServerJobClock> Clock = std::make_shared<TRealClock>();
};

TClockSlot& clockSlot() {
    static TClockSlot slot;
    return slot;
}

// Returns a shared copy, so a polling task keeps the clock it took even after SetNServerJobClock
// has swapped in another.
std::shared_ptr<INServerJobClock> currentClock() {
    TClockSlot& slot = clockSlot();
    std::lock_guard guard(slot.Lock);
    return slot.Clock;
}

std::atomic<int> runningTasks{0};

} // namespace

std::shared_ptr<INServerJobClock> SetNServerJobClock(std::shared_ptr<INServerJobClock> Clock) {
    TClockSlot& slot = clockSlot();
    std::lock_guard guard(slot.Lock);
    std::shared_ptr<INServerJobClock> previous = std::move(slot.Clock);
    slot.Clock = Clock ? std::move(Clock) : std::make_shared<TRealClock>();
    return previous;
}

int NServerRunningJobCount() {
    return runningTasks.load();
}

// The texts are joined in this fixed order without separators: an element DOC with action "load",
// ID "5" and the rest empty is digested as "DOCload5". A changed order or list gives a digest that
// differs from the server's.
QString NServerTrustCode(const qo::TXmlElement& Request) {
    QString text = Request.TagName();
    for (const char* name : {"action", "ID", "VERSION", "DOCUMENT_ID", "DOCUMENTCLASS_ID", "ref_name"})
        text += Request.GetAttribute(QString::fromLatin1(name));
    return qo::MD5DigestToStr(qo::MD5String(plat::AnsiEncode(text)));
}

QString NServerClientErrorText(const std::exception& E) {
    const QString message = plat::ExceptionMessage(E);
    if (message.startsWith(u"QOR-"))
        return message;
    const qo::TXmlDocument doc = qo::XMLPr::NewDoc(QStringLiteral("ERROR"));
    const qo::TXmlElement root = doc.DocumentElement();
    if (const auto* error = dynamic_cast<const ENError*>(&E))
        root.SetAttribute(QStringLiteral("code"), plat::IntToStr(error->Code()));
    else if (const auto* oleError = dynamic_cast<const plat::EOleSysError*>(&E))
        root.SetAttribute(QStringLiteral("code"), plat::IntToStr(oleError->ErrorCode()));
    SetServerErrorText(root, QStringLiteral("MESSAGE"), message);
    return QStringLiteral("exception:") + root.Xml();
}

// --- the polling task ----------------------------------------------------------------------

class TNServerJob;
class TNServerJobThreadTask;

namespace {

// The pool of the polling tasks. At exit its tasks are woken and told to stop before the pool
// waits for them, so that no exit waits out a pause.
class TJobPool {
public:
    ~TJobPool();
    void Add(TNServerJobThreadTask* Task);
    void Remove(TNServerJobThreadTask* Task);
    plat::TThreadPool& Pool() { return FPool; }

private:
    // The member order matters: FPool is declared last and so destroyed first, while the lock and
    // the set that ending tasks use in Remove still exist.
    std::mutex FLock;
    std::set<TNServerJobThreadTask*> FLive;
    plat::TThreadPool FPool{NServerJobPoolThreads};
};

TJobPool& jobPool() {
    // The dispatcher is made first, so that it is still there while the pool ends at exit.
    static const std::shared_ptr<plat::TUiDispatcher> dispatcher = plat::UiDispatcher();
    static TJobPool pool;
    return pool;
}

} // namespace

class TNServerJobThreadTask : public std::enable_shared_from_this<TNServerJobThreadTask> {
public:
    // A JobID of -1 means the request has not been sent yet, and Poll will send it. Clock and
    // dispatcher are taken once, so the task uses the same ones to its end.
    TNServerJobThreadTask(std::shared_ptr<TNServerJob> Job, qint32 JobID, bool Wait)
        : FJob(std::move(Job)), FJob_ID(JobID), FWait(Wait), FClock(currentClock()),
          FDispatcher(plat::UiDispatcher()) {}

    void Start();
    qint32 JobId() const { return FJob_ID.load(); }
    const std::shared_ptr<plat::TUiDispatcher>& Dispatcher() const { return FDispatcher; }
    // Cuts the current pause short.
    void WakeUp() { FWakeup.SetEvent(); }
    // Process exit: the loop stops at its next pause.
    void Abort() {
        // The flag is set before the event, so a loop woken by the event is sure to see it.
        FAborted = true;
        FWakeup.SetEvent();
    }
    bool Done() const {
        std::lock_guard guard(FLock);
        return FDone;
    }
    void WaitDone() {
        std::unique_lock lock(FLock);
        FDoneChanged.wait(lock, [this] { return FDone; });
    }

private:
    void Execute();
    QString Poll(TNServerJob& Job);

    std::shared_ptr<TNServerJob> FJob; // held while the task runs
    // Atomic because Poll writes it on the pool thread while GetJobId and Cancel read it from
    // others.
    std::atomic<qint32> FJob_ID;
    const bool FWait;
    const std::shared_ptr<INServerJobClock> FClock;
    const std::shared_ptr<plat::TUiDispatcher> FDispatcher;
    plat::TEvent FWakeup;
    std::atomic<bool> FAborted{false};
    mutable std::mutex FLock;
    std::condition_variable FDoneChanged;
    bool FDone = false;
};

// --- the job -----------------------------------------------------------------------------

class TNServerJob : public INServerJob, public std::enable_shared_from_this<TNServerJob> {
public:
    TNServerJob(TNServer& Server, const qo::TXmlElement& Request, int Flags)
        : FServer(Server), FTaskDoc(Request), FFlags(Flags) {}

    TNServer& GetServer() const override { return FServer; }
    qo::TXmlElement GetRequest() const override { return FTaskDoc; }
    void SetRequest(const qo::TXmlElement& Node) override { FTaskDoc = Node; }
    bool IsRunning() const override { return currentTask() != nullptr; }
    QString GetResult() const override {
        std::lock_guard guard(FLock);
        return FResultData;
    }
    void SetResult(const QString& Text) override {
        std::lock_guard guard(FLock);
        FResultData = Text;
    }
    // Hands out a copy, so the callback runs outside FLock and may itself call SetStatusProc
    // without blocking.
    TNServerJobStatusProc GetStatusProc() const override {
        std::lock_guard guard(FLock);
        return FStatusProc;
    }
    void SetStatusProc(TNServerJobStatusProc Proc) override {
        std::lock_guard guard(FLock);
        FStatusProc = std::move(Proc);
    }
    void Execute(bool Wait, TNServerJobResultProc ResultProc) override;
    void WaitFor() override;
    void Cancel() override;
    // Also -1 while a task exists but its request has not yet been answered with a job id.
    qint32 GetJobId() const override {
        const std::shared_ptr<TNServerJobThreadTask> task = currentTask();
        return task ? task->JobId() : -1;
    }

    // The request's XML sent; the answer becomes the result. JobID := the id of a "job started:"
    // answer, else -1.
    void SendRequest(qint32& JobID);
    // The polling task has ended: it is dropped, so IsRunning turns False.
    void TaskEnded(const TNServerJobThreadTask* Task);
    // The queued completion of a job that nobody waited for.
    void Deliver();

private:
    // The shared copy keeps the task alive for the caller even if TaskEnded drops it a moment
    // later on another thread.
    std::shared_ptr<TNServerJobThreadTask> currentTask() const {
        std::lock_guard guard(FLock);
        return FThreadTask;
    }
    // True when a polling task was started (and, with Wait, has ended).
    bool DoStart(bool Wait);
    void Run(bool Wait);

    // Held by reference: the server object must outlive the job and its polling.
    TNServer& FServer;
    qo::TXmlElement FTaskDoc;
    const int FFlags;
    TNServerJobResultProc FResultProc;
    // The polling thread writes these while the user interface thread reads them.
    mutable std::mutex FLock;
    QString FResultData;
    TNServerJobStatusProc FStatusProc;
    std::shared_ptr<TNServerJobThreadTask> FThreadTask;
};

void TNServerJob::Execute(bool Wait, TNServerJobResultProc ResultProc) {
    FResultProc = std::move(ResultProc);
    // A timeout already present on the request is kept, and a waiting run gets no default.
    if (!Wait && !FTaskDoc.HasAttribute(QStringLiteral("timeout")))
        FTaskDoc.SetAttribute(QStringLiteral("timeout"), QStringLiteral("1000"));
    // None of the three stamped attributes goes into the digest, so neither their order here nor a
    // repeated Execute changes the code.
    FTaskDoc.SetAttribute(QStringLiteral("TRUST_CODE"), NServerTrustCode(FTaskDoc));
    FTaskDoc.SetAttribute(QStringLiteral("zip_result"),
                          FServer.ServerCompression() ? QStringLiteral("1") : QStringLiteral("0"));
    Run(Wait);
}

void TNServerJob::Run(bool Wait) {
    bool retry;
    do {
        retry = false;
        // A job that polls without a waiter is delivered by its queued completion alone, however
        // soon the polling ends.
        const bool polled = DoStart(Wait);
        // Without Wait but sent from the caller, "job started:17" gives polled = true and the
        // callback is left to Deliver, while an immediate result gives false and is reported here,
        // on the calling thread. A retry goes round this loop with the stamps Execute made.
        if ((!polled || Wait) && FResultProc)
            FResultProc(shared_from_this(), retry);
    } while (retry);
}

bool TNServerJob::DoStart(bool Wait) {
    FServer.CheckInit();
    std::shared_ptr<TNServerJobThreadTask> task;
    if (Wait || (FFlags & NServerJobSendFromCaller)) {
        qint32 jobId = -1;
        SendRequest(jobId);
        // Zero counts as a job id; a negative value means the answer is already the final result
        // and no task is needed.
        if (jobId >= 0)
            task = std::make_shared<TNServerJobThreadTask>(shared_from_this(), jobId, Wait);
    } else {
        task = std::make_shared<TNServerJobThreadTask>(shared_from_this(), -1, Wait);
    }
    if (!task)
        return false;
    {
        std::lock_guard guard(FLock);
        // Stored before Start: a quickly ending task would otherwise call TaskEnded before the
        // pointer was there, and the job would then seem to run on.
        FThreadTask = task;
    }
    task->Start();
    if (Wait)
        WaitFor();
    return true;
}

void TNServerJob::SendRequest(qint32& JobID) {
    // Cleared first, so that an exception from ProcessJob does not leave the answer of an earlier
    // run in place.
    SetResult(QString());
    QString answer;
    FServer.ProcessJob(FTaskDoc.Xml(), answer);
    SetResult(answer);
    // The prefix is cut off and the rest read as a number: "job started:42" gives 42.
    JobID = answer.startsWith(SJobStarted) ? plat::StrToInt(answer.mid(SJobStarted.size())) : -1;
}

void TNServerJob::WaitFor() {
    const std::shared_ptr<TNServerJobThreadTask> task = currentTask();
    if (!task)
        return;
    // The user interface thread must go on serving the dispatcher here: Poll hands it each status
    // through Synchronize, and a plain block in WaitDone would leave both threads waiting for each
    // other.
    if (task->Dispatcher()->IsUiThread())
        task->Dispatcher()->WaitFor([&] { return task->Done(); });
    else
        task->WaitDone();
    TaskEnded(task.get());
}

void TNServerJob::Cancel() {
    const std::shared_ptr<TNServerJobThreadTask> task = currentTask();
    if (!task)
        return;
    // The destructor wakes the task on every way out, also when CancelJob throws, and after the
    // cancellation has been sent, so the shortened pause leads to a fresh status query. With the
    // id still -1 there is just the wake.
    struct TWake {
        TNServerJobThreadTask& Task;
        ~TWake() { Task.WakeUp(); }
    } wake{*task};
    if (task->JobId() >= 0)
        FServer.CancelJob(task->JobId());
}

void TNServerJob::TaskEnded(const TNServerJobThreadTask* Task) {
    std::lock_guard guard(FLock);
    // The comparison protects a newer task: a late WaitFor may report an old task after a retry
    // has already started the next one. It also makes a second report of the same task harmless.
    if (FThreadTask.get() == Task)
        FThreadTask.reset();
}

void TNServerJob::Deliver() {
    bool retry = false;
    if (FResultProc)
        FResultProc(shared_from_this(), retry);
    if (retry)
        Run(false);
}

// --- the polling task, continued ---------------------------------------------------------

TJobPool::~TJobPool() {
    // The guard ends with this body, before FPool is destroyed, so tasks can still take the lock
    // in Remove while the pool waits for them.
    std::lock_guard guard(FLock);
    for (TNServerJobThreadTask* task : FLive)
        task->Abort();
}

void TJobPool::Add(TNServerJobThreadTask* Task) {
    std::lock_guard guard(FLock);
    FLive.insert(Task);
}

void TJobPool::Remove(TNServerJobThreadTask* Task) {
    std::lock_guard guard(FLock);
    FLive.erase(Task);
}

void TNServerJobThreadTask::Start() {
    ++runningTasks;
    TJobPool& pool = jobPool();
    pool.Add(this);
    // The pool list holds a bare pointer; the shared self in this lambda keeps the task alive
    // until Execute has returned, which is after Remove.
    pool.Pool().Run([self = shared_from_this()] { self->Execute(); });
}

void TNServerJobThreadTask::Execute() {
    const std::shared_ptr<TNServerJob> job = FJob;
    QString result;
    // Whatever Poll throws becomes the result text, so a failure reaches the callback by the same
    // path as an answer and does not escape into the pool thread.
    try {
        result = Poll(*job);
    } catch (const std::exception& e) {
        result = NServerClientErrorText(e);
    } catch (...) {
        result = NServerClientErrorText(plat::Exception(plat::SysConst::SUnknownException.toString()));
    }
    // The result is stored before the task is dropped, so whoever sees IsRunning turn false finds
    // the result in place.
    job->SetResult(result);
    job->TaskEnded(this);
    // With a waiter Run makes the callback itself, and a task aborted at exit delivers nothing.
    if (!FWait && !FAborted)
        FDispatcher->Queue([job] { job->Deliver(); });
    jobPool().Remove(this);
    FJob.reset();
    {
        std::lock_guard guard(FLock);
        // Set after the result is stored and the job released, since waiters go on as soon as they
        // see it.
        FDone = true;
    }
    FDoneChanged.notify_all();
    // The condition variable reaches threads in WaitDone; this call makes a user interface thread
    // waiting in the dispatcher test Done again.
    FDispatcher->Wake();
    --runningTasks;
}

QString TNServerJobThreadTask::Poll(TNServerJob& Job) {
    TNServer& server = Job.GetServer();
    if (FJob_ID.load() == -1) {
        qint32 jobId = -1;
        Job.SendRequest(jobId);
        FJob_ID = jobId;
        // An immediate answer needs no polling; SendRequest has already put it in the job, and
        // Execute stores the same text again.
        if (jobId < 0)
            return Job.GetResult();
    }
    const qint32 jobId = FJob_ID.load();
    std::size_t pause = 0;
    for (;;) {
        TNServerJobStatus status;
        server.GetJobStatus(jobId, status);
        if (const TNServerJobStatusProc proc = Job.GetStatusProc())
            FDispatcher->Synchronize([&] { proc(status); });
        // Tested after the callback and before the pause, so the final status is also shown and a
        // job finished at the first query costs no pause.
        if (status.Finished())
            break;
        if (pause < NServerJobPauses.size() - 1)
            ++pause;
        FClock->Pause(NServerJobPauses[pause], FWakeup);
        // A wake that came during the status query ends the pause at once and is used up here. The
        // abort flag is tested after the reset, so clearing the event cannot lose an abort.
        FWakeup.ResetEvent();
        if (FAborted)
            throw plat::EAbort(plat::SysConst::SOperationAborted.toString());
    }
    QString result;
    server.FetchJob(jobId, result);
    return result;
}

// --- factories ---------------------------------------------------------------------------

void GetNServerJobIntf(TNServer& Server, const qo::TXmlElement& Request, int Flags, INServerJobPtr& Job) {
    Job = std::make_shared<TNServerJob>(Server, Request, Flags);
}

void GetNServerJobIntf(TNServer& Server, const qo::TXmlElement& Request, INServerJobPtr& Job) {
    GetNServerJobIntf(Server, Request, NServerJobSendFromCaller, Job);
}

} // namespace nux
