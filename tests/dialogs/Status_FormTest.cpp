/*
 * Drives a real status window through its adapter and checks what the user and the other windows
 * experience while it shows. There are two ways to show it modally: ShowModal blocks until a
 * result ends it, so the tests queue an answer with Answerer first, while setModal returns at once
 * and emulates modality by hooking the other windows until unsetModal. The emulated cases measure
 * three things together: plat::ModalLevel, the hook count of a window, and whether a click reaches
 * the button of an ordinary window. The modal level is process-wide, so it is read before a
 * showing and compared relatively, and it has to be back at that value when the showing ends.
 */
#include "dialogs/Status_Form.h"
#include "dialogs/Status_Helper.h"

#include "core/IStatusForm.h"
#include "platform/Application.h"

#include "support/Printers.h"
#include "support/UiTest.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

using namespace nux;
using nux::test::TModalAnswerer;

namespace {

// An application window with a button that counts its clicks.
class TMainWindow : public QWidget {
public:
    explicit TMainWindow(const QString& name) {
        setObjectName(name);
        setWindowTitle(name);
        // The button is a child of the window, so it is deleted with it and the connection below,
        // whose lambda holds this, goes at the same time.
        Button = new QPushButton(QStringLiteral("Нажми"), this);
        QObject::connect(Button, &QPushButton::clicked, [this] { ++Clicks; });
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(Button);
        resize(300, 200);
    }
    QPushButton* Button;
    int Clicks = 0;
};

// Records the notifications sent to a status window, with whether it was visible then.
class TNotifications : public QObject {
public:
    // Keeps a plain pointer to the window, so the window has to live as long as notifications can
    // arrive. The tests declare this object after the form, which destroys it first.
    explicit TNotifications(QWidget* window) : FWindow(window) { window->installEventFilter(this); }
    QStringList Seen;

protected:
    // Writes one line for each of the two status events, with the state at the moment of delivery:
    // visibility for the start, the modal level for the end. This is how a test can see whether
    // the notice came before or after the state changed.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == WM_STATUS_MODAL_STARTED)
            Seen << QStringLiteral("started visible=%1").arg(FWindow->isVisible());
        else if (event->type() == WM_STATUS_MODAL_ENDING)
            Seen << QStringLiteral("ending modal=%1").arg(plat::ModalLevel());
        // Returning false passes the event on; true would swallow it before the window could react
        // to it.
        return false;
    }

private:
    QWidget* FWindow;
};

// The form is held by a shared pointer so that a test can end its life by dropping the last
// reference in the middle of a showing.
std::shared_ptr<TStatusFormAdapter> statusForm(int kind) {
    return std::make_shared<TStatusFormAdapter>(kind);
}

// The emulated showing activates its window; the window system reports that through the
// event loop, as it would before the user could click anywhere.
void setModalAndActivate(TStatusFormAdapter& form) {
    form.setModal();
    // Compares with the last active form rather than waiting a fixed time, so the wait ends as
    // soon as the activation has been delivered.
    nux::test::WaitUntil([&] { return plat::LastActiveForm() == form.Form(); });
}

class Status_FormTest : public nux::test::TUiTest {};

TEST_F(Status_FormTest, TheKindChoosesTheButtons) {
    // The kind works as two bits: 1 gives the cancel button and 2 the background button, so 3 = 1
    // + 2 gives both and 0 neither.
    const struct {
        int kind;
        bool cancel;
        bool background;
    } cases[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        TStatusFormAdapter form(c.kind);
        // The form has not been shown here, and isVisible would be false for both buttons.
        // isVisibleTo tells whether the button would appear once the form does.
        EXPECT_EQ(form.Form()->btnCancel->isVisibleTo(form.Form()), c.cancel);
        EXPECT_EQ(form.Form()->btnBackground->isVisibleTo(form.Form()), c.background);
        EXPECT_EQ(form.Form()->windowTitle(), QStringLiteral("Статус"));
        EXPECT_EQ(form.GetCaption(), QStringLiteral("Выполнение..."));
        EXPECT_EQ(form.GetInfo(), QString());
        EXPECT_EQ(form.Form()->btnCancel->text(), QStringLiteral("Отмена"));
        EXPECT_EQ(form.Form()->btnBackground->text(), QStringLiteral("Скрыть"));
    }
}

