/*
 * Checks the message, input and details dialogs from two sides: what the user sees and can press,
 * and the text that each leaves in the global LastDlgText. Most message boxes are replaced by a
 * recorder that returns a chosen answer, while the remaining dialogs really open and are operated
 * by actions queued in Answerer before the blocking call. The expected record is built by one
 * helper, so its layout is defined in a single place. The brief or detailed state is also global:
 * a dialog leaves it for the next one, and the fixture resets it around each test.
 */
#include "dialogs/uDialogs.h"
#include "dialogs/uDialogs.DtlDlgForm.h"

#include "core/OrlixException.h"
#include "platform/Exceptions.h"
#include "platform/MessageBox.h"

#include "support/Printers.h"
#include "support/UiTest.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>

using namespace nux;
using nux::test::TModalAnswerer;
using nux::test::TScopedMessageBoxRecorder;

namespace {

// The records use this line end on every platform, so it is spelled out instead of being taken
// from the system.
const QString CRLF = QStringLiteral("\r\n");

// The caption expected when a call gives none of its own.
QString title() {
    return nux::test::TestApplicationTitle.toString();
}

// Builds kind, caption and text on separate lines, then the button line if there is one. With the
// button "Да" the last line is (Выбрана кнопка'Да'), with no space before the quote; an empty
// button leaves the line out altogether.
QString record(const QString& kind, const QString& caption, const QString& text, const QString& button = {}) {
    QString result = kind + CRLF + caption + CRLF + text;
    if (!button.isEmpty())
        result += CRLF + QStringLiteral("(Выбрана кнопка'") + button + QStringLiteral("')");
    return result;
}

// DlgState outlives a dialog, so a test that leaves it detailed would change how the first dialog
// of the next test opens. It is reset on both sides, which also covers tests outside this fixture.
class uDialogsTest : public nux::test::TUiTest {
protected:
    uDialogsTest() { DlgState = dsBrief; }
    ~uDialogsTest() override { DlgState = dsBrief; }
};

TEST_F(uDialogsTest, EveryMessageBoxRoutineRecordsItsKindTextAndButton) {
    // Declared ahead of the table because the lambdas hold it by reference and run later, in the
    // loop.
    const plat::EConvertError convert(QStringLiteral("Не число"));
    struct Case {
        const char* name;
        std::function<int()> call;
        // Serves twice: the recorder returns it as the user's choice, and the routine under test
        // must pass it on unchanged.
        int answer;
        unsigned flags;
        // An empty text means that the shown text is not compared in this case; the record is
        // compared regardless.
        QString shown;
        QString expected;
    };
    const QString msg = QStringLiteral("Сообщение");
    const QString cap = QStringLiteral("Заголовок");
    // For fatal errors the shown and the recorded texts differ: the box wraps the message in this
    // frame, while LastDlgText gets the bare message.
    const QString fatalShown = QStringLiteral("Критическая ошибка:") + CRLF + CRLF + msg + CRLF + CRLF +
                               QStringLiteral("Дальнейшее продолжение работы невозможно.") + CRLF +
                               QStringLiteral("Обратитесь в службу поддержки продукта.");
    // The answer decides the button line: 0 from a box that could not be shown, or mrCancel-like
    // results outside the dialog's own buttons, give a record without it. The extra argument of
    // YesNo is added to the flags, as MB_DEFBUTTON2 turns 0x42024 into 0x42124. An exception
    // passed with a message is appended on a new line, and alone it supplies the whole text.
    const Case cases[] = {
        {"Info, no caption", [&] { return Info(msg); }, plat::IDOK, 0x42040, msg,
         record(QStringLiteral("ИНФОРМАЦИЯ"), title(), msg)},
        {"Warn", [&] { return Warn(msg, cap); }, plat::IDOK, 0x42030, msg,
         record(QStringLiteral("ВНИМАНИЕ"), cap, msg)},
        {"Error", [&] { return Error(msg, cap); }, plat::IDOK, 0x42010, msg,
         record(QStringLiteral("ОШИБКА"), cap, msg)},
        {"Error of an exception", [&] { return Error(&convert, cap); }, plat::IDOK, 0x42010,
         QStringLiteral("Не число"), record(QStringLiteral("ОШИБКА"), cap, QStringLiteral("Не число"))},
        {"Error with an exception", [&] { return Error(msg, &convert); }, plat::IDOK, 0x42010,
         msg + CRLF + QStringLiteral("Не число"),
         record(QStringLiteral("ОШИБКА"), title(), msg + CRLF + QStringLiteral("Не число"))},
        {"FatalError shows the frame and records the message", [&] { return FatalError(msg, cap); },
         plat::IDOK, 0x12010, fatalShown, record(QStringLiteral("КРИТИЧЕСКАЯ ОШИБКА"), cap, msg)},
        {"FatalError with an exception", [&] { return FatalError(msg, &convert, cap); }, plat::IDOK, 0x12010,
         QString(),
         record(QStringLiteral("КРИТИЧЕСКАЯ ОШИБКА"), cap, msg + CRLF + QStringLiteral("Не число"))},
        {"YesNo yes", [&] { return YesNo(msg, cap); }, plat::IDYES, 0x42024, msg,
         record(QStringLiteral("ЗАПРОС (ДА-НЕТ)"), cap, msg, QStringLiteral("Да"))},
        {"YesNo no, second button default", [&] { return YesNo(msg, cap, int(plat::MB_DEFBUTTON2)); },
         plat::IDNO, 0x42124, msg,
         record(QStringLiteral("ЗАПРОС (ДА-НЕТ)"), cap, msg, QStringLiteral("Нет"))},
        {"YesNo that could not be shown", [&] { return YesNo(msg, cap); }, 0, 0x42024, msg,
         record(QStringLiteral("ЗАПРОС (ДА-НЕТ)"), cap, msg)},
        {"YesNoCancel cancel", [&] { return YesNoCancel(msg, cap); }, plat::IDCANCEL, 0x42023, msg,
         record(QStringLiteral("ЗАПРОС (ДА-НЕТ-ОТМЕНА)"), cap, msg, QStringLiteral("Отмена"))},
        {"YesNoCancel no", [&] { return YesNoCancel(msg, cap); }, plat::IDNO, 0x42023, msg,
         record(QStringLiteral("ЗАПРОС (ДА-НЕТ-ОТМЕНА)"), cap, msg, QStringLiteral("Нет"))},
        {"OkCancel OK is Latin", [&] { return OkCancel(msg, cap); }, plat::IDOK, 0x42021, msg,
         record(QStringLiteral("ЗАПРОС (OK-ОТМЕНА)"), cap, msg, QStringLiteral("OK"))},
        {"OkCancel cancel", [&] { return OkCancel(msg, cap); }, plat::IDCANCEL, 0x42021, msg,
         record(QStringLiteral("ЗАПРОС (OK-ОТМЕНА)"), cap, msg, QStringLiteral("Отмена"))},
        {"AbortRetryIgnore abort", [&] { return AbortRetryIgnore(msg, cap); }, plat::IDABORT, 0x42032, msg,
         record(QStringLiteral("ЗАПРОС (ПРЕРВАТЬ-ПОВТОРИТЬ-ПРОПУСТИТЬ)"), cap, msg,
                QStringLiteral("Прервать"))},
        {"AbortRetryIgnore of an exception retries", [&] { return AbortRetryIgnore(&convert, cap); },
         plat::IDRETRY, 0x42032, QStringLiteral("Не число"),
         record(QStringLiteral("ЗАПРОС (ПРЕРВАТЬ-ПОВТОРИТЬ-ПРОПУСТИТЬ)"), cap, QStringLiteral("Не число"),
                QStringLiteral("Повторить"))},
        {"AbortRetryIgnore with an exception ignores", [&] { return AbortRetryIgnore(msg, &convert, cap); },
         plat::IDIGNORE, 0x42032, msg + CRLF + QStringLiteral("Не число"),
         record(QStringLiteral("ЗАПРОС (ПРЕРВАТЬ-ПОВТОРИТЬ-ПРОПУСТИТЬ)"), cap,
                msg + CRLF + QStringLiteral("Не число"), QStringLiteral("Пропустить"))},
        {"a result the dialog does not name records no button", [&] { return AbortRetryIgnore(msg, cap); },
         plat::IDCANCEL, 0x42032, msg,
         record(QStringLiteral("ЗАПРОС (ПРЕРВАТЬ-ПОВТОРИТЬ-ПРОПУСТИТЬ)"), cap, msg)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so the count of calls below starts from zero.
        TScopedMessageBoxRecorder boxes;
        boxes.Answer(c.answer);
        // An old text is put in first, so a routine that records nothing cannot pass on what the
        // previous case left.
        LastDlgText = QStringLiteral("прежний");
        EXPECT_EQ(c.call(), c.answer);
        // Stops the test if no box was opened, because the next lines index the first call.
        ASSERT_EQ(boxes.Calls().size(), 1);
        EXPECT_EQ(boxes.Calls()[0].Flags, c.flags);
        if (!c.shown.isEmpty()) {
            EXPECT_EQ(boxes.Calls()[0].Text, c.shown);
        }
        EXPECT_EQ(LastDlgText, c.expected);
    }
}

TEST_F(uDialogsTest, TheRealBoxAnswersAndIsRecorded) {
    // Opens the real box instead of the recorder. If Escape did close it, the click on "Нет" would
    // find no box to answer.
    Answerer.Expect({QStringLiteral("Удалить запись?")}, [](QWidget* box) {
        // Yes/no boxes ignore Escape.
        nux::test::SendKey(box->focusWidget(), Qt::Key_Escape);
        TModalAnswerer::ClickButton(QStringLiteral("Нет"))(box);
    });
    EXPECT_EQ(YesNo(QStringLiteral("Удалить запись?")), plat::IDNO);
    EXPECT_EQ(LastDlgText, record(QStringLiteral("ЗАПРОС (ДА-НЕТ)"), title(),
                                  QStringLiteral("Удалить запись?"), QStringLiteral("Нет")));
    EXPECT_EQ(SeamEvents(), QStringList({QStringLiteral("beep 32")}));
}

TEST_F(uDialogsTest, InputRecordsThePromptAndTheValueOrTheCancel) {
    QString value;
    // The text is typed and confirmed by one action, since both have to happen while Input is
    // blocked.
    Answerer.Expect({QStringLiteral("Фамилия:")},
                    TModalAnswerer::Both(TModalAnswerer::TypeText(QStringLiteral("Сидоров")),
                                         TModalAnswerer::PressKey(Qt::Key_Return)));
    EXPECT_TRUE(Input(value, QStringLiteral("Фамилия:")));
    EXPECT_EQ(value, QStringLiteral("Сидоров"));
    // The entered value becomes part of the text, on the line after the prompt, and no button is
    // recorded for an accepted input.
    EXPECT_EQ(LastDlgText,
              record(QStringLiteral("ЗАПРОС \"ВВОД ТЕКСТА\""), title(),
                     QStringLiteral("Фамилия:") + CRLF + QStringLiteral("Введено значение: 'Сидоров'")));

    Answerer.Click({QStringLiteral("Фамилия:")}, QStringLiteral("Отмена"));
    EXPECT_FALSE(Input(value, QStringLiteral("Фамилия:"), QStringLiteral("Анкета")));
    // A cancelled input must not touch the caller's variable, which still holds the value accepted
    // before. The record then has the button line in place of the value.
    EXPECT_EQ(value, QStringLiteral("Сидоров"));
    EXPECT_EQ(LastDlgText, record(QStringLiteral("ЗАПРОС \"ВВОД ТЕКСТА\""), QStringLiteral("Анкета"),
                                  QStringLiteral("Фамилия:"), QStringLiteral("Отмена")));
}

// --- details dialogs --------------------------------------------------------------------------

TEST_F(uDialogsTest, TheErrorDetailsDialogHasOneOkButton) {
    Answerer.Expect({QStringLiteral("Сбой записи")}, [](QWidget* window) {
        auto* form = dynamic_cast<TDtlDlgForm*>(window);
        ASSERT_NE(form, nullptr);
        // The buttons are filled from the right end of the set: with a single answer the third
        // button is used and the first two are hidden.
        EXPECT_FALSE(form->btn1->isVisible());
        EXPECT_FALSE(form->btn2->isVisible());
        EXPECT_EQ(form->btn3->text(), QStringLiteral("OK"));
        EXPECT_TRUE(form->btn3->Default());
        EXPECT_EQ(form->windowTitle(), nux::test::TestApplicationTitle.toString());
        // Escape stands for the only button here, so the call returns mrOk and not a cancel.
        TModalAnswerer::PressKey(Qt::Key_Escape)(window);
    });
    EXPECT_EQ(ErrorDtl(QStringLiteral("Сбой записи"), QStringLiteral("Таблица заблокирована")), plat::mrOk);
    // Message and details are separated by an empty line, and the record has no button line even
    // though the dialog was left through one.
    EXPECT_EQ(LastDlgText,
              record(QStringLiteral("ОШИБКА"), title(),
                     QStringLiteral("Сбой записи") + CRLF + CRLF + QStringLiteral("Таблица заблокирована")));
    EXPECT_EQ(SeamEvents(), QStringList({QStringLiteral("beep 16")}));
}

TEST_F(uDialogsTest, TheAbortRetryIgnoreDetailsDialogRecordsTheButton) {
    struct Case {
        const char* name;
        // The ready-made actions have this type, so a case can name a key or a button directly and
        // the loop can hand it to Answerer as it is.
        TModalAnswerer::TAction action;
        int result;
        QString button;
    };
    // Escape and Enter both lead to the retry button. Closing the window gives mrCancel, which
    // belongs to none of the three buttons, so the record stays without a button line.
    const Case cases[] = {
        {"Escape retries", TModalAnswerer::PressKey(Qt::Key_Escape), plat::mrRetry,
         QStringLiteral("Повторить")},
        {"Enter retries", TModalAnswerer::PressKey(Qt::Key_Return), plat::mrRetry,
         QStringLiteral("Повторить")},
        {"abort", TModalAnswerer::ClickButton(QStringLiteral("Прервать")), plat::mrAbort,
         QStringLiteral("Прервать")},
        {"ignore", TModalAnswerer::ClickButton(QStringLiteral("Пропустить")), plat::mrIgnore,
         QStringLiteral("Пропустить")},
        {"the close box records no button", [](QWidget* w) { w->close(); }, plat::mrCancel, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Names the button text next to the message, so the expected dialog is identified by both.
        Answerer.Expect({QStringLiteral("Файл занят"), QStringLiteral("Повторить")}, c.action);
        EXPECT_EQ(AbortRetryIgnoreDtl(QStringLiteral("Файл занят"), QStringLiteral("a.txt"),
                                      QStringLiteral("Копирование")),
                  c.result);
        EXPECT_EQ(LastDlgText,
                  record(QStringLiteral("ЗАПРОС (ПРЕРВАТЬ-ПОВТОРИТЬ-ПРОПУСТИТЬ)"),
                         QStringLiteral("Копирование"),
                         QStringLiteral("Файл занят") + CRLF + CRLF + QStringLiteral("a.txt"), c.button));
    }
}

TEST_F(uDialogsTest, TheStateChosenInOneDetailsDialogOpensTheNext) {
    // Filled by the actions while the dialogs are open and compared at the end, when both calls
    // have returned.
    int heights[3] = {};
    Answerer.Expect({QStringLiteral("Первая")}, [&](QWidget* window) {
        auto* form = dynamic_cast<TDtlDlgForm*>(window);
        heights[0] = form->height();
        EXPECT_FALSE(form->memDetails->isVisible());
        EXPECT_EQ(form->btnState->text(), QStringLiteral("Подробно >>"));
        // Clicking the state button must change three things at once: the height, the visibility
        // of the details and the button's own caption, which then offers the way back.
        TModalAnswerer::ClickButton(QStringLiteral("Подробно >>"))(window);
        heights[1] = form->height();
        EXPECT_TRUE(form->memDetails->isVisible());
        EXPECT_EQ(form->btnState->text(), QStringLiteral("<< Кратко"));
        TModalAnswerer::ClickButton(QStringLiteral("OK"))(window);
    });
    Answerer.Expect({QStringLiteral("Вторая")}, [&](QWidget* window) {
        auto* form = dynamic_cast<TDtlDlgForm*>(window);
        // Nothing is clicked in the second dialog before this check; the state comes from the
        // first one through DlgState. It also crosses dialog kinds, from the error dialog to the
        // abort-retry-ignore one.
        EXPECT_EQ(form->State(), dsDetail);
        heights[2] = form->height();
        TModalAnswerer::ClickButton(QStringLiteral("Пропустить"))(window);
    });
    ErrorDtl(QStringLiteral("Первая"), QStringLiteral("подробности"));
    EXPECT_EQ(DlgState, dsDetail);
    AbortRetryIgnoreDtl(QStringLiteral("Вторая"), QStringLiteral("подробности"));
    // Brief is 150 high and detailed 283. The second dialog must open at 283 at once, so the
    // remembered state includes the size and not just the flag.
    EXPECT_EQ(heights[0], 150);
    EXPECT_EQ(heights[1], 283);
    EXPECT_EQ(heights[2], 283);
}

TEST_F(uDialogsTest, WithoutDetailsTheDialogOpensBriefAndLeavesTheStateAlone) {
    // Set to detailed so that a brief dialog can only be the effect of the missing details.
    DlgState = dsDetail;
    const plat::EConvertError plain(QStringLiteral("Пусто"));
    Answerer.Expect({QStringLiteral("Пусто")}, [](QWidget* window) {
        auto* form = dynamic_cast<TDtlDlgForm*>(window);
        EXPECT_EQ(form->State(), dsBrief);
        // With nothing to unfold, the state button is disabled.
        EXPECT_FALSE(form->btnState->isEnabled());
        EXPECT_FALSE(form->memDetails->isVisible());
        TModalAnswerer::ClickButton(QStringLiteral("OK"))(window);
    });
    ErrorDtl(&plain);
    // The forced brief state must not be written back, or one error without details would make the
    // next dialog forget the user's choice.
    EXPECT_EQ(DlgState, dsDetail);
    // The two line ends after the message stay in the record even when no details follow them.
    EXPECT_EQ(LastDlgText, record(QStringLiteral("ОШИБКА"), title(), QStringLiteral("Пусто") + CRLF + CRLF));
}

TEST_F(uDialogsTest, CtrlCCopiesTheMessageAndInTheDetailedStateTheDetails) {
    QStringList copies;
    Answerer.Expect({QStringLiteral("Текст ошибки")}, [&](QWidget* window) {
        // The key goes to whichever widget has the focus, so the shortcut has to work from there
        // and not only from the window itself.
        nux::test::SendKey(window->focusWidget(), Qt::Key_C, Qt::ControlModifier);
        copies << QApplication::clipboard()->text();
        TModalAnswerer::ClickButton(QStringLiteral("Подробно >>"))(window);
        // The same key now copies more, because the details are unfolded.
        nux::test::SendKey(window->focusWidget(), Qt::Key_C, Qt::ControlModifier);
        copies << QApplication::clipboard()->text();
        // Shift makes it another key.
        QApplication::clipboard()->clear();
        nux::test::SendKey(window->focusWidget(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        // The clipboard was cleared just before, so an empty text proves that nothing was copied;
        // otherwise the previous copy would still be there.
        copies << QApplication::clipboard()->text();
        TModalAnswerer::ClickButton(QStringLiteral("OK"))(window);
    });
    ErrorDtl(QStringLiteral("Текст ошибки"), QStringLiteral("Строка 1\r\nСтрока 2"));
    // In the copy a single line end joins message and details, unlike the record, which puts an
    // empty line between them.
    EXPECT_EQ(copies, QStringList({QStringLiteral("Текст ошибки"),
                                   QStringLiteral("Текст ошибки\r\nСтрока 1\r\nСтрока 2"), QString()}));
}

TEST_F(uDialogsTest, ExceptionDetailsJoinDetailsAndCallStack) {
    // An empty detail text leaves the call stack as the only part, so the result must begin with
    // its heading and have no leading separator.
    const EOrlixException stackOnly(QStringLiteral("м"), QString());
    const QString stack = GetErrorCallStack(&stackOnly);
    ASSERT_FALSE(stack.isEmpty());
    EXPECT_EQ(ExceptionDetailsText(&stackOnly), QStringLiteral("[CALL STACK] ") + CRLF + stack);
    const EOrlixException both(QStringLiteral("м"), QStringLiteral("подробно"));
    // With both parts present an empty line separates them. The heading has a space before its
    // line end, which belongs to the expected text.
    EXPECT_EQ(ExceptionDetailsText(&both), QStringLiteral("подробно") + CRLF + CRLF +
                                               QStringLiteral("[CALL STACK] ") + CRLF +
                                               GetErrorCallStack(&both));
    const plat::EConvertError plain(QStringLiteral("м"));
    // An exception of this type contributes neither details nor a stack, and the result is empty
    // rather than a bare heading.
    EXPECT_EQ(ExceptionDetailsText(&plain), QString());
}

TEST_F(uDialogsTest, ANullExceptionShowsAndRecordsNothing) {
    LastDlgText = QStringLiteral("прежний");
    // The cast picks the exception overload, as a plain nullptr does not say which one is meant.
    // The result 0 is none of the answers a shown dialog returned in the tests above, and the
    // recorded text must stay as it was.
    EXPECT_EQ(ErrorDtl(static_cast<const std::exception*>(nullptr)), 0);
    EXPECT_EQ(AbortRetryIgnoreDtl(static_cast<const std::exception*>(nullptr)), 0);
    EXPECT_EQ(LastDlgText, QStringLiteral("прежний"));
}

} // namespace
