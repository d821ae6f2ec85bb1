#pragma once

// Routines over the widgets of a form, the long-work bracket with the flashing of the main
// window, and the application's message box. What reaches the screen goes through small
// seams (cursor, flasher, tick timer, message box), each with a Qt implementation in place
// until another is set, so that headless callers and tests can replace them.

#include "platform/MessageBox.h"

#include <QEvent>
#include <QList>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>

class QAbstractItemView;
class QComboBox;
class QLineEdit;
class QListWidget;
class QObject;
class QPlainTextEdit;
class QTextEdit;
class QWidget;
struct QMetaObject;

namespace nux {

// --- seams ------------------------------------------------------------------------------

// The screen cursor of long work and the processing of pending events.
class ICursorSink {
public:
    virtual ~ICursorSink();
    virtual void ShowBusy() = 0;
    // Back to the cursor shown before ShowBusy.
    virtual void ShowDefault() = 0;
    virtual void ProcessMessages() = 0;
};
// Each setter returns the implementation it replaces; null puts the Qt one back.
std::shared_ptr<ICursorSink> SetCursorSink(std::shared_ptr<ICursorSink> ASink);

// The caption and task-bar flash of a window that wants attention.
class IFormFlasher {
public:
    virtual ~IFormFlasher();
    // One step: the flash state inverted, or restored.
    virtual void Flash(QWidget* AForm, bool AInvert) = 0;
    // Flashing is over: the window's normal state.
    virtual void Reset(QWidget* AForm) = 0;
};
std::shared_ptr<IFormFlasher> SetFormFlasher(std::shared_ptr<IFormFlasher> AFlasher);

// A repeating timer; destroying it stops it, and it may be destroyed from inside its own tick.
class ITickTimer {
public:
    virtual ~ITickTimer();
};
using TTickTimerFactory =
    std::function<std::unique_ptr<ITickTimer>(int AIntervalMs, std::function<void()> AOnTick)>;
TTickTimerFactory SetTickTimerFactory(TTickTimerFactory AFactory);
// The Qt timer behind the default factory: ticks on the thread that creates it.
std::unique_ptr<ITickTimer> CreateQtTickTimer(int AIntervalMs, std::function<void()> AOnTick);

// The platform's message-box flags (one button set, one icon, one default button) as the int
// the routines here take, and the IDs of the pressed button.
inline constexpr int MB_OK = int(plat::MB_OK);
inline constexpr int MB_OKCANCEL = int(plat::MB_OKCANCEL);
inline constexpr int MB_ABORTRETRYIGNORE = int(plat::MB_ABORTRETRYIGNORE);
inline constexpr int MB_YESNOCANCEL = int(plat::MB_YESNOCANCEL);
inline constexpr int MB_YESNO = int(plat::MB_YESNO);
inline constexpr int MB_RETRYCANCEL = int(plat::MB_RETRYCANCEL);
inline constexpr int MB_CANCELTRYCONTINUE = int(plat::MB_CANCELTRYCONTINUE);
inline constexpr int MB_ICONHAND = int(plat::MB_ICONHAND);
inline constexpr int MB_ICONERROR = int(plat::MB_ICONERROR);
inline constexpr int MB_ICONSTOP = int(plat::MB_ICONSTOP);
inline constexpr int MB_ICONQUESTION = int(plat::MB_ICONQUESTION);
inline constexpr int MB_ICONEXCLAMATION = int(plat::MB_ICONEXCLAMATION);
inline constexpr int MB_ICONWARNING = int(plat::MB_ICONWARNING);
inline constexpr int MB_ICONASTERISK = int(plat::MB_ICONASTERISK);
inline constexpr int MB_ICONINFORMATION = int(plat::MB_ICONINFORMATION);
inline constexpr int MB_DEFBUTTON1 = int(plat::MB_DEFBUTTON1);
inline constexpr int MB_DEFBUTTON2 = int(plat::MB_DEFBUTTON2);
inline constexpr int MB_DEFBUTTON3 = int(plat::MB_DEFBUTTON3);
inline constexpr int MB_DEFBUTTON4 = int(plat::MB_DEFBUTTON4);
inline constexpr int MB_TYPEMASK = int(plat::MB_TYPEMASK);
inline constexpr int MB_ICONMASK = int(plat::MB_ICONMASK);
inline constexpr int MB_DEFMASK = int(plat::MB_DEFMASK);
using plat::IDABORT;
using plat::IDCANCEL;
using plat::IDCONTINUE;
using plat::IDIGNORE;
using plat::IDNO;
using plat::IDOK;
using plat::IDRETRY;
using plat::IDTRYAGAIN;
using plat::IDYES;

class IMessageBoxPresenter {
public:
    virtual ~IMessageBoxPresenter();
    // The ID of the pressed button (IDCANCEL when the box was closed without one); 0 when no
    // box can be shown.
    virtual int MessageBox(const QString& AText, const QString& ACaption, int AFlags) = 0;
};
std::shared_ptr<IMessageBoxPresenter>
SetMessageBoxPresenter(std::shared_ptr<IMessageBoxPresenter> APresenter);

// The application's main form: the one EndLongWork flashes. Not owned.
void SetMainForm(QWidget* AForm);
QWidget* MainForm();

// --- long work and flashing -------------------------------------------------------------

// Brackets of long work nest, counted per thread. The cursor changes at the outermost
// bracket of the interface thread only; other threads only count. An EndLongWork without
// its BeginLongWork does nothing.
void BeginLongWork();
// At the outermost end, AFlash flashes the main form unless it is active.
void EndLongWork(bool AFlash = false);
// The calling thread's nesting depth.
int LongWorkDepth();

// Flashes the form's window ACount times, one step every 500 ms, and stops early once the
// form becomes active. Nothing for a missing or active form.
void FlashForm(QWidget* AForm, int ACount);

// The message box with the application's title: flags MB_*, result ID*.
int ShowMessage(const QString& AText, int AFlags);

// --- controls ---------------------------------------------------------------------------

// Locking makes an edit read-only (a list or combo disabled), paints it in the button-face
// colour and takes it out of the Tab order; unlocking undoes all three.
void SetLockEditControl(QLineEdit* AEdit, bool ALock);
void SetLockEditControl(QPlainTextEdit* AMemo, bool ALock);
void SetLockEditControl(QTextEdit* AMemo, bool ALock);
void SetLockEditControl(QAbstractItemView* AView, bool ALock);
void SetLockEditControl(QComboBox* ACombo, bool ALock);

void EnableControls(bool AEnable, const QList<QWidget*>& AControls);
// Sets the property (name matched regardless of case) of each object that has it to the
// integer value; others are skipped. Widgets also take Left, Top, Width and Height.
void SetPropControls(const QList<QObject*>& AObjects, const QString& APropName, int AValue);
void VisibleControls(const QList<QObject*>& AObjects, bool AVisible);
void ResizeControls(const QList<QObject*>& AObjects, int AWidth);

// Shows ANewSheet on ANewParent in place of ACurrentSheet, which goes back hidden to
// AOldParent. Nothing when the sheet is already current.
void ShowSheetOnParent(QWidget* AOldParent, QWidget* ANewParent, QWidget*& ACurrentSheet, QWidget* ANewSheet);

// A window message (msg, wParam, lParam) delivered to a control as a Qt event; handlers
// look for EventType() in event() or customEvent().
class TControlMessageEvent : public QEvent {
public:
    TControlMessageEvent(quint32 AMsg, quintptr AWParam, qintptr ALParam);
    ~TControlMessageEvent() override;

