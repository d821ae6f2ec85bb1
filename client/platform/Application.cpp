/*
 * Holds the application-wide state in one struct and leads exceptions from Qt's event delivery to
 * a single place of display. What notify catches goes to HandleException, which drops EAbort,
 * sends an exception of another thread to the interface thread as a queued copy, and then calls
 * the installed handler or ShowException. Focus changes keep the last active window current. The
 * modal level is a plain counter, so calls of ModalStarted and ModalFinished must come in pairs.
 */
#include "platform/Application.h"

#include "platform/Exceptions.h"
#include "platform/MessageBox.h"
#include "platform/SysConst.h"

#include <QPointer>
#include <QThread>
#include <QWidget>
#include <QWindow>

namespace plat {

namespace {

struct TApplicationState {
    // A QPointer becomes null when its widget is destroyed, so LastActiveForm cannot return a
    // dangling pointer.
    QPointer<QWidget> lastActive;
    bool tracking = false;
    int modalLevel = 0;
    TModalEvent onModalBegin;
    TModalEvent onModalEnd;
    TExceptionEvent onException;
};

// Built at the first call, so use does not depend on the order of static initialisation.
TApplicationState& state() {
    static TApplicationState value;
    return value;
}

void ensureTracking() {
    TApplicationState& s = state();
    // Before the application object exists there is nothing to connect to; tracking then stays
    // false and a later call tries again.
    if (s.tracking || !qApp)
        return;
    s.tracking = true;
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, qApp, [] {
        // Focus can also go to no window at all; activeWindow is then null and the earlier window
        // stays remembered.
        if (QWidget* active = QApplication::activeWindow())
            state().lastActive = active;
    });
}

} // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    ensureTracking();
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        HandleException(e);
    } catch (...) {
        HandleUnknownException();
    }
    return false;
}

QString ApplicationTitle() {
    return QGuiApplication::applicationDisplayName();
}

void SetApplicationTitle(const QString& title) {
    QGuiApplication::setApplicationDisplayName(title);
}

QWidget* LastActiveForm() {
    ensureTracking();
    if (QWidget* active = QApplication::activeWindow())
        state().lastActive = active;
    return state().lastActive.data();
}

void ModalStarted() {
    ensureTracking();
    TApplicationState& s = state();
    ++s.modalLevel;
    if (s.onModalBegin)
        s.onModalBegin(s.modalLevel);
}

void ModalFinished() {
    TApplicationState& s = state();
    --s.modalLevel;
    if (s.onModalEnd)
        s.onModalEnd(s.modalLevel);
}

int ModalLevel() {
    return state().modalLevel;
}

void SetOnModalBegin(TModalEvent event) {
    state().onModalBegin = std::move(event);
}

void SetOnModalEnd(TModalEvent event) {
    state().onModalEnd = std::move(event);
}

void HandleException(const std::exception& e) {
    if (dynamic_cast<const EAbort*>(&e))
        return;
    // Windows belong to the interface thread: an exception of another thread's event loop
    // is shown there, as a copy of the same class.
    if (qApp && QThread::currentThread() != qApp->thread()) {
        // The queued call runs after e is gone, hence a copy on the heap. Clone keeps the class of
        // a platform exception; another std::exception keeps only its message.
        const auto* own = dynamic_cast<const Exception*>(&e);
        std::shared_ptr<Exception> copy =
            own ? std::shared_ptr<Exception>(own->Clone()) : std::make_shared<Exception>(ExceptionMessage(e));
        QMetaObject::invokeMethod(
            qApp, [copy] { HandleException(*copy); }, Qt::QueuedConnection);
        return;
    }
    // Called through a copy, so a handler may replace itself with SetOnException while it runs.
    const TExceptionEvent handler = state().onException;
    if (!handler) {
        ShowException(e);
        return;
    }
    try {
        handler(e);
    } catch (const std::exception& failure) {
        // A failure of the handler is shown directly: going through HandleException would call the
        // same handler again.
        ShowException(failure);
    } catch (...) {
        ShowException(Exception(SysConst::SUnknownException.toString()));
    }
}

void HandleUnknownException() {
    HandleException(Exception(SysConst::SUnknownException.toString()));
}

TExceptionEvent SetOnException(TExceptionEvent handler) {
    TExceptionEvent previous = std::move(state().onException);
    state().onException = std::move(handler);
    return previous;
}

void ShowException(const std::exception& e) {
    QString text = ExceptionMessage(e);
    if (!text.isEmpty() && text.back() > QLatin1Char('.'))
        text += QLatin1Char('.');
    MessageBox(text, ApplicationTitle(), MB_OK | MB_ICONSTOP);
}

} // namespace plat
