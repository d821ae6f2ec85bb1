#pragma once

// Find and replace for the text editors: RunSearch opens the editor's find-and-replace window
// and gives it a callback that searches and replaces in the editor.
//
// The editor's own search (SearchReplace) works as the program's editors always have: it starts
// at the caret and runs to the end of the text, or with ssoBackwards to its beginning, without
// wrapping around; a match found is selected, the caret at its end (at its beginning searching
// backwards). ssoReplace replaces the first match instead, ssoReplaceAll every match in that
// direction. Whole words are runs of letters, digits and "_" with no such character on either
// side.

#include <QString>

class QPlainTextEdit;

namespace nux {

enum TSynSearchOption {
    ssoMatchCase = 1,
    ssoWholeWord = 2,
    ssoBackwards = 4,
    ssoReplace = 8,
    ssoReplaceAll = 16,
};
using TSynSearchOptions = int;

inline constexpr QStringView SFindAttention = u"Внимание";
inline constexpr QStringView STextNotFound = u"Текст не найден.";
inline constexpr QStringView SSearchFinished = u"Поиск завершен.";

// The number of matches found (with a replace option: replaced); 0 leaves the editor unchanged.
int SearchReplace(QPlainTextEdit& Editor, const QString& Search, const QString& Replace,
                  TSynSearchOptions Options);
// The word at the position (letters, digits and "_"), also when the position stands right after
// it; empty between other characters.
QString WordAtPosition(const QString& Text, int Position);

class TNSynEditHelper {
public:
    // Opens the editor's window (made on first use) with the selection, when it lies on one line,
    // or else the word at the caret as the find text. A hidden window is centred over the editor
    // and takes a new callback; a visible one keeps its place and callback.
    static void RunSearch(QPlainTextEdit* Editor);
};

} // namespace nux