TEST_F(Status_FormTest, TheRegisteredFactoryGivesTheWindow) {
    // Setting an empty factory returns the one in force, which is kept for the last line. Without
    // putting it back, later tests in the process would run with the factory registered here.
    const TStatusFormFactory previous = SetStatusFormFactory({});
    std::shared_ptr<IStatusForm> form;
    // With no factory the request leaves the pointer null instead of raising.
    GetStatusFormIntf(3, form);
    EXPECT_EQ(form, nullptr);
    RegisterStatusForm();
    GetStatusFormIntf(1, form);
    ASSERT_NE(form, nullptr);
    auto* adapter = dynamic_cast<TStatusFormAdapter*>(form.get());
    ASSERT_NE(adapter, nullptr);
    EXPECT_TRUE(adapter->Form()->btnCancel->isVisibleTo(adapter->Form()));
    SetStatusFormFactory(previous);
}

TEST_F(Status_FormTest, TheBarShowsPositionsOrAMarqueeAndKeepsItsRange) {
    TStatusFormAdapter form(0);
    form.SetMax(40);
    form.SetPosition(10);
    EXPECT_TRUE(form.GetProgressMode());
    form.SetProgressMode(false);
    EXPECT_FALSE(form.GetProgressMode());
    // A maximum of 0, with a minimum of 0, is how QProgressBar shows a marquee. The adapter
    // therefore has to remember the range itself: the widget says 0 while GetMax still answers 40,
    // and position 10 returns to the widget when the mode is switched back.
    EXPECT_EQ(form.Form()->ProgressBar->maximum(), 0);
    EXPECT_EQ(form.GetMax(), 40);
    EXPECT_EQ(form.GetPosition(), 10);
    form.SetProgressMode(true);
    EXPECT_EQ(form.Form()->ProgressBar->value(), 10);
    form.SetInfo(QStringLiteral("Загрузка документов"));
    EXPECT_EQ(form.GetInfo(), QStringLiteral("Загрузка документов"));
}

TEST_F(Status_FormTest, TheModalShowingEndsByButtonEscapeOrClose) {
    struct Case {
        const char* name;
        int kind;
        // Receives both the adapter and the shown window, because some endings come from the
        // user's side (a button, a key) and others from code calling Close.
        std::function<void(TStatusFormAdapter&, QWidget*)> action;
        int expected;
    };
    const Case cases[] = {
        {"Скрыть", 3,
         [](TStatusFormAdapter&, QWidget* w) { TModalAnswerer::ClickButton(QStringLiteral("Скрыть"))(w); },
         plat::mrOk},
        {"Отмена", 3,
         [](TStatusFormAdapter&, QWidget* w) { TModalAnswerer::ClickButton(QStringLiteral("Отмена"))(w); },
         plat::mrCancel},
        {"Escape", 1, [](TStatusFormAdapter&, QWidget* w) { TModalAnswerer::PressKey(Qt::Key_Escape)(w); },
         plat::mrCancel},
        {"Escape without Отмена does nothing", 2,
         [](TStatusFormAdapter& form, QWidget* w) {
             // Kind 2 has no cancel button, so Escape must leave the window up. The action then
             // has to close the form itself, or ShowModal would go on waiting.
             nux::test::SendKey(w, Qt::Key_Escape);
             EXPECT_TRUE(w->isVisible());
             form.Close();
         },
         plat::mrClose},
        {"Close", 0, [](TStatusFormAdapter& form, QWidget*) { form.Close(); }, plat::mrClose},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TStatusFormAdapter form(c.kind);
        // Queued before ShowModal, since that call does not return until the action has ended the
        // showing.
        Answerer.Expect({QStringLiteral("Статус")}, [&](QWidget* window) { c.action(form, window); });
        EXPECT_EQ(form.ShowModal(), c.expected);
        EXPECT_FALSE(form.Form()->isVisible());
    }
}

TEST_F(Status_FormTest, HideAndShowDuringTheModalShowingKeepItRunning) {
    TStatusFormAdapter form(3);
    QStringList steps;
    Answerer.Expect({QStringLiteral("Статус")}, [&](QWidget*) {
        // As the result handler of a job that runs again: hide, then show again.
        form.Hide();
        // The zero timers run from the event loop of ShowModal, so reaching the steps already
        // shows that hiding did not end the loop.
        QTimer::singleShot(0, [&] {
            steps << QStringLiteral("hidden, modal=%1").arg(form.Form()->IsModalState());
            form.Show();
            QTimer::singleShot(0, [&] {
                steps << QStringLiteral("shown=%1").arg(form.Form()->isVisible());
                // Closes from the hidden state on purpose: the result must still reach ShowModal
                // as mrClose with no window on screen.
                form.Hide();
                form.Close();
            });
        });
    });
    EXPECT_EQ(form.ShowModal(), plat::mrClose);
    EXPECT_EQ(steps, QStringList({QStringLiteral("hidden, modal=1"), QStringLiteral("shown=1")}));
}

