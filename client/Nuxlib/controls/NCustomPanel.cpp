#include "controls/NCustomPanel.h"

#include "core/uCommon.h"

#include <QEvent>

namespace nux {

TNCustomPanel::TNCustomPanel(QWidget* AParent) : QFrame(AParent) {}

TNCustomPanel::~TNCustomPanel() {
    FDestroying = true;
    if (FForm)
        FForm->removeEventFilter(this);
}

void TNCustomPanel::SetClass(TNForm AValue) {
    if (AValue == FClass)
        return;
    // The form of the old class goes first, so that no form outlives the class it was made
    // of and Init never lays out a stale one.
    ReleaseForm();
    FClass = AValue;
    if (!FLoading)
        Init();
}

void TNCustomPanel::Loaded() {
    FLoading = false;
    Init();
}

QWidget* TNCustomPanel::CreateForm() {
    return FClass && FClass->Create ? FClass->Create(this) : nullptr;
}

void TNCustomPanel::ReleaseForm() {
    if (!FForm)
        return;
    FForm->removeEventFilter(this);
    delete FForm;
    FForm = nullptr;
}

void TNCustomPanel::Init() {
    if (!FForm)
        FForm = CreateForm();
    if (!FForm)
        return;
    const QSize client = FForm->size();
    FForm->setParent(this, Qt::Widget); // borderless child
    FForm->move(contentsRect().topLeft());
    FForm->resize(client);
    // The panel's colour and background.
    FForm->setPalette(QPalette());
    FForm->setAutoFillBackground(false);
    FForm->show();
    if (FAutoSize) {
        FollowForm();
        FForm->installEventFilter(this);
    } else {
        FForm->setGeometry(contentsRect());
    }
}

void TNCustomPanel::FollowForm() {
    const QMargins frame = contentsMargins();
    resize(FForm->width() + frame.left() + frame.right(), FForm->height() + frame.top() + frame.bottom());
}

bool TNCustomPanel::eventFilter(QObject* AWatched, QEvent* AEvent) {
    if (AWatched == FForm && AEvent->type() == QEvent::Resize && !FDestroying && FAutoSize)
        FollowForm();
    return QFrame::eventFilter(AWatched, AEvent);
}

void TNCustomPanel::resizeEvent(QResizeEvent* AEvent) {
    QFrame::resizeEvent(AEvent);
    if (!FForm)
        return;
    FForm->move(contentsRect().topLeft());
    if (!FAutoSize)
        FForm->resize(contentsRect().size());
}

bool TNCustomPanel::event(QEvent* AEvent) {
    const bool handled = QFrame::event(AEvent);
    if (AEvent->type() == QEvent::ShowToParent || AEvent->type() == QEvent::HideToParent) {
        // Only a change of the panel's own visibility counts, not its window's showing.
        const bool visible = !(testAttribute(Qt::WA_WState_ExplicitShowHide) && isHidden());
        if (visible != FVisible) {
            FVisible = visible;
            SendBroadcastToAllControls(this, WM_PANEL_VISIBLE_CHANGED, 0, 0);
        }
    }
    return handled;
}

} // namespace nux
