/*
 * Exercises the shared UI helpers: busy-cursor brackets, form flashing, message boxes, property
 * and message helpers for controls, and check lists read as bit masks. The cursor, flashing and
 * presenter tests share a fixture that swaps in recording fakes, so a test drives time by ticking
 * timers by hand and then compares the logged calls. The seams are global settings, which is why
 * the fixture installs the fakes before a test and drains the work still running before it puts
 * the Qt versions back. The remaining tests work on real widgets, so a QApplication has to exist
 * before they run.
 */
#include "core/uCommon.h"

#include "core/OrlixException.h"

#include "support/Printers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCommandLinkButton>
#include <QDialog>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

using namespace nux;

namespace {

// The Cyrillic literals below are UTF-8 bytes; a Latin-1 conversion would turn one letter into two
// characters and the text comparisons would fail.
QString u(const char* text) {
    return QString::fromUtf8(text);
}

// --- fakes of the seams -----------------------------------------------------------------

class FakeCursorSink : public ICursorSink {
public:
    // Cursor changes and message pumping share one log, so a test can check their relative order
    // and not just their number.
    void ShowBusy() override { Calls.push_back("busy"); }
    void ShowDefault() override { Calls.push_back("default"); }
    void ProcessMessages() override { Calls.push_back("process"); }
    std::vector<std::string> Calls;
};

// Keeps the form as a plain pointer for comparison. A logged form may already be destroyed when
// the log is read, so don't dereference it.
class FakeFlasher : public IFormFlasher {
public:
    void Flash(QWidget* AForm, bool AInvert) override {
        Calls.push_back({AForm, AInvert ? "invert" : "restore"});
    }
    void Reset(QWidget* AForm) override { Calls.push_back({AForm, "reset"}); }
    struct Call {
        QWidget* Form;
        std::string What;
    };
    std::vector<Call> Calls;
};

// Timers that tick only when the test says so.
class FakeTimers {
public:
    // Puts itself off the owner's list when destroyed, so Alive mirrors the timers that the code
    // under test still holds. An empty Alive therefore proves that the timer was really released.
    class Timer : public ITickTimer {
    public:
        Timer(FakeTimers& AOwner, int AInterval, std::function<void()> AOnTick)
            : Owner(AOwner), Interval(AInterval), OnTick(std::move(AOnTick)) {}
        ~Timer() override { std::erase(Owner.Alive, this); }
        FakeTimers& Owner;
        // Recorded so that tests can check the requested interval; nothing here waits for it.
        int Interval;
        std::function<void()> OnTick;
    };

    // The returned factory captures this object's address, so the object must outlive the time the
    // factory is installed.
    TTickTimerFactory Factory() {
        return [this](int interval, std::function<void()> onTick) -> std::unique_ptr<ITickTimer> {
            auto timer = std::make_unique<Timer>(*this, interval, std::move(onTick));
            Alive.push_back(timer.get());
            ++Created;
            return timer;
        };
    }
    // The timer may be destroyed by its own tick, so the handler is called from a copy.
    void Tick(std::size_t AIndex = 0) {
        // A failed ASSERT leaves this function but not the calling test, which goes on to its next
        // statement.
        ASSERT_LT(AIndex, Alive.size());
        const std::function<void()> onTick = Alive[AIndex]->OnTick;
        onTick();
    }

    // Non-owning and in creation order. When a timer ends, the later ones move down: with two
    // alive, the second becomes index 0 once the first is gone.
    std::vector<Timer*> Alive;
    // Doesn't fall when a timer dies, so a check for 0 shows that no timer was ever started, not
    // merely that none is left.
    int Created = 0;
};

// Returns the preset answer at once, without a modal loop, so a test sets Answer before the call
// it checks.
class FakeMessageBox : public IMessageBoxPresenter {
public:
    int MessageBox(const QString& AText, const QString& ACaption, int AFlags) override {
        Calls.push_back({AText, ACaption, AFlags});
        return Answer;
    }
    struct Call {
        QString Text, Caption;
        int Flags;
    };
    std::vector<Call> Calls;
    int Answer = IDOK;
};

// Every test here runs with fakes in all seams, and puts the Qt ones back afterwards.
class WithFakeSeams : public testing::Test {
protected:
    void SetUp() override {
        SetCursorSink(FCursor);
        SetFormFlasher(FFlasher);
        SetTickTimerFactory(FTimers.Factory());
        SetMessageBoxPresenter(FMessages);
    }
    // Open brackets are closed while the fake cursor is still in place, and flashes are drained
    // while the fake timers can still be ticked. Restoring the Qt seams first would send those
    // last calls to the real cursor and flasher.
    void TearDown() override {
        while (LongWorkDepth() > 0)
            EndLongWork();
        // The main form was a local of the test body and is already destroyed here, so it is
        // deregistered before anything else can run.
        SetMainForm(nullptr);
        // The test's forms are gone, so every flash still running ends at its next tick.
        for (int guard = 0; !FTimers.Alive.empty() && guard < 100; ++guard)
            FTimers.Tick();
        // The loop above gives up after 100 ticks, so a flash that doesn't end shows up as a
        // failure here and not as a hang.
        ASSERT_TRUE(FTimers.Alive.empty());
        // Null selects the Qt implementation of a seam.
        SetCursorSink(nullptr);
        SetFormFlasher(nullptr);
        SetTickTimerFactory(nullptr);
        SetMessageBoxPresenter(nullptr);
    }

