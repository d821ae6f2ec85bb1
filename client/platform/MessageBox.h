#pragma once

// The Windows message box: MB_ flags choose the buttons, the icon, the default button and
// the window's standing; the result is the ID code of the button pressed. Callers that
// record or test what was asked go through the presenter seam.

#include "platform/DialogBase.h"

#include <QString>

#include <functional>
#include <vector>

class QLabel;

namespace plat {

inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
inline constexpr unsigned MB_YESNOCANCEL = 0x3;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_RETRYCANCEL = 0x5;
inline constexpr unsigned MB_CANCELTRYCONTINUE = 0x6;
inline constexpr unsigned MB_TYPEMASK = 0xF;

inline constexpr unsigned MB_ICONHAND = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONEXCLAMATION = 0x30;
inline constexpr unsigned MB_ICONASTERISK = 0x40;
inline constexpr unsigned MB_ICONERROR = MB_ICONHAND;
inline constexpr unsigned MB_ICONSTOP = MB_ICONHAND;
inline constexpr unsigned MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr unsigned MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr unsigned MB_ICONMASK = 0xF0;

inline constexpr unsigned MB_DEFBUTTON1 = 0x000;
inline constexpr unsigned MB_DEFBUTTON2 = 0x100;
inline constexpr unsigned MB_DEFBUTTON3 = 0x200;
inline constexpr unsigned MB_DEFBUTTON4 = 0x300;
inline constexpr unsigned MB_DEFMASK = 0xF00;

inline constexpr unsigned MB_APPLMODAL = 0x0000;
inline constexpr unsigned MB_SYSTEMMODAL = 0x1000;
inline constexpr unsigned MB_TASKMODAL = 0x2000;
inline constexpr unsigned MB_MODEMASK = 0x3000;
inline constexpr unsigned MB_HELP = 0x4000;
inline constexpr unsigned MB_NOFOCUS = 0x8000;
inline constexpr unsigned MB_SETFOREGROUND = 0x10000;
inline constexpr unsigned MB_DEFAULT_DESKTOP_ONLY = 0x20000;
inline constexpr unsigned MB_TOPMOST = 0x40000;
inline constexpr unsigned MB_RIGHT = 0x80000;
inline constexpr unsigned MB_RTLREADING = 0x100000;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
inline constexpr int IDCLOSE = 8;
inline constexpr int IDHELP = 9;
inline constexpr int IDTRYAGAIN = 10;
inline constexpr int IDCONTINUE = 11;

// What a message box with given flags offers.
struct TMessageBoxLayout {
    // In the order shown; IDHELP last when MB_HELP is set. Empty for a button type that does
    // not exist: such a box is not shown and its result is 0.
    std::vector<int> Buttons;
    // Index into Buttons; the first button when the flags name one beyond the last.
    int DefaultButton = 0;
    // What Escape and the close box give: IDCANCEL when a cancel button is offered, IDOK for
    // a box with OK alone; 0 when both are disabled.
    int EscapeResult = 0;
    unsigned Icon = 0; // one of the MB_ICON values, 0 for none
    bool TopMost = false;
    bool SetForeground = false;

    friend bool operator==(const TMessageBoxLayout&, const TMessageBoxLayout&) = default;
};

TMessageBoxLayout MessageBoxLayout(unsigned flags);
// The caption of a message-box button.
QString MessageBoxButtonCaption(int id);

// Shows the message box and returns the ID of the button pressed, 0 when it could not be
// shown. The default presenter shows a TMessageBoxForm.
using TMessageBoxPresenter = std::function<int(const QString& text, const QString& caption, unsigned flags)>;
// Returns the presenter it replaces; an empty one restores the default.
TMessageBoxPresenter SetMessageBoxPresenter(TMessageBoxPresenter presenter);

// MessageBoxW without an owner window, through the presenter.
int MessageBox(const QString& text, const QString& caption, unsigned flags);
// The default presenter.
int ShowMessageBoxForm(const QString& text, const QString& caption, unsigned flags);

// The message box window: icon, text and the row of buttons.
class TMessageBoxForm : public TDialog {
public:
    TMessageBoxForm(const QString& text, const QString& caption, unsigned flags);

    const TMessageBoxLayout& Layout() const { return FLayout; }
    // The button that gives the result id; null when the box has none.
    TButton* Button(int id) const;

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    TMessageBoxLayout FLayout;
    std::vector<TButton*> FButtons;
    QLabel* FText = nullptr;
};

} // namespace plat
