/*
 * Runs a request as a server job and ties the caller's callback and an optional status window to
 * it. The GetNServerTaskIntf overloads build or take the request element and wrap it in a task.
 * The task's Exec variants lead to one that hands the request to TNServer::ExecJob with the
 * handler from resultHandler. That handler and the status callback share one TStatusWindow, whose
 * form is created only once ExecJob has returned with the job still running, so both must cope
 * with an empty form.
 */
#include "server/NServerExec.h"

#include "server/NServerMain.h"

#include "core/IStatusForm.h"
#include "platform/SysUtils.h"
#include "qo_lib_rt/Nxmlutils.h"
#include "qo_lib_rt/Xmlutils.h"

namespace nux {

namespace {

// The status window of one Exec, shared by its status callback and its result handler.
struct TStatusWindow {
    // Empty until Exec obtains a form, and again once a modal run ends. The struct outlives Exec
    // through the callbacks that captured it.
    std::shared_ptr<IStatusForm> Form;
};

void showStatus(const TStatusWindow& Window, const TNServerJobStatus& Status) {
    // The local copy keeps the form alive for the whole update, even if the shared pointer is
    // reset meanwhile.
    const std::shared_ptr<IStatusForm> form = Window.Form;
    if (!form)
        return;
    form->SetInfo(Status.globalTaskName);
    // A position makes sense only with at least two units of work: an amount of 5 with 2 completed
    // shows 2 of 5, while an amount of 0 or 1 switches the position display off.
    const bool positions = Status.globalWorkAmount >= 2;
    form->SetProgressMode(positions);
    if (positions) {
        form->SetMax(Status.globalWorkAmount);
        form->SetPosition(Status.globalCompletionStatus);
    }
}

class TNServerTask : public INServerTask {
public:
    // The server is held by reference and must outlive the task. The element is kept for each
    // Exec, so attributes and CDATA set between runs go out with the next one.
    TNServerTask(TNServer& Server, const qo::TXmlElement& Request) : FServer(Server), FDoc(Request) {}

    TNServer& GetServer() const override { return FServer; }
    qo::TXmlElement GetRequest() const override { return FDoc; }
    QString GetXML() const override { return FDoc.Xml(); }
    plat::Variant GetAttribute(const QString& Name) const override {
        // Null means the attribute is absent, which lets a caller tell it from one that is present
        // but empty.
        return FDoc.HasAttribute(Name) ? plat::Variant(FDoc.GetAttribute(Name)) : plat::Variant::Null();
    }
    void SetAttribute(const QString& Name, const plat::Variant& Value) override {
        FDoc.SetAttribute(Name, plat::VarToStr(Value));
    }
    QString GetCData(const QString& Name) const override { return qo::XMLPr::GetCData(FDoc, Name); }
    void SetCData(const QString& Name, const plat::Variant& Value) override {
        qo::XMLPr::SetCData(FDoc, Name, plat::VarToStr(Value));
    }

