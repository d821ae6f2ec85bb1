/*
 * Showing the popup blocks its caller in a local event loop, and hiding it, by whatever route,
 * ends that loop through hideEvent.
 */
#include "qo_lib_rt/NlibPopup.h"

#include <QEventLoop>
#include <QKeyEvent>

namespace qo {

TNCustomPopup::TNCustomPopup(QWidget* ownerControl)
    : QFrame(nullptr, Qt::Popup | Qt::FramelessWindowHint), FOwnerControl(ownerControl) {
    setFrameShape(QFrame::Box);
    setFocusPolicy(Qt::StrongFocus);
}

TNCustomPopup::~TNCustomPopup() {
    if (FLoop)
        FLoop->quit();
}

void TNCustomPopup::ShowPopup() {
    // A call made while the popup is already up returns at once.
    if (FLoop)
        return;
    show();
    activateWindow();
    setFocus(Qt::PopupFocusReason);
    QEventLoop loop;
    FLoop = &loop;
    // FLoop is still null during show(), so a hide that early quits nothing; entering the loop
    // then would wait for a hide that has already happened.
    if (isVisible())
        loop.exec();
    FLoop = nullptr;
}

void TNCustomPopup::CloseUp() {
    hide();
}

void TNCustomPopup::KeyDown(int&, Qt::KeyboardModifiers) {}

void TNCustomPopup::KeyPress(QChar&) {}

void TNCustomPopup::keyPressEvent(QKeyEvent* event) {
    // The base handler is not called, so its closing of a popup on Escape does not apply.
    event->accept();
    int key = event->key();
    KeyDown(key, event->modifiers());
    const QString text = event->text();
    if (text.size() == 1) {
        QChar character = text.front();
        KeyPress(character);
    }
}

void TNCustomPopup::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    if (FLoop)
        FLoop->quit();
}

} // namespace qo
