/*
 * Drives dialogs, progress bars and an ellipsis label as live widgets and checks modal results,
 * visibility and displayed text. ShowModal does not return until the showing ends, so a modal test
 * first hands Answerer.Expect the window title to wait for and an action, and calls ShowModal
 * afterwards. The action runs inside that call and has to end the showing, by a button, a key, a
 * close or SetModalResult. Locals captured by reference carry what the action saw back to the
 * checks that follow ShowModal. The progress bar and label tests at the end need no modal loop and
 * work on the widgets directly.
 */
#include "platform/DialogBase.h"
#include "platform/Application.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"

#include "support/Printers.h"
#include "support/UiTest.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

using namespace plat;
using nux::test::TModalAnswerer;

namespace {

// A dialog with an OK button (default), a cancel button and a memo that can take the focus.
class TSampleDialog : public TDialog {
public:
    TSampleDialog() {
        setObjectName(QStringLiteral("Sample"));
        // The title is what Answerer.Expect matches, so a changed title here must be changed in
        // the expectations too.
        setWindowTitle(QStringLiteral("Образец"));
        // The dialog is the parent of the memo and the buttons, so Qt deletes them with it and the
        // raw pointers stay valid for the dialog's lifetime.
        Memo = new QPlainTextEdit(QStringLiteral("текст"), this);
        Ok = new TButton(QStringLiteral("Готово"), this);
        Ok->SetModalResult(mrOk);
        Ok->SetDefault(true);
        Cancel = new TButton(QStringLiteral("Отказ"), this);
        Cancel->SetModalResult(mrCancel);
        Cancel->SetCancel(true);
        // Gets no modal result, so that a click on it can be told apart from one that ends the
        // showing.
        Plain = new TButton(QStringLiteral("Ничего"), this);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(Memo);
        layout->addWidget(Ok);
        layout->addWidget(Cancel);
        layout->addWidget(Plain);
    }

