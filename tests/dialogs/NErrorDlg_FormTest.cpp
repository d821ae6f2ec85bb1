/*
 * Checks the server error dialog in two ways: as an object that is initialised but not shown, and
 * as a modal window answered by a scripted action. The first kind calls Init and reads the widgets
 * and items straight away. The second registers an action with Answerer and then calls ShowDlg or
 * ShowModal, which returns once that action has closed the window, so the expectation has to be in
 * place before the call. The developer-mode environment variable is process-wide state, which the
 * fixture clears around each test.
 */
#include "dialogs/NErrorDlg_Form.h"

#include "core/NError.h"

#include "support/Printers.h"
#include "support/UiTest.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTabBar>

using namespace nux;
using nux::test::TModalAnswerer;

namespace {

// Hands back whatever the test stored in its fields. Left at the defaults it is an error without
// XML that may not be ignored, so a test sets just the fields its case depends on.
struct TFakeServerError : INServerErrorInfo {
    QString Xml;
    QString Message;
    QString AlterMsg;
    bool Ignorable = false;
    bool Assigned = false;

    QString GetErrorXML() const override { return Xml; }
    QString GetMessage() const override { return Message; }
    QString GetAlterMsg() const override { return AlterMsg; }
    bool GetHasIgnoreParams() const override { return Ignorable; }
    bool IgnoreParamsAssigned() const override { return Assigned; }
};

// The items carry flags 0, flags 3 and no flags attribute, so the last one covers the default. The
// outer message differs from all three item texts, which lets a test tell the list from the
// general message.
const QString ThreeErrors = QStringLiteral("<ERROR code=\"17\"><MESSAGE><![CDATA[Общая ошибка]]></MESSAGE>"
                                           "<ERROR-LIST>"
                                           "<ITEM flags=\"0\"><MESSAGE><![CDATA[Первая]]></MESSAGE></ITEM>"
                                           "<ITEM flags=\"3\"><MESSAGE><![CDATA[Вторая]]></MESSAGE></ITEM>"
                                           "<ITEM><MESSAGE><![CDATA[Третья]]></MESSAGE></ITEM>"
                                           "</ERROR-LIST></ERROR>");

class NErrorDlg_FormTest : public nux::test::TUiTest {
protected:
    // A value inherited from the environment that starts the tests would otherwise turn on the
    // developer's view of the server response.
    NErrorDlg_FormTest() { qunsetenv("NUX_DEVELOPER_MODE"); }
    // The table of tab cases ends with a developer row, which leaves the variable set; without
    // this it would carry over to later tests in the same process.
    ~NErrorDlg_FormTest() override { qunsetenv("NUX_DEVELOPER_MODE"); }

