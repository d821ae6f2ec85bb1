/*
 * Pins down how the message dialog picks its buttons, normalizes its text, lays itself out and
 * turns an answer into a modal result. Tests of layout and flags build a dialog through Prepared,
 * which never runs it modally, and read its widgets directly. Tests of answers go through the
 * one-call static members, which block until the window closes, so Answerer is told the expected
 * text and the action first. The expected text is the shown one, after trimming and the added
 * stop, not the one passed in.
 */
#include "dialogs/Msg_Dlg.h"

#include "core/NError.h"
#include "platform/Exceptions.h"

#include "support/Printers.h"
#include "support/UiTest.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>

using namespace nux;
using namespace plat;
using nux::test::TModalAnswerer;

namespace {

class Msg_DlgTest : public nux::test::TUiTest {
protected:
    // A dialog prepared as the one-call members prepare it, with its deferred sizing done.
    static std::unique_ptr<TMsgDlg> Prepared(TMsgDlgType type, const QString& msg, const QString& info,
                                             TMsgDlgButtons buttons) {
        auto dialog = std::make_unique<TMsgDlg>();
        dialog->Setup(type, msg, info, buttons);
        // Setup leaves part of the sizing to the event loop; without this turn the tests would
        // read widths and positions from before the layout.
        QCoreApplication::processEvents();
        return dialog;
    }