TEST_F(Status_FormTest, CloseOutsideAModalShowingHidesTheWindow) {
    TStatusFormAdapter form(3);
    form.Show();
    EXPECT_TRUE(form.Form()->isVisible());
    form.Close();
    EXPECT_FALSE(form.Form()->isVisible());
    // No showing is waiting for a result, so Close only hides and leaves the result at mrNone.
    EXPECT_EQ(form.Form()->ModalResult(), plat::mrNone);
}

TEST_F(Status_FormTest, TheEmulatedShowingBlocksOtherWindowsButNeverItself) {
    TMainWindow main(QStringLiteral("Main"));
    main.show();
    auto form = statusForm(3);
    // Shown before the emulated showing starts, as a job's status window is.
    form->Show();
    TNotifications notifications(form->Form());
    // Taken as a base, because the checks are about the change of one level and not about an
    // absolute depth.
    const int level = plat::ModalLevel();

    setModalAndActivate(*form);
    // One showing adds one level and one hook on the other window. The status window is left out
    // of its own list; hooked, it could not take the clicks tested further down.
    EXPECT_EQ(plat::ModalLevel(), level + 1);
    EXPECT_EQ(ModalityHookCount(&main), 1);
    EXPECT_EQ(ModalityHookCount(form->Form()), 0);
    EXPECT_EQ(form->Form()->HookedWindows(), QList<QWidget*>({&main}));
    EXPECT_TRUE(form->Form()->isVisible());

    QTest::mouseClick(main.Button, Qt::LeftButton);
    EXPECT_EQ(main.Clicks, 0);
    // The refused click is answered with a flash of the status window and a beep, both caught as
    // seam events. The list is compared whole, so a second flash for the same click would fail.
    EXPECT_EQ(SeamEvents(), QStringList({QStringLiteral("flash StatusForm flags=1 count=4 timeout=75"),
                                         QStringLiteral("beep 0")}));
    // The status window's own buttons still take clicks; they only set the result.
    QTest::mouseClick(form->Form()->btnCancel, Qt::LeftButton);
    EXPECT_EQ(form->Form()->ModalResult(), plat::mrCancel);
    // Close keeps the window while the emulated showing runs.
    form->Close();
    EXPECT_TRUE(form->Form()->isVisible());
    // Close replaces the mrCancel set by the button: the last result wins.
    EXPECT_EQ(form->Form()->ModalResult(), plat::mrClose);

    form->unsetModal();
    EXPECT_EQ(plat::ModalLevel(), level);
    EXPECT_EQ(ModalityHookCount(&main), 0);
    EXPECT_FALSE(form->Form()->isVisible());
    QTest::mouseClick(main.Button, Qt::LeftButton);
    EXPECT_EQ(main.Clicks, 1);
    // The end notice carries level + 1, so it is sent before the level is lowered and a receiver
    // still sees the showing as running.
    EXPECT_EQ(notifications.Seen, QStringList({QStringLiteral("started visible=1"),
                                               QStringLiteral("ending modal=%1").arg(level + 1)}));
}

// The close button of a window's frame, as the window system reports it: a spontaneous
// event, which only notify delivers as such.
bool closeFromFrame(QWidget* window) {
    // An event starts out accepted, so the result is false only when something on the way to the
    // window ignores it.
    QCloseEvent event;
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(window, &event);
    // Delivering the event by notify does not hide the window, so the effect of an accepted close
    // is added here.
    if (event.isAccepted())
        window->hide();
    return event.isAccepted();
}

TEST_F(Status_FormTest, TheFrameOfAHookedWindowDoesNotClose) {
    TMainWindow main(QStringLiteral("Main"));
    main.show();
    auto form = statusForm(0);
    form->setModal();
    EXPECT_FALSE(closeFromFrame(&main));
    EXPECT_TRUE(main.isVisible());
    // Code may still close it.
    TMainWindow other(QStringLiteral("Other"));
    other.show();
    // The second window appeared after the hooks were set and is not among them. Ending and
    // starting the showing again takes it in, so that close() is tried on a hooked window.
    form->unsetModal();
    form->setModal();
    EXPECT_TRUE(other.close());
    form->unsetModal();
    EXPECT_TRUE(closeFromFrame(&main));
}

