/*
 * Finds and replaces text in a QPlainTextEdit by searching a plain copy of its contents and
 * applying the results to the document. RunSearch fills the find window and gives it a callback;
 * the callback leads to searchInEditor, which turns the window's flags into search options, puts
 * the caret on the proper side of a selected match and calls SearchReplace. The caret is what
 * carries a search from one call to the next, so where each step leaves it decides what the
 * following one finds.
 */
#include "controls/NSynEdit_Helper.h"

#include "controls/FindReplace_Dlg.h"
#include "platform/MessageBox.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>

namespace nux {

namespace {

bool isWordChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// The edges of the text count as boundaries. "cat" is a whole word in "cat-1" but not in "cat_1",
// since "_" is a word character.
bool isWholeWord(const QString& text, int start, int length) {
    const bool before = start > 0 && isWordChar(text[start - 1]);
    const bool after = start + length < text.size() && isWordChar(text[start + length]);
    return !before && !after;
}

// The first match starting at or after from (forwards) or ending at or before from (backwards);
// -1 when there is none.
int findMatch(const QString& text, const QString& search, int from, bool backwards, Qt::CaseSensitivity cs,
              bool wholeWord) {
    const int length = int(search.size());
    // An empty string would match at every position, and a replace of all matches would never end.
    if (length == 0)
        return -1;
    if (!backwards) {
        // A match that is no whole word is passed by one character, not by its length, so an
        // overlapping candidate is still tried.
        for (int at = int(text.indexOf(search, from, cs)); at >= 0;
             at = int(text.indexOf(search, at + 1, cs)))
            if (!wholeWord || isWholeWord(text, at, length))
                return at;
        return -1;
    }
    // A match has to end at or before from, so the last possible start is from - length: 10 and 3
    // give 7. The start >= 0 test also keeps negative values away from lastIndexOf, which would
    // count them from the end of the text.
    for (int start = from - length; start >= 0;) {
        const int at = int(text.lastIndexOf(search, start, cs));
        if (at < 0)
            return -1;
        if (!wholeWord || isWholeWord(text, at, length))
            return at;
        start = at - 1;
    }
    return -1;
}

void select(QPlainTextEdit& editor, int start, int end, bool caretAtStart) {
    QTextCursor cursor = editor.textCursor();
    // The first call sets the anchor, the second moves the caret. With the caret at the match's
    // start, the next backward search cannot find the same match again.
    cursor.setPosition(caretAtStart ? end : start);
    cursor.setPosition(caretAtStart ? start : end, QTextCursor::KeepAnchor);
    editor.setTextCursor(cursor);
}

void placeCaret(QPlainTextEdit& editor, int position) {
    QTextCursor cursor = editor.textCursor();
    // characterCount includes the final paragraph separator, so the last valid position is one
    // less; an empty document has count 1 and position 0.
    cursor.setPosition(std::clamp(position, 0, editor.document()->characterCount() - 1));
    editor.setTextCursor(cursor);
}

bool selectionOnOneLine(const QTextCursor& cursor) {
    const QTextDocument* document = cursor.document();
    // A block is a paragraph, so a long line wrapped on screen still counts as one line.
    return document->findBlock(cursor.selectionStart()) == document->findBlock(cursor.selectionEnd());
}

TSynSearchOptions editorOptions(int options) {
    TSynSearchOptions result = 0;
    if (options & frReplace)
        result |= ssoReplace;
    // The action is a value inside frActionMask, so the masked part is compared as a whole instead
    // of testing a bit.
    if ((options & frActionMask) == frReplaceAll)
        result |= ssoReplaceAll;
    if (options & frWholeWord)
        result |= ssoWholeWord;
    if (options & frMatchCase)
        result |= ssoMatchCase;
    if (options & frUp)
        result |= ssoBackwards;
    return result;
}

// Searches and replaces in the editor as the window's buttons ask.
void searchInEditor(QPlainTextEdit& editor, const QString& findText, const QString& replaceText,
                    int options) {
    // Taken before the selection handling below moves the caret, because replacing all puts it
    // back here.
    const int caret = editor.textCursor().position();
    const bool replace = options & frReplace;
    const bool up = options & frUp;
    const QTextCursor cursor = editor.textCursor();
    const Qt::CaseSensitivity cs = (options & frMatchCase) ? Qt::CaseSensitive : Qt::CaseInsensitive;
    if (cursor.hasSelection() && QString::compare(cursor.selectedText(), findText, cs) == 0) {
        // A plain find moves past a selected match, a replace takes it.
        const bool toEnd = replace == up;
        // For a match at 5..8, finding goes on from 8 downwards and from 5 upwards. Replacing
        // starts at 5 downwards and at 8 upwards, so that the selected match itself is found and
        // replaced.
        placeCaret(editor, toEnd ? cursor.selectionEnd() : cursor.selectionStart());
    }
    const TSynSearchOptions searchOptions = editorOptions(options);
    if (SearchReplace(editor, findText, replaceText, searchOptions) == 0) {
        const QStringView text = (options & frFindTextModified) ? STextNotFound : SSearchFinished;
        plat::MessageBox(text.toString(), SFindAttention.toString(), plat::MB_ICONINFORMATION);
        return;
    }
    if (!replace)
        return;
    // After replacing all, the old caret is restored, clamped if the text became shorter. After a
    // single replacement the next match is selected; finding none there shows no message.
    if (searchOptions & ssoReplaceAll)
        placeCaret(editor, caret);
    else
        SearchReplace(editor, findText, replaceText, searchOptions & ~(ssoReplace | ssoReplaceAll));
}

} // namespace

int SearchReplace(QPlainTextEdit& Editor, const QString& Search, const QString& Replace,
                  TSynSearchOptions Options) {
    const bool backwards = Options & ssoBackwards;
    const bool wholeWord = Options & ssoWholeWord;
    const Qt::CaseSensitivity cs = (Options & ssoMatchCase) ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // toPlainText gives one newline for each paragraph break, so indexes in this copy equal
    // positions in the document.
    QString text = Editor.toPlainText();
    int from = Editor.textCursor().position();
    const int length = int(Search.size());
    if (!(Options & (ssoReplace | ssoReplaceAll))) {
        const int at = findMatch(text, Search, from, backwards, cs, wholeWord);
        if (at < 0)
            return 0;
        select(Editor, at, at + length, backwards);
        return 1;
    }
    int count = 0;
    QTextCursor edit(Editor.document());
    // Groups the replacements into one undo step; the loop's break still reaches endEditBlock.
    edit.beginEditBlock();
    for (int at; (at = findMatch(text, Search, from, backwards, cs, wholeWord)) >= 0;) {
        edit.setPosition(at);
        edit.setPosition(at + length, QTextCursor::KeepAnchor);
        edit.insertText(Replace);
        // The copy gets the same change as the document, otherwise later matches would be applied
        // at shifted positions.
        text.replace(at, length, Replace);
        // Going forwards, the search resumes behind the inserted text, so replacing "a" with "aa"
        // does not find its own result. Going backwards, it resumes at the match's start, before
        // the insertion.
        from = backwards ? at : at + int(Replace.size());
        ++count;
        if (!(Options & ssoReplaceAll))
            break;
    }
    edit.endEditBlock();
    if (count > 0)
        placeCaret(Editor, from);
    return count;
}

// Grows from the position in both directions: in "foo bar", position 3 yields "foo". A position
// outside the text is clamped to its nearest end.
QString WordAtPosition(const QString& Text, int Position) {
    Position = std::clamp(Position, 0, int(Text.size()));
    int start = Position;
    while (start > 0 && isWordChar(Text[start - 1]))
        --start;
    int end = Position;
    while (end < Text.size() && isWordChar(Text[end]))
        ++end;
    return Text.mid(start, end - start);
}

void TNSynEditHelper::RunSearch(QPlainTextEdit* Editor) {
    // The window may still hold the callback after the editor is gone; the guarded pointer then
    // reads null and the call does nothing.
    QPointer<QPlainTextEdit> editor(Editor);
    TFindReplaceProc proc = [editor](const QString& findText, const QString& replaceText, int options) {
        if (editor)
            searchInEditor(*editor, findText, replaceText, options);
    };
    TFindReplaceDialog* form = TFindReplaceDialog::GetForm(Editor, true);
    form->SetDefaults();
    const QTextCursor cursor = Editor->textCursor();
    // selectedText marks paragraph breaks with U+2029 instead of a newline, so a selection over
    // several lines would not match the plain text; the word at the caret is used instead.
    if (cursor.hasSelection() && selectionOnOneLine(cursor))
        form->SetFindText(cursor.selectedText());
    else
        form->SetFindText(WordAtPosition(Editor->toPlainText(), cursor.position()));
    if (!form->isVisible()) {
        // The client area is the text's viewport, without the frame and the scroll bars.
        const QWidget* viewport = Editor->viewport();
        const QRect client(viewport->mapToGlobal(QPoint(0, 0)), viewport->size());
        const QSize window = form->frameGeometry().size();
        // A viewport at 100 with width 800 and a window 400 wide give 300. A window larger than
        // the viewport extends equally beyond both sides.
        form->move(client.left() + (client.width() - window.width()) / 2,
                   client.top() + (client.height() - window.height()) / 2);
        form->SetFindReplaceProc(std::move(proc));
    }
    form->show();
    form->raise();
    form->activateWindow();
}

} // namespace nux
