#pragma once

// Server jobs: one run of a request element on the application server. The request is stamped
// ("timeout", "TRUST_CODE", "zip_result") and sent; when the server answers that the job has
// started, a polling task on a pool of its own asks for the job's status with growing pauses,
// hands every status to the user interface thread and waits for it, then fetches the result
// and delivers it: queued to the user interface thread, or to a caller that waits in its own
// thread. A failure while polling becomes an error text in the server's own form.

#include "server/NServerIntf.h"

#include "platform/Threads.h"
#include "qo_lib_rt/XmlDom.h"

#include <QString>

#include <array>
#include <functional>
#include <memory>

namespace nux {

class TNServer;
class INServerJob;
using INServerJobPtr = std::shared_ptr<INServerJob>;

inline constexpr QStringView IID_INServerJob = u"{E92C66A1-C70D-490E-82F3-0F4FAEEE514F}";

// The answer of a job that runs on: this prefix and the job id.
inline constexpr QStringView SJobStarted = u"job started:";
// Pauses between status queries, in milliseconds. The index is raised before every pause while
// it is below the last, so 100 is never used: 500, 1000, ... 16000, then 30000 on and on.
inline constexpr std::array<int, 8> NServerJobPauses{100, 500, 1000, 2000, 4000, 8000, 16000, 30000};
// Threads of the polling pool: each poll sleeps most of its time, so the limit is far above the
// number of cores.
inline constexpr int NServerJobPoolThreads = 64;

// Flags of a job: bit 1 sends the request from the calling thread (every job made inside the
// module); without it a job that is not waited for is sent from the polling task.
inline constexpr int NServerJobSendFromCaller = 1;

using TNServerJobResultProc = std::function<void(const INServerJobPtr& Job, bool& Retry)>;
using TNServerJobStatusProc = std::function<void(const TNServerJobStatus& Status)>;

class INServerJob {
public:
    virtual ~INServerJob() = default;

    virtual TNServer& GetServer() const = 0;
    virtual qo::TXmlElement GetRequest() const = 0;
    virtual void SetRequest(const qo::TXmlElement& Node) = 0;
    // A polling task exists.
    virtual bool IsRunning() const = 0;
    virtual QString GetResult() const = 0;
    virtual void SetResult(const QString& Text) = 0;
    virtual TNServerJobStatusProc GetStatusProc() const = 0;
    // May be set while the job polls: the next status goes to it.
    virtual void SetStatusProc(TNServerJobStatusProc Proc) = 0;
    // Stamps the request and runs the job; a result callback that sets Retry runs it again.
    virtual void Execute(bool Wait, TNServerJobResultProc ResultProc) = 0;
    // Waits without limit for the polling task to end, then drops it. On the user interface
    // thread the status calls of the job are served meanwhile.
    virtual void WaitFor() = 0;
    // Asks the server to cancel the job and wakes the polling task, which then goes on asking
    // for the status until the server reports the job finished, and delivers its result as
    // always. Without a polling task nothing happens.
    virtual void Cancel() = 0;
    // The server's id of the polled job; -1 without a polling task.
    virtual qint32 GetJobId() const = 0;
};

void GetNServerJobIntf(TNServer& Server, const qo::TXmlElement& Request, int Flags, INServerJobPtr& Job);
// With the flags NServerJobSendFromCaller.
void GetNServerJobIntf(TNServer& Server, const qo::TXmlElement& Request, INServerJobPtr& Job);

// The MD5 digest (lower-case hexadecimal) of the request element's name followed by the texts of
// its attributes action, ID, VERSION, DOCUMENT_ID, DOCUMENTCLASS_ID and ref_name, the text taken
// in the ANSI code page. The server recomputes it; it proves nothing beyond the request's form.
QString NServerTrustCode(const qo::TXmlElement& Request);

// The result text of a failure while polling, in the server's error form: a "QOR-" message as
// it is; anything else "exception:" + <ERROR code="..."><MESSAGE><![CDATA[message]]></MESSAGE>
// </ERROR>, with the code of an ENError or of an OLE error, and no code for other exceptions.
QString NServerClientErrorText(const std::exception& E);

// Where the polling task waits between status queries. Tests put a fake clock here.
class INServerJobClock {
public:
    virtual ~INServerJobClock() = default;
    // Returns when Milliseconds have passed or when Wakeup is set, whichever comes first.
    virtual void Pause(int Milliseconds, plat::TEvent& Wakeup) = 0;
};

// Returns the one it replaces; null puts the real clock back. Polling tasks take the clock
// when they start.
std::shared_ptr<INServerJobClock> SetNServerJobClock(std::shared_ptr<INServerJobClock> Clock);

// Polling tasks that have not ended yet (for tests that must leave nothing running).
int NServerRunningJobCount();

} // namespace nux
