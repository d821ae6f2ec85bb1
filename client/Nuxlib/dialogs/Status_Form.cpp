/*
 * Builds the status window and emulates modality without a nested event loop. setModal raises a
 * hook count, stored as a dynamic property, on the other visible top-level windows, and one
 * application-wide event filter, shared by all status windows, swallows mouse input for windows
 * whose count is above zero. unsetModal or the destructor takes the counts back and releases the
 * filter. Each setModal that took effect must be matched by exactly one release, which FEmulated
 * ensures.
 */
#include "dialogs/Status_Form.h"

#include "platform/Application.h"
#include "platform/WinSeams.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace nux {

namespace {

constexpr QStringView SCaption = u"Статус";
constexpr QStringView SRunning = u"Выполнение...";
constexpr QStringView SBackground = u"Скрыть";
constexpr QStringView SCancel = u"Отмена";

constexpr const char* UpdateCountProperty = "UpdateCount";

// Makes hooked windows refuse the mouse while any emulated showing runs. A press or double
// click is swallowed and the last active form flashes with a beep; releases and the wheel
// are swallowed quietly; the frame's close button does nothing.
class TModalityGuard : public QObject {
public:
    // Counts the showings of all status windows together, so the filter is installed once. With
    // two nested showings the count goes 0, 1, 2, 1, 0: the first step installs the filter and the
    // last one removes it.
    void Retain() {
        if (FShowings++ == 0)
            qApp->installEventFilter(this);
    }
    void Release() {
        if (FShowings > 0 && --FShowings == 0)
            qApp->removeEventFilter(this);
    }

protected:
    // Returning true swallows the event, false lets it go on to its receiver. The switch sorts out
    // the event kinds first, so that the widget lookup runs only for the few that matter.
    bool eventFilter(QObject* watched, QEvent* event) override {
        bool activation = false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonDblClick:
            activation = true;
            break;
        case QEvent::MouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::Wheel:
            break;
        case QEvent::Close:
            // Only a close that comes from the window system is refused; a close() called by the
            // program is not spontaneous and still works on a hooked window.
            if (!event->spontaneous())
                return false;
            break;
        default:
            return false;
        }
        // An application filter sees events for objects of every kind, so the type test must come
        // before the cast. The count sits on the top-level window, which is why a click on a child
        // control is looked up through window().
        if (!watched->isWidgetType() || ModalityHookCount(static_cast<QWidget*>(watched)->window()) == 0)
            return false;
        if (event->type() == QEvent::Close) {
            // Swallowing alone is not enough: the closing code reads the event's accepted flag,
            // and an ignored close leaves the window open.
            event->ignore();
            return true;
        }
        QWidget* active = plat::LastActiveForm();
        if (!active)
            return false;
        if (activation) {
            plat::FlashWindowEx(active, plat::FLASHW_CAPTION, 4, 75);
            plat::MessageBeep(plat::MB_BEEP_DEFAULT);
        }
        return true;
    }

private:
    int FShowings = 0;
};

TModalityGuard& guard() {
    static TModalityGuard instance;
    return instance;
}

void hook(QWidget* window) {
    window->setProperty(UpdateCountProperty, ModalityHookCount(window) + 1);
}

// Setting an invalid QVariant removes a dynamic property, so a window that is fully released
// carries no trace of the hook. A count of 2 becomes 1 and the window stays blocked for the other
// showing.
void unhook(QWidget* window) {
    const int count = ModalityHookCount(window);
    if (count <= 1)
        window->setProperty(UpdateCountProperty, QVariant());
    else
        window->setProperty(UpdateCountProperty, count - 1);
}

} // namespace

int ModalityHookCount(const QWidget* Window) {
    // A window that was never hooked has no such property; the invalid QVariant converts to 0.
    return Window ? Window->property(UpdateCountProperty).toInt() : 0;
}

