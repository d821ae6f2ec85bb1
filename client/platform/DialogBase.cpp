#include "platform/DialogBase.h"

#include "platform/Application.h"
#include "platform/Exceptions.h"
#include "platform/SysConst.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QStyle>

namespace plat {

// --- TButton -----------------------------------------------------------------------------

TButton::TButton(QWidget* parent) : TButton(QString(), parent) {}

TButton::TButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {
    setAutoDefault(true);
    // Connected first, so the window's result is set before any other handler of the click.
    connect(this, &QPushButton::clicked, this, [this] { Clicked(); });
}

void TButton::Clicked() {
    if (FModalResult == mrNone)
        return;
    if (auto* form = dynamic_cast<TDialog*>(window()))
        form->SetModalResult(FModalResult);
}

// --- TDialog -----------------------------------------------------------------------------

TDialog::TDialog(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags) {}

TDialog::~TDialog() {
    if (FLoop)
        FLoop->exit();
}

namespace {

// Puts the dialog and the application's modal count back however the showing ends.
class TModalShowing {
public:
    explicit TModalShowing(TDialog* dialog) : FDialog(dialog) {
        FDialog->SetModalState(true);
        ModalStarted();
    }
    ~TModalShowing() {
        if (FDialog) {
            FDialog->hide();
            FDialog->setWindowModality(Qt::NonModal);
            FDialog->SetModalState(false);
        }
        ModalFinished();
    }
    TModalShowing(const TModalShowing&) = delete;
    TModalShowing& operator=(const TModalShowing&) = delete;

private:
    QPointer<TDialog> FDialog;
};

} // namespace

TModalResult TDialog::ShowModal() {
    if (isVisible() || FModalState)
        throw EInvalidOperation(SysConst::SCannotShowModal.toString());
    QPointer<TDialog> self(this);
    FModalResult = mrNone;
    TModalShowing showing(this);
    setWindowModality(Qt::ApplicationModal);
    show();
    activateWindow();
    if (self && FModalResult == mrNone) {
        QEventLoop loop;
        FLoop = &loop;
        loop.exec(QEventLoop::DialogExec);
        if (self)
            FLoop = nullptr;
    }
    if (!self)
        return mrCancel;
    // The loop only ends without a result when the application itself is leaving.
    if (FModalResult == mrNone)
        FModalResult = mrCancel;
    return FModalResult;
}

void TDialog::SetModalResult(TModalResult value) {
    FModalResult = value;
    if (value != mrNone && FLoop)
        FLoop->exit();
}

void TDialog::Close() {
    if (FModalState)
        SetModalResult(mrCancel);
    else
        hide();
}

void TDialog::reject() {
    if (TButton* button = FindCancelButton())
        button->click();
}

TButton* TDialog::FindCancelButton() const {
    const auto buttons = findChildren<QPushButton*>();
    for (QPushButton* candidate : buttons) {
        auto* button = dynamic_cast<TButton*>(candidate);
        if (button && button->Cancel() && button->isVisibleTo(this) && button->isEnabled())
            return button;
    }
    return nullptr;
}

bool TDialog::FormKeyDown(QKeyEvent*) {
    return false;
}

void TDialog::closeEvent(QCloseEvent* event) {
    if (FModalState) {
        event->ignore();
        SetModalResult(mrCancel);
        return;
    }
    event->accept();
}

void TDialog::showEvent(QShowEvent* event) {
    if (!FFiltering) {
        qApp->installEventFilter(this);
        FFiltering = true;
    }
    QDialog::showEvent(event);
}

void TDialog::hideEvent(QHideEvent* event) {
    if (FFiltering) {
        qApp->removeEventFilter(this);
        FFiltering = false;
    }
    QDialog::hideEvent(event);
}

bool TDialog::TriggerActionShortcut(QKeyEvent* event) {
    const QKeySequence pressed(event->keyCombination());
    const auto formActions = actions();
    for (QAction* action : formActions) {
        if (action->isEnabled() && !action->shortcut().isEmpty() &&
            action->shortcut().matches(pressed) == QKeySequence::ExactMatch) {
            action->trigger();
            return true;
        }
    }
    return false;
}

// Sees the keys of every control of the window before the control does: the form's own
// action short cuts win over a focused editor's, then key preview. A key that propagates
// to parent controls passes here again, so both only act when they take the key.
bool TDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    if (static_cast<QWidget*>(watched)->window() != this)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (TriggerActionShortcut(key))
        return true;
    return FKeyPreview && FormKeyDown(key);
}

// --- placement and system resources ------------------------------------------------------------

namespace {
QScreen* screenOf(const QWidget* window) {
    QScreen* screen = window ? window->screen() : nullptr;
    return screen ? screen : QGuiApplication::primaryScreen();
}

void centerIn(QWidget* window, const QRect& area) {
    const QSize size = window->frameGeometry().size();
    window->move(area.left() + (area.width() - size.width()) / 2,
                 area.top() + (area.height() - size.height()) / 2);
}
} // namespace

QRect WorkArea(const QWidget* window) {
    QScreen* screen = screenOf(window);
    return screen ? screen->availableGeometry() : QRect();
}

QRect ScreenRect(const QWidget* window) {
    QScreen* screen = screenOf(window);
    return screen ? screen->geometry() : QRect();
}

void CenterOnWorkArea(QWidget* window) {
    centerIn(window, WorkArea(window));
}

void CenterOnScreen(QWidget* window) {
    centerIn(window, ScreenRect(window));
}

QIcon LoadSystemIcon(int id) {
    QStyle* style = QApplication::style();
    switch (id) {
    case IDI_HAND:
        return style->standardIcon(QStyle::SP_MessageBoxCritical);
    case IDI_QUESTION:
        return style->standardIcon(QStyle::SP_MessageBoxQuestion);
    case IDI_EXCLAMATION:
        return style->standardIcon(QStyle::SP_MessageBoxWarning);
    case IDI_ASTERISK:
        return style->standardIcon(QStyle::SP_MessageBoxInformation);
    default:
        return style->standardIcon(QStyle::SP_DesktopIcon);
    }
}

int ScaleValue(const QWidget* widget, int value) {
    const int dpi = widget ? widget->logicalDpiX() : 96;
    return (value * dpi + 48) / 96;
}

} // namespace plat
