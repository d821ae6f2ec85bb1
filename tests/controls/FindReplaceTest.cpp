// The find-and-replace window and the text editor's search through it.
#include "controls/FindReplace_Dlg.h"
#include "controls/NSynEdit_Helper.h"

#include "support/UiTest.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>

using namespace nux;
using nux::test::TScopedMessageBoxRecorder;

namespace {

// Checks the find-and-replace window by itself and the text editor's search driven through it.
// open() starts the search on the editor and returns the window that belongs to it; a test then
// sets texts and boxes, runs an action and reads the result from the editor's text and selection.
// Message boxes are caught by a recorder, which has to exist before the action that may show one.
// Windows built directly in a test have no editor behind them and show what the window does alone.
class FindReplaceTest : public nux::test::TUiTest {
protected:
    FindReplaceTest() {
        form.resize(400, 300);
        editor = new QPlainTextEdit(&form);
        editor->resize(400, 300);
        form.show();
    }

    // The caret is set after the text, since replacing the text puts the cursor back to the start.
    void setText(const QString& text, int caret = 0) {
        editor->setPlainText(text);
        QTextCursor cursor = editor->textCursor();
        cursor.setPosition(caret);
        editor->setTextCursor(cursor);
    }
    // The first move sets both ends of the selection, the second moves only the caret, so the
    // caret ends up at end.
    void selectRange(int start, int end) {
        QTextCursor cursor = editor->textCursor();
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        editor->setTextCursor(cursor);
    }
    // Opening the window also fills its find text from the editor, so a test that wants another
    // text must set it after this call.
    TFindReplaceDialog* open() {
        TNSynEditHelper::RunSearch(editor);
        return TFindReplaceDialog::GetForm(editor, false);
    }
    // Types the text into the find edit as the user does (the edit's modified mark is set).
    static void typeFind(TFindReplaceDialog* dialog, const QString& text) {
        dialog->edtFindText->clear();
        nux::test::SendText(dialog->edtFindText, text);
    }
    QString selected() const { return editor->textCursor().selectedText(); }
    int selectionStart() const { return editor->textCursor().selectionStart(); }

