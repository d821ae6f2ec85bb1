#pragma once

// Readers of the canonical N-string forms of numbers, amounts and dates, for the bulk paths (the
// stream form, packets) that take most values in these forms. Each gives false for any other
// text, which then goes the general way; what they read, they read as the N-string reader does.

#include "platform/DateTime.h"

#include <QByteArrayView>
#include <QStringView>

#include <limits>

namespace nux::detail {

inline char16_t codeAt(QByteArrayView text, qsizetype i) {
    return char16_t(quint8(text[i]));
}

inline char16_t codeAt(QStringView text, qsizetype i) {
    return text[i].unicode();
}

template <class View> bool isDigits(View text, qsizetype from, qsizetype count) {
    for (qsizetype i = from; i < from + count; ++i)
        if (codeAt(text, i) < u'0' || codeAt(text, i) > u'9')
            return false;
    return true;
}

template <class View> int digitsAt(View text, qsizetype from, qsizetype count) {
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i)
        value = value * 10 + (codeAt(text, i) - u'0');
    return value;
}

// "[-]digits": the canonical text of an integer; false for anything else.
template <class View> bool parsePlainInteger(View text, qint64& value) {
    const bool negative = !text.isEmpty() && codeAt(text, 0) == u'-';
    const qsizetype first = negative ? 1 : 0;
    if (first == text.size() || text.size() - first > 19 || !isDigits(text, first, text.size() - first))
        return false;
    quint64 magnitude = 0;
    for (qsizetype i = first; i < text.size(); ++i)
        magnitude = magnitude * 10 + quint64(codeAt(text, i) - u'0');
    if (magnitude > quint64(std::numeric_limits<qint64>::max()) + (negative ? 1 : 0))
        return false;
    value = negative ? qint64(0 - magnitude) : qint64(magnitude);
    return true;
}

// "[-]digits[<separator>1 to 4 digits]": a currency amount in ten-thousandths.
template <class View> bool parsePlainCurrency(View text, char separator, qint64& raw) {
    qsizetype point = -1;
    for (qsizetype i = 0; i < text.size() && point < 0; ++i)
        if (codeAt(text, i) == char16_t(separator))
            point = i;
    const View whole = point < 0 ? text : text.first(point);
    const View fraction = point < 0 ? View() : text.sliced(point + 1);
    if (point >= 0 && (fraction.isEmpty() || fraction.size() > 4 || !isDigits(fraction, 0, fraction.size())))
        return false;
    qint64 units;
    if (!parsePlainInteger(whole, units))
        return false;
    qint64 fractionValue = fraction.isEmpty() ? 0 : digitsAt(fraction, 0, fraction.size());
    for (qsizetype i = fraction.size(); i < 4; ++i)
        fractionValue *= 10;
    qint64 scaled;
    return !__builtin_mul_overflow(units, qint64(10000), &scaled) &&
           !__builtin_add_overflow(scaled, !whole.isEmpty() && codeAt(whole, 0) == u'-' ? -fractionValue : fractionValue,
                                   &raw);
}

// "YYYY-MM-DD" or "YYYY-MM-DDTHH:MM:SS.ZZZ"; the separators are not looked at, as the N-string
// reader does not look at them.
template <class View> bool parsePlainDateTime(View text, plat::TDateTime& value) {
    if ((text.size() != 10 && text.size() != 23) || !isDigits(text, 0, 4) || !isDigits(text, 5, 2) ||
        !isDigits(text, 8, 2))
        return false;
    const int year = digitsAt(text, 0, 4);
    const int month = digitsAt(text, 5, 2);
    const int day = digitsAt(text, 8, 2);
    if (text.size() == 10)
        return plat::TryEncodeDate(year, month, day, value);
    if (!isDigits(text, 11, 2) || !isDigits(text, 14, 2) || !isDigits(text, 17, 2) || !isDigits(text, 20, 3))
        return false;
    plat::TDateTime date, time;
    if (!plat::TryEncodeDate(year, month, day, date) ||
        !plat::TryEncodeTime(digitsAt(text, 11, 2), digitsAt(text, 14, 2), digitsAt(text, 17, 2),
                             digitsAt(text, 20, 3), time))
        return false;
    // Before 1899-12-30 the day counts back while the time still counts forward.
    value = date >= 0 ? date + time : date - time;
    return true;
}

} // namespace nux::detail