    // The offscreen platform activates a window only when asked.
    static void Activate(QWidget& AForm) {
        AForm.show();
        QApplication::setActiveWindow(&AForm);
        // The callers expect no flash, or an early stop, because the form is active. If activation
        // silently failed, their results would say nothing about that rule.
        ASSERT_TRUE(AForm.isActiveWindow());
    }

    // Shared ownership lets the seam hold the fake while the fixture keeps its own reference for
    // reading the log.
    std::shared_ptr<FakeCursorSink> FCursor = std::make_shared<FakeCursorSink>();
    std::shared_ptr<FakeFlasher> FFlasher = std::make_shared<FakeFlasher>();
    std::shared_ptr<FakeMessageBox> FMessages = std::make_shared<FakeMessageBox>();
    FakeTimers FTimers;
};

// --- long work --------------------------------------------------------------------------

using LongWork = WithFakeSeams;

TEST_F(LongWork, NestedBracketsChangeTheCursorOnlyAtTheOutermost) {
    BeginLongWork();
    BeginLongWork();
    EXPECT_EQ(LongWorkDepth(), 2);
    EndLongWork();
    // The first two entries come from the outer begin. The inner pair adds one more "process" and
    // no cursor change.
    EXPECT_EQ(FCursor->Calls, (std::vector<std::string>{"busy", "process", "process"}));
    EndLongWork();
    EXPECT_EQ(LongWorkDepth(), 0);
    EXPECT_EQ(FCursor->Calls, (std::vector<std::string>{"busy", "process", "process", "default", "process"}));
}

TEST_F(LongWork, AnUnpairedEndLeavesNoDebtBehind) {
    // The depth must stop at 0. If two surplus ends took it to -2, the next begin would reach only
    // -1, would not count as outermost, and the cursor would not change.
    EndLongWork(true);
    EndLongWork();
    EXPECT_EQ(LongWorkDepth(), 0);
    EXPECT_TRUE(FCursor->Calls.empty());
    // The next bracket still restores the cursor at its end.
    BeginLongWork();
    EndLongWork();
    EXPECT_EQ(FCursor->Calls, (std::vector<std::string>{"busy", "process", "default", "process"}));
}

TEST_F(LongWork, WorkerThreadsOnlyCount) {
    BeginLongWork();
    // Start at -1, a value no check expects, so a worker that failed to store its results would be
    // noticed. They are checked on the main thread after join, which also makes reading these
    // plain variables free of a race.
    int workerDepth = -1, workerDepthAfter = -1;
    std::thread worker([&] {
        BeginLongWork();
        BeginLongWork();
        workerDepth = LongWorkDepth();
        EndLongWork(true);
        EndLongWork(true);
        // One end more than the worker began: its own count stays at 0 and the main thread's open
        // bracket is not closed by it.
        EndLongWork(true);
        workerDepthAfter = LongWorkDepth();
    });
    worker.join();
    EXPECT_EQ(workerDepth, 2);
    EXPECT_EQ(workerDepthAfter, 0);
    // Depth is counted per thread: the worker reached 2 while this thread stayed at 1. The bracket
    // still open here is closed by TearDown.
    EXPECT_EQ(LongWorkDepth(), 1);
    EXPECT_EQ(FCursor->Calls, (std::vector<std::string>{"busy", "process"}));
    EXPECT_EQ(FTimers.Created, 0);
}

TEST_F(LongWork, TheOutermostEndFlashesAnInactiveMainForm) {
    // Not shown, hence not active, which is the condition for a flash.
    QWidget form;
    SetMainForm(&form);
    BeginLongWork();
    BeginLongWork();
    EndLongWork(true);
    // The request to flash made by an inner end has no effect; the depth has to drop to 0 first.
    EXPECT_EQ(FTimers.Created, 0);
    EndLongWork(true);
    ASSERT_EQ(FTimers.Alive.size(), 1u);
    EXPECT_EQ(FTimers.Alive[0]->Interval, 500);
    FTimers.Tick();
    ASSERT_EQ(FFlasher->Calls.size(), 1u);
    EXPECT_EQ(FFlasher->Calls[0].Form, &form);
}

TEST_F(LongWork, AnActiveMainFormOrNoneIsNotFlashed) {
    // This first bracket covers the case without a main form; the second one below covers an
    // active main form.
    BeginLongWork();
    EndLongWork(true);
    QWidget form;
    Activate(form);
    SetMainForm(&form);
    BeginLongWork();
    EndLongWork(true);
    EXPECT_EQ(FTimers.Created, 0);
}

// --- flashing ---------------------------------------------------------------------------

using Flashing = WithFakeSeams;

// Drops the form from the log, for tests where a single form is flashed and just the order of
// steps matters.
std::vector<std::string> Steps(const FakeFlasher& AFlasher) {
    std::vector<std::string> steps;
    for (const auto& call : AFlasher.Calls)
        steps.push_back(call.What);
    return steps;
}

TEST_F(Flashing, CountFiveFlashesTwelveTicksThenStops) {
    QWidget form;
    // A count of n gives n + 1 invert/restore pairs, one step per tick. For 5 that is 6 pairs, or
    // 12 ticks, and the reset comes on tick 13.
    FlashForm(&form, 5);
    ASSERT_EQ(FTimers.Alive.size(), 1u);
    EXPECT_EQ(FTimers.Alive[0]->Interval, 500);
    for (int t = 0; t < 12; ++t)
        FTimers.Tick();
    std::vector<std::string> expected;
    for (int i = 0; i < 6; ++i) {
        expected.push_back("invert");
        expected.push_back("restore");
    }
    EXPECT_EQ(Steps(*FFlasher), expected);
    // After the last restore the timer is still alive, because the end is acted on at the
    // following tick.
    ASSERT_EQ(FTimers.Alive.size(), 1u);

    FTimers.Tick();
    expected.push_back("reset");
    EXPECT_EQ(Steps(*FFlasher), expected);
    EXPECT_TRUE(FTimers.Alive.empty()); // the timer went with its record
}

TEST_F(Flashing, CountZeroStillFlashesOnce) {
    QWidget form;
    FlashForm(&form, 0);
    // One pair takes two ticks and the third resets, the same rule as above with n = 0.
    for (int t = 0; t < 3; ++t)
        FTimers.Tick();
    EXPECT_EQ(Steps(*FFlasher), (std::vector<std::string>{"invert", "restore", "reset"}));
    EXPECT_TRUE(FTimers.Alive.empty());
}

TEST_F(Flashing, StopsEarlyWhenTheFormBecomesActive) {
    QWidget form;
    FlashForm(&form, 5);
    FTimers.Tick();
    FTimers.Tick();
    FTimers.Tick();
    // Activated while the form is inverted. The next tick must reset it at once instead of going
    // on with "restore", so the form isn't left in its inverted look.
    Activate(form);
    FTimers.Tick();
    EXPECT_EQ(Steps(*FFlasher), (std::vector<std::string>{"invert", "restore", "invert", "reset"}));
    EXPECT_TRUE(FTimers.Alive.empty());
}

TEST_F(Flashing, StopsWhenTheFormIsDestroyed) {
    auto form = std::make_unique<QWidget>();
    FlashForm(form.get(), 5);
    FTimers.Tick();
    // With the form gone there is nothing to restore or reset. The next tick must call neither on
    // the flasher and just end the timer, so the log keeps its single "invert".
    form.reset();
    FTimers.Tick();
    EXPECT_EQ(Steps(*FFlasher), (std::vector<std::string>{"invert"}));
    EXPECT_TRUE(FTimers.Alive.empty());
}

TEST_F(Flashing, NothingForAMissingOrActiveForm) {
    FlashForm(nullptr, 5);
    QWidget form;
    Activate(form);
    FlashForm(&form, 5);
    EXPECT_EQ(FTimers.Created, 0);
}

TEST_F(Flashing, TwoFormsFlashIndependently) {
    QWidget first, second;
    FlashForm(&first, 0);
    FlashForm(&second, 5);
    ASSERT_EQ(FTimers.Alive.size(), 2u);
    // Three ticks finish the first form's flash (invert, restore, reset) and take its timer out of
    // Alive, so index 0 then means the second form's timer.
    for (int t = 0; t < 3; ++t)
        FTimers.Tick(0);
    ASSERT_EQ(FTimers.Alive.size(), 1u);
    FTimers.Tick(0);
    EXPECT_EQ(FFlasher->Calls.back().Form, &second);
    // The second form is at its first step, which shows that the ticks of the first form did not
    // advance it.
    EXPECT_EQ(FFlasher->Calls.back().What, "invert");
}

TEST(QtTickTimer, TicksUntilDestroyedFromItsOwnTick) {
    QEventLoop loop;
    int ticks = 0;
    // Declared before it is created because the callback captures it by reference and resets it.
    std::unique_ptr<ITickTimer> timer;
    timer = CreateQtTickTimer(1, [&] {
        if (++ticks == 3) {
            // Destroys the timer while its own callback is running, so CreateQtTickTimer's object
            // must survive being deleted in mid-tick. Flashing relies on the same thing when a
            // flash ends.
            timer.reset();
            loop.quit();
        }
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit); // a watchdog, not a wait
    loop.exec();
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(timer, nullptr);
    // Gives a tick that was already queued the chance to arrive; the count must stay at 3.
    QCoreApplication::processEvents();
    EXPECT_EQ(ticks, 3);
}

// --- message box ------------------------------------------------------------------------

using MessageBoxSeam = WithFakeSeams;

TEST_F(MessageBoxSeam, ShowMessageAsksThePresenterWithTheApplicationTitle) {
    // The display name is application-wide, so it is put back before the first ASSERT, which could
    // leave the test early.
    const QString previous = QGuiApplication::applicationDisplayName();
    QGuiApplication::setApplicationDisplayName(u("Бюджет"));
    // Differs from the fake's default IDOK, so the returned value must have come from the
    // presenter.
    FMessages->Answer = IDNO;
    EXPECT_EQ(ShowMessage(u("Сохранить?"), MB_YESNO | MB_ICONQUESTION), IDNO);
    QGuiApplication::setApplicationDisplayName(previous);
    ASSERT_EQ(FMessages->Calls.size(), 1u);
    EXPECT_EQ(FMessages->Calls[0].Text, u("Сохранить?"));
    EXPECT_EQ(FMessages->Calls[0].Caption, u("Бюджет"));
    EXPECT_EQ(FMessages->Calls[0].Flags, MB_YESNO | MB_ICONQUESTION);
}

// Answers the next message box that appears, from inside its modal loop.
void AnswerNextMessageBox(std::function<void(QMessageBox&)> AAnswer) {
    // Must be called before ShowMessage, which blocks in its modal loop; the zero timer fires
    // inside that loop. If no box is visible yet, the function arms itself again and looks on the
    // next pass.
    QTimer::singleShot(0, [AAnswer] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                // The answer has to close the box, or ShowMessage does not return.
                AAnswer(*box);
                return;
            }
        AnswerNextMessageBox(AAnswer);
    });
}