    // The form owns the editor and deletes it.
    QWidget form;
    QPlainTextEdit* editor = nullptr;
};

TEST_F(FindReplaceTest, TheWindowHasItsTextsAndOneInstancePerOwner) {
    TFindReplaceDialog* dialog = open();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Заменить"));
    EXPECT_EQ(dialog->objectName(), QStringLiteral("_FIND_REPLACE_DIALOG_"));
    const QStringList texts = nux::test::WindowTexts(dialog);
    for (const char* expected : {"Найти:", "Заменить на:", "Только целые слова", "Учитывать регистр",
                                 "Направление", "Вверх", "Вниз", "Найти далее", "Заменить все", "Закрыть"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected;
    EXPECT_EQ(dialog->edtFindText->maxLength(), 255);
    EXPECT_EQ(dialog->edtReplaceText->maxLength(), 110);
    EXPECT_TRUE(dialog->chkDirectionDown->isChecked());

    EXPECT_EQ(open(), dialog);
    // A second editor gets a window of its own, while asking again for the first one returned the
    // same window.
    QPlainTextEdit second(&form);
    TNSynEditHelper::RunSearch(&second);
    TFindReplaceDialog* other = TFindReplaceDialog::GetForm(&second, false);
    ASSERT_TRUE(other);
    EXPECT_NE(other, dialog);
}

TEST_F(FindReplaceTest, ButtonsNeedAFindTextAndAWindowWithoutCallbackIgnoresThem) {
    TFindReplaceDialog dialog(&form);
    dialog.show();
    EXPECT_FALSE(dialog.btnFindNext->isEnabled());
    EXPECT_FALSE(dialog.btnReplaceAll->isEnabled());
    typeFind(&dialog, QStringLiteral("x"));
    EXPECT_TRUE(dialog.btnFindNext->isEnabled());
    EXPECT_TRUE(dialog.btnReplace->isEnabled());
    dialog.DoFindReplace(frFindNext); // no callback: nothing happens, nothing raises
    // The find text keeps its modified mark, as no callback has taken the action.
    EXPECT_TRUE(dialog.edtFindText->isModified());
}

TEST_F(FindReplaceTest, TheOptionsWordCarriesTheActionTheFlagsAndTheModifiedMark) {
    TFindReplaceDialog dialog(&form);
    QList<int> seen;
    QStringList texts;
    dialog.SetFindReplaceProc([&](const QString& find, const QString& replace, int options) {
        seen << options;
        texts << find + QLatin1Char('|') + replace;
    });
    dialog.show();
    typeFind(&dialog, QStringLiteral("ab"));
    dialog.SetReplaceText(QStringLiteral("cd"));
    dialog.chkWholeWord->setChecked(true);
    dialog.chkMatchCase->setChecked(true);
    dialog.chkDirectionUp->setChecked(true);
    QTest::mouseClick(dialog.btnReplaceAll, Qt::LeftButton);
    QTest::mouseClick(dialog.btnReplace, Qt::LeftButton);
    dialog.chkDirectionDown->setChecked(true);
    dialog.chkWholeWord->setChecked(false);
    dialog.chkMatchCase->setChecked(false);
    QTest::mouseClick(dialog.btnFindNext, Qt::LeftButton);
    // The lowest bits name the action: 3 replace all, 1 replace, 0 find next. The sum 16 + 32 + 64
    // stands for the three boxes checked above and is gone once they are reset. 256 marks a find
    // text typed since the last action, so only the first call carries it: 371, then 113, then 0.
    EXPECT_EQ(seen, QList<int>({3 | 16 | 32 | 64 | 256, 1 | 16 | 32 | 64, 0}));
    EXPECT_EQ(texts.first(), QStringLiteral("ab|cd"));

    // The first call clears the texts, and the second is made with the whole-word box checked, to
    // show that this box is left alone.
    dialog.SetDefaults();
    dialog.chkWholeWord->setChecked(true);
    dialog.SetDefaults();
    EXPECT_TRUE(dialog.FindText().isEmpty());
    EXPECT_TRUE(dialog.ReplaceText().isEmpty());
    EXPECT_FALSE(dialog.MatchCase());
    EXPECT_TRUE(dialog.Down());
    EXPECT_TRUE(dialog.WholeWord()) << "the whole-word box keeps its state";
}

TEST_F(FindReplaceTest, FindNextSelectsThenReportsFinishedOrNotFound) {
    setText(QStringLiteral("один два три"));
    TScopedMessageBoxRecorder boxes;
    TFindReplaceDialog* dialog = open();
    typeFind(dialog, QStringLiteral("два"));
    dialog->DoFindReplace(frFindNext);
    EXPECT_EQ(selected(), QStringLiteral("два"));
    EXPECT_TRUE(boxes.Calls().isEmpty());
    // The search goes on from the end of the selected word and finds no other. As this text was
    // found before, the box says that the search is finished; the newly typed text below has no
    // match at all and gets the other message.
    dialog->DoFindReplace(frFindNext);
    ASSERT_EQ(boxes.Calls().size(), 1);
    EXPECT_EQ(boxes.Calls()[0].Text, QStringLiteral("Поиск завершен."));
    EXPECT_EQ(boxes.Calls()[0].Caption, QStringLiteral("Внимание"));
    EXPECT_EQ(boxes.Calls()[0].Flags, plat::MB_ICONINFORMATION);

    typeFind(dialog, QStringLiteral("пять"));
    dialog->DoFindReplace(frFindNext);
    ASSERT_EQ(boxes.Calls().size(), 2);
    EXPECT_EQ(boxes.Calls()[1].Text, QStringLiteral("Текст не найден."));
}

// Each case: text, caret, find, options; the selection that results (empty: the box was shown).
struct SearchCase {
    const char* name;
    const char* text;
    int caret;
    const char* find;
    // 0 means a search downwards that ignores case and takes parts of words.
    int options;
    // The start of the expected match, or -1 where none may be found.
    int selectedAt;
};

class SearchCases : public FindReplaceTest, public testing::WithParamInterface<SearchCase> {};

TEST_P(SearchCases, FindsFromTheCaretWithoutWrapping) {
    const SearchCase& c = GetParam();
    setText(QString::fromUtf8(c.text), c.caret);
    TScopedMessageBoxRecorder boxes;
    TFindReplaceDialog* dialog = open();
    // Set after open(), which has already put the word at the caret into the find edit.
    dialog->SetFindText(QString::fromUtf8(c.find));
    // Each box is set from its bit in both directions, so a cleared bit also unchecks the box.
    dialog->chkWholeWord->setChecked(c.options & frWholeWord);
    dialog->chkMatchCase->setChecked(c.options & frMatchCase);
    (c.options & frUp ? dialog->chkDirectionUp : dialog->chkDirectionDown)->setChecked(true);
    dialog->DoFindReplace(frFindNext);
    if (c.selectedAt < 0) {
        EXPECT_EQ(boxes.Calls().size(), 1);
        EXPECT_FALSE(editor->textCursor().hasSelection());
    } else {
        EXPECT_TRUE(boxes.Calls().isEmpty());
        EXPECT_EQ(selectionStart(), c.selectedAt);
        // Lengths are compared and not texts, because a match may differ in case: "alpha" selects
        // "ALPHA".
        EXPECT_EQ(selected().size(), QString::fromUtf8(c.find).size());
    }
}

// The carets are chosen to fall inside a match. With "word and word" and the caret at 12, the
// second word runs from 9 to 13 and does not end before the caret, so the upward search takes the
// one at 0. In "aaa" with the caret at 1, "aa" would end at 2 or later, so nothing is found. Each
// case name becomes part of the test name, so it must be unique and have no spaces.
INSTANTIATE_TEST_SUITE_P(
    Table, SearchCases,
    testing::Values(SearchCase{"CaseIgnored", "Alpha beta ALPHA", 1, "alpha", 0, 11},
                    SearchCase{"MatchCase", "Alpha beta ALPHA alpha", 0, "alpha", frMatchCase, 17},
                    SearchCase{"MatchCaseMisses", "Alpha ALPHA", 0, "alpha", frMatchCase, -1},
                    SearchCase{"NoWrapDown", "word and word", 10, "word", 0, -1},
                    SearchCase{"Upwards", "word and word", 12, "word", frUp, 0},
                    SearchCase{"UpwardsNeedsTheWholeMatchBeforeTheCaret", "aaa", 1, "aa", frUp, -1},
                    SearchCase{"NoWrapUp", "word and word", 3, "word", frUp, -1},
                    SearchCase{"WholeWordSkipsParts", "cats cat", 0, "cat", frWholeWord, 5},
                    SearchCase{"WholeWordCyrillic", "годовой год", 0, "год", frWholeWord, 8},
                    SearchCase{"WholeWordUnderscoreIsAWordCharacter", "a_b a", 0, "a", frWholeWord, 4},
                    SearchCase{"Cyrillic", "Сумма СУММА", 1, "сумма", 0, 6}),
    [](const testing::TestParamInfo<SearchCase>& info) { return info.param.name; });

TEST_F(FindReplaceTest, ReplaceTakesTheSelectedMatchAndSelectsTheNext) {
    setText(QStringLiteral("кот и кот и кот"));
    // The middle one of the words at 0, 6 and 12 is selected, and opening the window takes it as
    // the find text. The replacement is equally long, so the next match is still at 12.
    selectRange(6, 9);
    TFindReplaceDialog* dialog = open();
    EXPECT_EQ(dialog->FindText(), QStringLiteral("кот"));
    dialog->SetReplaceText(QStringLiteral("пёс"));
    dialog->DoFindReplace(frReplace);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("кот и пёс и кот"));
    EXPECT_EQ(selected(), QStringLiteral("кот"));
    EXPECT_EQ(selectionStart(), 12);
}

TEST_F(FindReplaceTest, ReplaceAllActsFromTheCaretOnAndLeavesTheCaretWhereItWas) {
    // The caret at 2 is inside the first match, which is therefore left alone. The matches at 4
    // and 8 are removed and their two spaces remain.
    setText(QStringLiteral("a-b a-b a-b"), 2);
    TScopedMessageBoxRecorder boxes;
    TFindReplaceDialog* dialog = open();
    dialog->SetFindText(QStringLiteral("a-b"));
    dialog->SetReplaceText(QString());
    dialog->DoFindReplace(frReplaceAll);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("a-b  "));
    EXPECT_EQ(editor->textCursor().position(), 2);
    EXPECT_TRUE(boxes.Calls().isEmpty());
}

TEST_F(FindReplaceTest, ReplaceAllWithAnEmptyTextRemovesEveryMatchAndIsOneUndoStep) {
    setText(QStringLiteral("xxyxx"));
    TFindReplaceDialog* dialog = open();
    dialog->SetFindText(QStringLiteral("x"));
    // No replace text has been set, so it is empty and all four matches are deleted. The single
    // undo below must bring back all of them together.
    dialog->DoFindReplace(frReplaceAll);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("y"));
    editor->undo();
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("xxyxx"));
}

