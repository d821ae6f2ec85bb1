#include "platform/MessageBox.h"
#include "platform/Application.h"
#include "platform/Exceptions.h"
#include "platform/WinSeams.h"

#include "support/Printers.h"
#include "support/UiTest.h"

#include <QThread>
#include <QTimer>

using namespace plat;
using nux::test::TModalAnswerer;

namespace {

TEST(MessageBoxLayoutTest, FlagsChooseButtonsDefaultEscapeAndIcon) {
    struct Case {
        unsigned flags;
        std::vector<int> buttons;
        int defaultButton;
        int escape;
        unsigned icon;
    };
    const Case cases[] = {
        {MB_OK, {IDOK}, 0, IDOK, 0},
        {MB_OKCANCEL | MB_ICONQUESTION, {IDOK, IDCANCEL}, 0, IDCANCEL, MB_ICONQUESTION},
        {MB_ABORTRETRYIGNORE | MB_ICONEXCLAMATION, {IDABORT, IDRETRY, IDIGNORE}, 0, 0, MB_ICONEXCLAMATION},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, {IDYES, IDNO, IDCANCEL}, 2, IDCANCEL, 0},
        {MB_YESNO | MB_DEFBUTTON2 | MB_ICONHAND, {IDYES, IDNO}, 1, 0, MB_ICONHAND},
        {MB_RETRYCANCEL, {IDRETRY, IDCANCEL}, 0, IDCANCEL, 0},
        {MB_CANCELTRYCONTINUE, {IDCANCEL, IDTRYAGAIN, IDCONTINUE}, 0, IDCANCEL, 0},
        // A default beyond the last button falls back to the first.
        {MB_YESNO | MB_DEFBUTTON4, {IDYES, IDNO}, 0, 0, 0},
        {MB_YESNO | MB_HELP | MB_DEFBUTTON3, {IDYES, IDNO, IDHELP}, 2, 0, 0},
        {MB_OK | MB_ICONASTERISK | 0x42000, {IDOK}, 0, IDOK, MB_ICONASTERISK},
        // Not a button type: the box cannot be shown.
        {0x7, {}, 0, 0, 0},
        {0xF | MB_ICONHAND, {}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.flags);
        const TMessageBoxLayout layout = MessageBoxLayout(c.flags);
        EXPECT_EQ(layout.Buttons, c.buttons);
        if (c.buttons.empty())
            continue;
        EXPECT_EQ(layout.DefaultButton, c.defaultButton);
        EXPECT_EQ(layout.EscapeResult, c.escape);
        EXPECT_EQ(layout.Icon, c.icon);
    }
}

TEST(MessageBoxLayoutTest, StandingFlags) {
    EXPECT_TRUE(MessageBoxLayout(0x42040).TopMost);
    EXPECT_FALSE(MessageBoxLayout(0x42040).SetForeground);
    EXPECT_FALSE(MessageBoxLayout(0x12010).TopMost);
    EXPECT_TRUE(MessageBoxLayout(0x12010).SetForeground);
    // System-modal boxes stay on top of everything.
    EXPECT_TRUE(MessageBoxLayout(MB_SYSTEMMODAL).TopMost);
    EXPECT_FALSE(MessageBoxLayout(MB_OK).TopMost);
}

class MessageBoxTest : public nux::test::TUiTest {};

