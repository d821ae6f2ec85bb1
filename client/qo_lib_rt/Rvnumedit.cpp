/*
 * Filters one key press at a time for a numeric editor. The public function lets three control
 * keys through, maps the separator keys and has limitsOf turn accuracy and digits into a limit for
 * each part of the number. Then accept cuts the selection out of the text and tests the key
 * against what stays on either side. Nothing is kept between calls, so text and selection must
 * describe the editor before the key is applied.
 */
#include "qo_lib_rt/Rvnumedit.h"

#include "platform/FormatSettings.h"

#include <algorithm>
#include <limits>

namespace qo {

namespace {

constexpr char16_t CtrlC = 3;
constexpr char16_t Backspace = 8;
constexpr char16_t CtrlV = 22;
// The largest int stands for "no limit", so the comparisons below need no special case.
constexpr int NoLimit = std::numeric_limits<int>::max();

int digitCount(QStringView text) {
    return int(std::count_if(text.begin(), text.end(),
                             [](QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }));
}

struct Limits {
    int fraction;
    int integer;
};

Limits limitsOf(int accuracy, int digits, bool checkLimits) {
    if (!checkLimits)
        return {NoLimit, NoLimit};
    // Accuracy 2 with 10 digits leaves 8 for the integer part; accuracy 4 with 3 digits gives
    // max(1, -1) = 1.
    const int fraction = accuracy < 0 ? NoLimit : accuracy;
    const int integer = digits <= 0 ? NoLimit : std::max(1, digits - std::max(accuracy, 0));
    return {fraction, integer};
}

// The text left of and right of the selection, which the key replaces.
struct Kept {
    QStringView before;
    QStringView after;
};

bool acceptSeparator(const Kept& kept, QChar separator, const Limits& limits) {
    if (kept.before.contains(separator) || kept.after.contains(separator))
        return false;
    // The separator turns the kept digits right of the caret into fraction digits. With a limit of
    // 2 it may go into 123 after the 1, but not before it, where 3 digits would follow.
    return limits.fraction > 0 && digitCount(kept.after) <= limits.fraction;
}

bool acceptDigit(const Kept& kept, QChar separator, const Limits& limits) {
    const qsizetype inBefore = kept.before.indexOf(separator);
    // With the separator left of the caret, the digits after the caret belong to the fraction too.
    // At the end of 1.25 with a limit of 2, the test 2 < 2 refuses the digit.
    if (inBefore >= 0) {
        const int fraction = digitCount(kept.before.mid(inBefore + 1)) + digitCount(kept.after);
        return fraction < limits.fraction;
    }
    const qsizetype inAfter = kept.after.indexOf(separator);
    const QStringView integerAfter = inAfter >= 0 ? kept.after.left(inAfter) : kept.after;
    return digitCount(kept.before) + digitCount(integerAfter) < limits.integer;
}

bool accept(QChar key, const QString& text, const TSysCharSet& allowed, int selStart, int selLength,
            const Limits& limits, QChar separator) {
    if (!allowed.contains(key))
        return false;
    // A selection outside the text is pulled to its nearest end: start 5 in a text of 3 characters
    // becomes 3, with length 0.
    const qsizetype start = std::clamp<qsizetype>(selStart, 0, text.size());
    const qsizetype length = std::clamp<qsizetype>(selLength, 0, text.size() - start);
    const Kept kept{QStringView(text).left(start), QStringView(text).mid(start + length)};
    const QChar minus(u'-');
    // Looking only behind the selection is enough: a '-' left of the caret hinders no digit, and a
    // selected one is about to go.
    if (kept.after.contains(minus))
        return false;
    if (key == minus)
        return kept.before.isEmpty();
    if (key == separator)
        return acceptSeparator(kept, separator, limits);
    if (key.unicode() >= u'0' && key.unicode() <= u'9')
        return acceptDigit(kept, separator, limits);
    return true;
}

} // namespace

bool NumEditKeyPress2(QChar& key, const QString& text, bool convertSeparator, const TSysCharSet& allowed,
                      int selStart, int selLength, int accuracy, int digits, bool checkLimits) {
    return NumEditKeyPress2(key, text, convertSeparator, allowed, selStart, selLength, accuracy, digits,
                            checkLimits, plat::FormatSettings());
}

bool NumEditKeyPress2(QChar& key, const QString& text, bool convertSeparator, const TSysCharSet& allowed,
                      int selStart, int selLength, int accuracy, int digits, bool checkLimits,
                      const plat::TFormatSettings& settings) {
    if (key == QChar(CtrlC) || key == QChar(Backspace) || key == QChar(CtrlV))
        return true;
    // The conversion comes before the test against allowed, so that set must hold the settings'
    // separator, not the character typed.
    if (convertSeparator && (key == QLatin1Char('.') || key == QLatin1Char(',')))
        key = settings.DecimalSeparator;
    const bool accepted = accept(key, text, allowed, selStart, selLength,
                                 limitsOf(accuracy, digits, checkLimits), settings.DecimalSeparator);
    if (!accepted)
        key = QChar(0);
    return accepted;
}

} // namespace qo
