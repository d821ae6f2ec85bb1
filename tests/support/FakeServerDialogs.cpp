/*
 * Installs three handlers that record each call in the object and answer it from the test's
 * functions, or with a default when none is set. The setters hand back the previous handlers,
 * which are held until destruction. The handlers capture this, so they work only while the object
 * lives.
 */
#include "support/FakeServerDialogs.h"

#include "platform/DialogBase.h"

namespace nux::test {

namespace {

QString kindName(plat::TMsgDlgType type) {
    switch (type) {
    case plat::mtWarning:
        return QStringLiteral("warning");
    case plat::mtError:
        return QStringLiteral("error");
    case plat::mtInformation:
        return QStringLiteral("information");
    case plat::mtConfirmation:
        return QStringLiteral("confirmation");
    default:
        return QStringLiteral("custom");
    }
}

} // namespace

TFakeServerDialogs::TFakeServerDialogs() {
    FErrorDlg = SetServerErrorDlgProc([this](const INServerErrorInfo& error) {
        Shown << QStringLiteral("error: ") + error.GetMessage();
        return OnErrorDlg ? OnErrorDlg(error) : plat::mrCancel;
    });
    FMsgDlg = SetMsgDlgProc(
        [this](plat::TMsgDlgType type, const QString& msg, const QString&, plat::TMsgDlgButtons buttons) {
            Shown << kindName(type) + QStringLiteral(": ") + msg;
            if (OnMsgDlg)
                return OnMsgDlg(type, msg, buttons);
            return type == plat::mtConfirmation ? plat::mrNo : plat::mrOk;
        });
    FClose = SetCloseMainFormProc([this] { ++MainFormClosed; });
}

// With nested objects the inner one must go first, or the outer handlers would be installed again
// after their object is gone.
TFakeServerDialogs::~TFakeServerDialogs() {
    SetServerErrorDlgProc(std::move(FErrorDlg));
    SetMsgDlgProc(std::move(FMsgDlg));
    SetCloseMainFormProc(std::move(FClose));
}

} // namespace nux::test