TEST_F(MessageBoxTest, TheBoxGivesTheIdOfTheButtonAndFollowsTheEscapeRule) {
    struct Case {
        const char* name;
        unsigned flags;
        TModalAnswerer::TAction action;
        int expected;
    };
    const auto escapeIgnoredThenClick = [](const QString& caption) {
        return [caption](QWidget* window) {
            nux::test::SendKey(window->focusWidget(), Qt::Key_Escape);
            window->close();
            EXPECT_TRUE(window->isVisible());
            TModalAnswerer::ClickButton(caption)(window);
        };
    };
    const Case cases[] = {
        {"OK alone: Escape gives OK", MB_OK, TModalAnswerer::PressKey(Qt::Key_Escape), IDOK},
        {"OK, cancel: Escape gives cancel", MB_OKCANCEL, TModalAnswerer::PressKey(Qt::Key_Escape), IDCANCEL},
        {"yes, no, cancel: close box gives cancel", MB_YESNOCANCEL, [](QWidget* w) { w->close(); }, IDCANCEL},
        {"yes, no: Escape and close box do nothing", MB_YESNO, escapeIgnoredThenClick(QStringLiteral("Нет")),
         IDNO},
        {"abort, retry, ignore: Escape does nothing", MB_ABORTRETRYIGNORE,
         escapeIgnoredThenClick(QStringLiteral("Пропустить")), IDIGNORE},
        {"Enter presses the second button when it is the default", MB_YESNO | MB_DEFBUTTON2,
         TModalAnswerer::PressKey(Qt::Key_Return), IDNO},
        {"retry", MB_RETRYCANCEL, TModalAnswerer::ClickButton(QStringLiteral("Повторить")), IDRETRY},
        {"continue", MB_CANCELTRYCONTINUE, TModalAnswerer::ClickButton(QStringLiteral("Продолжить")),
         IDCONTINUE},
        {"help leaves the box open", MB_OK | MB_HELP,
         [](QWidget* window) {
             TModalAnswerer::ClickButton(QStringLiteral("Справка"))(window);
             EXPECT_TRUE(window->isVisible());
             TModalAnswerer::ClickButton(QStringLiteral("OK"))(window);
         },
         IDOK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Answerer.Expect({QStringLiteral("Заголовок"), QStringLiteral("Вопрос?")}, c.action);
        EXPECT_EQ(MessageBox(QStringLiteral("Вопрос?"), QStringLiteral("Заголовок"), c.flags), c.expected);
    }
}

TEST_F(MessageBoxTest, ABoxOfNoKnownButtonTypeIsNotShownAndGivesZero) {
    EXPECT_EQ(MessageBox(QStringLiteral("Текст"), QStringLiteral("Заголовок"), 0x9), 0);
    EXPECT_TRUE(SeamEvents().isEmpty());
}

TEST_F(MessageBoxTest, TheBoxSoundsTheBeepOfItsIcon) {
    Answerer.Click({QStringLiteral("Текст")}, QStringLiteral("OK"));
    Answerer.Click({QStringLiteral("Текст")}, QStringLiteral("OK"));
    MessageBox(QStringLiteral("Текст"), QString(), MB_OK | MB_ICONEXCLAMATION);
    MessageBox(QStringLiteral("Текст"), QString(), MB_OK);
    EXPECT_EQ(SeamEvents(), QStringList({QStringLiteral("beep 48")}));
}

TEST_F(MessageBoxTest, APresenterSeesTheCallAndAnswersIt) {
    QStringList calls;
    const TMessageBoxPresenter previous =
        SetMessageBoxPresenter([&](const QString& text, const QString& caption, unsigned flags) {
            calls << QStringLiteral("%1|%2|%3").arg(text, caption).arg(flags, 0, 16);
            return IDRETRY;
        });
    EXPECT_EQ(MessageBox(QStringLiteral("а"), QStringLiteral("б"), 0x42032), IDRETRY);
    SetMessageBoxPresenter(previous);
    EXPECT_EQ(calls, QStringList({QStringLiteral("а|б|42032")}));
}

// --- the application's exception handler -----------------------------------------------------

class ApplicationTest : public nux::test::TUiTest {
protected:
    ApplicationTest() {
        FPreviousPresenter =
            SetMessageBoxPresenter([this](const QString& text, const QString& caption, unsigned flags) {
                Shown << QStringLiteral("%1|%2|0x%3").arg(text, caption).arg(flags, 0, 16);
                return IDOK;
            });
        FPreviousHandler = SetOnException({});
    }
    ~ApplicationTest() override {
        SetMessageBoxPresenter(FPreviousPresenter);
        SetOnException(FPreviousHandler);
    }

    QStringList Shown;

private:
    TMessageBoxPresenter FPreviousPresenter;
    TExceptionEvent FPreviousHandler;
};

TEST_F(ApplicationTest, AnExceptionFromAnEventHandlerIsShownAndTheLoopGoesOn) {
    ASSERT_NE(dynamic_cast<TApplication*>(QCoreApplication::instance()), nullptr);
    QTimer::singleShot(0, [] { throw EConvertError(QStringLiteral("Неверное значение")); });
    QTimer::singleShot(0, [] { throw EAbort(QStringLiteral("тихо")); });
    QTimer::singleShot(0, [] { throw 42; });
    bool after = false;
    QTimer::singleShot(0, [&] { after = true; });
    nux::test::WaitUntil([&] { return after; });
    const QString title = nux::test::TestApplicationTitle.toString();
    EXPECT_EQ(Shown, QStringList({QStringLiteral("Неверное значение.|%1|0x10").arg(title),
                                  QStringLiteral("Exception of unknown type.|%1|0x10").arg(title)}));
}

TEST_F(ApplicationTest, ShowExceptionAddsAFullStopAfterCharactersThatSortAfterIt) {
    const struct {
        const char* message;
        const char* shown;
    } cases[] = {{"Нет данных", "Нет данных."},
                 {"Готово.", "Готово."},
                 {"Стоп!", "Стоп!"},
                 {"Как?", "Как?."},
                 {"(1)", "(1)"},
                 {"", ""}};
    for (const auto& c : cases) {
        Shown.clear();
        ShowException(Exception(QString::fromUtf8(c.message)));
        ASSERT_EQ(Shown.size(), 1);
        EXPECT_EQ(Shown[0].section(QLatin1Char('|'), 0, 0), QString::fromUtf8(c.shown)) << c.message;
    }
}

TEST_F(ApplicationTest, AHandlerTakesTheExceptionsInsteadOfTheBox) {
    QStringList handled;
    SetOnException([&](const std::exception& e) { handled << ExceptionMessage(e); });
    HandleException(EConvertError(QStringLiteral("один")));
    HandleException(EAbort(QStringLiteral("два")));
    HandleUnknownException();
    EXPECT_EQ(handled, QStringList({QStringLiteral("один"), QStringLiteral("Exception of unknown type")}));
    EXPECT_TRUE(Shown.isEmpty());
}

TEST_F(ApplicationTest, AnExceptionOfAnotherThreadsLoopIsHandledOnTheInterfaceThread) {
    QStringList handled;
    QThread* handlerThread = nullptr;
    SetOnException([&](const std::exception& e) {
        handled << ExceptionClassName(e) + QLatin1Char(':') + ExceptionMessage(e);
        handlerThread = QThread::currentThread();
    });
    QThread worker;
    worker.start();
    QObject inWorker;
    inWorker.moveToThread(&worker);
    QTimer::singleShot(0, &inWorker, [] { throw EConvertError(QStringLiteral("в потоке")); });
    nux::test::WaitUntil([&] { return !handled.isEmpty(); });
    worker.quit();
    worker.wait();
    EXPECT_EQ(handled, QStringList({QStringLiteral("EConvertError:в потоке")}));
    EXPECT_EQ(handlerThread, QCoreApplication::instance()->thread());
}

// --- Windows seams ----------------------------------------------------------------------------

TEST(WinSeamsTest, LinuxOffersNoTaskbarListAndTheRecorderNamesWindows) {
    EXPECT_EQ(TLinuxWinSeams().CreateTaskbarList(), nullptr);
    TScopedWinSeamsRecorder scoped;
    QWidget window;
    window.setObjectName(QStringLiteral("Main"));
    MessageBeep(MB_BEEP_QUESTION);
    FlashWindowEx(&window, FLASHW_CAPTION, 4, 75);
    auto taskbar = CreateTaskbarList();
    ASSERT_NE(taskbar, nullptr);
    taskbar->SetProgressState(nullptr, TBPF_PAUSED);
    taskbar->SetProgressValue(&window, 50, 100);
    EXPECT_EQ(
        scoped.Events(),
        QStringList({QStringLiteral("beep 32"), QStringLiteral("flash Main flags=1 count=4 timeout=75"),
                     QStringLiteral("taskbar - state 8"), QStringLiteral("taskbar Main value 50/100")}));
    scoped.Recorder().TaskbarAvailable = false;
    EXPECT_EQ(CreateTaskbarList(), nullptr);
}

} // namespace