    static QStringList VisibleButtons(const TNErrorDlg& dialog) {
        QStringList captions;
        for (const plat::TButton* button : {dialog.btnYes, dialog.btnYesToAll, dialog.btnCancel}) {
            // isVisibleTo tells whether the button would show if the dialog did. Several tests
            // never show the dialog, and there isVisible would be false for every button.
            if (button->isVisibleTo(&dialog))
                captions << button->text();
        }
        return captions;
    }
    static QList<bool> VisibleTabs(const TNErrorDlg& dialog) {
        QList<bool> tabs;
        // Hidden tabs still count and keep their index, so the result has one entry per tab and
        // its positions match the tab constants of the dialog.
        for (int index = 0; index < dialog.pgsTabs->count(); ++index)
            tabs << dialog.pgsTabs->isTabVisible(index);
        return tabs;
    }
};

TEST_F(NErrorDlg_FormTest, ButtonsAndTitleFollowIgnorability) {
    struct Case {
        const char* name;
        bool ignorable;
        bool assigned;
        QStringList buttons;
        QString title;
    };
    const QString title = QStringLiteral("Ошибки при выполнении операции.");
    const Case cases[] = {
        {"not ignorable: OK alone", false, false, {QStringLiteral("OK")}, title},
        {"ignorable without parameters",
         true,
         false,
         {QStringLiteral("Да"), QStringLiteral("Нет")},
         title + QStringLiteral(" Игнорировать?")},
        {"ignorable with parameters",
         true,
         true,
         {QStringLiteral("Да"), QStringLiteral("Да для всех"), QStringLiteral("Нет")},
         title + QStringLiteral(" Игнорировать?")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TNErrorDlg dialog;
        // With an empty response the message itself becomes the single item. That is why ItemFlags
        // below holds one entry, 1 for an ignorable error and 0 otherwise.
        dialog.Init(QString(), QStringLiteral("Сбой"), QString(), c.ignorable, c.assigned);
        EXPECT_EQ(VisibleButtons(dialog), c.buttons);
        EXPECT_EQ(dialog.panTitleMsg->text(), c.title);
        EXPECT_EQ(dialog.windowTitle(), nux::test::TestApplicationTitle.toString());
        EXPECT_EQ(dialog.btnCancel->ModalResult(), plat::mrCancel);
        // Enter follows ignorability: the cancel button, captioned OK when it stands alone, is the
        // default for a plain error, and the yes button takes over once the error may be ignored.
        EXPECT_EQ(dialog.btnCancel->Default(), !c.ignorable);
        EXPECT_EQ(dialog.btnYes->Default(), c.ignorable);
        EXPECT_EQ(dialog.ItemFlags(), QList<int>({c.ignorable ? 1 : 0}));
    }
}

TEST_F(NErrorDlg_FormTest, ResultsAreSixFourteenAndTwo) {
    struct Case {
        const char* name;
        bool ignorable;
        TModalAnswerer::TAction action;
        int expected;
    };
    // OK, No, Escape and the close box all give mrCancel, so a caller cannot tell an acknowledged
    // error from a refused one. The two affirmative answers have results of their own.
    const Case cases[] = {
        {"OK", false, TModalAnswerer::ClickButton(QStringLiteral("OK")), plat::mrCancel},
        {"Enter on OK", false, TModalAnswerer::PressKey(Qt::Key_Return), plat::mrCancel},
        {"yes", true, TModalAnswerer::ClickButton(QStringLiteral("Да")), plat::mrYes},
        {"yes to all", true, TModalAnswerer::ClickButton(QStringLiteral("Да для всех")), plat::mrYesToAll},
        {"no", true, TModalAnswerer::ClickButton(QStringLiteral("Нет")), plat::mrCancel},
        {"Escape", true, TModalAnswerer::PressKey(Qt::Key_Escape), plat::mrCancel},
        {"close box", true, [](QWidget* w) { w->close(); }, plat::mrCancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFakeServerError error;
        error.Message = QStringLiteral("Остаток по счёту отрицательный");
        error.Ignorable = c.ignorable;
        // Stays true for the rows that are not ignorable too, so those also show that assigned
        // parameters alone do not make an error ignorable.
        error.Assigned = true;
        Answerer.Expect({QStringLiteral("Остаток по счёту отрицательный")}, c.action);
        EXPECT_EQ(TNErrorDlg::ShowDlg(error), c.expected);
    }
}

TEST_F(NErrorDlg_FormTest, AnENErrorOffersIgnoreForAllOnlyWithIgnoreParameters) {
    // An IGNORE_PARAMS element that is present but empty counts as having no parameters; the
    // second error has an entry nested inside it.
    const ENError without = ENError::CreateFromServerResult(QStringLiteral(
        "<ERROR code=\"5\"><MESSAGE><![CDATA[Без параметров]]></MESSAGE><IGNORE_PARAMS/></ERROR>"));
    const ENError with = ENError::CreateFromServerResult(
        QStringLiteral("<ERROR code=\"5\"><MESSAGE><![CDATA[С "
                       "параметрами]]></MESSAGE><ALTERMSG><![CDATA[счёт 40702]]></ALTERMSG>"
                       "<IGNORE_PARAMS><IGNORE_PARAMS CODE=\"5\" PARAM=\"40702\"/></IGNORE_PARAMS></ERROR>"));
    Answerer.Expect({QStringLiteral("Без параметров")}, [](QWidget* window) {
        EXPECT_EQ(VisibleButtons(*dynamic_cast<TNErrorDlg*>(window)),
                  QStringList({QStringLiteral("Да"), QStringLiteral("Нет")}));
        TModalAnswerer::ClickButton(QStringLiteral("Да"))(window);
    });
    // The second argument allows ignoring. Without parameters that gives yes and no, but no yes
    // for all.
    EXPECT_EQ(TNErrorDlg::ShowDlg(without, true), plat::mrYes);
    Answerer.Expect({QStringLiteral("С параметрами")}, [](QWidget* window) {
        auto* dialog = dynamic_cast<TNErrorDlg*>(window);
        EXPECT_EQ(dialog->edtAltMsg->toPlainText(), QStringLiteral("счёт 40702"));
        TModalAnswerer::ClickButton(QStringLiteral("Да для всех"))(window);
    });
    EXPECT_EQ(TNErrorDlg::ShowDlg(with, true), plat::mrYesToAll);
    Answerer.Expect({QStringLiteral("С параметрами")}, [](QWidget* window) {
        EXPECT_EQ(VisibleButtons(*dynamic_cast<TNErrorDlg*>(window)), QStringList({QStringLiteral("OK")}));
        TModalAnswerer::ClickButton(QStringLiteral("OK"))(window);
    });
    // The same error with its parameters, but ignoring not allowed: the argument outranks the
    // parameters and OK is left alone.
    EXPECT_EQ(TNErrorDlg::ShowDlg(with, false), plat::mrCancel);
}

TEST_F(NErrorDlg_FormTest, TheErrorListGivesTheItemsInDocumentOrder) {
    TNErrorDlg dialog;
    dialog.Init(ThreeErrors, QStringLiteral("Общая ошибка"), QString(), false, false);
    EXPECT_EQ(dialog.ItemTexts(),
              QStringList({QStringLiteral("Первая"), QStringLiteral("Вторая"), QStringLiteral("Третья")}));
    // The missing flags attribute of the third item reads as 0.
    EXPECT_EQ(dialog.ItemFlags(), QList<int>({0, 3, 0}));
    // Odd flags show the picture of an error that may be ignored.
    const QIcon ignorable = dialog.trvData->item(1)->icon();
    // QIcon has no comparison operator, so both icons are rendered at the same size and compared
    // as images. Item 1 has flags 3, which is odd; item 0 has flags 0 and must look different.
    EXPECT_EQ(ignorable.pixmap(24).toImage(),
              QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(24).toImage());
    EXPECT_NE(dialog.trvData->item(0)->icon().pixmap(24).toImage(), ignorable.pixmap(24).toImage());
    EXPECT_TRUE(dialog.edtResponse->toPlainText().startsWith(QStringLiteral("<ERROR code=\"17\">")));
}

TEST_F(NErrorDlg_FormTest, AnAnswerWithoutAListOrWithoutXmlGivesTheMessage) {
    struct Case {
        const char* name;
        QString response;
        QString shownResponse;
    };
    // Well-formed XML comes back with a line break at its end, so it is written out anew for
    // display, whereas text that does not parse is shown exactly as received.
    const Case cases[] = {
        {"XML without a list", QStringLiteral("<ERROR><MESSAGE><![CDATA[x]]></MESSAGE></ERROR>"),
         QStringLiteral("<ERROR><MESSAGE><![CDATA[x]]></MESSAGE></ERROR>\n")},
        {"not XML", QStringLiteral("QOR-0042 <сломано"), QStringLiteral("QOR-0042 <сломано")},
        {"nothing", QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TNErrorDlg dialog;
        dialog.Init(c.response, QStringLiteral("Сообщение"), QString(), true, false);
        // The item is the message passed to Init, not the "x" inside the XML of the first row.
        EXPECT_EQ(dialog.ItemTexts(), QStringList({QStringLiteral("Сообщение")}));
        EXPECT_EQ(dialog.ItemFlags(), QList<int>({1}));
        EXPECT_EQ(dialog.edtResponse->toPlainText(), c.shownResponse);
    }
}

TEST_F(NErrorDlg_FormTest, TheDetailsShowTheTabsThatHaveSomethingToShow) {
    struct Case {
        const char* name;
        bool developer;
        QString details;
        QString response;
        QList<bool> tabs;
        int page;
    };
    // The tabs are listed as error, details, response. The response tab needs both developer mode
    // and a non-empty response, which need not be XML. Details, when there are any, decide the
    // page that opens; otherwise it is the error page.
    const Case cases[] = {
        {"details only",
         false,
         QStringLiteral("подробно"),
         ThreeErrors,
         {true, true, false},
         TNErrorDlg::tabDetails},
        {"developers see the answer",
         true,
         QStringLiteral("подробно"),
         ThreeErrors,
         {true, true, true},
         TNErrorDlg::tabDetails},
        {"developers, no details",
         true,
         QString(),
         QStringLiteral("не XML"),
         {true, false, true},
         TNErrorDlg::tabError},
        {"nothing but the list", false, QString(), ThreeErrors, {true, false, false}, TNErrorDlg::tabError},
        {"developers, nothing to answer",
         true,
         QString(),
         QString(),
         {true, false, false},
         TNErrorDlg::tabError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set or cleared in every row, before the dialog is built, because the value of the
        // previous row would still be in force.
        if (c.developer)
            qputenv("NUX_DEVELOPER_MODE", "1");
        else
            qunsetenv("NUX_DEVELOPER_MODE");
        TNErrorDlg dialog;
        dialog.Init(c.response, QStringLiteral("Сообщение"), c.details, false, false);
        EXPECT_FALSE(dialog.DetailsShown());
        EXPECT_EQ(dialog.btnDetails->text(), QStringLiteral("<<"));
        dialog.btnDetails->click();
        EXPECT_TRUE(dialog.DetailsShown());
        EXPECT_EQ(dialog.btnDetails->text(), QStringLiteral(">>"));
        EXPECT_EQ(VisibleTabs(dialog), c.tabs);
        EXPECT_EQ(dialog.pgsTabs->currentIndex(), c.page);
        EXPECT_EQ(dialog.pgsTabs->tabText(TNErrorDlg::tabError), QStringLiteral("Ошибка"));
        EXPECT_EQ(dialog.pgsTabs->tabText(TNErrorDlg::tabDetails), QStringLiteral("Подробно"));
        EXPECT_EQ(dialog.pgsTabs->tabText(TNErrorDlg::tabResponse), QStringLiteral("Ответ сервера"));
        // Closing the details also returns to the error page, whichever page was open.
        dialog.btnDetails->click();
        EXPECT_FALSE(dialog.DetailsShown());
        EXPECT_EQ(dialog.pgsTabs->currentIndex(), TNErrorDlg::tabError);
    }
}

TEST_F(NErrorDlg_FormTest, EachLayoutKeepsTheHeightLastGivenToIt) {
    const int screenHeight = QGuiApplication::primaryScreen()->geometry().height();
    // Runs while ShowDlg at the end of the test is still waiting, so the local variables captured
    // by reference are alive.
    Answerer.Expect({QStringLiteral("Первая")}, [&](QWidget* window) {
        auto* dialog = dynamic_cast<TNErrorDlg*>(window);
        // Heights of the window with its frame.
        const auto windowHeight = [dialog] { return dialog->frameGeometry().height(); };
        const int brief = windowHeight();
        dialog->btnDetails->click();
        // Before the user has resized anything, the details open at a third of the screen height,
        // centred vertically. On a screen 600 pixels high that is a height of 200 with the top
        // edge at 200.
        EXPECT_EQ(windowHeight(), screenHeight / 3);
        EXPECT_EQ(dialog->frameGeometry().y(), (screenHeight - windowHeight()) / 2);
        dialog->resize(dialog->width(), 420);
        // resize sets the height without the frame, so the height to be remembered is measured
        // again with the frame instead of being taken as 420.
        const int userHeight = windowHeight();
        dialog->btnDetails->click();
        EXPECT_EQ(windowHeight(), brief);
        // The height for the details is kept while they are hidden, and the brief layout gets its
        // own earlier height back. One shared height would fail one of these checks.
        EXPECT_EQ(dialog->DetailsHeight(true), userHeight);
        dialog->btnDetails->click();
        EXPECT_EQ(windowHeight(), userHeight);
        TModalAnswerer::ClickButton(QStringLiteral("OK"))(window);
    });
    TFakeServerError error;
    error.Xml = ThreeErrors;
    error.Message = QStringLiteral("Общая ошибка");
    error.AlterMsg = QStringLiteral("подробно");
    TNErrorDlg::ShowDlg(error);
}

TEST_F(NErrorDlg_FormTest, TheWindowShrinksToAShortListButNeverGrows) {
    Answerer.Expect({QStringLiteral("Одна строка")}, [](QWidget* window) {
        auto* dialog = dynamic_cast<TNErrorDlg*>(window);
        // The list asks for its single row plus 6 pixels, but never for less than three lines of
        // text.
        const int needed = qMax(dialog->trvData->sizeHintForRow(0) + 6, 3 * dialog->fontMetrics().height());
        // The minimum height of the window can stop the shrinking before the list is that small,
        // so reaching that minimum is accepted as well.
        EXPECT_TRUE(dialog->trvData->viewport()->height() == needed ||
                    dialog->height() == dialog->minimumHeight())
            << dialog->trvData->viewport()->height() << " " << needed;
        TModalAnswerer::ClickButton(QStringLiteral("OK"))(window);
    });
    TFakeServerError shortList;
    shortList.Message = QStringLiteral("Одна строка");
    TNErrorDlg::ShowDlg(shortList);

    QString many;
    // Forty rows would need more room than the window gets, so this covers the upper limit, a
    // third of the screen height.
    for (int index = 0; index < 40; ++index)
        many += QStringLiteral("<ITEM><MESSAGE><![CDATA[Ошибка номер %1]]></MESSAGE></ITEM>").arg(index);
    Answerer.Expect({QStringLiteral("Ошибка номер 0")}, [](QWidget* window) {
        EXPECT_EQ(window->height(), QGuiApplication::primaryScreen()->geometry().height() / 3);
        TModalAnswerer::ClickButton(QStringLiteral("OK"))(window);
    });
    TFakeServerError longList;
    longList.Xml = QStringLiteral("<ERROR><ERROR-LIST>") + many + QStringLiteral("</ERROR-LIST></ERROR>");
    TNErrorDlg::ShowDlg(longList);
}

TEST_F(NErrorDlg_FormTest, CopyJoinsTheItemsAndTheDetailsWithTwoCarriageReturns) {
    TNErrorDlg dialog;
    // The root and the items have arbitrary element names here; the items are still found, through
    // ERROR-LIST and the MESSAGE inside each child.
    dialog.Init(QStringLiteral("<E><ERROR-LIST><I><MESSAGE><![CDATA[M1]]></MESSAGE></I>"
                               "<I><MESSAGE><![CDATA[M2]]></MESSAGE></I></ERROR-LIST></E>"),
                QStringLiteral("M"), QStringLiteral("D"), false, false);
    // The general message "M" is left out because the list supplied items. The separators are bare
    // carriage returns, without line feeds.
    EXPECT_EQ(dialog.CopyText(), QStringLiteral("M1\r\rM2\r\rD"));
    EXPECT_EQ(dialog.actCopyInfo->text(), QStringLiteral("Копировать в буфер обмена"));
    // The shortcut goes to the widget that has the focus, as a real key press would, and to the
    // window itself if none has it.
    Answerer.Expect({QStringLiteral("M1")}, [](QWidget* window) {
        nux::test::SendKey(window->focusWidget() ? window->focusWidget() : window, Qt::Key_C,
                           Qt::ControlModifier);
        TModalAnswerer::ClickButton(QStringLiteral("OK"))(window);
    });
    dialog.ShowModal();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("M1\r\rM2\r\rD"));
}

TEST_F(NErrorDlg_FormTest, CtrlAInAMemoSelectsItsWholeText) {
    Answerer.Expect({QStringLiteral("Сообщение")}, [](QWidget* window) {
        auto* dialog = dynamic_cast<TNErrorDlg*>(window);
        // The memo sits on the details page, and a widget that is not visible cannot take the
        // focus, so the details are opened first.
        dialog->btnDetails->click();
        dialog->edtAltMsg->setFocus();
        nux::test::SendKey(dialog->edtAltMsg, Qt::Key_A, Qt::ControlModifier);
        // selectedText returns U+2029 for a paragraph break, so the "\r\n" of the input must have
        // become exactly one break.
        EXPECT_EQ(dialog->edtAltMsg->textCursor().selectedText(),
                  QStringLiteral("первая строка") + QChar(0x2029) + QStringLiteral("вторая строка"));
        TModalAnswerer::ClickButton(QStringLiteral("OK"))(window);
    });
    TFakeServerError error;
    error.Message = QStringLiteral("Сообщение");
    error.AlterMsg = QStringLiteral("первая строка\r\nвторая строка");
    TNErrorDlg::ShowDlg(error);
}

} // namespace
