/*
 * Checks that registering the dialogs fills the hooks the lower layers call to open them, and that
 * unregistering empties those hooks again. The fixture registers in its constructor and
 * unregisters in its destructor, so a test starts with the hooks filled. Dialogs that run modally
 * are answered by Answerer, which has to be given its click before the call that opens the window.
 */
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

#include "support/Printers.h"
#include "support/UiTest.h"

using namespace nux;
using nux::test::TModalAnswerer;

namespace {

struct TIgnorableError : INServerErrorInfo {
    QString GetErrorXML() const override { return QString(); }
    QString GetMessage() const override { return QStringLiteral("Превышен лимит"); }
    QString GetAlterMsg() const override { return QString(); }
    bool GetHasIgnoreParams() const override { return true; }
    bool IgnoreParamsAssigned() const override { return true; }
};

// Claims whatever error code it is asked about, so a lookup of any code reveals whether it is
// still registered.
class TAlways : public IErrorHandlerChecker {
public:
    bool HandlesError(qint32) override { return true; }
};

class DialogsModuleTest : public nux::test::TUiTest {
protected:
    DialogsModuleTest() { RegisterDialogs(); }
    ~DialogsModuleTest() override {
        UnregisterDialogs();
        // Unregistering drops the registered error handlers, so they are set up again for whatever
        // runs next in the process.
        InitializeErrorHandlers();
    }
};

TEST_F(DialogsModuleTest, TheLowerLayersReachTheDialogsThroughTheirSeams) {
    EXPECT_TRUE(CloseMainFormProc());
    std::shared_ptr<IStatusForm> status;
    GetStatusFormIntf(StatusFormCancelButton, status);
    // A null status fails here too, since a dynamic_cast of null gives null.
    ASSERT_NE(dynamic_cast<TStatusFormAdapter*>(status.get()), nullptr);

    std::unique_ptr<IKnownProgress> progress = CreateKnownProgress(QStringLiteral("Получение"), 0, 100);
    ASSERT_NE(dynamic_cast<TKnownProgress*>(progress.get()), nullptr);

    Answerer.Click({QStringLiteral("Превышен лимит")}, QStringLiteral("Да для всех"));
    ASSERT_TRUE(ServerErrorDlgProc());
    // The first call fetches the hook, the second opens the dialog.
    EXPECT_EQ(ServerErrorDlgProc()(TIgnorableError()), plat::mrYesToAll);

    Answerer.Click({QStringLiteral("Провести документ?")}, QStringLiteral("Нет"));
    ASSERT_TRUE(MsgDlgProc());
    // The "Нет" button answers mrCancel, so a caller that compares with mrNo would miss it.
    EXPECT_EQ(
        MsgDlgProc()(plat::mtConfirmation, QStringLiteral("Провести документ?"), QString(), plat::mbYesNo),
        plat::mrCancel);
}

TEST_F(DialogsModuleTest, TheCommonRoutinesShowThePlatformMessageBox) {
    nux::test::TScopedMessageBoxRecorder boxes;
    boxes.Answer(plat::IDNO);
    EXPECT_EQ(ShowMessage(QStringLiteral("Продолжить?"), nux::MB_YESNO | nux::MB_ICONQUESTION), plat::IDNO);
    ASSERT_EQ(boxes.Calls().size(), 1);
    EXPECT_EQ(boxes.Calls()[0].Text, QStringLiteral("Продолжить?"));
    EXPECT_EQ(boxes.Calls()[0].Caption, nux::test::TestApplicationTitle.toString());
    // The flags arrive unchanged: MB_YESNO 0x04 | MB_ICONQUESTION 0x20 = 0x24.
    EXPECT_EQ(boxes.Calls()[0].Flags, 0x24u);
}

TEST_F(DialogsModuleTest, UnloadingEmptiesTheSeamsAndForgetsTheLastDialog) {
    // Filled beforehand, so that finding it empty later proves it was cleared.
    LastDlgText = QStringLiteral("ИНФОРМАЦИЯ");
    auto checker = std::make_shared<TAlways>();
    AddErrorHandlerManager(checker);
    // The fixture's destructor unregisters once more after this, so a second call has to be
    // harmless.
    UnregisterDialogs();
    std::shared_ptr<IStatusForm> status;
    GetStatusFormIntf(3, status);
    EXPECT_EQ(status, nullptr);
    EXPECT_EQ(CreateKnownProgress(QString(), 0, 1), nullptr);
    EXPECT_FALSE(ServerErrorDlgProc());
    EXPECT_FALSE(MsgDlgProc());
    EXPECT_FALSE(CloseMainFormProc());
    EXPECT_TRUE(LastDlgText.isEmpty());
    EXPECT_FALSE(HasErrorHandler(1));
    // The test's own pointer is the last one left, so the handler list has released its share.
    EXPECT_EQ(checker.use_count(), 1);
}

} // namespace
