#pragma once

// What the platform keeps per application: its title (the caption of dialogs given none),
// the form that was active last, the count of modal showings, and the one
// place where an exception that reached the event loop is shown.

#include <QApplication>
#include <QString>

#include <exception>
#include <functional>

namespace plat {

// The Qt application of a program built on this platform: an exception thrown by an event
// handler, a timer or a slot is handled here instead of leaving the event loop.
class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

// The application's title: Qt's application display name, so that everything showing the
// title agrees.
QString ApplicationTitle();
void SetApplicationTitle(const QString& title);

// The active window, or when none is active (the application is in the background), the
// one that was active last; null when none has been active or it is gone.
QWidget* LastActiveForm();

// A modal showing started or finished: ShowModal, and emulated modal showings that keep
// the caller running. The level counts the showings in progress.
void ModalStarted();
void ModalFinished();
int ModalLevel();
// Called after the level went up or down, with the new level.
using TModalEvent = std::function<void(int level)>;
void SetOnModalBegin(TModalEvent event);
void SetOnModalEnd(TModalEvent event);

// An exception the application could not let go further. EAbort is silent; others go to
// the handler when one is set, otherwise to ShowException, always on the interface thread.
void HandleException(const std::exception& e);
// For a catch (...) that caught something other than a std::exception.
void HandleUnknownException();
using TExceptionEvent = std::function<void(const std::exception& e)>;
// Returns the handler it replaces.
TExceptionEvent SetOnException(TExceptionEvent handler);
// A stop-icon message box with the application's title and the message, given a full stop
// when its last character sorts after '.'.
void ShowException(const std::exception& e);

} // namespace plat
