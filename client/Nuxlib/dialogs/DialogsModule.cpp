#include "dialogs/DialogsModule.h"

#include "dialogs/Msg_Dlg.h"
#include "dialogs/NErrorDlg_Form.h"
#include "dialogs/NErrorHandler.h"
#include "dialogs/Status_Helper.h"
#include "dialogs/kprogress.h"
#include "dialogs/uDialogs.h"

#include "core/DialogSeams.h"
#include "core/IKnownProgress.h"
#include "core/IStatusForm.h"
#include "core/uCommon.h"
#include "platform/MessageBox.h"

#include <QApplication>

namespace nux {

namespace {

// The common routines' message box is the platform's.
class TPlatformMessageBox final : public IMessageBoxPresenter {
public:
    int MessageBox(const QString& AText, const QString& ACaption, int AFlags) override {
        return plat::MessageBox(AText, ACaption, unsigned(AFlags));
    }
};

} // namespace

void RegisterDialogs() {
    InitializeErrorHandlers();
    RegisterStatusForm();
    RegisterKnownProgress();
    SetServerErrorDlgProc([](const INServerErrorInfo& Error) { return TNErrorDlg::ShowDlg(Error); });
    SetMsgDlgProc(
        [](plat::TMsgDlgType DlgType, const QString& Msg, const QString& Info, plat::TMsgDlgButtons Buttons) {
            return TMsgDlg::ShowDlg(DlgType, nullptr, Msg, Info, Buttons);
        });
    SetMessageBoxPresenter(std::make_shared<TPlatformMessageBox>());
    // Closing every window ends the application, as closing its main form does; a host with a
    // main window of its own registers its own.
    SetCloseMainFormProc([] { QApplication::closeAllWindows(); });
}

void UnregisterDialogs() {
    SetStatusFormFactory({});
    SetKnownProgressFactory({});
    SetServerErrorDlgProc({});
    SetMsgDlgProc({});
    SetCloseMainFormProc({});
    SetMessageBoxPresenter(nullptr);
    FinalizeErrorHandlers();
    LastDlgText.clear();
}

} // namespace nux