TEST_F(Status_FormTest, NestedShowingsCountTheirHooks) {
    TMainWindow main(QStringLiteral("Main"));
    main.show();
    auto outer = statusForm(1);
    auto inner = statusForm(1);
    const int level = plat::ModalLevel();
    setModalAndActivate(*outer);
    EXPECT_EQ(ModalityHookCount(&main), 1);
    setModalAndActivate(*inner);
    EXPECT_EQ(plat::ModalLevel(), level + 2);
    EXPECT_EQ(ModalityHookCount(&main), 2);
    // The inner showing treats the outer status window like an ordinary one and hooks it, so
    // counts are 2 for the main window, 1 for the outer and 0 for the inner.
    EXPECT_EQ(ModalityHookCount(outer->Form()), 1);
    EXPECT_EQ(ModalityHookCount(inner->Form()), 0);

    inner->unsetModal();
    EXPECT_EQ(ModalityHookCount(&main), 1);
    EXPECT_EQ(ModalityHookCount(outer->Form()), 0);
    // One hook is left on the main window, which is enough to keep the click away. A flag in place
    // of a count would have freed it here.
    QTest::mouseClick(main.Button, Qt::LeftButton);
    EXPECT_EQ(main.Clicks, 0);
    outer->unsetModal();
    EXPECT_EQ(ModalityHookCount(&main), 0);
    EXPECT_EQ(plat::ModalLevel(), level);
    QTest::mouseClick(main.Button, Qt::LeftButton);
    EXPECT_EQ(main.Clicks, 1);
}

TEST_F(Status_FormTest, ASecondSetModalOnTheSameWindowKeepsTheWindowsOfTheFirst) {
    TMainWindow main(QStringLiteral("Main"));
    main.show();
    auto form = statusForm(1);
    const int level = plat::ModalLevel();
    setModalAndActivate(*form);
    TMainWindow later(QStringLiteral("Later"));
    later.show();
    // The repeated call neither takes in the window shown meanwhile nor raises the level, and so a
    // single unsetModal balances both calls.
    form->setModal();
    EXPECT_EQ(ModalityHookCount(&main), 1);
    EXPECT_EQ(ModalityHookCount(&later), 0);
    EXPECT_EQ(plat::ModalLevel(), level + 1);
    form->unsetModal();
    EXPECT_EQ(ModalityHookCount(&main), 0);
    EXPECT_EQ(plat::ModalLevel(), level);
    QTest::mouseClick(main.Button, Qt::LeftButton);
    EXPECT_EQ(main.Clicks, 1);
}

TEST_F(Status_FormTest, AWindowDestroyedWhileHookedIsSkipped) {
    TMainWindow main(QStringLiteral("Main"));
    main.show();
    auto temporary = std::make_unique<TMainWindow>(QStringLiteral("Temporary"));
    temporary->show();
    auto form = statusForm(1);
    form->setModal();
    EXPECT_EQ(ModalityHookCount(temporary.get()), 1);
    // The window dies while the form still lists it. Ending the showing must pass over the entry
    // without touching the deleted object and still unhook the rest.
    temporary.reset();
    form->unsetModal();
    EXPECT_EQ(ModalityHookCount(&main), 0);
}

TEST_F(Status_FormTest, UnsetModalWithoutAShowingDoesNothing) {
    TMainWindow main(QStringLiteral("Main"));
    main.show();
    auto form = statusForm(1);
    TNotifications notifications(form->Form());
    const int level = plat::ModalLevel();
    // Called on the window itself with nothing running; the level must not drop below its base.
    form->Form()->unsetModal();
    EXPECT_EQ(plat::ModalLevel(), level);
    form->setModal();
    form->unsetModal();
    form->unsetModal();
    EXPECT_EQ(plat::ModalLevel(), level);
    // Two notices, one start and one end, although unsetModal was called three times.
    EXPECT_EQ(notifications.Seen.size(), 2);
    // A showing that found nothing to hook still ends.
    main.hide();
    form->setModal();
    // Hidden windows are not hooked, so the list is empty here. An empty list therefore cannot
    // serve as the sign that no showing runs, since the form still has to be hidden and the level
    // lowered.
    EXPECT_TRUE(form->Form()->HookedWindows().isEmpty());
    form->unsetModal();
    EXPECT_FALSE(form->Form()->isVisible());
    EXPECT_EQ(plat::ModalLevel(), level);
}

TEST_F(Status_FormTest, ReleasingTheWindowDuringAnEmulatedShowingFreesTheOthers) {
    TMainWindow main(QStringLiteral("Main"));
    main.show();
    const int level = plat::ModalLevel();
    {
        // The only reference ends with this block, without unsetModal. The release has to undo the
        // hook and the level, or the main window would stay blocked with nothing left to free it.
        auto form = statusForm(1);
        form->setModal();
        EXPECT_EQ(ModalityHookCount(&main), 1);
    }
    EXPECT_EQ(ModalityHookCount(&main), 0);
    EXPECT_EQ(plat::ModalLevel(), level);
    QTest::mouseClick(main.Button, Qt::LeftButton);
    EXPECT_EQ(main.Clicks, 1);
}

} // namespace