TStatusForm::TStatusForm(QWidget* Owner)
    : plat::TDialog(Owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("StatusForm"));
    setWindowTitle(SCaption.toString());

    pabInfo = new QWidget(this);
    pabInfo->setObjectName(QStringLiteral("pabInfo"));
    labCaption = new QLabel(SRunning.toString(), pabInfo);
    labCaption->setObjectName(QStringLiteral("labCaption"));
    labCaption->setFixedHeight(19);
    labInfo = new plat::TEllipsisLabel(pabInfo);
    labInfo->setObjectName(QStringLiteral("labInfo"));
    labInfo->setWordWrap(true);
    labInfo->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // With the size hint ignored, a long info text does not push the window wider or higher; the
    // label takes what the layout leaves it.
    labInfo->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    ProgressBar = new plat::TProgressBar(pabInfo);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setFixedHeight(16);
    auto* infoLayout = new QVBoxLayout(pabInfo);
    infoLayout->setContentsMargins(8, 8, 8, 8);
    infoLayout->setSpacing(0);
    infoLayout->addWidget(labCaption);
    infoLayout->addWidget(labInfo, 1);
    infoLayout->addWidget(ProgressBar);

    panButtons = new QWidget(this);
    panButtons->setObjectName(QStringLiteral("panButtons"));
    panButtons->setFixedHeight(30);
    btnBackground = new plat::TButton(SBackground.toString(), panButtons);
    btnBackground->setObjectName(QStringLiteral("btnBackground"));
    btnBackground->SetModalResult(plat::mrOk);
    btnBackground->setFixedSize(80, 20);
    btnCancel = new plat::TButton(SCancel.toString(), panButtons);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->SetModalResult(plat::mrCancel);
    btnCancel->SetCancel(true);
    btnCancel->setFixedSize(80, 20);
    auto* buttonsLayout = new QHBoxLayout(panButtons);
    buttonsLayout->setContentsMargins(8, 0, 8, 8);
    buttonsLayout->addStretch(1);
    buttonsLayout->addWidget(btnBackground);
    buttonsLayout->addWidget(btnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pabInfo, 1);
    layout->addWidget(panButtons);
    resize(471, 141);
    plat::CenterOnScreen(this);
    labInfo->clear();
}

TStatusForm::~TStatusForm() {
    // This path releases the windows without sending the ending notification. Without it the
    // hooked windows would keep their counts and go on refusing the mouse after this form is gone.
    if (FEmulated)
        releaseWindows();
}

void TStatusForm::setModal() {
    if (IsModalState())
        return;
    FWindowList.clear();
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        // The status window itself must stay usable however it was shown before.
        if (window == this || !window->isVisible())
            continue;
        hook(window);
        // Prepending gives the newest-first order. The list holds QPointer, so a window destroyed
        // during the showing turns null instead of dangling.
        FWindowList.prepend(window);
    }
    FEmulated = true;
    guard().Retain();
    SetModalState(true);
    plat::ModalStarted();
    show();
    activateWindow();
    QEvent started(WM_STATUS_MODAL_STARTED);
    // sendEvent delivers before it returns, so the event can live on the stack and a watcher runs
    // while the showing is already complete.
    QCoreApplication::sendEvent(this, &started);
}

void TStatusForm::unsetModal() {
    if (!FEmulated)
        return;
    // Watchers are told while the windows are still hooked and InEmulatedModal is still true. The
    // status window itself is not hidden here; that is left to the caller.
    QEvent ending(WM_STATUS_MODAL_ENDING);
    QCoreApplication::sendEvent(this, &ending);
    releaseWindows();
}

// Undoes what setModal set up: the counts, the list, the flag, the filter and the modal state.
// Callers check FEmulated first, because a surplus call would release the filter on behalf of
// another status window.
void TStatusForm::releaseWindows() {
    for (const QPointer<QWidget>& window : FWindowList) {
        if (window)
            unhook(window);
    }
    FWindowList.clear();
    FEmulated = false;
    guard().Release();
    SetModalState(false);
    plat::ModalFinished();
}

QList<QWidget*> TStatusForm::HookedWindows() const {
    QList<QWidget*> windows;
    for (const QPointer<QWidget>& window : FWindowList)
        windows << window.data();
    return windows;
}

} // namespace nux
