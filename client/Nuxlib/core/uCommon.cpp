/*
 * Gives interface code its shared services: nested long-work brackets that change the cursor and
 * may flash the main form, message boxes, control locking and resizing, and messages sent through
 * widget trees. The cursor, flashing, timers and message boxes go through replaceable objects kept
 * in one locked record, with Qt versions as the default. A flashing form has a record in a common
 * list until one of its timer ticks ends it. Posted control messages are also tracked by an
 * application event filter, so that a single one can be dropped before it arrives.
 */
#include "core/uCommon.h"

#include "core/OrlixException.h"

#include "platform/TextCompare.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMetaProperty>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <mutex>
#include <vector>

namespace nux {

ICursorSink::~ICursorSink() = default;
IFormFlasher::~IFormFlasher() = default;
ITickTimer::~ITickTimer() = default;
IMessageBoxPresenter::~IMessageBoxPresenter() = default;

namespace {

// Without an application object there is no thread to compare with, so the answer is then true on
// whichever thread asks.
bool IsInterfaceThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

// A plain QCoreApplication or QGuiApplication gives false as well, because message boxes and
// alerts need the widget application.
bool HasWidgets() {
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

// --- Qt implementations of the seams ----------------------------------------------------

class TQtCursorSink final : public ICursorSink {
public:
    // Qt keeps override cursors on a stack, so one ShowBusy needs exactly one ShowDefault. The
    // work brackets call the two for the outermost level only, which keeps them paired.
    void ShowBusy() override {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    void ShowDefault() override {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            QGuiApplication::restoreOverrideCursor();
    }
    void ProcessMessages() override {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
    }
};

// The window manager's attention hint stands in for the caption flash. It clears itself
// after one step, so restoring and resetting need nothing.
class TQtFormFlasher final : public IFormFlasher {
public:
    void Flash(QWidget* AForm, bool AInvert) override {
        if (AInvert && HasWidgets())
            QApplication::alert(AForm->window(), FlashStepMs);
    }
    void Reset(QWidget*) override {}

private:
    // Equal to the tick interval in FlashForm, so the hint raised on one step runs out at about
    // the time the next step comes.
    static constexpr int FlashStepMs = 500;
};

// Lets a unique_ptr own a QTimer whose deletion may have to wait. With no application left, as
// when static objects are destroyed at exit, no event loop would carry out a deferred deletion, so
// the object is deleted at once.
struct TDeleteLater {
    void operator()(QObject* AObject) const {
        // A timer destroyed inside its own tick must outlive the signal being delivered.
        if (QCoreApplication::instance())
            AObject->deleteLater();
        else
            delete AObject;
    }
};

class TQtTickTimer final : public ITickTimer {
public:
    TQtTickTimer(int AIntervalMs, std::function<void()> AOnTick) : FTimer(new QTimer) {
        QObject::connect(FTimer.get(), &QTimer::timeout, std::move(AOnTick));
        FTimer->start(AIntervalMs);
    }
    // The QTimer may live on until the event loop deletes it. Stopping and disconnecting it here
    // makes sure the callback, which may point to a record already gone, is not called again.
    ~TQtTickTimer() override {
        FTimer->stop();
        FTimer->disconnect();
    }

private:
    std::unique_ptr<QTimer, TDeleteLater> FTimer;
};

// Text points to a string literal, so copies of a spec can be stored and returned freely.
struct TButtonSpec {
    int Id;
    const char16_t* Text;
    QMessageBox::ButtonRole Role;
};

// The buttons of each MB_ button set, in the order Windows shows them, with their texts.
std::vector<TButtonSpec> ButtonsOf(int AFlags) {
    const TButtonSpec ok{IDOK, u"ОК", QMessageBox::AcceptRole};
    const TButtonSpec cancel{IDCANCEL, u"Отмена", QMessageBox::RejectRole};
    const TButtonSpec abort{IDABORT, u"Прервать", QMessageBox::RejectRole};
    const TButtonSpec retry{IDRETRY, u"Повтор", QMessageBox::AcceptRole};
    const TButtonSpec ignore{IDIGNORE, u"Пропустить", QMessageBox::AcceptRole};
    const TButtonSpec yes{IDYES, u"Да", QMessageBox::YesRole};
    const TButtonSpec no{IDNO, u"Нет", QMessageBox::NoRole};
    const TButtonSpec tryAgain{IDTRYAGAIN, u"Повторить", QMessageBox::AcceptRole};
    const TButtonSpec cont{IDCONTINUE, u"Продолжить", QMessageBox::AcceptRole};
    switch (AFlags & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {ok, cancel};
    case MB_ABORTRETRYIGNORE:
        return {abort, retry, ignore};
    case MB_YESNOCANCEL:
        return {yes, no, cancel};
    case MB_YESNO:
        return {yes, no};
    case MB_RETRYCANCEL:
        return {retry, cancel};
    case MB_CANCELTRYCONTINUE:
        return {cancel, tryAgain, cont};
    // Unknown button sets also end here. The list is therefore never empty, which the message box
    // relies on when it falls back to button 0.
    default:
        return {ok};
    }
}

QMessageBox::Icon IconOf(int AFlags) {
    switch (AFlags & MB_ICONMASK) {
    case MB_ICONHAND:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
        return QMessageBox::Warning;
    case MB_ICONASTERISK:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

class TQtMessageBox final : public IMessageBoxPresenter {
public:
    int MessageBox(const QString& AText, const QString& ACaption, int AFlags) override {
        // Qt widgets may be used on the application's thread only. The result 0 tells the caller
        // that no box was shown, so it must not be taken for an answer.
        if (!HasWidgets() || !IsInterfaceThread())
            return 0;
        QMessageBox box(QApplication::activeWindow());
        box.setWindowTitle(ACaption);
        box.setText(AText);
        box.setIcon(IconOf(AFlags));
        const std::vector<TButtonSpec> kinds = ButtonsOf(AFlags);
        // Parallel to kinds: buttons[i] was made from kinds[i], and the click is turned back into
        // an id by that index. The box owns the buttons.
        std::vector<QPushButton*> buttons;
        for (const TButtonSpec& kind : kinds) {
            buttons.push_back(box.addButton(QString::fromUtf16(kind.Text), kind.Role));
            // Esc and the window's close button answer with Cancel where the set has it. A box
            // with a single OK button returns IDOK for them.
            if (kind.Id == IDCANCEL || kinds.size() == 1)
                box.setEscapeButton(buttons.back());
        }
        // The flag field holds a zero-based index eight bits up: 0x100 gives 1, the second button.
        // An index beyond the set, such as 0x300 with Yes and No, falls back to the first button.
        const std::size_t defaultIndex = std::size_t((AFlags & MB_DEFMASK) >> 8);
        box.setDefaultButton(buttons[defaultIndex < buttons.size() ? defaultIndex : 0]);
        box.exec();
        for (std::size_t i = 0; i < buttons.size(); ++i)
            if (box.clickedButton() == buttons[i])
                return kinds[i].Id;
        // Reached when the box closed without one of these buttons being recorded as clicked.
        return IDCANCEL;
    }
};

// --- the seams in force -----------------------------------------------------------------

struct TSeams {
    // Guards the members below. The mutex is not recursive, so a default maker run by Current or
    // Replace must not ask for a seam itself.
    std::mutex Lock;
    std::shared_ptr<ICursorSink> CursorSink;
    std::shared_ptr<IFormFlasher> Flasher;
    TTickTimerFactory TimerFactory;
    std::shared_ptr<IMessageBoxPresenter> MessageBox;
};

TSeams& Seams() {
    static TSeams seams;
    return seams;
}

// Creates the default on first use, under the lock, so two threads cannot create two. The result
// is a copy: a caller holding the shared_ptr keeps its object alive even if another call replaces
// the seam meanwhile.
template <class T, class Make> T Current(T TSeams::*AMember, Make&& AMake) {
    TSeams& seams = Seams();
    std::lock_guard guard(seams.Lock);
    if (!(seams.*AMember))
        seams.*AMember = AMake();
    return seams.*AMember;
}

// An empty ANew brings the Qt default back. The result is never empty either: if nothing was in
// force yet, a fresh default is returned, so a caller can swap a seam and later put the result
// back without a null check.
template <class T, class Make> T Replace(T TSeams::*AMember, T ANew, Make&& AMake) {
    TSeams& seams = Seams();
    std::lock_guard guard(seams.Lock);
    T previous = std::move(seams.*AMember);
    seams.*AMember = ANew ? std::move(ANew) : AMake();
    return previous ? previous : AMake();
}

auto MakeCursorSink = [] { return std::shared_ptr<ICursorSink>(std::make_shared<TQtCursorSink>()); };
auto MakeFlasher = [] { return std::shared_ptr<IFormFlasher>(std::make_shared<TQtFormFlasher>()); };
auto MakeTimerFactory = [] { return TTickTimerFactory(&CreateQtTickTimer); };
auto MakeMessageBox = [] { return std::shared_ptr<IMessageBoxPresenter>(std::make_shared<TQtMessageBox>()); };

std::shared_ptr<ICursorSink> CursorSink() {
    return Current(&TSeams::CursorSink, MakeCursorSink);
}

std::shared_ptr<IFormFlasher> Flasher() {
    return Current(&TSeams::Flasher, MakeFlasher);
}

TTickTimerFactory TimerFactory() {
    return Current(&TSeams::TimerFactory, MakeTimerFactory);
}

// The QPointer becomes null when the form is destroyed, so MainForm() then gives null and
// FlashForm does nothing with it.
QPointer<QWidget>& MainFormRef() {
    static QPointer<QWidget> form;
    return form;
}

} // namespace

std::shared_ptr<ICursorSink> SetCursorSink(std::shared_ptr<ICursorSink> ASink) {
    return Replace(&TSeams::CursorSink, std::move(ASink), MakeCursorSink);
}

std::shared_ptr<IFormFlasher> SetFormFlasher(std::shared_ptr<IFormFlasher> AFlasher) {
    return Replace(&TSeams::Flasher, std::move(AFlasher), MakeFlasher);
}

TTickTimerFactory SetTickTimerFactory(TTickTimerFactory AFactory) {
    return Replace(&TSeams::TimerFactory, std::move(AFactory), MakeTimerFactory);
}

std::unique_ptr<ITickTimer> CreateQtTickTimer(int AIntervalMs, std::function<void()> AOnTick) {
    return std::make_unique<TQtTickTimer>(AIntervalMs, std::move(AOnTick));
}

std::shared_ptr<IMessageBoxPresenter>
SetMessageBoxPresenter(std::shared_ptr<IMessageBoxPresenter> APresenter) {
    return Replace(&TSeams::MessageBox, std::move(APresenter), MakeMessageBox);
}

void SetMainForm(QWidget* AForm) {
    MainFormRef() = AForm;
}

QWidget* MainForm() {
    return MainFormRef().data();
}

// --- long work and flashing -------------------------------------------------------------

namespace {

// Each thread counts its own brackets, so a worker's long work neither opens nor closes the
// bracket of the interface thread.
thread_local int LongWorkCounter = 0;

// The record of one flashing form; it releases itself (and its timer) when done.
class TFlashFormTimer {
public:
    TFlashFormTimer(QWidget* AForm, int ACount) : FForm(AForm), FCount(ACount) {}

    // False once flashing is over.
    bool Tick(IFormFlasher& AFlasher) {
        QWidget* form = FForm.data();
        // Ends flashing when the form is gone, has become active or has had its steps. With FCount
        // 5, ticks 0 to 11 flash and the thirteenth finds FTick at 12, above 2 * 5 + 1, and stops.
        if (!form || form->isActiveWindow() || FTick > 2 * FCount + 1) {
            if (form)
                AFlasher.Reset(form);
            return false;
        }
        // Even steps draw the inverted caption and odd ones the normal caption; the Qt flasher
        // acts on the even ones alone.
        AFlasher.Flash(form, FTick % 2 == 0);
        ++FTick;
        return true;
    }

    // The timer's callback holds a bare pointer to this record. The record owns the timer so that
    // the callback cannot outlast it.
    std::unique_ptr<ITickTimer> FTimer;

private:
    // The form may be destroyed between two ticks; Tick then sees null and leaves the flasher
    // alone.
    QPointer<QWidget> FForm;
    int FCount;
    int FTick = 0;
};

// The list has no lock, so flashing must be started and ticked on one thread.
std::vector<std::unique_ptr<TFlashFormTimer>>& FlashTimers() {
    static std::vector<std::unique_ptr<TFlashFormTimer>> timers;
    return timers;
}

// The tick handler of one record. The last tick destroys the timer from within its own callback,
// so a timer from a replaced factory must withstand that.
void FlashFormTimer(TFlashFormTimer* ARecord) {
    if (ARecord->Tick(*Flasher()))
        return;
    auto& timers = FlashTimers();
    const auto found = std::find_if(timers.begin(), timers.end(),
                                    [ARecord](const auto& record) { return record.get() == ARecord; });
    // The record and its timer go here; nothing of them may be touched after this.
    if (found != timers.end())
        timers.erase(found);
}

} // namespace

void BeginLongWork() {
    // Counted before the thread check, as EndLongWork also counts down on every thread; otherwise
    // the pairs of a worker thread would not balance.
    const bool outermost = ++LongWorkCounter == 1;
    if (!IsInterfaceThread())
        return;
    const std::shared_ptr<ICursorSink> sink = CursorSink();
    if (outermost)
        sink->ShowBusy();
    // Handlers run from here may open brackets of their own. The counter is already raised, so
    // they nest as level 2 and do not restore the cursor early.
    sink->ProcessMessages();
}

void EndLongWork(bool AFlash) {
    // An unpaired end would otherwise leave the counter below zero and the next bracket
    // would never restore the cursor.
    if (LongWorkCounter == 0)
        return;
    // Only the outermost end goes on. After two Begins the first End takes the counter from 2 to 1
    // and returns, and the second reaches 0 and restores the cursor.
    if (--LongWorkCounter != 0 || !IsInterfaceThread())
        return;
    const std::shared_ptr<ICursorSink> sink = CursorSink();
    sink->ShowDefault();
    sink->ProcessMessages();
    // FlashForm does nothing when there is no main form or when the user is already in it, so the
    // flash appears only if the user has switched away.
    if (AFlash)
        FlashForm(MainForm(), 5);
}

int LongWorkDepth() {
    return LongWorkCounter;
}

void FlashForm(QWidget* AForm, int ACount) {
    if (!AForm || AForm->isActiveWindow())
        return;
    constexpr int FlashIntervalMs = 500;
    auto record = std::make_unique<TFlashFormTimer>(AForm, ACount);
    TFlashFormTimer* raw = record.get();
    // The callback keeps a raw pointer to the record. It stays valid when the list grows or
    // shrinks, because the list moves the unique_ptrs and not the records.
    record->FTimer = TimerFactory()(FlashIntervalMs, [raw] { FlashFormTimer(raw); });
    FlashTimers().push_back(std::move(record));
}

// Returns the id of the chosen button. With the Qt presenter it is 0 when no box could be shown.
int ShowMessage(const QString& AText, int AFlags) {
    const std::shared_ptr<IMessageBoxPresenter> presenter = Current(&TSeams::MessageBox, MakeMessageBox);
    return presenter->MessageBox(AText, QGuiApplication::applicationDisplayName(), AFlags);
}

// --- controls ---------------------------------------------------------------------------

namespace {

// Button face when locked, the edit background when not; out of the Tab order when locked.
void ApplyLockLook(QWidget* AControl, bool ALock) {
    // The colours come from the application's palette, not from a remembered state, so unlocking
    // gives the standard edit background even if the control had a Base colour of its own.
    const QPalette system = QApplication::palette(AControl);
    QPalette palette = AControl->palette();
    // Setting a role without naming a colour group changes the disabled group too, so views and
    // combo boxes, which are disabled when locked, also show the new colour.
    palette.setColor(QPalette::Base, system.color(ALock ? QPalette::Button : QPalette::Base));
    AControl->setPalette(palette);
    const int policy = AControl->focusPolicy();
    // Only the Tab bit changes and the click and wheel bits stay. Qt::StrongFocus, 11, becomes 10
    // when locked and 11 again when unlocked, so a locked text can still be clicked and copied.
    AControl->setFocusPolicy(Qt::FocusPolicy(ALock ? policy & ~Qt::TabFocus : policy | Qt::TabFocus));
}

} // namespace

void SetLockEditControl(QLineEdit* AEdit, bool ALock) {
    AEdit->setReadOnly(ALock);
    ApplyLockLook(AEdit, ALock);
}

void SetLockEditControl(QPlainTextEdit* AMemo, bool ALock) {
    AMemo->setReadOnly(ALock);
    ApplyLockLook(AMemo, ALock);
}

void SetLockEditControl(QTextEdit* AMemo, bool ALock) {
    AMemo->setReadOnly(ALock);
    ApplyLockLook(AMemo, ALock);
}

void SetLockEditControl(QAbstractItemView* AView, bool ALock) {
    // Views and combo boxes have no setReadOnly as the editors do, so locking disables them, and
    // they take no mouse or key input while locked.
    AView->setEnabled(!ALock);
    ApplyLockLook(AView, ALock);
}

void SetLockEditControl(QComboBox* ACombo, bool ALock) {
    ACombo->setEnabled(!ALock);
    ApplyLockLook(ACombo, ALock);
}

void EnableControls(bool AEnable, const QList<QWidget*>& AControls) {
    for (QWidget* control : AControls)
        if (control)
            control->setEnabled(AEnable);
}

namespace {

// Geometry is read-only as Qt properties; these names still set it on a widget.
bool SetGeometryProp(QObject* AObject, const QString& APropName, int AValue) {
    // A false result sends SetPropControls on to the ordinary property search, both for objects
    // that are not widgets and for names other than these four.
    auto* widget = qobject_cast<QWidget*>(AObject);
    if (!widget)
        return false;
    if (plat::SameText(APropName, u"Width"))
        widget->resize(AValue, widget->height());
    else if (plat::SameText(APropName, u"Height"))
        widget->resize(widget->width(), AValue);
    else if (plat::SameText(APropName, u"Left"))
        widget->move(AValue, widget->y());
    else if (plat::SameText(APropName, u"Top"))
        widget->move(widget->x(), AValue);
    else
        return false;
    return true;
}

} // namespace

void SetPropControls(const QList<QObject*>& AObjects, const QString& APropName, int AValue) {
    for (QObject* object : AObjects) {
        // Null entries are skipped. Geometry comes first because the property search would find
        // "width" read-only and leave the widget unchanged.
        if (!object || SetGeometryProp(object, APropName, AValue))
            continue;
        const QMetaObject* meta = object->metaObject();
        for (int i = 0; i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            // Qt names begin with a small letter, so the comparison ignores case: "Visible" finds
            // "visible". The search ends at the first match, writable or not, and an unknown name
            // changes nothing.
            if (plat::SameText(QString::fromLatin1(property.name()), APropName)) {
                if (property.isWritable())
                    property.write(object, QVariant(AValue));
                break;
            }
        }
    }
}

void VisibleControls(const QList<QObject*>& AObjects, bool AVisible) {
    // The number 1 or 0 is converted to bool by Qt when the property is written.
    SetPropControls(AObjects, QStringLiteral("Visible"), AVisible ? 1 : 0);
}

void ResizeControls(const QList<QObject*>& AObjects, int AWidth) {
    SetPropControls(AObjects, QStringLiteral("Width"), AWidth);
}

// Swaps the sheet shown on ANewParent and records the new one in ACurrentSheet. A null ANewSheet
// only returns the current sheet to AOldParent.
void ShowSheetOnParent(QWidget* AOldParent, QWidget* ANewParent, QWidget*& ACurrentSheet,
                       QWidget* ANewSheet) {
    if (ANewSheet == ACurrentSheet)
        return;
    if (ACurrentSheet) {
        ACurrentSheet->setParent(AOldParent);
        ACurrentSheet->hide();
    }
    if (ANewSheet) {
        ANewSheet->setParent(ANewParent);
        // Qt hides a widget when its parent changes, so show() has to come after setParent().
        ANewSheet->show();
    }
    ACurrentSheet = ANewSheet;
}

// --- messages to controls ---------------------------------------------------------------

// Posted control messages that have not yet reached their receiver, in posting order, and
// the application filter that holds back the ones KillMessage dropped. Qt can only remove
// every posted event of a type at once, never one of them.
class TControlMessageQueue : public QObject {
public:
    // Created with the first posted message; needs the application object.
    static TControlMessageQueue& Instance();
    // Null before the first message and once the application is gone.
    static TControlMessageQueue* Existing() { return Pointer().data(); }

    void Post(QObject* AReceiver, std::unique_ptr<TControlMessageEvent> AEvent) {
        {
            std::lock_guard guard(FLock);
            // Both the receiver and the list entry must be in place before posting, since the
            // event may be delivered as soon as it is posted. The lock is released first because
            // the event's destructor can call Forget, which takes the same lock.
            AEvent->FReceiver = AReceiver;
            FPending.push_back(AEvent.get());
        }
        // The queue owns posted events from here on.
        QCoreApplication::postEvent(AReceiver, AEvent.release());
    }

    // Drops one message per call, the oldest match not yet dropped. The event is only marked, as
    // Qt still owns it; it stays in the queue until the filter swallows it. With two equal
    // messages waiting, two calls are needed to drop both.
    void Kill(QObject* AReceiver, quint32 AMsg) {
        std::lock_guard guard(FLock);
        for (TControlMessageEvent* event : FPending)
            if (event->FReceiver == AReceiver && event->FMsg == AMsg && !event->FCancelled) {
                event->FCancelled = true;
                return;
            }
    }

    void Forget(TControlMessageEvent* AEvent) {
        std::lock_guard guard(FLock);
        FPending.erase(std::remove(FPending.begin(), FPending.end(), AEvent), FPending.end());
    }

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override {
        if (AEvent->type() != TControlMessageEvent::EventType())
            return QObject::eventFilter(AWatched, AEvent);
        auto* message = static_cast<TControlMessageEvent*>(AEvent);
        if (!message->FReceiver)
            return false; // sent, not posted
        const bool cancelled = message->FCancelled;
        // Cleared before delivery so that the event's destructor, run by Qt afterwards, does not
        // look for it in the list again.
        message->FReceiver = nullptr;
        Forget(message);
        // True stops the event here and the receiver never sees it; false lets it go on to the
        // receiver.
        return cancelled;
    }

private:
    TControlMessageQueue() { QCoreApplication::instance()->installEventFilter(this); }
    static QPointer<TControlMessageQueue>& Pointer() {
        static QPointer<TControlMessageQueue> queue;
        return queue;
    }

    std::mutex FLock;
    // Pointers to events owned by Qt. An entry must leave the list before its event is destroyed,
    // or Kill would read freed memory.
    std::vector<TControlMessageEvent*> FPending;
};

TControlMessageQueue& TControlMessageQueue::Instance() {
    QPointer<TControlMessageQueue>& queue = Pointer();
    // The pointer becomes null when the application destroys the queue, so a message posted under
    // a later application object gets a new queue and filter.
    if (!queue) {
        // A child of the application: it goes with it, and filters only while it exists.
        queue = new TControlMessageQueue;
        queue->setParent(QCoreApplication::instance());
    }
    return *queue;
}

TControlMessageEvent::TControlMessageEvent(quint32 AMsg, quintptr AWParam, qintptr ALParam)
    : QEvent(EventType()), FMsg(AMsg), FWParam(AWParam), FLParam(ALParam) {}

TControlMessageEvent::~TControlMessageEvent() {
    // Covers events destroyed undelivered, for example because their receiver was destroyed first.
    // Sent and delivered events have no FReceiver and are not in the list.
    if (TControlMessageQueue* queue = TControlMessageQueue::Existing(); queue && FReceiver)
        queue->Forget(this);
}

QEvent::Type TControlMessageEvent::EventType() {
    // Registered once per process. The number is Qt's guarantee that no other registered event
    // shares it, which is what makes the static_cast in the event filter valid.
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

namespace {

// Child widgets in child order; separate windows parented to a control are not its controls.
QList<QWidget*> ChildControls(QWidget* AControl) {
    QList<QWidget*> children;
    for (QObject* child : AControl->children())
        if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isWindow())
            children.append(widget);
    return children;
}

// Visits the tree depth first, each child before its own children, and waits for each handler to
// return. AControl itself gets no message.
void Broadcast(QWidget* AControl, quint32 AMsg, quintptr AWParam, qintptr ALParam) {
    for (QWidget* child : ChildControls(AControl)) {
        TControlMessageEvent event(AMsg, AWParam, ALParam);
        QCoreApplication::sendEvent(child, &event);
        Broadcast(child, AMsg, AWParam, ALParam);
    }
}

struct TPostedMessage {
    quint32 Msg;
    quintptr WParam;
    qintptr LParam;
    // A reference to the caller's list, so this struct must not outlive the call that built it.
    const QList<const QMetaObject*>& Classes;
};

void PostTo(QWidget* AControl, const TPostedMessage& AMessage) {
    // Classes are compared exactly, so a descendant of a listed class is not matched, unlike in
    // CollectControls. An empty list lets every control through.
    if (!AMessage.Classes.isEmpty() && !AMessage.Classes.contains(AControl->metaObject()))
        return;
    TControlMessageQueue::Instance().Post(
        AControl, std::make_unique<TControlMessageEvent>(AMessage.Msg, AMessage.WParam, AMessage.LParam));
}

// The class list decides who receives the message, not where the walk goes: the children of a
// control that was passed over are still visited.
void PostToAllChildren(QWidget* AControl, const TPostedMessage& AMessage) {
    for (QWidget* child : ChildControls(AControl)) {
        PostTo(child, AMessage);
        PostToAllChildren(child, AMessage);
    }
}

void CollectControls(QWidget* AControl, const QMetaObject* AClass, bool AStopAtMatch, QList<QWidget*>& AFound,
                     bool AFirstOnly) {
    for (QWidget* child : ChildControls(AControl)) {
        if (AFirstOnly && !AFound.isEmpty())
            return;
        // Descendants of AClass match too.
        const bool matches = child->metaObject()->inherits(AClass);
        if (matches)
            AFound.append(child);
        // With AStopAtMatch the controls inside a match are not searched, so a match nested in
        // another is left out. Controls that do not match are always entered.
        if (!matches || !AStopAtMatch)
            CollectControls(child, AClass, AStopAtMatch, AFound, AFirstOnly);
    }
}

} // namespace

void SendBroadcastToAllControls(QWidget* AControl, quint32 AMsg, quintptr AWParam, qintptr ALParam) {
    if (AControl)
        Broadcast(AControl, AMsg, AWParam, ALParam);
}

void PostMessageToControl(QWidget* AControl, quint32 AMsg, quintptr AWParam, qintptr ALParam,
                          THierarchySubset ASubset, const QList<const QMetaObject*>& AClasses) {
    Assert(AControl != nullptr, QString());
    // Without an application there is neither an event queue nor a place for the filter, so the
    // message is dropped silently.
    if (!QCoreApplication::instance())
        return;
    const TPostedMessage message{AMsg, AWParam, ALParam, AClasses};
    switch (ASubset) {
    case THierarchySubset::Current:
        PostTo(AControl, message);
        break;
    case THierarchySubset::ImmediateChildren:
        for (QWidget* child : ChildControls(AControl))
            PostTo(child, message);
        break;
    case THierarchySubset::AllChildren:
        PostToAllChildren(AControl, message);
        break;
    }
}

void KillMessage(QObject* AWindow, quint32 AMsg) {
    // A quit request is an event of its own here, never one of these messages, so dropping
    // one can never swallow it.
    if (TControlMessageQueue* queue = TControlMessageQueue::Existing(); queue && AWindow)
        queue->Kill(AWindow, AMsg);
}

QList<QWidget*> FindControls(QWidget* AControl, const QMetaObject* AClass, bool AStopAtMatch) {
    QList<QWidget*> found;
    if (AControl && AClass)
        CollectControls(AControl, AClass, AStopAtMatch, found, false);
    return found;
}

// Gives the first match depth first, which need not be the nearest: a match deep inside the first
// child wins over a match that is the second child itself. Null when nothing matches or an
// argument is null.
QWidget* FindControl(QWidget* AControl, const QMetaObject* AClass) {
    QList<QWidget*> found;
    if (AControl && AClass)
        CollectControls(AControl, AClass, false, found, true);
    return found.isEmpty() ? nullptr : found.first();
}

// --- checkable lists --------------------------------------------------------------------

namespace {

// Bits 0..62: bit 63 would make the mask negative, and shifting further is undefined.
constexpr int MaskItemLimit = 63;

} // namespace

// Item i gives bit i, so items 0 and 2 checked give 5. Items from 63 on have no bit, but an
// unchecked one among them still counts against "all checked".
qint64 GetCheckedBitMask(const QListWidget* AList, bool AAllAsMax) {
    qint64 mask = 0;
    bool allChecked = true;
    for (int i = 0; i < AList->count(); ++i) {
        if (AList->item(i)->checkState() != Qt::Checked)
            allChecked = false;
        else if (i < MaskItemLimit)
            mask |= qint64(1) << i;
    }
    // An empty list also counts as all checked and gives the maximum when AAllAsMax is set.
    if (AAllAsMax && allChecked)
        return std::numeric_limits<qint64>::max();
    return mask;
}

void SetCheckedBitMask(QListWidget* AList, qint64 AMask) {
    // Zero needs its own branch: the loop below runs only while the shifted mask is above zero, so
    // it would not clear a single item.
    if (AMask == 0) {
        for (int i = 0; i < AList->count(); ++i)
            AList->item(i)->setCheckState(Qt::Unchecked);
        return;
    }
    // The mask 5 checks item 0, clears item 1 and checks item 2; 5 >> 3 is 0, which ends the loop.
    // The limit of 63 keeps the shift within the 64-bit type.
    for (int i = 0; i < AList->count() && i < MaskItemLimit && (AMask >> i) > 0; ++i)
        AList->item(i)->setCheckState((AMask >> i) & 1 ? Qt::Checked : Qt::Unchecked);
}

QRect GetDesktopRect() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // The virtual geometry spans all screens of the desktop, so its left or top may be negative
    // when a screen lies left of or above the primary one. Without a screen the rectangle is
    // empty.
    return screen ? screen->virtualGeometry() : QRect();
}

} // namespace nux
