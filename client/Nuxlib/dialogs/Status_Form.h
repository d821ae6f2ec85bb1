#pragma once

// The status window of a running server job: a caption line, an info line, a progress bar
// (positions or a running marquee) and the buttons "Скрыть" (result 1) and "Отмена"
// (result 2, Escape).
//
// Besides a real modal showing it offers an emulated one: the window shows and the caller
// goes on (the job's polling keeps running), while every other window of the application
// that was visible when it started refuses the mouse, flashing the active window's caption
// and beeping instead; its frame buttons do nothing. Emulated showings of several status
// windows nest: a window is released when the last showing that hooked it ends.

#include "platform/Controls.h"
#include "platform/DialogBase.h"

#include <QEvent>
#include <QList>
#include <QPointer>

class QLabel;

namespace nux {

// Sent (not posted) to the status window once an emulated showing has started and the
// window is visible, and before one ends. Nothing here handles them: they are notifications
// for whoever watches the window.
inline constexpr QEvent::Type WM_STATUS_MODAL_STARTED = QEvent::Type(0xB000);
inline constexpr QEvent::Type WM_STATUS_MODAL_ENDING = QEvent::Type(0xB001);

// The number of emulated showings that hook the window (its "UpdateCount"); 0 when none.
int ModalityHookCount(const QWidget* Window);

class TStatusForm : public plat::TDialog {
public:
    explicit TStatusForm(QWidget* Owner = nullptr);
    // An emulated showing still running ends with the window.
    ~TStatusForm() override;

    using QDialog::setModal;
    // Hooks the visible windows (never this one), marks the window modal and shows it. A
    // window already in a modal showing is left as it is.
    void setModal();
    // Releases the windows of the emulated showing; nothing when none runs.
    void unsetModal();
    bool InEmulatedModal() const { return FEmulated; }
    // The windows the running emulated showing hooked, newest first; destroyed ones are null.
    QList<QWidget*> HookedWindows() const;

    plat::TButton* btnBackground;
    plat::TButton* btnCancel;
    QWidget* pabInfo;
    QWidget* panButtons;
    QLabel* labCaption;
    plat::TEllipsisLabel* labInfo;
    plat::TProgressBar* ProgressBar;

private:
    void releaseWindows();

    QList<QPointer<QWidget>> FWindowList;
    bool FEmulated = false;
};

} // namespace nux