    static QEvent::Type EventType();
    quint32 Msg() const { return FMsg; }
    quintptr WParam() const { return FWParam; }
    qintptr LParam() const { return FLParam; }

private:
    friend class TControlMessageQueue;

    quint32 FMsg;
    quintptr FWParam;
    qintptr FLParam;
    QObject* FReceiver = nullptr; // set while the event waits in the queue
    bool FCancelled = false;
};

// Sends the message at once to every child control, depth first in child order.
void SendBroadcastToAllControls(QWidget* AControl, quint32 AMsg, quintptr AWParam, qintptr ALParam);

enum class THierarchySubset { Current = 0, ImmediateChildren = 1, AllChildren = 2 };

// Posts the message to the control itself, to its children or to all its descendants (not
// the control itself); with classes given, only to controls of exactly one of them. A null
// control fails Assert.
void PostMessageToControl(QWidget* AControl, quint32 AMsg, quintptr AWParam, qintptr ALParam,
                          THierarchySubset ASubset, const QList<const QMetaObject*>& AClasses = {});
// Drops the first posted message of that kind still waiting for the receiver.
void KillMessage(QObject* AWindow, quint32 AMsg);

// Every control below AControl, depth first in child order, of the class or a subclass; a
// match is searched inside too unless AStopAtMatch.
QList<QWidget*> FindControls(QWidget* AControl, const QMetaObject* AClass, bool AStopAtMatch);
QWidget* FindControl(QWidget* AControl, const QMetaObject* AClass);
template <class T> T* FindControl(QWidget* AControl) {
    return static_cast<T*>(FindControl(AControl, &T::staticMetaObject));
}

// Bit i for each checked item i of a checkable list. Only items 0..62 have a bit: the mask
// stays a positive 64-bit value. With AAllAsMax, a list whose items are all checked (an
// empty one too) gives 0x7FFFFFFFFFFFFFFF.
qint64 GetCheckedBitMask(const QListWidget* AList, bool AAllAsMax);
// Mask 0 unchecks every item; otherwise each item up to the highest set bit is checked or
// unchecked by its bit, and the items above keep their state.
void SetCheckedBitMask(QListWidget* AList, qint64 AMask);

// The rectangle of the whole desktop (all screens); empty without a screen.
QRect GetDesktopRect();

} // namespace nux