TEST_F(FindReplaceTest, ReplaceUpwardsTakesTheSelectedMatch) {
    setText(QStringLiteral("ab ab ab"));
    // The replaced match is the one at 3; the search then goes upwards and selects the one at 0,
    // not the one after it.
    selectRange(3, 5);
    TFindReplaceDialog* dialog = open();
    dialog->SetReplaceText(QStringLiteral("X"));
    dialog->chkDirectionUp->setChecked(true);
    dialog->DoFindReplace(frReplace);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("ab X ab"));
    EXPECT_EQ(selectionStart(), 0);
}

TEST_F(FindReplaceTest, TheFindTextIsAOneLineSelectionOrElseTheWordAtTheCaret) {
    setText(QStringLiteral("первая строка\nвторая"));
    selectRange(7, 13);
    EXPECT_EQ(open()->FindText(), QStringLiteral("строка"));
    // The caret ends at 16, inside the second line's word, which runs from 14 to 20. A selection
    // over a line break is passed over in favour of that word.
    selectRange(2, 16); // spans two lines
    EXPECT_EQ(open()->FindText(), QStringLiteral("вторая"));
    // Position 5 is just behind "alpha", which still counts as being at the word. Position 2 in "a
    // b" has a space on both sides and gives nothing.
    setText(QStringLiteral("alpha beta"), 5);
    EXPECT_EQ(open()->FindText(), QStringLiteral("alpha"));
    EXPECT_EQ(WordAtPosition(QStringLiteral("a  b"), 2), QString());
}

