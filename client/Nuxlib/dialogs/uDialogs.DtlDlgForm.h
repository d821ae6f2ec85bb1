#pragma once

// The details dialog of ErrorDtl and AbortRetryIgnoreDtl: an icon, the message, the buttons
// of its kind and a memo of details that "Подробно >>" unfolds.

#include "dialogs/uDialogs.h"

#include "platform/DialogBase.h"

class QLabel;
class QPlainTextEdit;

namespace nux {

class TDtlDlgForm : public plat::TDialog {
public:
    explicit TDtlDlgForm(QWidget* Owner = nullptr);

    // dkError: "OK" alone (result 1, default and cancel button). dkAbortRetryIgnore:
    // "Прервать" 3, "Повторить" 4 (default and cancel button: Escape retries), "Пропустить" 5.
    void SetKind(TDlgKind Kind);
    // Without details the dialog stays brief and DlgState is left alone; with details the
    // state is also remembered in DlgState.
    void SetState(TDlgState State);
    // Empty means the application's title.
    void SetCaption(const QString& Text);
    void SetMessage(const QString& Text);
    // The state button is enabled only with details.
    void SetDetails(const QString& Text);

    TDlgKind Kind() const { return FKind; }
    TDlgState State() const { return FState; }

    QLabel* img;
    QPlainTextEdit* memMessage;
    plat::TButton* btn1;
    plat::TButton* btn2;
    plat::TButton* btn3;
    plat::TButton* btnState;
    QPlainTextEdit* memDetails;

protected:
    bool FormKeyDown(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void FormShow();
    void FormActivate();
    void btnStateClick();

    TDlgKind FKind = dkError;
    TDlgState FState = dsBrief;
    QString FMessage;
    QString FDetails;
};

} // namespace nux
