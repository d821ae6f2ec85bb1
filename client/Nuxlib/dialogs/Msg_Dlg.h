#pragma once

// The module's message dialog: an icon, the message in a read-only memo that sizes the
// window to itself, a row of answer buttons with Russian captions, and for errors an OK
// button with ">>", which unfolds a second text (the server's extra information).
// Ctrl+C copies message and extra information.

#include "platform/DialogBase.h"
#include "platform/Dialogs.h"

#include <QString>

#include <exception>
#include <vector>

class QAction;
class QLabel;
class QPlainTextEdit;

namespace nux {

class TMsgDlg : public plat::TDialog {
public:
    // Each creates the dialog, shows it modally and returns the modal result. Owner is
    // accepted for the callers' sake; the dialog has no owner.
    static int ShowDlg(plat::TMsgDlgType DlgType, QWidget* Owner, const QString& Msg, const QString& Info,
                       plat::TMsgDlgButtons Buttons);
    static int ShowConfirmation(QWidget* Owner, const QString& Msg, plat::TMsgDlgButtons Buttons);
    static int ShowInformation(QWidget* Owner, const QString& Msg, plat::TMsgDlgButtons Buttons);
    static int ShowWarning(QWidget* Owner, const QString& Msg, plat::TMsgDlgButtons Buttons);
    // An error: the message and extra information of an ENError, of the error XML an
    // automation error carries, or the plain message of any other exception.
    static int ShowException(QWidget* Owner, const std::exception& E);
    // What ShowException shows: the message and the extra information.
    static void ExceptionTexts(const std::exception& E, QString& Msg, QString& Info);

    TMsgDlg();
    // Prepares the dialog for showing; the layout is finished once the event loop runs.
    void Setup(plat::TMsgDlgType DlgType, const QString& Msg, const QString& Info,
               plat::TMsgDlgButtons Buttons);

    // The texts as shown: the message trimmed and ended with a full stop.
    const QString& Msg() const { return FMsg; }
    const QString& Info() const { return FInfo; }
    plat::TMsgDlgType DlgType() const { return FDlgType; }
    // The answer buttons in the order shown.
    const std::vector<plat::TButton*>& Buttons() const { return FButtons; }
    int TopHeight() const { return FTopHeight; }
    int InfoHeight() const { return FInfoHeight; }
    int InitWidth() const { return FInitWidth; }

    QWidget* pnlTop;
    QWidget* pnlIcon;
    QWidget* pnlMsg;
    QWidget* pnlInfoBtns;
    QWidget* pnlButtons;
    QWidget* pnlInfo;
    QLabel* imgIcon;
    QPlainTextEdit* memMsg;
    QPlainTextEdit* memInfo;
    plat::TButton* btnOk;
    plat::TButton* btnInfo;
    QAction* actShowInfo;
    QAction* actHideInfo;
    QAction* actCopyInfo;

protected:
    // Escape presses the cancel button; without one it closes the window with result 2.
    void reject() override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool Init();
    void InitMsg();
    void InitInfo();
    void InitButtons();
    void AlignFormSize();
    void Constraints_Update();
    void Constraints_Reset();
    void OnWMPostInit();
    void LayoutPanels();
    void SetInfoVisible(bool Visible);
    void SetBtnInfoAction(QAction* Action);
    void CopyInfo();
    int MemoWidth() const;

    QString FMsg;
    QString FInfo;
    plat::TMsgDlgType FDlgType = plat::mtCustom;
    plat::TMsgDlgButtons FBtns;
    int FInitWidth = 0;
    int FTopHeight = 60;
    int FInfoHeight = 0;
    QAction* FBtnInfoAction = nullptr;
    std::vector<plat::TButton*> FButtons;
};

} // namespace nux
