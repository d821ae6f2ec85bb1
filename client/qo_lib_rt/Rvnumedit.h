#pragma once

// The key filter of numeric editors: decides, key by key, whether a typed character may go
// into the text of an editor of a number field.

#include <QChar>
#include <QSet>
#include <QString>

namespace plat {
struct TFormatSettings;
}

namespace qo {

using TSysCharSet = QSet<QChar>;

// Decides whether key, typed into text over the selection (selStart 0-based, selLength
// characters replaced), keeps the text a number the field can hold. The rules, in order:
//
// 1. Ctrl+C (3), Backspace (8) and Ctrl+V (22) are always accepted: they copy, only remove,
//    or paste text the editor checks when it is posted.
// 2. With convertSeparator, a typed '.' or ',' becomes the settings' decimal separator, so
//    either key on the keyboard enters it; key is changed in place.
// 3. A key not in allowed is refused.
// 4. Nothing goes before a '-' that stays in the text. '-' itself only at position 0 and
//    only when no other '-' stays.
// 5. The decimal separator only once in the text (a selected one may be replaced).
// 6. With checkLimits, accuracy and digits limit the number: accuracy is the number of
//    fraction digits (0: an integer, no separator; negative: no limit) and digits the total
//    count of digits, so that the integer part may hold digits - accuracy of them (at least
//    one; digits 0 or less: no limit). A digit is accepted while the part it lands in stays
//    within its limit; a separator while the digits after it fit in the fraction. Only the
//    part the key lands in is counted, so a text already too long elsewhere stays editable.
// 7. Any other key of allowed is accepted.
//
// A refused key becomes QChar(0), as editors expect of a swallowed key; the result says
// whether the key was accepted.
bool NumEditKeyPress2(QChar& key, const QString& text, bool convertSeparator, const TSysCharSet& allowed,
                      int selStart, int selLength, int accuracy, int digits, bool checkLimits);
bool NumEditKeyPress2(QChar& key, const QString& text, bool convertSeparator, const TSysCharSet& allowed,
                      int selStart, int selLength, int accuracy, int digits, bool checkLimits,
                      const plat::TFormatSettings& settings);

} // namespace qo