QStringList ButtonTexts(QMessageBox& ABox) {
    QStringList texts;
    for (QAbstractButton* button : ABox.buttons())
        texts.append(button->text());
    // The order of the buttons in a message box depends on the platform style, so the texts are
    // sorted before comparison.
    texts.sort();
    return texts;
}

TEST(QtMessageBox, MapsFlagsToButtonsIconAndDefault) {
    // These tests run without the fixture and need the real Qt box, so they select it explicitly.
    SetMessageBoxPresenter(nullptr);
    // Filled in from inside the modal loop and checked after ShowMessage returns, when the box
    // itself can no longer be asked.
    QString caption, text, defaultText;
    QStringList buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    AnswerNextMessageBox([&](QMessageBox& box) {
        caption = box.windowTitle();
        text = box.text();
        icon = box.icon();
        buttons = ButtonTexts(box);
        defaultText = box.defaultButton() ? box.defaultButton()->text() : QString();
        for (QAbstractButton* button : box.buttons())
            if (button->text() == u("Нет"))
                button->click();
    });
    const QString previous = QGuiApplication::applicationDisplayName();
    QGuiApplication::setApplicationDisplayName(u("Бюджет"));
    // MB_DEFBUTTON2 makes the second button of Yes, No, Cancel the default, hence the expected
    // "Нет". The callback clicks that same button, which gives IDNO.
    const int result = ShowMessage(u("Удалить?"), MB_YESNOCANCEL | MB_ICONWARNING | MB_DEFBUTTON2);
    QGuiApplication::setApplicationDisplayName(previous);
    EXPECT_EQ(result, IDNO);
    EXPECT_EQ(caption, u("Бюджет"));
    EXPECT_EQ(text, u("Удалить?"));
    EXPECT_EQ(icon, QMessageBox::Warning);
    EXPECT_EQ(buttons, (QStringList{u("Да"), u("Нет"), u("Отмена")}));
    EXPECT_EQ(defaultText, u("Нет"));
}