TEST_F(FindReplaceTest, AHiddenWindowOpensCentredOverTheTextArea) {
    // The scroll bars make the text area smaller than the editor, so the two have different
    // centres and the test can tell which one the window uses.
    editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setText(QStringLiteral("abc"));
    QCoreApplication::sendPostedEvents(); // the scroll bars take their places
    const QRect before = editor->viewport()->geometry();
    TFindReplaceDialog* dialog = open();
    ASSERT_EQ(editor->viewport()->geometry(), before);
    const QWidget* viewport = editor->viewport();
    ASSERT_LT(viewport->width(), editor->width() - 10);
    const QRect client(viewport->mapToGlobal(QPoint(0, 0)), viewport->size());
    const QRect whole(editor->mapToGlobal(QPoint(0, 0)), editor->size());
    // The centres must be more than 8 apart in total. The tolerance below allows at most 3 + 3 =
    // 6, so a window centred on the whole editor would fail.
    ASSERT_GT((whole.center() - client.center()).manhattanLength(), 8);
    // Within what the window frame, known only once shown, adds.
    const QPoint off = dialog->frameGeometry().center() - client.center();
    EXPECT_LE(std::abs(off.x()), 3);
    EXPECT_LE(std::abs(off.y()), 3);
}

TEST_F(FindReplaceTest, AVisibleWindowKeepsItsPlaceAndCallback) {
    setText(QStringLiteral("abc"));
    TFindReplaceDialog* dialog = open();
    dialog->move(5, 7);
    bool called = false;
    dialog->SetFindReplaceProc([&](const QString&, const QString&, int) { called = true; });
    // Opening again while the window is visible must neither move it nor put the editor's own
    // search in place of the callback set here.
    open();
    EXPECT_EQ(dialog->pos(), QPoint(5, 7));
    dialog->SetFindText(QStringLiteral("b"));
    dialog->DoFindReplace(frFindNext);
    EXPECT_TRUE(called);
    QTest::mouseClick(dialog->btnClose, Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    // Closing only hides the window; the next search shows the same one again.
    EXPECT_EQ(open(), dialog);
}

} // namespace