    // Left to right, as the buttons stand in the row.
    static QStringList Captions(const TMsgDlg& dialog) {
        QStringList captions;
        for (const TButton* button : dialog.Buttons())
            captions << button->text();
        return captions;
    }
};

// The set is written here from mbClose back to mbYes, yet the row starts with yes and ends with
// close: the order comes from the button enumeration, not from the way the caller lists the set.
TEST_F(Msg_DlgTest, ButtonsHaveTheirCaptionsResultsAndFlagsInTheSetOrder) {
    struct Expected {
        QString caption;
        int result;
        bool isDefault;
        bool isCancel;
    };
    auto dialog =
        Prepared(mtConfirmation, QStringLiteral("Выбор"), QString(),
                 {mbClose, mbYesToAll, mbNoToAll, mbAll, mbIgnore, mbRetry, mbCancel, mbOK, mbNo, mbYes});
    // No and Cancel share the caption "Нет", the result mrCancel and the cancel flag, so a caller
    // that offers both cannot tell which was pressed. The OK caption is a Cyrillic О (U+041E)
    // followed by a Latin K; a comparison with an all-Latin "OK" would fail although it looks the
    // same.
    const Expected expected[] = {
        {QStringLiteral("Да"), mrYes, true, false},
        {QStringLiteral("Нет"), mrCancel, false, true},
        // One default button a window: yes takes it before OK.
        {QString(QChar(0x041E)) + QLatin1Char('K'), mrOk, false, false},
        {QStringLiteral("Нет"), mrCancel, false, true},
        {QStringLiteral("Повторить"), mrRetry, false, false},
        {QStringLiteral("Игнорировать"), mrIgnore, false, false},
        {QStringLiteral("Все"), mrAll, false, false},
        {QStringLiteral("Нет для всех"), mrNoToAll, false, false},
        {QStringLiteral("Да для всех"), mrYesToAll, false, false},
        {QStringLiteral("Закрыть"), mrClose, false, false},
    };
    // Has to stop the test on a mismatch, because the loop indexes both lists by the same number.
    ASSERT_EQ(dialog->Buttons().size(), std::size(expected));
    for (size_t index = 0; index < std::size(expected); ++index) {
        const TButton* button = dialog->Buttons()[index];
        SCOPED_TRACE(expected[index].caption.toStdString());
        EXPECT_EQ(button->text(), expected[index].caption);
        EXPECT_EQ(button->ModalResult(), expected[index].result);
        EXPECT_EQ(button->Cancel(), expected[index].isCancel);
        EXPECT_EQ(button->Default(), expected[index].isDefault);
        EXPECT_GE(button->width(), 70);
    }
    // The row is centred and keeps the set's order from left to right.
    const auto& buttons = dialog->Buttons();
    const int left = buttons.front()->x();
    const int right = dialog->pnlButtons->width() - (buttons.back()->x() + buttons.back()->width());
    // An odd remainder cannot be halved evenly: with 329 spare pixels one side gets 164 and the
    // other 165, hence the tolerance of one.
    EXPECT_LE(std::abs(left - right), 1);
    // Neighbours stand 10 pixels apart: a button at 20 that is 70 wide puts the next one at 100.
    for (size_t index = 1; index < buttons.size(); ++index)
        EXPECT_EQ(buttons[index]->x(), buttons[index - 1]->x() + buttons[index - 1]->width() + 10);
}

// With abort in the set, Escape has to mean abort, so the flag that no normally carries moves
// there. mbHelp gets no button: four members of the set give three captions.
TEST_F(Msg_DlgTest, AbortTakesTheCancelFlagFromNoAndCancel) {
    auto dialog = Prepared(mtWarning, QStringLiteral("Выбор"), QString(), {mbYes, mbNo, mbAbort, mbHelp});
    EXPECT_EQ(Captions(*dialog),
              QStringList({QStringLiteral("Да"), QStringLiteral("Нет"), QStringLiteral("Отмена")}));
    EXPECT_FALSE(dialog->Buttons()[1]->Cancel());
    EXPECT_TRUE(dialog->Buttons()[2]->Cancel());
    EXPECT_EQ(dialog->Buttons()[2]->ModalResult(), mrAbort);
}

// Escape presses the button with the cancel flag and returns that button's result, which is
// mrAbort when abort is present. With no such button it closes the window, which still counts as
// mrCancel. Enter takes the default button, here OK, although retry is also in the set.
TEST_F(Msg_DlgTest, AnswersByButtonAndByEscape) {
    struct Case {
        const char* name;
        TMsgDlgButtons buttons;
        TModalAnswerer::TAction action;
        int expected;
    };
    const Case cases[] = {
        {"yes", mbYesNo, TModalAnswerer::ClickButton(QStringLiteral("Да")), mrYes},
        {"no", mbYesNo, TModalAnswerer::ClickButton(QStringLiteral("Нет")), mrCancel},
        {"Escape presses no", mbYesNo, TModalAnswerer::PressKey(Qt::Key_Escape), mrCancel},
        {"Escape presses abort", {mbYes, mbNo, mbAbort}, TModalAnswerer::PressKey(Qt::Key_Escape), mrAbort},
        {"Escape without a cancel button closes",
         {mbYes, mbRetry},
         TModalAnswerer::PressKey(Qt::Key_Escape),
         mrCancel},
        {"Enter presses the default", {mbRetry, mbOK}, TModalAnswerer::PressKey(Qt::Key_Return), mrOk},
        {"yes to all",
         {mbYes, mbYesToAll, mbNo},
         TModalAnswerer::ClickButton(QStringLiteral("Да для всех")),
         mrYesToAll},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The question already ends with a question mark, so it is shown without an added stop and
        // matches as given.
        Answerer.Expect({QStringLiteral("Сохранить изменения?")}, c.action);
        EXPECT_EQ(TMsgDlg::ShowConfirmation(nullptr, QStringLiteral("Сохранить изменения?"), c.buttons),
                  c.expected);
    }
}

// The text is trimmed first, and a stop is added unless it already ends with a stop, an
// exclamation mark or a question mark: "  Готово  " becomes "Готово" and then "Готово.". A text
// that is empty after trimming becomes "Ошибка." for an error but stays empty for a confirmation,
// without a lone stop.
TEST_F(Msg_DlgTest, TheMessageIsTrimmedAndEndsWithAStop) {
    struct Case {
        TMsgDlgType type;
        const char* given;
        const char* shown;
    };
    const Case cases[] = {
        {mtInformation, "  Готово  ", "Готово."},
        {mtInformation, "Стоп!", "Стоп!"},
        {mtInformation, "Как быть?", "Как быть?"},
        {mtWarning, "Итак.", "Итак."},
        {mtWarning, "Строка 1\r\nСтрока 2", "Строка 1\r\nСтрока 2."},
        {mtError, "", "Ошибка."},
        {mtError, " \t ", "Ошибка."},
        {mtConfirmation, "", ""},
        {mtConfirmation, "   ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        auto dialog = Prepared(c.type, QString::fromUtf8(c.given), QString(), mbYesNo);
        EXPECT_EQ(dialog->Msg(), QString::fromUtf8(c.shown));
        // The edit box gives its lines back separated by a bare line feed, while Msg keeps CR LF,
        // so the expected text is converted before comparing.
        EXPECT_EQ(dialog->memMsg->toPlainText(),
                  QString::fromUtf8(c.shown).replace(QLatin1String("\r\n"), "\n"));
    }
    auto empty = Prepared(mtConfirmation, QString(), QString(), mbYesNo);
    // Asked relative to the dialog, because isVisible is false for children of a window that has
    // not been shown. Even without a text the user must still be able to answer.
    EXPECT_TRUE(empty->pnlButtons->isVisibleTo(empty.get()));
    EXPECT_EQ(empty->Buttons().size(), 2u);
}

TEST_F(Msg_DlgTest, TheErrorLayoutHasItsOwnOkAndNoAnswerRow) {
    // The yes and no passed here are not offered: the error layout hides the answer row and uses
    // its own OK button instead.
    auto dialog = Prepared(mtError, QStringLiteral("Сбой"), QString(), mbYesNo);
    EXPECT_FALSE(dialog->pnlButtons->isVisibleTo(dialog.get()));
    EXPECT_TRUE(dialog->pnlInfoBtns->isVisibleTo(dialog.get()));
    EXPECT_EQ(dialog->btnOk->text(), QStringLiteral("OK"));
    EXPECT_TRUE(dialog->btnOk->Default());
    EXPECT_EQ(dialog->btnInfo->text(), QStringLiteral(">>"));
    // There is no extra information to unfold, so the toggle is disabled.
    EXPECT_FALSE(dialog->btnInfo->isEnabled());
    EXPECT_EQ(dialog->windowTitle(), nux::test::TestApplicationTitle.toString());
    // Comparing the whole list also proves that nothing else was recorded, such as a second beep.
    EXPECT_EQ(SeamEvents(), QStringList({QStringLiteral("beep 16")}));
}

// An ENError brings its own extra information. An automation error is split when its text is an
// error document, MESSAGE becoming the message and ALTERMSG the extra part; otherwise its text is
// taken whole. Line feeds become CR LF in both parts, a trailing one included.
TEST_F(Msg_DlgTest, ExceptionTextsComeFromTheErrorKind) {
    struct Case {
        const char* name;
        std::function<void(QString&, QString&)> texts;
        QString msg;
        QString info;
    };
    const Case cases[] = {
        {"ENError: message and extra information, line feeds as CR LF",
         [](QString& m, QString& i) {
             TMsgDlg::ExceptionTexts(
                 ENError(QStringLiteral("Нет прав\nна запись"), QStringLiteral("Роль: гость\n")), m, i);
         },
         QStringLiteral("Нет прав\r\nна запись"), QStringLiteral("Роль: гость\r\n")},
        {"an automation error with an error document",
         [](QString& m, QString& i) {
             TMsgDlg::ExceptionTexts(
                 EOleException(QStringLiteral("<ERROR code=\"5\"><MESSAGE><![CDATA[Сбой]]></MESSAGE>"
                                              "<ALTERMSG><![CDATA[подробно]]></ALTERMSG></ERROR>"),
                               -1, QStringLiteral("src")),
                 m, i);
         },
         QStringLiteral("Сбой"), QStringLiteral("подробно")},
        {"an automation error with plain text",
         [](QString& m, QString& i) {
             TMsgDlg::ExceptionTexts(
                 EOleException(QStringLiteral("Сервер недоступен"), -1, QStringLiteral("src")), m, i);
         },
         QStringLiteral("Сервер недоступен"), QString()},
        {"any other exception",
         [](QString& m, QString& i) { TMsgDlg::ExceptionTexts(EConvertError(QStringLiteral("a\nb")), m, i); },
         QStringLiteral("a\r\nb"), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both outputs start with junk to prove they are overwritten: an exception without extra
        // information must clear info, not leave the "y".
        QString msg = QStringLiteral("x");
        QString info = QStringLiteral("y");
        c.texts(msg, info);
        EXPECT_EQ(msg, c.msg);
        EXPECT_EQ(info, c.info);
    }
}

TEST_F(Msg_DlgTest, ShowExceptionUnfoldsTheExtraInformationAndCopiesBoth) {
    const ENError error(QStringLiteral("Документ не проведён"), QStringLiteral("Счёт закрыт"));
    // The lambda runs while the dialog is open, inside the ShowException call below, so it can
    // inspect the window in both states before closing it.
    Answerer.Expect({QStringLiteral("Документ не проведён.")}, [](QWidget* window) {
        auto* dialog = dynamic_cast<TMsgDlg*>(window);
        EXPECT_FALSE(dialog->pnlInfo->isVisible());
        const int heightBefore = dialog->height();
        // Folded, the window has a fixed height and can be stretched sideways only, from its
        // initial width up.
        EXPECT_EQ(dialog->minimumHeight(), dialog->maximumHeight());
        EXPECT_EQ(dialog->maximumWidth(), QWIDGETSIZE_MAX);
        EXPECT_EQ(dialog->minimumWidth(), dialog->InitWidth());

        TModalAnswerer::ClickButton(QStringLiteral(">>"))(window);
        EXPECT_TRUE(dialog->pnlInfo->isVisible());
        EXPECT_EQ(dialog->btnInfo->text(), QStringLiteral("<<"));
        EXPECT_EQ(dialog->memInfo->toPlainText(), QStringLiteral("Счёт закрыт"));
        // Unfolding adds the information pane below and leaves the upper part as tall as it was.
        EXPECT_EQ(dialog->height(), heightBefore + dialog->InfoHeight());
        EXPECT_EQ(dialog->maximumHeight(), QWIDGETSIZE_MAX);
        // Unfolded, the height can be changed, but part of the pane has to stay in view: half of
        // it, at most 100 pixels. A pane of 150 keeps 75, one of 300 keeps 100.
        EXPECT_EQ(dialog->minimumHeight(), dialog->TopHeight() + qMin(dialog->InfoHeight() / 2, 100));

        // Sent to whichever widget has the focus after the click, as a real key press would be.
        // The copy holds both texts joined by CR LF, the message with its added stop.
        nux::test::SendKey(window->focusWidget(), Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Документ не проведён.\r\nСчёт закрыт"));

        TModalAnswerer::ClickButton(QStringLiteral("<<"))(window);
        EXPECT_FALSE(dialog->pnlInfo->isVisible());
        // Folding must restore the exact height, or repeated toggling would make the window creep.
        EXPECT_EQ(dialog->height(), heightBefore);
        // This click ends the modal call, which then returns mrOk.
        TModalAnswerer::ClickButton(QStringLiteral("OK"))(window);
    });
    EXPECT_EQ(TMsgDlg::ShowException(nullptr, error), mrOk);
}

TEST_F(Msg_DlgTest, AShortMessageSitsInTheMiddleOfANarrowWindow) {
    auto dialog = Prepared(mtInformation, QStringLiteral("Готово"), QString(), {mbOK});
    // Measured with the added stop, since that is the text on screen.
    const int textWidth = dialog->memMsg->fontMetrics().horizontalAdvance(QStringLiteral("Готово."));
    // The box fits the text plus 8 pixels, give or take one: a text 50 wide gives a box of 57 to
    // 59.
    EXPECT_LE(std::abs(dialog->memMsg->width() - (textWidth + 8)), 1);
    EXPECT_LT(dialog->width(), 429);
    EXPECT_EQ(dialog->memMsg->document()->defaultTextOption().alignment(), Qt::AlignHCenter);
    // The answer row stays whole.
    EXPECT_GE(dialog->Buttons().front()->x(), 0);
}

TEST_F(Msg_DlgTest, ALongMessageWrapsAtHalfTheScreenAndAVeryLongOneScrolls) {
    // The width limit is taken from the full screen, the height limit from the work area, which
    // leaves out space reserved by the system such as a taskbar.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    const int scrollBar = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    QString sentence = QStringLiteral("Документ невозможно провести, так как период закрыт для изменений. ");

    auto wrapped = Prepared(mtWarning, sentence.repeated(4), QString(), {mbOK});
    // On a screen 1920 wide the limit is 960 + 10 = 970 pixels.
    EXPECT_LE(wrapped->width(), screen.width() / 2 + 10);
    EXPECT_GT(wrapped->TopHeight(), 60);
    // While the wrapped text still fits the allowed height, the window grows taller and shows no
    // scroll bar.
    EXPECT_EQ(wrapped->memMsg->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    auto scrolled = Prepared(mtWarning, sentence.repeated(60), QString(), {mbOK});
    // The scroll bar is allowed for on top of the limit, so that it does not take width from the
    // text.
    EXPECT_LE(scrolled->width(), screen.width() / 2 + 10 + scrollBar);
    EXPECT_EQ(scrolled->memMsg->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // Past a third of the work area the window stops growing and the text scrolls: with 1040
    // pixels available it stays within 346.
    EXPECT_LE(scrolled->height(), work.height() / 3);
}

} // namespace