TEST(QtMessageBox, EscapeAnswersCancel) {
    SetMessageBoxPresenter(nullptr);
    AnswerNextMessageBox([](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); });
    EXPECT_EQ(ShowMessage(u("Продолжить?"), MB_OKCANCEL), IDCANCEL);
    // With MB_OK there is a single button, so taking the first one is unambiguous.
    AnswerNextMessageBox([](QMessageBox& box) { box.buttons().first()->click(); });
    EXPECT_EQ(ShowMessage(u("Готово"), MB_OK | MB_ICONINFORMATION), IDOK);
}

// --- controls ---------------------------------------------------------------------------

TEST(Controls, LockingMakesAControlReadOnlyGreyAndOutOfTheTabOrder) {
    const QPalette system = QApplication::palette();
    // A locked control takes the palette's Button colour as its background and drops out of the
    // Tab order, but it must still accept focus by click.
    const auto expectLook = [&](QWidget& control, bool locked) {
        EXPECT_EQ(control.palette().color(QPalette::Base),
                  system.color(locked ? QPalette::Button : QPalette::Base));
        EXPECT_EQ(bool(control.focusPolicy() & Qt::TabFocus), !locked);
        EXPECT_TRUE(control.focusPolicy() & Qt::ClickFocus);
    };
    QLineEdit edit;
    QPlainTextEdit plain;
    QTextEdit rich;
    QTreeView tree;
    QComboBox combo;
    // The same controls are locked and then unlocked, so the second pass shows that colour, focus
    // policy and editing are all given back.
    for (bool lock : {true, false}) {
        SCOPED_TRACE(lock);
        SetLockEditControl(&edit, lock);
        SetLockEditControl(&plain, lock);
        SetLockEditControl(&rich, lock);
        SetLockEditControl(&tree, lock);
        SetLockEditControl(&combo, lock);
        EXPECT_EQ(edit.isReadOnly(), lock);
        EXPECT_EQ(plain.isReadOnly(), lock);
        EXPECT_EQ(rich.isReadOnly(), lock);
        // The tree and the combo box are locked by disabling them, whereas the text editors stay
        // enabled and become read-only.
        EXPECT_EQ(tree.isEnabled(), !lock);
        EXPECT_EQ(combo.isEnabled(), !lock);
        for (QWidget* control : std::initializer_list<QWidget*>{&edit, &plain, &rich, &tree, &combo})
            expectLook(*control, lock);
    }
}

