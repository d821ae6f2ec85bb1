#pragma once

// The runtime library's popup form: a frameless window over an owner control that takes the
// keyboard while it is shown and closes when the user clicks elsewhere or when CloseUp is
// called. ShowPopup runs its own event loop until then, so the caller carries on once the
// popup is gone. The popup is a window of its own, not a child of the owner control: whoever
// made it frees it, and it outlives an owner control that goes first.

#include <QFrame>
#include <QPointer>

class QEventLoop;

namespace qo {

class TNCustomPopup : public QFrame {
public:
    explicit TNCustomPopup(QWidget* ownerControl);
    ~TNCustomPopup() override;

    QWidget* OwnerControl() const { return FOwnerControl; }
    // Shows the popup and returns when it has closed.
    void ShowPopup();
    void CloseUp();
    bool Popped() const { return FLoop != nullptr; }

protected:
    // Every key goes to KeyDown first, then its character (when it has one) to KeyPress, as
    // the platform delivers key-down and character messages; 0 marks either as consumed.
    virtual void KeyDown(int& key, Qt::KeyboardModifiers shift);
    virtual void KeyPress(QChar& key);

    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QPointer<QWidget> FOwnerControl;
    QEventLoop* FLoop = nullptr;
};

} // namespace qo