    void Exec(bool Wait, int Flags, INServerJobPtr& Job, TNServerTaskResultProc ResultProc) override;
    void Exec(bool Wait, int Flags, INServerJobPtr& Job, TNServerResultDataProc DataProc) override {
        // Adapts the simpler callback to the full one. The retry flag is left unnamed because
        // DataProc cannot ask for a retry; only the later error handling can.
        Exec(Wait, Flags, Job,
             TNServerTaskResultProc([DataProc = std::move(DataProc)](const INServerJobPtr& job,
                                                                     const INServerErrorPtr& error, bool&) {
                 if (DataProc)
                     DataProc(job->GetResult(), error);
             }));
    }
    void Exec(bool Wait, int Flags, QString& ResultText) override {
        // The text lives in shared storage because without Wait the handler can run after this
        // method has returned, when a reference to ResultText might dangle. ResultText therefore
        // receives only what has arrived by the time the inner Exec returns.
        const auto text = std::make_shared<QString>();
        INServerJobPtr job;
        ResultText.clear();
        // The error is not looked at here, so it stays unhandled and resultHandler passes it to
        // HandleError.
        Exec(Wait, Flags, job, TNServerResultDataProc([text](const QString& result, const INServerErrorPtr&) {
                 *text = result;
             }));
        ResultText = *text;
    }
    QString Exec(bool Wait, int Flags) override {
        QString text;
        Exec(Wait, Flags, text);
        return text;
    }
    void Exec(bool Wait, INServerJobPtr& Job, TNServerTaskResultProc ResultProc) override {
        Exec(Wait, NServerExecDefaultFlags, Job, std::move(ResultProc));
    }
    void Exec(bool Wait, INServerJobPtr& Job, TNServerResultDataProc DataProc) override {
        Exec(Wait, NServerExecDefaultFlags, Job, std::move(DataProc));
    }
    void Exec(bool Wait, TNServerResultDataProc DataProc) override {
        INServerJobPtr job;
        Exec(Wait, NServerExecDefaultFlags, job, std::move(DataProc));
    }
    void ExecResult(QString& ResultText) override { Exec(true, NServerExecDefaultFlags, ResultText); }
    QString ExecResult() override { return Exec(true, NServerExecDefaultFlags); }
    qo::TXmlElement ExecXMLNode() override { return qo::LoadFromXML(ExecResult()).DocumentElement(); }

private:
    TNServer& FServer;
    qo::TXmlElement FDoc;
};

// The result handler of one Exec: the error check, the caller's callback, the registry for an
// error the callback left alone, and the status window hidden, shown again for a retry or
// closed. The window is closed also when the handling raises, so an error never leaves it open.
TNServerJobResultProc resultHandler(std::shared_ptr<TStatusWindow> Window,
                                    TNServerTaskResultProc ResultProc) {
    // Both captures are held by value, as the handler can run long after the Exec that made it has
    // ended.
    return [Window = std::move(Window), ResultProc = std::move(ResultProc)](const INServerJobPtr& Job,
                                                                            bool& Retry) {
        if (const std::shared_ptr<IStatusForm> form = Window->Form)
            form->Hide();
        try {
            INServerErrorPtr error;
            TNServerResult::GetError(Job, error);
            // Cleared before the callback, so a retry happens only when the callback or
            // HandleError asks for it in this round.
            Retry = false;
            if (ResultProc)
                ResultProc(Job, error, Retry);
            // HandleError is skipped when the callback has already asked for a retry or marked the
            // error as handled; otherwise it may set Retry itself.
            if (!Retry && error && !error->GetHandled())
                error->HandleError(Job, Retry, true);
        } catch (...) {
            if (const std::shared_ptr<IStatusForm> form = Window->Form)
                form->Close();
            throw;
        }
        // The pointer is read again because the modal branch of Exec empties it, and then no form
        // is left to show or close.
        if (const std::shared_ptr<IStatusForm> form = Window->Form) {
            if (Retry)
                form->Show();
            else
                form->Close();
        }
    };
}

void TNServerTask::Exec(bool Wait, int Flags, INServerJobPtr& Job, TNServerTaskResultProc ResultProc) {
    const auto window = std::make_shared<TStatusWindow>();
    // The holder is passed on while still empty, so a handler that runs inside ExecJob finds no
    // form and deals with the result alone.
    FServer.ExecJob(FDoc, Wait, resultHandler(window, std::move(ResultProc)), Job);
    // A job that is already finished gets no window, whatever the flags say.
    if (!Job->IsRunning() || !(Flags & NServerExecStatus))
        return;
    // Status reports that arrive before the form exists are dropped by showStatus.
    Job->SetStatusProc([window](const TNServerJobStatus& Status) { showStatus(*window, Status); });
    int kind = 0;
    if (Flags & NServerExecCancelButton)
        kind |= StatusFormCancelButton;
    if (Flags & NServerExecBackgroundButton)
        kind |= StatusFormBackgroundButton;
    GetStatusFormIntf(kind, window->Form);
    if (!window->Form)
        return;
    if (Flags & NServerExecModal) {
        // This copy keeps the form alive through ShowModal, independently of the shared pointer.
        const std::shared_ptr<IStatusForm> form = window->Form;
        const int result = form->ShowModal();
        // Emptied before the job goes on, so later status reports and the result handler leave the
        // dismissed form alone.
        window->Form.reset();
        // Only the modal result 2 cancels the job; after any other result it carries on without a
        // window.
        if (result == 2)
            Job->Cancel();
    } else {
        // Exec returns with this window open, and the result handler closes it later.
        window->Form->Show();
    }
}

// Type 1 puts the name into the root element, type 2 into an attribute. With "clients" and "load",
// type 1 gives the root CLIENTS with action="load"; type 2 gives REFERENCE with
// ref_name="clients", its letter case kept, and the same action.
qo::TXmlElement newRequest(int ProcType, const QString& Name, const QString& Action) {
    qo::TXmlDocument doc;
    if (ProcType == 1) {
        doc = qo::XMLPr::NewDoc(plat::UpperCase(Name));
    } else if (ProcType == 2) {
        doc = qo::XMLPr::NewDoc(QStringLiteral("REFERENCE"));
        doc.DocumentElement().SetAttribute(QStringLiteral("ref_name"), Name);
    } else {
        throw plat::Exception(SInvalidProcType.toString());
    }
    const qo::TXmlElement root = doc.DocumentElement();
    // An empty action leaves the attribute out rather than writing it empty.
    if (!Action.isEmpty())
        root.SetAttribute(QStringLiteral("action"), Action);
    return root;
}

} // namespace

void GetNServerTaskIntf(TNServer& Server, const qo::TXmlElement& Request, INServerTaskPtr& Task) {
    Task = std::make_shared<TNServerTask>(Server, Request);
}

void GetNServerTaskIntf(const qo::TXmlElement& Request, INServerTaskPtr& Task) {
    GetNServerTaskIntf(NServer, Request, Task);
}

void GetNServerTaskIntf(TNServer& Server, int ProcType, const QString& Name, const QString& Action,
                        INServerTaskPtr& Task) {
    // The request is built first, so an invalid ProcType raises before Task is changed.
    GetNServerTaskIntf(Server, newRequest(ProcType, Name, Action), Task);
}

void GetNServerTaskIntf(int ProcType, const QString& Name, const QString& Action, INServerTaskPtr& Task) {
    GetNServerTaskIntf(NServer, ProcType, Name, Action, Task);
}

// Overloads without a ProcType use 1, so Name becomes the upper-case root element; those without a
// server use NServer.
void GetNServerTaskIntf(TNServer& Server, const QString& Name, const QString& Action, INServerTaskPtr& Task) {
    GetNServerTaskIntf(Server, 1, Name, Action, Task);
}

void GetNServerTaskIntf(const QString& Name, const QString& Action, INServerTaskPtr& Task) {
    GetNServerTaskIntf(NServer, 1, Name, Action, Task);
}

} // namespace nux