TEST(Controls, EnableAndSetPropertiesByName) {
    QWidget form;
    auto* edit = new QLineEdit(&form);
    auto* combo = new QComboBox(&form);
    // Not a widget. It is mixed into the lists below, as is a null pointer, to show that such
    // entries are skipped without stopping the rest.
    QObject plain;
    form.show();

    EnableControls(false, {edit, nullptr, combo});
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_FALSE(combo->isEnabled());
    EnableControls(true, {edit});
    EXPECT_TRUE(edit->isEnabled());

    // Property names are matched without regard to case: "MAXLENGTH" reaches Qt's maxLength.
    SetPropControls({edit, &plain, nullptr}, u("MAXLENGTH"), 5);
    EXPECT_EQ(edit->maxLength(), 5);
    SetPropControls({edit}, u("NoSuchProperty"), 5); // skipped
    SetPropControls({edit, combo}, u("Enabled"), 0);
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_FALSE(combo->isEnabled());

    VisibleControls({edit, &plain}, false);
    // isHidden reports the control's own state, while isVisible would also depend on its parents.
    EXPECT_TRUE(edit->isHidden());
    EXPECT_FALSE(combo->isHidden());
    VisibleControls({edit}, true);
    EXPECT_FALSE(edit->isHidden());

    ResizeControls({edit, combo, &plain}, 123);
    EXPECT_EQ(edit->width(), 123);
    EXPECT_EQ(combo->width(), 123);
    // QWidget's height property is read-only, and left and top are not Qt properties at all, so
    // these names have to be turned into geometry changes. The width of 123 from ResizeControls
    // must survive them.
    SetPropControls({edit}, u("height"), 31);
    SetPropControls({edit}, u("Left"), 7);
    SetPropControls({edit}, u("TOP"), 9);
    EXPECT_EQ(edit->geometry(), QRect(7, 9, 123, 31));
}

TEST(Controls, ShowSheetOnParentSwapsTheCurrentSheet) {
    QWidget oldParent, newParent;
    auto* first = new QWidget(&oldParent);
    auto* second = new QWidget(&oldParent);
    first->hide();
    second->hide();
    // The new parent is shown and the old one isn't, so a sheet can be visible only after it has
    // been moved.
    newParent.show();
    QWidget* current = nullptr;

    // The current sheet is passed by reference and updated by the call. The old parent is where
    // the outgoing sheet goes back, so a caller must pass the same variable each time.
    ShowSheetOnParent(&oldParent, &newParent, current, first);
    EXPECT_EQ(current, first);
    EXPECT_EQ(first->parentWidget(), &newParent);
    EXPECT_TRUE(first->isVisible());

    ShowSheetOnParent(&oldParent, &newParent, current, second);
    EXPECT_EQ(current, second);
    EXPECT_EQ(first->parentWidget(), &oldParent);
    EXPECT_TRUE(first->isHidden());
    EXPECT_EQ(second->parentWidget(), &newParent);
    EXPECT_TRUE(second->isVisible());

    ShowSheetOnParent(&oldParent, &newParent, current, second); // already current: nothing
    EXPECT_TRUE(second->isVisible());

    // A null sheet just sends the current one back, hidden, and leaves no sheet current.
    ShowSheetOnParent(&oldParent, &newParent, current, nullptr);
    EXPECT_EQ(current, nullptr);
    EXPECT_EQ(second->parentWidget(), &oldParent);
    EXPECT_TRUE(second->isHidden());
}

