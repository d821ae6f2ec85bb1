/*
 * Turns server errors into questions to the user, and the answers into two separate signals: the
 * Handled argument, set when a way to go on was found, and the error's own handled mark, set once
 * the error has been dealt with here. Install enters the handlers in the shared registry by error
 * code. Session loss and connection loss compete for the session object's interactive lock, and
 * the loser returns with both signals untouched.
 */
#include "server/NServerHandlers.h"

#include "server/NServerJobs.h"
#include "server/NServerMain.h"
#include "server/ServIntf.h"

#include "core/DialogSeams.h"
#include "platform/DialogBase.h"
#include "platform/Threads.h"

namespace nux {

namespace {

// Runs Ask on the user interface thread and gives its answer.
template <class F> int onUiThread(F&& Ask) {
    int answer = 0;
    // The lambda writes to a local by reference, so this relies on Synchronize returning only
    // after the call has run.
    plat::UiDispatcher()->Synchronize([&] { answer = Ask(); });
    return answer;
}

// The session object's interactive lock, taken when nobody holds it and given back on every way
// out.
class TInteractiveLock {
public:
    explicit TInteractiveLock(TNServer& Server) : FServer(Server), FHeld(Server.AcquireInteractive()) {}
    ~TInteractiveLock() {
        // Without this test a handler that failed to get the lock would release the one held by
        // another handler whose dialog is still open.
        if (FHeld)
            FServer.EnableInteractive();
    }
    TInteractiveLock(const TInteractiveLock&) = delete;
    TInteractiveLock& operator=(const TInteractiveLock&) = delete;
    bool Held() const { return FHeld; }

private:
    TNServer& FServer;
    const bool FHeld;
};

} // namespace

void TNServerStdHandler::DefaultHandler(const INServerJobPtr& Job, const INServerErrorPtr& Error,
                                        bool& Handled) {
    if (!Error->GetHasIgnoreParams())
        return;
    const TServerErrorDlgProc& show = ServerErrorDlgProc();
    if (!show)
        return; // nobody to ask: the error goes on to the caller
    const int result = onUiThread([&] { return show(*Error); });
    // Cancel leaves Handled as it came in; another answer applies the ignore parameters to the
    // job, the flag being true just for mrYesToAll.
    if (result != plat::mrCancel) {
        Error->ApplyIgnoreParams(Job, result == plat::mrYesToAll);
        Handled = true;
    }
    Error->SetHandled(true);
}

void TNServerStdHandler::SessionLostHandler(const INServerJobPtr& Job, const INServerErrorPtr& Error,
                                            bool& Handled) {
    const TInteractiveLock lock(Job->GetServer());
    if (!lock.Held())
        return;
    if (ReLogin()) {
        Handled = true;
    } else if (const TCloseMainFormProc& close = CloseMainFormProc()) {
        plat::UiDispatcher()->Synchronize(close);
    }
    Error->SetHandled(true);
}

void TNServerStdHandler::ConnectionLostHandler(const INServerJobPtr& Job, const INServerErrorPtr& Error,
                                               bool& Handled) {
    TNServer& server = Job->GetServer();
    if (!server.Active())
        return; // during a login the failure goes to the caller
    const TInteractiveLock lock(server);
    if (!lock.Held())
        return;
    const TMsgDlgProc& ask = MsgDlgProc();
    if (!ask)
        return;
    const int answer = onUiThread(
        [&] { return ask(plat::mtConfirmation, SRestoreConnection.toString(), QString(), plat::mbYesNo); });
    if (answer == plat::mrYes)
        Handled = true;
    Error->SetHandled(true);
}

void TNServerStdHandler::RegisterConfirm(qint64 Code, const QString& AttrName, plat::TMsgDlgButtons Buttons) {
    TNServerErrorHandlers::RegisterHandler(
        Code, [AttrName, Buttons](const INServerJobPtr& Job, const INServerErrorPtr& Error, bool& Handled) {
            const TMsgDlgProc& ask = MsgDlgProc();
            if (!ask)
                return;
            const int answer = onUiThread(
                [&] { return ask(plat::mtConfirmation, Error->GetMessage(), QString(), Buttons); });
            // Cancel is an answer here, not a refusal as in DefaultHandler: it writes "0" into the
            // job's request and sets Handled just as Yes does with "1".
            if (answer == plat::mrYes || answer == plat::mrCancel) {
                Job->GetRequest().SetAttribute(AttrName, answer == plat::mrYes ? QStringLiteral("1")
                                                                               : QStringLiteral("0"));
                Handled = true;
            } else if (answer == plat::mrAbort) {
                Handled = false;
            }
            Error->SetHandled(true);
        });
}

void TNServerStdHandler::Install() {
    TNServerErrorHandlers::SetDefaultHandler(DefaultHandler);
    TNServerErrorHandlers::RegisterHandler(SessionLostErrorCode, SessionLostHandler);
    // The code is converted to qint64 here and in Uninstall alike, so that both address the same
    // registry key.
    TNServerErrorHandlers::RegisterHandler(qint64(ServerConnectionInvalidCode), ConnectionLostHandler);
}

void TNServerStdHandler::Uninstall() {
    TNServerErrorHandlers::SetDefaultHandler(nullptr);
    TNServerErrorHandlers::UnregisterHandler(SessionLostErrorCode);
    TNServerErrorHandlers::UnregisterHandler(qint64(ServerConnectionInvalidCode));
}

} // namespace nux
