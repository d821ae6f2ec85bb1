#pragma once

// The interfaces between the server session object and the rest of the server client: the
// connection driver (HTTP or the COM/CORBA bridge) and the status of a running server job.

#include "platform/Variant.h"

#include <QString>

#include <memory>

namespace nux {

// The status of a running server job.
struct TNServerJobStatus {
    qint32 globalWorkAmount = 0;
    qint32 globalCompletionStatus = 0;
    QString globalTaskName;
    qint32 localWorkAmount = 0;
    qint32 localCompletionStatus = 0;
    QString localTaskName;

    // Signed comparison, so an all-zero status counts as finished.
    bool Finished() const { return globalCompletionStatus >= globalWorkAmount; }
};

// A connection driver. The session object holds one and is its only caller; job status and job
// fetch also come from job polling threads. Transport failures leave the operations as
// exceptions; a lost connection is an ENError with the code ServerConnectionInvalidCode.
class INServerConnection : public plat::IInterface {
public:
    // "HTTP" or "CORBA".
    virtual QString GetConnectionMode() = 0;
    // Prepares the connection before a login; CertLogin is true for a certificate login.
    virtual void InitConnection(const QString& Login, bool CertLogin) = 0;
    // Forgets the session id and releases what InitConnection made; never fails for a
    // connection that was not opened.
    virtual void DoneConnection() = 0;
    // Every later request carries this session id.
    virtual void AfterLogin(qint64 SessionID) = 0;
    // The last call before the logout task.
    virtual void BeforeLogout() = 0;
    // Sends one task (an XML request text); Result := the server's answer: the result itself, an
    // error text or "job started:" with a job id. Compress allows the request body to be
    // compressed.
    virtual void ProcessJob(const QString& Task, bool Compress, QString& Result) = 0;
    // Starts a task as a job and returns its job id.
    virtual qint32 StartJob(const QString& Task) = 0;
    // True when the server accepted the cancellation.
    virtual bool CancelJob(qint32 JobID) = 0;
    // The job status: a text (an XML status element) or an array of six values.
    virtual plat::Variant GetJobStatus(qint32 JobID) = 0;
    // The answer of a finished job, in the same forms as ProcessJob's.
    virtual void FetchJob(qint32 JobID, QString& Result) = 0;
    // The provider's metadata: an XML text or a variant array.
    virtual void GetMetadata(const QString& ProviderName, plat::Variant& Metadata) = 0;
};

using INServerConnectionPtr = std::shared_ptr<INServerConnection>;

} // namespace nux