// Records the control messages its watched widgets receive, in order.
class MessageRecorder : public QObject {
public:
    // One recorder can watch many widgets, so the log shows the order of delivery across the whole
    // tree.
    void Watch(QWidget* AWidget) { AWidget->installEventFilter(this); }
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override {
        // The cast below is valid only after this check, since the filter also sees paint, show
        // and other events.
        if (AEvent->type() == TControlMessageEvent::EventType()) {
            const auto* message = static_cast<TControlMessageEvent*>(AEvent);
            // Entries read name:message:wParam:lParam, for example "a1:1024:1:-2".
            Received.push_back(AWatched->objectName().toStdString() + ":" + std::to_string(message->Msg()) +
                               ":" + std::to_string(message->WParam()) + ":" +
                               std::to_string(message->LParam()));
        }
        // False lets the event continue to the widget and to other filters; recording must not
        // change delivery.
        return false;
    }
    std::vector<std::string> Received;
};

// root { a (QPushButton) { a1 (QCheckBox), a2 (QCommandLinkButton) }, b (QPushButton) }, with a
// dialog parented to root that is a window of its own.
class ControlTree : public testing::Test {
protected:
    void SetUp() override {
        // Creation order fixes the order of children, and the depth-first results expected below
        // depend on it.
        FA = add<QPushButton>(&FRoot, "a");
        FA1 = add<QCheckBox>(FA, "a1");
        FA2 = add<QCommandLinkButton>(FA, "a2");
        FB = add<QPushButton>(&FRoot, "b");
        // Watched like the others, so a message that wrongly crossed into this separate window
        // would appear in the log and break the comparison.
        FDialog = add<QDialog>(&FRoot, "dialog");
        FRoot.setObjectName(u("root"));
        FRecorder.Watch(&FRoot);
    }

    // The parent owns the new widget, so the returned pointer is valid as long as the tree and
    // must not be deleted.
    template <class T> T* add(QWidget* AParent, const char* AName) {
        auto* widget = new T(AParent);
        widget->setObjectName(QString::fromLatin1(AName));
        FRecorder.Watch(widget);
        return widget;
    }
    // Delivers the posted messages now and empties the log, so the next check starts from nothing.
    std::vector<std::string> delivered() {
        QCoreApplication::sendPostedEvents();
        return std::exchange(FRecorder.Received, {});
    }

    MessageRecorder FRecorder; // declared first: it outlives the widgets it watches
    QWidget FRoot;
    QPushButton* FA = nullptr;
    QCheckBox* FA1 = nullptr;
    QCommandLinkButton* FA2 = nullptr;
    QPushButton* FB = nullptr;
    QDialog* FDialog = nullptr;
};

TEST_F(ControlTree, BroadcastReachesEveryControlDepthFirstAtOnce) {
    SendBroadcastToAllControls(&FRoot, 1024, 1, -2);
    // The log is read without pumping the queue, so the broadcast must have been delivered before
    // the call returned. Neither the root nor the dialog is among the receivers.
    EXPECT_EQ(FRecorder.Received,
              (std::vector<std::string>{"a:1024:1:-2", "a1:1024:1:-2", "a2:1024:1:-2", "b:1024:1:-2"}));
}

