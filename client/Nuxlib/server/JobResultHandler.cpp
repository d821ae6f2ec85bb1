/*
 * Runs a request given as XML as a task on NServer and reports the end of its job through one
 * callback. The result handler decides between success, retry and error; on a retry the callback
 * is not called.
 */
#include "server/JobResultHandler.h"

#include "server/NServerMain.h"

#include "platform/Exceptions.h"
#include "qo_lib_rt/Xmlutils.h"

namespace nux {

TNServerTaskResultProc JobResultHandler(const qo::TXmlElement& Element, TJobFinishedEvent OnFinished) {
    // The handler's own copy of the request: a retry that added "ignore_exception" elements
    // rebinds it to a copy of what was sent, the caller's element stays as it was.
    auto element = std::make_shared<qo::TXmlElement>(Element);
    return [element, OnFinished = std::move(OnFinished)](const INServerJobPtr& Job,
                                                         const INServerErrorPtr& Error, bool& Retry) {
        // Comparing the texts first avoids parsing the request again when nothing was changed.
        const QString sent = Job->GetRequest().Xml();
        if (sent != element->Xml())
            *element = qo::LoadFromXML(sent).DocumentElement();
        std::unique_ptr<plat::Exception> raised;
        if (!Error) {
            // Here raised is still empty, which tells the callback that the job succeeded.
            OnFinished(Job->GetResult(), raised);
            return;
        }
        Error->HandleError(Job, Retry, false);
        if (Retry)
            return;
        raised = std::make_unique<ENError>(Error->CreateException());
        OnFinished(Job->GetResult(), raised);
        // The callback took the error away, so it is marked as handled before CheckRaise() runs.
        if (!raised)
            Error->SetHandled(true);
        Error->CheckRaise(raised);
    };
}

int ExecJobXMLWith(const qo::TXmlElement& Element, TJobFinishedEvent OnFinished) {
    PLAT_ASSERT(OnFinished, QStringLiteral("OnFinished must be set"));
    const qo::TXmlElement request = qo::LoadFromXML(Element.Xml()).DocumentElement();
    INServerTaskPtr task;
    GetNServerTaskIntf(NServer, request, task);
    INServerJobPtr job;
    task->Exec(!request.HasAttribute(QStringLiteral("timeout")), NServerExecDefaultFlags, job,
               JobResultHandler(Element, std::move(OnFinished)));
    // No job, or one that has already ended, gives -1.
    return job && job->IsRunning() ? job->GetJobId() : -1;
}

} // namespace nux