    // One entry for each F5 that reached FormKeyDown, which shows whether the form saw the key at
    // all.
    QStringList Keys;
    QPlainTextEdit* Memo;
    TButton* Ok;
    TButton* Cancel;
    TButton* Plain;

protected:
    // Returning true consumes the key, while false lets it go on to the focused control. Consuming
    // nothing but F5 keeps ordinary typing working while key preview is on.
    bool FormKeyDown(QKeyEvent* event) override {
        if (event->key() != Qt::Key_F5)
            return false;
        Keys << QStringLiteral("F5");
        return true;
    }
};

class DialogBaseTest : public nux::test::TUiTest {};

TEST_F(DialogBaseTest, ButtonsAndKeysEndTheModalShowingWithTheirResult) {
    struct Case {
        const char* name;
        TModalAnswerer::TAction action;
        TModalResult expected;
    };
    const Case cases[] = {
        {"default button", TModalAnswerer::ClickButton(QStringLiteral("Готово")), mrOk},
        {"cancel button", TModalAnswerer::ClickButton(QStringLiteral("Отказ")), mrCancel},
        {"Escape presses the cancel button", TModalAnswerer::PressKey(Qt::Key_Escape), mrCancel},
        {"Enter presses the default button",
         [](QWidget* window) { nux::test::SendKey(window, Qt::Key_Return); }, mrOk},
        {"close box", [](QWidget* window) { window->close(); }, mrCancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new dialog, so no result or visibility is carried over from the
        // previous case.
        TSampleDialog dialog;
        Answerer.Expect({QStringLiteral("Образец")}, c.action);
        EXPECT_EQ(dialog.ShowModal(), c.expected);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_FALSE(dialog.IsModalState());
    }
}

TEST_F(DialogBaseTest, EscapeWithoutAVisibleCancelButtonDoesNothing) {
    TSampleDialog dialog;
    // The button still exists with its cancel role, so this checks that visibility decides whether
    // Escape presses it.
    dialog.Cancel->hide();
    int escapes = 0;
    Answerer.Expect({QStringLiteral("Образец")}, [&](QWidget* window) {
        nux::test::SendKey(window, Qt::Key_Escape);
        // Proves that the action ran to this point; without it the checks in the lambda could be
        // skipped unnoticed.
        escapes = 1;
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(dialog.ModalResult(), mrNone);
        // Escape left the showing running, so another button has to end it or ShowModal would not
        // return.
        QTest::mouseClick(dialog.Ok, Qt::LeftButton);
    });
    EXPECT_EQ(dialog.ShowModal(), mrOk);
    EXPECT_EQ(escapes, 1);
}

TEST_F(DialogBaseTest, AButtonWithoutResultDoesNotEndTheShowing) {
    TSampleDialog dialog;
    Answerer.Expect({QStringLiteral("Образец")}, [&](QWidget*) {
        // The click leaves the dialog open, and the mrOk returned below comes from the second
        // click.
        QTest::mouseClick(dialog.Plain, Qt::LeftButton);
        EXPECT_TRUE(dialog.isVisible());
        QTest::mouseClick(dialog.Ok, Qt::LeftButton);
    });
    EXPECT_EQ(dialog.ShowModal(), mrOk);
}

TEST_F(DialogBaseTest, HidingAndShowingAgainKeepsTheModalShowingRunning) {
    TSampleDialog dialog;
    bool stillRunning = false;
    Answerer.Expect({QStringLiteral("Образец")}, [&](QWidget*) {
        // Hiding a window is not the same as ending its modal showing: the loop has to outlive the
        // time the window is invisible.
        dialog.hide();
        // A zero timer fires once control is back in the event loop, so IsModalState is read after
        // the loop has had the chance to react to the hide. The second timer does the same after
        // show. With the dialog as context object, a callback is dropped if the dialog is gone.
        QTimer::singleShot(0, &dialog, [&] {
            stillRunning = dialog.IsModalState();
            dialog.show();
            QTimer::singleShot(0, &dialog, [&] { dialog.SetModalResult(mrClose); });
        });
    });
    EXPECT_EQ(dialog.ShowModal(), mrClose);
    EXPECT_TRUE(stillRunning);
}

TEST_F(DialogBaseTest, APresetResultDoesNotCountAndALaterOneEndsTheShowing) {
    TSampleDialog dialog;
    // ShowModal has to reset this to mrNone when it starts. If it did not, the showing could end
    // at once with mrRetry.
    dialog.SetModalResult(mrRetry);
    Answerer.Expect({QStringLiteral("Образец")}, [&](QWidget*) {
        EXPECT_EQ(dialog.ModalResult(), mrNone);
        dialog.SetModalResult(mrYesToAll);
    });
    EXPECT_EQ(dialog.ShowModal(), mrYesToAll);
}

TEST_F(DialogBaseTest, ModalShowingsAreCountedAndNestedOnesEndInsideOut) {
    // Levels are compared with this starting value, so the test does not depend on the count being
    // zero.
    const int before = ModalLevel();
    TSampleDialog outer;
    TSampleDialog inner;
    // Both dialogs are of one class, so the inner one needs its own title for the two expectations
    // to be told apart.
    inner.setWindowTitle(QStringLiteral("Вложенный"));
    QList<int> levels;
    Answerer.Expect({QStringLiteral("Образец")}, [&](QWidget*) {
        levels << ModalLevel();
        // The inner showing runs to its end before its result is appended, so the level noted by
        // the inner action comes first. The list grows as before + 1, before + 2, mrAbort, before
        // + 1.
        levels << inner.ShowModal();
        levels << ModalLevel();
        outer.SetModalResult(mrOk);
    });
    Answerer.Expect({QStringLiteral("Вложенный")}, [&](QWidget*) {
        levels << ModalLevel();
        inner.SetModalResult(mrAbort);
    });
    EXPECT_EQ(outer.ShowModal(), mrOk);
    EXPECT_EQ(levels, QList<int>({before + 1, before + 2, mrAbort, before + 1}));
    EXPECT_EQ(ModalLevel(), before);
}

TEST_F(DialogBaseTest, AVisibleWindowCannotBeShownModally) {
    TSampleDialog dialog;
    dialog.show();
    // The refusal must not touch the window, which is why it is still expected to be visible
    // afterwards.
    EXPECT_THROW(dialog.ShowModal(), EInvalidOperation);
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(DialogBaseTest, CloseOutsideAModalShowingHidesTheWindow) {
    TSampleDialog dialog;
    dialog.show();
    // With no modal loop to end, Close has to hide the window itself.
    dialog.Close();
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(DialogBaseTest, FormActionShortCutsWinOverTheFocusedEditor) {
    TSampleDialog dialog;
    int copies = 0;
    auto* copy = new QAction(QStringLiteral("Копировать"), &dialog);
    copy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    QObject::connect(copy, &QAction::triggered, [&] { ++copies; });
    // A shortcut works through the widgets its action is added to; being a child of the dialog is
    // not enough.
    dialog.addAction(copy);
    // A marker text: had the memo handled Ctrl+C itself, the clipboard would hold its selected
    // text instead.
    QApplication::clipboard()->setText(QStringLiteral("прежнее"));
    Answerer.Expect({QStringLiteral("Образец")}, [&](QWidget*) {
        dialog.Memo->setFocus();
        // Without a selection the memo would have nothing to copy and the clipboard check would
        // prove nothing.
        dialog.Memo->selectAll();
        nux::test::SendKey(dialog.Memo, Qt::Key_C, Qt::ControlModifier);
        QTest::mouseClick(dialog.Ok, Qt::LeftButton);
    });
    dialog.ShowModal();
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("прежнее"));
}

TEST_F(DialogBaseTest, KeyPreviewSeesKeysBeforeTheFocusedControl) {
    TSampleDialog dialog;
    auto* edit = new QLineEdit(&dialog);
    dialog.layout()->addWidget(edit);
    Answerer.Expect({QStringLiteral("Образец")}, [&](QWidget*) {
        edit->setFocus();
        // Sent while key preview is off, so it must leave no entry in Keys. The same key after
        // SetKeyPreview(true) adds the single expected one.
        nux::test::SendKey(edit, Qt::Key_F5);
        dialog.SetKeyPreview(true);
        nux::test::SendKey(edit, Qt::Key_F5);
        // FormKeyDown returns false for these keys, so they must arrive in the edit although the
        // form sees them first.
        nux::test::SendText(edit, QStringLiteral("Щи"));
        QTest::mouseClick(dialog.Ok, Qt::LeftButton);
    });
    dialog.ShowModal();
    EXPECT_EQ(dialog.Keys, QStringList({QStringLiteral("F5")}));
    EXPECT_EQ(edit->text(), QStringLiteral("Щи"));
}

TEST_F(DialogBaseTest, InputQueryGivesTheTypedTextOnlyWhenAccepted) {
    // One Backspace followed by typing gives exactly the new name, so the query has to open with
    // the old text selected as a whole.
    QString value = QStringLiteral("старое");
    Answerer.Expect(
        {QStringLiteral("Ввод"), QStringLiteral("Имя:")},
        TModalAnswerer::Both(TModalAnswerer::PressKey(Qt::Key_Backspace),
                             TModalAnswerer::Both(TModalAnswerer::TypeText(QStringLiteral("Иванов")),
                                                  TModalAnswerer::ClickButton(QStringLiteral("OK")))));
    EXPECT_TRUE(InputQuery(QStringLiteral("Ввод"), QStringLiteral("Имя:"), value));
    EXPECT_EQ(value, QStringLiteral("Иванов"));

    Answerer.Expect({QStringLiteral("Ввод")},
                    TModalAnswerer::Both(TModalAnswerer::TypeText(QStringLiteral("Петров")),
                                         TModalAnswerer::PressKey(Qt::Key_Escape)));
    // The typed text is dropped on Escape, and value keeps what the first, accepted query stored.
    EXPECT_FALSE(InputQuery(QStringLiteral("Ввод"), QStringLiteral("Имя:"), value));
    EXPECT_EQ(value, QStringLiteral("Иванов"));
}

TEST(ProgressBarTest, AnEmptyRangeShowsAnEmptyBarAndNeverABusyIndicator) {
    TProgressBar bar;
    bar.SetMax(0);
    // QProgressBar shows a busy indicator when minimum and maximum are both 0, so an empty range
    // must still reach it as a range with some width.
    EXPECT_GT(bar.maximum(), bar.minimum());
    EXPECT_EQ(bar.value(), bar.minimum());
    bar.SetMin(5);
    // A maximum below the minimum, here 5 to -3, must also leave a usable range.
    bar.SetMax(-3);
    EXPECT_GT(bar.maximum(), bar.minimum());
}

TEST(ProgressBarTest, PositionsStayInTheRangeAndTheMarqueeKeepsIt) {
    TProgressBar bar;
    bar.SetMax(10);
    bar.SetPosition(15);
    EXPECT_EQ(bar.Position(), 10);
    bar.SetPosition(-1);
    EXPECT_EQ(bar.Position(), 0);
    bar.SetPosition(7);
    bar.SetStyle(pbstMarquee);
    // The marquee uses the 0 to 0 range of QProgressBar for its busy look, while Max keeps the
    // logical 10. Returning to the normal style has to restore both the range and position 7.
    EXPECT_EQ(bar.maximum(), 0);
    EXPECT_EQ(bar.Max(), 10);
    bar.SetStyle(pbstNormal);
    EXPECT_EQ(bar.maximum(), 10);
    EXPECT_EQ(bar.value(), 7);
}

TEST(EllipsisLabelTest, TextThatDoesNotFitEndsWithAnEllipsis) {
    TEllipsisLabel label(QStringLiteral("Короткий"));
    label.resize(400, 20);
    EXPECT_EQ(label.DisplayText(), QStringLiteral("Короткий"));
    label.setWordWrap(true);
    label.setText(QStringLiteral("Очень длинный текст сообщения, которое не помещается в две строки метки "
                                 "и поэтому обрезается многоточием в конце последней строки"));
    // Room for two lines of text and not for a third, whatever font is in use.
    label.resize(150, label.fontMetrics().lineSpacing() * 2 + 2);
    const QStringList lines = label.DisplayText().split(QLatin1Char('\n'));
    // Stops the test here on a wrong count, since lines[1] below would be out of range.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026))) << lines[1].toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Очень")));
}

} // namespace