TEST_F(ControlTree, PostAddressesTheChosenSubset) {
    // An empty class list means no filter. A listed class must match exactly: a2 is a
    // QCommandLinkButton, which derives from QPushButton, yet listing QPushButton reaches only a
    // and b.
    const struct {
        const char* name;
        THierarchySubset subset;
        QList<const QMetaObject*> classes;
        std::vector<std::string> expected;
    } cases[] = {
        {"current", THierarchySubset::Current, {}, {"root:7:0:0"}},
        {"immediate children", THierarchySubset::ImmediateChildren, {}, {"a:7:0:0", "b:7:0:0"}},
        {"all children", THierarchySubset::AllChildren, {}, {"a:7:0:0", "a1:7:0:0", "a2:7:0:0", "b:7:0:0"}},
        {"exact classes only",
         THierarchySubset::AllChildren,
         {&QPushButton::staticMetaObject},
         {"a:7:0:0", "b:7:0:0"}},
        {"a class not present", THierarchySubset::Current, {&QPushButton::staticMetaObject}, {}},
        {"subclass listed",
         THierarchySubset::AllChildren,
         {&QCommandLinkButton::staticMetaObject},
         {"a2:7:0:0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PostMessageToControl(&FRoot, 7, 0, 0, c.subset, c.classes);
        EXPECT_TRUE(FRecorder.Received.empty()); // posted, not sent
        EXPECT_EQ(delivered(), c.expected);
    }
}

TEST_F(ControlTree, PostWithoutAControlFailsTheAssertion) {
    // A null control is a caller's error here and throws, unlike the list helpers, which skip null
    // entries.
    EXPECT_THROW(PostMessageToControl(nullptr, 7, 0, 0, THierarchySubset::Current), EOrlixAssert);
}

TEST_F(ControlTree, KillMessageDropsOnePendingMessageOfItsKind) {
    PostMessageToControl(FA, 100, 1, 0, THierarchySubset::Current);
    PostMessageToControl(FA, 200, 2, 0, THierarchySubset::Current);
    PostMessageToControl(FA, 100, 3, 0, THierarchySubset::Current);
    PostMessageToControl(FB, 100, 4, 0, THierarchySubset::Current);
    // Removes just the oldest pending message 100 for this control (wParam 1). The later one with
    // wParam 3 stays, as do message 200 and the message 100 posted to b.
    KillMessage(FA, 100);
    KillMessage(FA, 300); // nothing of that kind
    EXPECT_EQ(delivered(), (std::vector<std::string>{"a:200:2:0", "a:100:3:0", "b:100:4:0"}));
    // A kill that finds nothing must leave no mark behind, or it would swallow the message posted
    // next.
    KillMessage(FA, 100); // nothing pending any more
    PostMessageToControl(FA, 100, 5, 0, THierarchySubset::Current);
    EXPECT_EQ(delivered(), (std::vector<std::string>{"a:100:5:0"}));
}

TEST_F(ControlTree, KillMessageInsideAHandlerDropsTheDuplicateNotTheCurrentOne) {
    PostMessageToControl(FA, 100, 1, 0, THierarchySubset::Current);
    PostMessageToControl(FA, 100, 2, 0, THierarchySubset::Current);
    struct Killer : QObject {
        bool eventFilter(QObject* AWatched, QEvent* AEvent) override {
            if (AEvent->type() == TControlMessageEvent::EventType())
                KillMessage(AWatched, 100);
            return false;
        }
    } killer;
    // Installed after the recorder, so Qt runs it first. While message 1 is being delivered it is
    // no longer pending, so the kill removes message 2, and message 1 still reaches the recorder.
    FA->installEventFilter(&killer);
    EXPECT_EQ(delivered(), (std::vector<std::string>{"a:100:1:0"}));
    FA->removeEventFilter(&killer);
}

TEST_F(ControlTree, FindControlsByClassDepthFirst) {
    const auto names = [](const QList<QWidget*>& found) {
        QStringList result;
        for (QWidget* widget : found)
            result.append(widget->objectName());
        return result;
    };
    // Unlike posting, the search also accepts derived classes. False looks inside matching
    // controls as well; true does not descend into a match, so a1 and a2 disappear because their
    // parent a already matched.
    EXPECT_EQ(names(FindControls(&FRoot, &QAbstractButton::staticMetaObject, false)),
              (QStringList{"a", "a1", "a2", "b"}));
    EXPECT_EQ(names(FindControls(&FRoot, &QAbstractButton::staticMetaObject, true)), (QStringList{"a", "b"}));
    EXPECT_EQ(names(FindControls(&FRoot, &QPushButton::staticMetaObject, false)),
              (QStringList{"a", "a2", "b"}));
    EXPECT_EQ(names(FindControls(&FRoot, &QPushButton::staticMetaObject, true)), (QStringList{"a", "b"}));
    // The parent a is not a check box, so the search goes on through it and finds a1.
    EXPECT_EQ(names(FindControls(&FRoot, &QCheckBox::staticMetaObject, true)), (QStringList{"a1"}));
    // The dialog is a window of its own and does not count as a control of the root, even though
    // it is its child.
    EXPECT_TRUE(FindControls(&FRoot, &QDialog::staticMetaObject, false).isEmpty());
    EXPECT_TRUE(FindControls(nullptr, &QWidget::staticMetaObject, false).isEmpty());

    // The single-result form returns the first match in the same depth-first order, or null if
    // there is none.
    EXPECT_EQ(FindControl<QCheckBox>(&FRoot), FA1);
    EXPECT_EQ(FindControl<QCommandLinkButton>(&FRoot), FA2);
    EXPECT_EQ(FindControl(&FRoot, &QAbstractButton::staticMetaObject), FA);
    EXPECT_EQ(FindControl<QLineEdit>(&FRoot), nullptr);
}

// --- checkable lists --------------------------------------------------------------------

std::unique_ptr<QListWidget> CheckList(int count, const std::vector<int>& checked) {
    auto list = std::make_unique<QListWidget>();
    for (int i = 0; i < count; ++i) {
        // Passing the list as parent adds the item at the end and gives the list ownership of it.
        auto* item = new QListWidgetItem(QString::number(i), list.get());
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(std::find(checked.begin(), checked.end(), i) != checked.end() ? Qt::Checked
                                                                                          : Qt::Unchecked);
    }
    return list;
}

std::vector<int> AllOf(int count) {
    std::vector<int> all(std::size_t(count), 0);
    for (int i = 0; i < count; ++i)
        all[std::size_t(i)] = i;
    return all;
}

TEST(CheckedBitMask, ReadsTheCheckedItems) {
    // 2^63 - 1 has bits 0 to 62 set, so it is both the "all" marker and the plain mask of 63
    // checked items.
    constexpr qint64 Max = std::numeric_limits<qint64>::max();
    // Item i stands for bit i, so items 0 and 2 give 1 + 4 = 5. Items from 63 up have no bit: 1
    // and 63 give 2, and 65 alone gives 0. With allAsMax the result becomes Max if no item is
    // unchecked, which holds for an empty list too.
    const struct {
        const char* name;
        int count;
        std::vector<int> checked;
        bool allAsMax;
        qint64 expected;
    } cases[] = {
        {"items 0 and 2", 3, {0, 2}, false, 5},
        {"items 0 and 2, all as max", 3, {0, 2}, true, 5},
        {"all checked", 3, {0, 1, 2}, false, 7},
        {"all checked, all as max", 3, {0, 1, 2}, true, Max},
        {"empty list", 0, {}, false, 0},
        {"empty list, all as max", 0, {}, true, Max},
        {"item 62", 63, {62}, false, qint64(1) << 62},
        {"70 items all checked", 70, AllOf(70), false, Max},
        {"only item 65 of 70", 70, {65}, false, 0},
        {"items 1 and 63 of 70", 70, {1, 63}, false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetCheckedBitMask(CheckList(c.count, c.checked).get(), c.allAsMax), c.expected);
    }
    auto partly = CheckList(2, {0});
    // A partly checked item sets no bit and also prevents the "all" result: the mask is 1, not
    // Max.
    partly->item(1)->setCheckState(Qt::PartiallyChecked);
    EXPECT_EQ(GetCheckedBitMask(partly.get(), true), 1);
}

TEST(CheckedBitMask, SetsItemsUpToTheHighestBit) {
    const auto states = [](const QListWidget& list) {
        std::string s;
        for (int i = 0; i < list.count(); ++i)
            s += list.item(i)->checkState() == Qt::Checked ? 'x' : '.';
        return s;
    };
    // Starts fully checked so that items the mask does not touch can be told from items it clears.
    auto list = CheckList(5, AllOf(5));
    // 5 is binary 101 with bit 2 as its highest, so items 0 to 2 become "x.x" while items 3 and 4
    // keep their marks.
    SetCheckedBitMask(list.get(), 5);
    EXPECT_EQ(states(*list), "x.xxx");
    // Zero has no highest bit and is a case of its own: it clears the whole list.
    SetCheckedBitMask(list.get(), 0);
    EXPECT_EQ(states(*list), ".....");
    SetCheckedBitMask(list.get(), 0b110);
    EXPECT_EQ(states(*list), ".xx..");
    SetCheckedBitMask(list.get(), -1); // negative: no bit is taken
    EXPECT_EQ(states(*list), ".xx..");

    auto wide = CheckList(70, {});
    // Bits 0 to 62 check the first 63 items; the last 7 have no bit and stay unchecked. Reading
    // the mask back gives the same value.
    SetCheckedBitMask(wide.get(), std::numeric_limits<qint64>::max());
    EXPECT_EQ(states(*wide), std::string(63, 'x') + std::string(7, '.'));
    EXPECT_EQ(GetCheckedBitMask(wide.get(), false), std::numeric_limits<qint64>::max());
}

TEST(Desktop, IsTheWholeVirtualScreen) {
    ASSERT_NE(QGuiApplication::primaryScreen(), nullptr);
    // The virtual geometry spans all the monitors of the desktop, not just the primary one.
    EXPECT_EQ(GetDesktopRect(), QGuiApplication::primaryScreen()->virtualGeometry());
    EXPECT_FALSE(GetDesktopRect().isEmpty());
}

} // namespace
