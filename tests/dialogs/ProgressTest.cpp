/*
 * Tests progress reporting from the bare template up to the windows that display it. The template
 * keeps range, position and event handlers; the gauge reporter adds a window, a cancel button and
 * calls to the task bar, and the known-range window is a separate class reached through a
 * replaceable factory. Task-bar calls are recorded as text in SeamEvents, which tests clear when
 * they care only about what follows. A gauge test brackets its work with BeginProgress and
 * EndProgress, and a modal begin does not return before the end.
 */
#include "dialogs/kprogress.h"
#include "dialogs/uGaugeFormProgress.h"
#include "dialogs/uProgress.h"
#include "dialogs/uShellAPI.h"

#include "core/IKnownProgress.h"
#include "core/uCommon.h"

#include "support/Printers.h"
#include "support/UiTest.h"

#include <QLabel>
#include <QTest>
#include <QTimer>

using namespace nux;
using nux::test::TModalAnswerer;

namespace {

class ProgressTest : public nux::test::TUiTest {
protected:
    // The task-bar calls recorded so far, without the window name.
    QStringList TaskbarEvents() {
        QStringList events;
        for (const QString& event : SeamEvents()) {
            // An event reads like "taskbar Main value 42/100". Keeping everything from the third
            // word on leaves "value 42/100", which works as long as the window name has no space.
            if (event.startsWith(QLatin1String("taskbar ")))
                events << event.section(QLatin1Char(' '), 2);
        }
        return events;
    }
};

// --- the reporter template -------------------------------------------------------------------

class TDoubleProgress : public TProgress<double> {
public:
    // Doubling the step makes it visible that the override is what moves the position: from 2.0 a
    // step of 0.25 leads to 2.5, not 2.25.
    void StepProgress(double Step) override { FCurrent += Step * 2; }
    void EndProgress() override { Ended = true; }
    bool Ended = false;
};

TEST(ProgressTemplateTest, BeginStoresTheRangeAndEventsFireOnlyWhenSet) {
    TDoubleProgress progress;
    // None of these may fail while no handler is set, and an unanswered cancel query counts as
    // consent.
    progress.Pause();
    progress.Resume();
    progress.Cancel();
    bool cancel = false;
    progress.CancelQuery(cancel);
    EXPECT_TRUE(cancel);

    progress.BeginProgress(1.5, 9.5, 2.0);
    EXPECT_EQ(progress.Min(), 1.5);
    EXPECT_EQ(progress.Max(), 9.5);
    EXPECT_EQ(progress.Current(), 2.0);
    progress.StepProgress(0.25);
    EXPECT_EQ(progress.Current(), 2.5);

    QStringList events;
    progress.SetOnPause([&](TProgress<double>* sender) { events << (sender == &progress ? "pause" : "?"); });
    progress.SetOnResume([&](TProgress<double>*) { events << "resume"; });
    progress.SetOnCancel([&](TProgress<double>*) { events << "cancel"; });
    progress.SetOnCancelQuery([&](TProgress<double>*, bool& c) {
        events << (c ? "query true" : "query false");
        c = false;
    });
    progress.Pause();
    progress.Resume();
    progress.Cancel();
    // The handler still records "query true": the flag is set to true before the handler sees it,
    // whatever the caller passed in, so a handler has to refuse explicitly.
    cancel = false;
    progress.CancelQuery(cancel);
    EXPECT_FALSE(cancel);
    EXPECT_EQ(events, QStringList({"pause", "resume", "cancel", "query true"}));
}

TEST(ProgressTemplateTest, TheIntegerReporterAddsSteps) {
    struct TCounting : TIntegerProgress {
        void EndProgress() override {}
    } progress;
    // The position starts at 3, and negative steps move it back: 3 + 4 - 2 = 5.
    progress.BeginProgress(0, 10, 3);
    progress.StepProgress(4);
    progress.StepProgress(-2);
    EXPECT_EQ(progress.Current(), 5);
}

// --- the gauge window ------------------------------------------------------------------------

TEST_F(ProgressTest, ThePercentageIgnoresTheMinimumAndRoundsHalvesToEven) {
    struct Case {
        int min;
        int max;
        int current;
        int bar;
        QString taskbar; // empty: no value sent
    };
    // The percentage is current * 100 / max. For 50..150 at 100 that is 66.7, shown as 67, where
    // counting from the minimum would give 50. Exact halves go to the even neighbour, so 12.5
    // becomes 12 and 37.5 becomes 38. Results outside 0 to 100 are clamped.
    const Case cases[] = {
        {0, 200, 100, 50, QStringLiteral("value 50/100")},
        {50, 150, 100, 67, QStringLiteral("value 67/100")},
        {0, 8, 1, 12, QStringLiteral("value 12/100")}, // 12.5
        {0, 8, 3, 38, QStringLiteral("value 38/100")}, // 37.5
        {0, 200, 1, 0, QStringLiteral("value 0/100")}, // 0.5
        {0, 200, 3, 2, QStringLiteral("value 2/100")}, // 1.5
        {0, 100, 150, 100, QStringLiteral("value 100/100")},
        {0, 100, -20, 0, QStringLiteral("value 0/100")},
        // No range: nothing to divide by, bar and button stay as they are.
        {0, 0, 5, 0, QString()},
        {10, -5, 5, 0, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " at " << c.current);
        // The recorded calls would otherwise pile up from row to row and break the comparison of
        // the whole list.
        SeamEvents().clear();
        TGaugeFormProgress progress;
        progress.BeginProgress(c.min, c.max, 0);
        progress.StepProgress(c.current);
        // The position itself is not clamped: it stays 150 or -20 while the bar stops at 100 or 0.
        EXPECT_EQ(progress.Current(), c.current);
        EXPECT_EQ(progress.Form()->ProgressBar->Position(), c.bar);
        QStringList expected({QStringLiteral("state 1")});
        if (!c.taskbar.isEmpty())
            expected << c.taskbar;
        EXPECT_EQ(TaskbarEvents(), expected);
        progress.EndProgress();
    }
}

TEST_F(ProgressTest, BeginShowsTheTextsAndEndClosesAndResets) {
    TGaugeFormProgress progress;
    EXPECT_EQ(progress.Caption(), QStringLiteral("Выполнение задачи"));
    EXPECT_EQ(progress.Info(), QStringLiteral("Идет выполнение задачи..."));
    EXPECT_FALSE(progress.IsActive());
    // A text set before the window is shown is kept and appears with it.
    progress.SetStatus(QStringLiteral("Обработано 0 из 10"));
    progress.BeginProgress(0, 10, 5);
    TGaugeForm* form = progress.Form();
    EXPECT_TRUE(progress.IsActive());
    EXPECT_TRUE(form->testAttribute(Qt::WA_WState_Visible));
    EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Выполнение задачи"));
    EXPECT_EQ(form->lblInfo->text(), QStringLiteral("Идет выполнение задачи..."));
    EXPECT_EQ(form->lblStatus->text(), QStringLiteral("Обработано 0 из 10"));
    // Beginning at 5 of 10 moves the bar at once, yet the task bar gets no value for it: the list
    // at the end of this test holds just the two states.
    EXPECT_EQ(form->ProgressBar->Position(), 50);
    EXPECT_EQ(form->btnCancel->text(), QStringLiteral("Отмена"));
    progress.SetInfo(QStringLiteral("Загрузка"));
    EXPECT_EQ(form->lblInfo->text(), QStringLiteral("Загрузка"));

    progress.EndProgress();
    EXPECT_FALSE(progress.IsActive());
    // The same form is still there after the end, with its texts emptied and its bar at 0, so
    // nothing of this task shows up in the next one.
    EXPECT_EQ(form->windowTitle(), QString());
    EXPECT_EQ(form->lblInfo->text(), QString());
    EXPECT_EQ(form->ProgressBar->Position(), 0);
    EXPECT_EQ(TaskbarEvents(), QStringList({QStringLiteral("state 1"), QStringLiteral("state 0")}));
}

TEST_F(ProgressTest, StepsWhileTheWindowIsHiddenOnlyCount) {
    TGaugeFormProgress progress;
    progress.BeginProgress(0, 10, 0);
    progress.Form()->hide();
    // Drops the state sent by BeginProgress, so that the final check covers the step, the pause
    // and the resume alone.
    SeamEvents().clear();
    progress.StepProgress(5);
    EXPECT_EQ(progress.Current(), 5);
    EXPECT_EQ(progress.Form()->ProgressBar->Position(), 0);
    progress.Pause();
    progress.Resume();
    EXPECT_TRUE(SeamEvents().isEmpty());
}

TEST_F(ProgressTest, CancelWithAQueryAnsweredNoPausesAndResumes) {
    struct Case {
        const char* name;
        bool withQuery;
        bool answer;
        QStringList events;
        QStringList taskbar;
    };
    // With a query set, the work is paused before the question is asked. A no resumes it, sending
    // state 8 and then 2; a yes goes on to cancel without resuming. With no query there is no
    // pause and no task-bar call.
    const Case cases[] = {
        {"no query: cancelled at once", false, false, {"cancel"}, {}},
        {"query answered no", true, false, {"pause", "query", "resume"}, {"state 8", "state 2"}},
        {"query answered yes", true, true, {"pause", "query", "cancel"}, {"state 8"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TGaugeFormProgress progress;
        QStringList events;
        progress.SetOnPause([&](TProgress<int>*) { events << "pause"; });
        progress.SetOnResume([&](TProgress<int>*) { events << "resume"; });
        progress.SetOnCancel([&](TProgress<int>*) { events << "cancel"; });
        plat::TProgressBarState during = plat::pbsNormal;
        if (c.withQuery) {
            progress.SetOnCancelQuery([&](TProgress<int>*, bool& cancel) {
                events << "query";
                // Read inside the handler, because after a no the bar is back to normal by the
                // time the click returns.
                during = progress.Form()->ProgressBar->State();
                cancel = c.answer;
            });
        }
        progress.BeginProgress(0, 10, 0);
        SeamEvents().clear();
        QTest::mouseClick(progress.Form()->btnCancel, Qt::LeftButton);
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(TaskbarEvents(), c.taskbar);
        if (c.withQuery) {
            EXPECT_EQ(during, plat::pbsPaused);
        }
        // After a yes the bar stays paused, since nothing resumes it; the other two rows end in
        // the normal state.
        EXPECT_EQ(progress.Form()->ProgressBar->State(), c.answer ? plat::pbsPaused : plat::pbsNormal);
        // Cancelling only raises events: the window stays until the owner ends the work.
        EXPECT_TRUE(progress.IsActive());
        progress.EndProgress();
    }
}

TEST_F(ProgressTest, EscapePressesCancel) {
    TGaugeFormProgress progress;
    int cancels = 0;
    progress.SetOnCancel([&](TProgress<int>*) { ++cancels; });
    progress.BeginProgress(0, 10, 0);
    // The key goes to the form and not to the button, so it is the window that has to pass it on
    // to Cancel.
    nux::test::SendKey(progress.Form(), Qt::Key_Escape);
    EXPECT_EQ(cancels, 1);
    progress.EndProgress();
}

TEST_F(ProgressTest, AModalBeginReturnsWhenTheWorkEnds) {
    TGaugeFormProgress progress;
    progress.SetModal(true);
    QStringList steps;
    // BeginProgress below blocks, so the work is done from this action. Its EndProgress call is
    // what lets the begin return.
    Answerer.Expect({QStringLiteral("Выполнение задачи")}, [&](QWidget*) {
        progress.StepProgress(3);
        steps << QStringLiteral("step %1").arg(progress.Form()->ProgressBar->Position());
        progress.EndProgress();
    });
    progress.BeginProgress(0, 4, 0);
    steps << QStringLiteral("returned active=%1").arg(progress.IsActive());
    // 75 %; the bar was reset when the work ended.
    EXPECT_EQ(steps, QStringList({QStringLiteral("step 75"), QStringLiteral("returned active=0")}));
    EXPECT_EQ(TaskbarEvents(), QStringList({QStringLiteral("state 1"), QStringLiteral("value 75/100"),
                                            QStringLiteral("state 0")}));
}

TEST_F(ProgressTest, WithoutATaskbarEveryOperationStillWorks) {
    // Switched off before the reporter exists, so that it never finds a task bar. The bar in the
    // window and the events must not depend on one.
    Seams().TaskbarAvailable = false;
    TGaugeFormProgress progress;
    int resumes = 0;
    progress.SetOnResume([&](TProgress<int>*) { ++resumes; });
    progress.BeginProgress(0, 200, 0);
    progress.StepProgress(100);
    progress.Pause();
    progress.Resume();
    EXPECT_EQ(progress.Form()->ProgressBar->Position(), 50);
    EXPECT_EQ(resumes, 1);
    progress.EndProgress();
    EXPECT_TRUE(TaskbarEvents().isEmpty());
    EXPECT_FALSE(TTaskBar().Available());
}

TEST_F(ProgressTest, TheTaskbarShowsOnTheMainForm) {
    QWidget main;
    main.setObjectName(QStringLiteral("Main"));
    // The task bar addresses its calls to the main form, which is why the object name "Main"
    // appears in each recorded event.
    SetMainForm(&main);
    TTaskBar taskbar;
    taskbar.BeginProgress();
    taskbar.UpdateProgress(42);
    taskbar.PauseProgress();
    taskbar.ResumeProgress();
    taskbar.EndProgress();
    // Unset while the widget still exists, since the local variable is destroyed at the end of the
    // test and the global pointer would be left dangling.
    SetMainForm(nullptr);
    // Compares the raw events, since TaskbarEvents would strip the window name. Beginning sends
    // state 1 while resuming sends state 2, so the two are not interchangeable.
    EXPECT_EQ(SeamEvents(),
              QStringList({"taskbar Main state 1", "taskbar Main value 42/100", "taskbar Main state 8",
                           "taskbar Main state 2", "taskbar Main state 0"}));
}

// --- the known-range window ------------------------------------------------------------------

TEST_F(ProgressTest, TheKnownProgressWindowShowsAtOnceWithItsRange) {
    // The constructor alone shows the window; there is no separate begin call as with the gauge.
    TKnownProgress window(QStringLiteral("Получение данных с сервера приложений"), 5, 50);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Обработка данных"));
    EXPECT_EQ(window.GetMin(), 5);
    EXPECT_EQ(window.GetMax(), 50);
    EXPECT_EQ(window.GetDescription(), QStringLiteral("Получение данных с сервера приложений"));
    window.SetAction(QStringLiteral("Загрузка записей"));
    window.SetPosition(20);
    EXPECT_EQ(window.CurAction->text(), QStringLiteral("Загрузка записей"));
    EXPECT_EQ(window.GetPosition(), 20);
    EXPECT_EQ(window.StopButton->text(), QStringLiteral("&Прервать"));
    EXPECT_TRUE(window.StopButton->Default());
}

TEST_F(ProgressTest, TheStopButtonOnlyRaisesTerminated) {
    TKnownProgress window(QStringLiteral("Описание"), 0, 10);
    // The click leaves a flag and closes nothing, so the running work has to read GetTerminated
    // and stop by itself. The disabled button with its changed caption tells the user that the
    // request was taken.
    QTest::mouseClick(window.StopButton, Qt::LeftButton);
    EXPECT_TRUE(window.GetTerminated());
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.StopButton->isEnabled());
    EXPECT_EQ(window.StopButton->text(), QStringLiteral("Прерывание..."));
    // Clearing the flag makes the button usable again and restores its caption.
    window.SetTerminated(false);
    EXPECT_TRUE(window.StopButton->isEnabled());
    EXPECT_EQ(window.StopButton->text(), QStringLiteral("&Прервать"));
}

TEST_F(ProgressTest, TheRegisteredFactoryGivesTheWindowToTheDataEngine) {
    // The factory is global, so the earlier one is kept and put back at the end. An empty factory
    // makes CreateKnownProgress return null, which shows that the window further down comes from
    // the registration.
    const TKnownProgressFactory previous = SetKnownProgressFactory({});
    EXPECT_EQ(CreateKnownProgress(QStringLiteral("x"), 0, 1), nullptr);
    RegisterKnownProgress();
    std::unique_ptr<IKnownProgress> window = CreateKnownProgress(QStringLiteral("Получение"), 0, 300);
    // Ends the test on a null pointer, because the lines below dereference it.
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetMax(), 300);
    EXPECT_TRUE(dynamic_cast<TKnownProgress*>(window.get())->isVisible());
    SetKnownProgressFactory(previous);
}

} // namespace
