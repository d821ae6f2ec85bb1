#pragma once

// The platform's dialog base. A dialog ends with an integer modal result (mrOk, mrCancel...,
// the same numbers as the Windows IDOK... codes), buttons carry the result they set, a
// default button answers Enter and a cancel button answers Escape.
//
// ShowModal runs its own loop until a modal result is set. QDialog::exec ends as soon as
// the window is hidden; here hiding and showing again within one modal showing keeps the
// loop running, which the job status window relies on.

#include <QDialog>
#include <QIcon>
#include <QPushButton>

class QEventLoop;

namespace plat {

using TModalResult = int;

inline constexpr TModalResult mrNone = 0;
inline constexpr TModalResult mrOk = 1;
inline constexpr TModalResult mrCancel = 2;
inline constexpr TModalResult mrAbort = 3;
inline constexpr TModalResult mrRetry = 4;
inline constexpr TModalResult mrIgnore = 5;
inline constexpr TModalResult mrYes = 6;
inline constexpr TModalResult mrNo = 7;
inline constexpr TModalResult mrClose = 8;
inline constexpr TModalResult mrHelp = 9;
inline constexpr TModalResult mrTryAgain = 10;
inline constexpr TModalResult mrContinue = 11;
inline constexpr TModalResult mrAll = 12;
inline constexpr TModalResult mrNoToAll = 13;
inline constexpr TModalResult mrYesToAll = 14;

// A push button that sets the modal result of its window when clicked (when it has one).
class TButton : public QPushButton {
public:
    explicit TButton(QWidget* parent = nullptr);
    TButton(const QString& caption, QWidget* parent = nullptr);

    TModalResult ModalResult() const { return FModalResult; }
    void SetModalResult(TModalResult value) { FModalResult = value; }
    // Enter presses the default button of its window unless another button has the focus.
    bool Default() const { return isDefault(); }
    void SetDefault(bool value) { setDefault(value); }
    // Escape presses the cancel button of its window while it is visible and enabled.
    bool Cancel() const { return FCancel; }
    void SetCancel(bool value) { FCancel = value; }

private:
    void Clicked();

    TModalResult FModalResult = mrNone;
    bool FCancel = false;
};

class TDialog : public QDialog {
public:
    explicit TDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::Dialog);
    ~TDialog() override;

    // Shows the window modally and returns the modal result that ended the showing; the
    // window is hidden again when it returns. A result set before the call does not count.
    // Raises EInvalidOperation when the window is already visible or modal.
    TModalResult ShowModal();

    TModalResult ModalResult() const { return FModalResult; }
    // A result other than mrNone ends a running ShowModal; outside one it is only kept.
    void SetModalResult(TModalResult value);

    // Set from the start to the end of a modal showing, real or emulated.
    bool IsModalState() const { return FModalState; }
    // For emulated modal showings that keep the caller running.
    void SetModalState(bool value) { FModalState = value; }

    // In a modal showing the result becomes mrCancel; otherwise the window is hidden.
    void Close();

    // With key preview on, FormKeyDown sees every key pressed in the window before the
    // control that has the focus.
    bool KeyPreview() const { return FKeyPreview; }
    void SetKeyPreview(bool value) { FKeyPreview = value; }

    // The size of the window without its frame.
    void SetClientSize(int width, int height) { resize(width, height); }
    int ClientWidth() const { return width(); }
    int ClientHeight() const { return height(); }

    int exec() override { return ShowModal(); }
    void done(int result) override { SetModalResult(result); }
    // Escape: the visible, enabled cancel button is pressed; without one nothing happens.
    void reject() override;

protected:
    // True when the key was handled; it then goes no further.
    virtual bool FormKeyDown(QKeyEvent* event);

    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TButton* FindCancelButton() const;
    bool TriggerActionShortcut(QKeyEvent* event);

    TModalResult FModalResult = mrNone;
    bool FModalState = false;
    bool FKeyPreview = false;
    bool FFiltering = false;
    QEventLoop* FLoop = nullptr;
};

// Places the window in the middle of the work area (the screen without task bars) or of
// the whole screen, its frame included.
void CenterOnWorkArea(QWidget* window);
void CenterOnScreen(QWidget* window);
QRect WorkArea(const QWidget* window = nullptr);
QRect ScreenRect(const QWidget* window = nullptr);

// The system icons of message boxes and dialogs.
inline constexpr int IDI_APPLICATION = 32512;
inline constexpr int IDI_HAND = 32513;
inline constexpr int IDI_QUESTION = 32514;
inline constexpr int IDI_EXCLAMATION = 32515;
inline constexpr int IDI_ASTERISK = 32516;
inline constexpr int IDI_ERROR = IDI_HAND;
inline constexpr int IDI_WARNING = IDI_EXCLAMATION;
inline constexpr int IDI_INFORMATION = IDI_ASTERISK;

QIcon LoadSystemIcon(int id);

// The logical pixel density of the screen the widget is on, relative to 96 dots per inch.
int ScaleValue(const QWidget* widget, int value);

} // namespace plat
