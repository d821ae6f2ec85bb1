/*
 * Converts date-time values, doubles counting days from 1899-12-30 with the time of day as the
 * fraction, to and from calendar fields, milliseconds, QDateTime and text. Most conversions pass
 * through split, which rounds a value to whole milliseconds and cuts it into day and time, or
 * compose, which puts the two together again; the calendar arithmetic between them is on integers.
 * Formatting walks a pattern and decodes the value when a token first needs it, while parsing
 * reads the text through a scanner. The Try functions return false on bad input where their
 * counterparts throw.
 */
#include "platform/DateTime.h"

#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"
#include "platform/SysConst.h"

#include <QDate>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace plat {

namespace {

constexpr qint64 msPerDay = 86400000;
constexpr int msPerHour = 3600000;
constexpr int msPerMinute = 60000;
constexpr qint64 firstDay = -693593; // 0001-01-01
constexpr qint64 lastDay = 2958465;  // 9999-12-31
// Beyond this the rounded milliseconds no longer fit in 64 bits.
constexpr double largestSplitValue = 1e11;
constexpr qint64 epochFromUnixDays = 25569; // 1899-12-30 is 25569 days before 1970-01-01

// A value rounded as a whole to the millisecond: the signed day and the time of day
// counted forward from its midnight.
struct Split {
    qint64 day;
    int time;
};

[[noreturn]] void raiseDecodeError() {
    throw EConvertError(SysConst::SDateDecodeError.toString());
}
[[noreturn]] void raiseDateEncodeError() {
    throw EConvertError(SysConst::SDateEncodeError.toString());
}
[[noreturn]] void raiseTimeEncodeError() {
    throw EConvertError(SysConst::STimeEncodeError.toString());
}

// Rounding comes before the cut, so from day 0 on a time just short of midnight carries into the
// next day, and time stays below 86400000. Before day 0 the time still counts forward: -1.25 gives
// -108000000 ms, hence day -1 and 21600000 ms, which is 06:00 on 1899-12-29.
inline Split split(TDateTime value) {
    // Just under the limit the product is 8.64e18, still below the 64-bit maximum of about
    // 9.22e18.
    if (!(std::fabs(value) < largestSplitValue)) // NaN fails the comparison too
        raiseDecodeError();
    const qint64 ms = std::llround(value * MSecsPerDay);
    return {ms / msPerDay, int(std::llabs(ms % msPerDay))};
}

// Undoes split. Before day 0 the time is subtracted, because the distance from zero is what holds
// it: day -1 with 06:00 gives -1.25, while adding would give -0.75, which reads back as 18:00 on
// day 0.
inline TDateTime compose(qint64 day, qint64 time) {
    // One division of the exact millisecond count gives the nearest double.
    const qint64 ms = day * msPerDay + (day >= 0 ? time : -time);
    return double(ms) / MSecsPerDay;
}

// Days since 1899-12-30 of a proleptic Gregorian date, and back (civil-from-days).
inline qint64 daysFromCivil(int year, int month, int day) {
    // Years are counted from March, so the leap day falls at a year's end and January and February
    // belong to the year before. For 1970-01-01 that gives y 1969, era 4, yearOfEra 369, dayOfYear
    // 306 and dayOfEra 135080; 4 * 146097 + 135080 - 719468 is 0, and the result 25569.
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yearOfEra = y - era * 400;
    const int dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return qint64(era) * 146097 + dayOfEra - 719468 + epochFromUnixDays;
}

// Runs daysFromCivil backwards in the same March-based years. Day 0 gives z 693899, era 4,
// dayOfEra 109511, yearOfEra 299, dayOfYear 304 and shiftedMonth 9, which is 30 December 1899.
inline void civilFromDays(qint64 days, int& year, int& month, int& day) {
    const qint64 z = days - epochFromUnixDays + 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const int dayOfEra = int(z - era * 146097);
    const int yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int shiftedMonth = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    year = int(era * 400 + yearOfEra) + (month <= 2 ? 1 : 0);
}

inline void decodeDay(qint64 days, int& year, int& month, int& day) {
    if (days < firstDay || days > lastDay)
        raiseDecodeError();
    civilFromDays(days, year, month, day);
}

// Expects a time from 0 to 86399999. 49530250 gives 13 hours, 825 minutes in all and so 45, 49530
// seconds in all and so 30, and 250 ms.
inline void decodeTimeOfDay(int time, int& hour, int& minute, int& second, int& msec) {
    hour = time / msPerHour;
    minute = time / msPerMinute % 60;
    second = time / 1000 % 60;
    msec = time % 1000;
}

constexpr int monthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                  {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

inline bool validDate(int year, int month, int day) {
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= monthDays[IsLeapYear(year) ? 1 : 0][month - 1];
}

// Leaves time untouched on failure. 24:00 and second 60 are refused, so the largest result is
// 86399999.
inline bool tryTimeOfDay(int hour, int minute, int second, int msec, int& time) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 ||
        msec > 999)
        return false;
    time = hour * msPerHour + minute * msPerMinute + second * 1000 + msec;
    return true;
}

// Rounds towards minus infinity where / rounds towards zero: -1 / 12 is 0, but floorDiv(-1, 12) is
// -1, which leaves a remainder of 11 and not -1.
inline qint64 floorDiv(qint64 a, qint64 b) {
    const qint64 q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Gives 1 for Sunday to 7 for Saturday. The remainder runs from -6 to 6, and adding 13 makes it
// positive: day 0 gives 13 % 7 + 1 = 7, day 1 gives 1 and day -1 gives 12 % 7 + 1 = 6, a Friday.
int dayOfWeek(qint64 day) { // day 0 was a Saturday
    return int(((day % 7) + 13) % 7) + 1;
}

// --- formatting -------------------------------------------------------------------------

inline char16_t asciiUpper(char16_t c) {
    return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
}

bool startsWithCaseless(QStringView text, qsizetype at, QLatin1StringView word) {
    return text.mid(at).startsWith(word, Qt::CaseInsensitive);
}

// Builds one text and is then spent, since run moves the result out. It keeps a reference to the
// settings, so these must outlive it. Date and time fields are decoded on demand: a pattern with
// only time tokens works for a value whose date is out of range, and one with only quoted text
// never looks at the value.
class DateTimeFormatter {
public:
    DateTimeFormatter(TDateTime value, const TFormatSettings& settings) : FValue(value), FSettings(settings) {
        FResult.reserve(32);
    }

    QString run(QStringView format) {
        appendFormat(format.isEmpty() ? QStringView(u"C") : format);
        return std::move(FResult);
    }

private:
    // Patterns of the settings expand inside a pattern, two levels deep at most, so a
    // settings pattern that names itself cannot recurse.
    static constexpr int maxLevel = 2;

    void appendFormat(QStringView format);
    void appendHour(QStringView format, qsizetype next, int count, bool& use12Hour);
    qsizetype appendAmPm(QStringView format, qsizetype at, bool& use12Hour);

    const Split& splitValue() {
        if (!FSplit) {
            FSplitStorage = split(FValue);
            FSplit = true;
        }
        return FSplitStorage;
    }
    void needDate() {
        if (!FDateDecoded) {
            decodeDay(splitValue().day, FYear, FMonth, FDay);
            FDateDecoded = true;
        }
    }
    void needTime() {
        if (!FTimeDecoded) {
            decodeTimeOfDay(splitValue().time, FHour, FMinute, FSecond, FMsec);
            FTimeDecoded = true;
        }
    }
    int weekDayIndex() { return dayOfWeek(splitValue().day) - 1; }

    // digits is a minimum: 7 with 2 gives 07, while 2017 with 2 stays 2017. The digits come out
    // last first and are added in reverse. value must not be negative.
    void appendNumber(int value, int digits) {
        char16_t buffer[12];
        int length = 0;
        do {
            buffer[length++] = char16_t(u'0' + value % 10);
            value /= 10;
        } while (value > 0);
        for (int i = length; i < digits; ++i)
            FResult += QLatin1Char('0');
        while (length > 0)
            FResult += QChar(buffer[--length]);
    }

    TDateTime FValue;
    const TFormatSettings& FSettings;
    QString FResult;
    int FLevel = 0;
    bool FSplit = false;
    bool FDateDecoded = false;
    bool FTimeDecoded = false;
    Split FSplitStorage{0, 0};
    int FYear = 0, FMonth = 0, FDay = 0;
    int FHour = 0, FMinute = 0, FSecond = 0, FMsec = 0;
};

void DateTimeFormatter::appendFormat(QStringView format) {
    // The pattern given to run is the first level and a settings pattern it calls for is the
    // second; a settings pattern that calls for another gets nothing for it.
    if (FLevel >= maxLevel)
        return;
    ++FLevel;
    char16_t lastToken = u' ';
    bool use12Hour = false;
    const qsizetype size = format.size();
    qsizetype i = 0;
    while (i < size) {
        const char16_t starter = format[i++].unicode();
        char16_t token = asciiUpper(starter);
        if (token >= u'A' && token <= u'Z') {
            // An m whose last letter token before it was an hour means minutes: in "hh:mm" it is a
            // minute, in "dd/mm" a month. Separators and quoted text do not count as tokens here,
            // but the minutes do, so a further m is a month again.
            if (token == u'M' && lastToken == u'H')
                token = u'N';
            lastToken = token;
        }
        // A token's length is the run of exactly the same character.
        auto runLength = [&] {
            const qsizetype start = i;
            while (i < size && format[i].unicode() == starter)
                ++i;
            return int(i - start) + 1;
        };
        switch (token) {
        case u'Y': {
            const int count = runLength();
            needDate();
            // One or two letters give the last two digits, 2017 as 17; three or more give four
            // digits.
            if (count <= 2)
                appendNumber(FYear % 100, 2);
            else
                appendNumber(FYear, 4);
            break;
        }
        case u'E': {
            const int count = runLength();
            needDate();
            // Only the padding differs by count: the year is written whole, so 2017 is 2017 for
            // both e and ee.
            appendNumber(FYear, count >= 2 ? 2 : 1);
            break;
        }
        case u'M': {
            const int count = runLength();
            needDate();
            if (count <= 2)
                appendNumber(FMonth, count);
            else if (count == 3)
                FResult += FSettings.ShortMonthNames[FMonth - 1];
            else
                FResult += FSettings.LongMonthNames[FMonth - 1];
            break;
        }
        case u'D': {
            const int count = runLength();
            if (count <= 2) {
                needDate();
                appendNumber(FDay, count);
            } else if (count == 3) {
                FResult += FSettings.ShortDayNames[weekDayIndex()];
            } else if (count == 4) {
                FResult += FSettings.LongDayNames[weekDayIndex()];
            } else if (count == 5) {
                appendFormat(FSettings.ShortDateFormat);
            } else {
                appendFormat(FSettings.LongDateFormat);
            }
            break;
        }
        case u'H': {
            const int count = runLength();
            appendHour(format, i, count, use12Hour);
            break;
        }
        case u'N': {
            const int count = runLength();
            needTime();
            appendNumber(FMinute, std::min(count, 2));
            break;
        }
        case u'S': {
            const int count = runLength();
            needTime();
            appendNumber(FSecond, std::min(count, 2));
            break;
        }
        case u'Z': {
            const int count = runLength();
            needTime();
            appendNumber(FMsec, std::min(count, 3));
            break;
        }
        case u'T': {
            const int count = runLength();
            appendFormat(count == 1 ? FSettings.ShortTimeFormat : FSettings.LongTimeFormat);
            break;
        }
        case u'A':
            // i - 1 is the starter itself, which appendAmPm needs to see to match whole markers.
            i = appendAmPm(format, i - 1, use12Hour);
            break;
        case u'C': {
            runLength();
            appendFormat(FSettings.ShortDateFormat);
            // At midnight, after rounding to the millisecond, only the date is written.
            if (splitValue().time != 0) {
                FResult += QLatin1Char(' ');
                appendFormat(FSettings.LongTimeFormat);
            }
            break;
        }
        case u'/':
            if (!FSettings.DateSeparator.isNull())
                FResult += FSettings.DateSeparator;
            break;
        case u':':
            if (!FSettings.TimeSeparator.isNull())
                FResult += FSettings.TimeSeparator;
            break;
        case u'\'':
        case u'"': {
            const qsizetype start = i;
            // Text runs to the next mark of the same kind, so the other kind can stand inside it;
            // without a closing mark it runs to the pattern's end.
            while (i < size && format[i].unicode() != starter)
                ++i;
            FResult += format.mid(start, i - start);
            if (i < size)
                ++i;
            break;
        }
        default:
            FResult += QChar(starter);
            break;
        }
    }
    --FLevel;
}

void DateTimeFormatter::appendHour(QStringView format, qsizetype next, int count, bool& use12Hour) {
    needTime();
    // The clock is 12-hour when an am/pm marker follows before the next hour, outside quotes.
    bool quoted = false;
    // Looking ahead is needed as the hour is written before its marker is reached. In "h:nn am/pm"
    // 13 becomes 1 and 0 becomes 12. use12Hour belongs to the caller's pattern, so once set it
    // also holds for later hours.
    for (qsizetype p = next; p < format.size(); ++p) {
        const char16_t c = format[p].unicode();
        if ((c == u'a' || c == u'A') && !quoted) {
            if (startsWithCaseless(format, p, QLatin1StringView("am/pm")) ||
                startsWithCaseless(format, p, QLatin1StringView("a/p")) ||
                startsWithCaseless(format, p, QLatin1StringView("ampm")))
                use12Hour = true;
            break;
        }
        if (c == u'h' || c == u'H')
            break;
        if (c == u'\'' || c == u'"')
            quoted = !quoted;
    }
    int hour = FHour;
    if (use12Hour) {
        if (hour == 0)
            hour = 12;
        else if (hour > 12)
            hour -= 12;
    }
    appendNumber(hour, std::min(count, 2));
}

// Returns the position after the token that starts at `at`.
qsizetype DateTimeFormatter::appendAmPm(QStringView format, qsizetype at, bool& use12Hour) {
    if (startsWithCaseless(format, at, QLatin1StringView("am/pm"))) {
        needTime();
        // The marker keeps the letter case the pattern wrote it in.
        FResult += format.mid(at + (FHour >= 12 ? 3 : 0), 2);
        use12Hour = true;
        return at + 5;
    }
    if (startsWithCaseless(format, at, QLatin1StringView("a/p"))) {
        needTime();
        FResult += format.mid(at + (FHour >= 12 ? 2 : 0), 1);
        use12Hour = true;
        return at + 3;
    }
    if (startsWithCaseless(format, at, QLatin1StringView("ampm"))) {
        needTime();
        FResult += FHour < 12 ? FSettings.TimeAMString : FSettings.TimePMString;
        use12Hour = true;
        return at + 4;
    }
    // Four letters are tried before three; otherwise "aaaa" would give the short name and a stray
    // a.
    if (startsWithCaseless(format, at, QLatin1StringView("aaaa"))) {
        FResult += FSettings.LongDayNames[weekDayIndex()];
        return at + 4;
    }
    if (startsWithCaseless(format, at, QLatin1StringView("aaa"))) {
        FResult += FSettings.ShortDayNames[weekDayIndex()];
        return at + 3;
    }
    FResult += format[at];
    return at + 1;
}

// --- parsing ----------------------------------------------------------------------------

enum class DateOrder { MDY, DMY, YMD };

// The first day, month or year letter decides: "dd.MM.yyyy" is day first, "yyyy-MM-dd" year first.
// Without any such letter the month comes first.
DateOrder dateOrder(const QString& shortDateFormat) {
    for (QChar c : shortDateFormat) {
        switch (asciiUpper(c.unicode())) {
        case u'D':
            return DateOrder::DMY;
        case u'M':
            return DateOrder::MDY;
        case u'Y':
        case u'E':
            return DateOrder::YMD;
        default:
            break;
        }
    }
    return DateOrder::MDY;
}

int currentYear() {
    return QDate::currentDate().year();
}

// Reads forward through a text it does not own. A read that fails leaves the position alone, so
// callers can try one thing after another; a parse is complete only once atEnd is true.
class Scanner {
public:
    explicit Scanner(QStringView text) : FText(text) {}

    bool atEnd() const { return FPos >= FText.size(); }
    qsizetype position() const { return FPos; }
    void reset(qsizetype position) { FPos = position; }

    bool skipBlanks() {
        const qsizetype start = FPos;
        while (FPos < FText.size() && FText[FPos].isSpace())
            ++FPos;
        return FPos > start;
    }

    // A run of one to maxDigits ASCII digits; a longer run fails.
    bool readNumber(int& value, int& length, int maxDigits = 4) {
        qsizetype p = FPos;
        int n = 0;
        while (p < FText.size() && isDigit(FText[p]) && p - FPos < maxDigits)
            n = n * 10 + (FText[p++].unicode() - u'0');
        // A digit right after the allowed run fails the read, so "20175" is not taken as 2017 with
        // a 5 left over.
        if (p == FPos || (p < FText.size() && isDigit(FText[p])))
            return false;
        length = int(p - FPos);
        value = n;
        FPos = p;
        return true;
    }

    bool readChar(QChar c) {
        if (FPos < FText.size() && FText[FPos] == c && !c.isNull()) {
            ++FPos;
            return true;
        }
        return false;
    }

    bool readWord(QStringView word) {
        // An empty marker in the settings would otherwise match everywhere, and an empty AM string
        // would turn every time into an AM one.
        if (word.isEmpty() || !FText.mid(FPos).startsWith(word, Qt::CaseInsensitive))
            return false;
        FPos += word.size();
        return true;
    }

private:
    static bool isDigit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }

    QStringView FText;
    qsizetype FPos = 0;
};

// Reads two or three numbers in the order ShortDateFormat sets, the current year standing in for a
// missing one. day is written only when the date exists; the text after it is left for the caller
// to judge.
bool scanDate(Scanner& scanner, const TFormatSettings& settings, qint64& day) {
    const QChar separator = settings.DateSeparator;
    int n1 = 0, n2 = 0, n3 = 0, length1 = 0, length2 = 0, length3 = 0;
    if (!scanner.readNumber(n1, length1) || !scanner.readChar(separator) || !scanner.readNumber(n2, length2))
        return false;
    const DateOrder order = dateOrder(settings.ShortDateFormat);
    int year = 0, month = 0, dayOfMonth = 0;
    if (scanner.readChar(separator)) {
        if (!scanner.readNumber(n3, length3))
            return false;
        int yearLength = length3;
        switch (order) {
        case DateOrder::MDY:
            year = n3, month = n1, dayOfMonth = n2;
            break;
        case DateOrder::DMY:
            year = n3, month = n2, dayOfMonth = n1;
            break;
        case DateOrder::YMD:
            year = n1, month = n2, dayOfMonth = n3, yearLength = length1;
            break;
        }
        // The digits typed count, not the value: "17" is expanded to a full year, "0017" stays
        // year 17.
        if (yearLength <= 2)
            year = ExpandTwoDigitYear(year, settings.TwoDigitYearCenturyWindow, currentYear());
        scanner.readChar(separator); // "13.07.2017." is a date too
    } else {
        year = currentYear();
        // Without a year, a year-first order reads month then day, like the month-first one.
        if (order == DateOrder::DMY)
            dayOfMonth = n1, month = n2;
        else
            month = n1, dayOfMonth = n2;
    }
    if (!validDate(year, month, dayOfMonth))
        return false;
    day = daysFromCivil(year, month, dayOfMonth);
    return true;
}

// 0 for AM, 12 for PM, -1 when neither marker is at the position.
int scanAmPm(Scanner& scanner, const TFormatSettings& settings) {
    if (scanner.readWord(settings.TimeAMString) || scanner.readWord(u"AM"))
        return 0;
    if (scanner.readWord(settings.TimePMString) || scanner.readWord(u"PM"))
        return 12;
    return -1;
}

// Takes the am/pm marker before or after the time, and minutes, seconds and fraction may be
// missing: "5 PM" is 17:00.
bool scanTime(Scanner& scanner, const TFormatSettings& settings, int& time) {
    int baseHour = scanAmPm(scanner, settings);
    if (baseHour >= 0)
        scanner.skipBlanks();
    int hour = 0, minute = 0, second = 0, msec = 0, length = 0;
    if (!scanner.readNumber(hour, length))
        return false;
    if (scanner.readChar(settings.TimeSeparator)) {
        if (!scanner.readNumber(minute, length))
            return false;
        if (scanner.readChar(settings.TimeSeparator)) {
            if (!scanner.readNumber(second, length))
                return false;
            if (scanner.readChar(settings.DecimalSeparator)) {
                // Digits after the decimal separator are a fraction of the second.
                if (!scanner.readNumber(msec, length, 3))
                    return false;
                // ".5" is 500 ms, ".25" 250 ms and ".125" 125 ms.
                msec *= length == 1 ? 100 : length == 2 ? 10 : 1;
            }
        }
    }
    if (baseHour < 0) {
        const qsizetype position = scanner.position();
        scanner.skipBlanks();
        baseHour = scanAmPm(scanner, settings);
        // Blanks that lead to no marker are given back, so the caller sees unread text.
        if (baseHour < 0)
            scanner.reset(position);
    }
    if (baseHour >= 0) {
        // With a marker the hour runs from 1 to 12, and % 12 turns 12 into 0: 12 AM is 0, 12 PM is
        // 12 and 1 PM is 13.
        if (hour == 0 || hour > 12)
            return false;
        hour = hour % 12 + baseHour;
    }
    return tryTimeOfDay(hour, minute, second, msec, time);
}

bool tryParseDate(QStringView text, const TFormatSettings& settings, TDateTime& value) {
    Scanner scanner(text.trimmed());
    qint64 day = 0;
    if (!scanDate(scanner, settings, day) || !scanner.atEnd())
        return false;
    value = compose(day, 0);
    return true;
}

bool tryParseTime(QStringView text, const TFormatSettings& settings, TDateTime& value) {
    Scanner scanner(text.trimmed());
    int time = 0;
    if (!scanTime(scanner, settings, time) || !scanner.atEnd())
        return false;
    value = compose(0, time);
    return true;
}

// Tries a date, with or without a time behind a blank, and otherwise reads the whole text afresh
// as a time. With '.' as both separators and day-first order, "10.12" is 10 December, while
// "10.30" has no month 30 and becomes 10:30.
bool tryParseDateTime(QStringView text, const TFormatSettings& settings, TDateTime& value) {
    Scanner scanner(text.trimmed());
    qint64 day = 0;
    if (scanDate(scanner, settings, day)) {
        if (scanner.atEnd()) {
            value = compose(day, 0);
            return true;
        }
        int time = 0;
        if (scanner.skipBlanks() && scanTime(scanner, settings, time) && scanner.atEnd()) {
            value = compose(day, time);
            return true;
        }
    }
    return tryParseTime(text, settings, value);
}

} // namespace

// --- encoding and decoding --------------------------------------------------------------

bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
    if (!validDate(year, month, day))
        return false;
    result = compose(daysFromCivil(year, month, day), 0);
    return true;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result) {
    int time = 0;
    if (!tryTimeOfDay(hour, minute, second, msec, time))
        return false;
    result = compose(0, time);
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime result = 0;
    if (!TryEncodeDate(year, month, day, result))
        raiseDateEncodeError();
    return result;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
    TDateTime result = 0;
    if (!TryEncodeTime(hour, minute, second, msec, result))
        raiseTimeEncodeError();
    return result;
}

// Goes through compose with day and time together; adding the results of EncodeDate and EncodeTime
// would go wrong before 1899-12-30, where the time has to be subtracted.
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec) {
    if (!validDate(year, month, day))
        raiseDateEncodeError();
    int time = 0;
    if (!tryTimeOfDay(hour, minute, second, msec, time))
        raiseTimeEncodeError();
    return compose(daysFromCivil(year, month, day), time);
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
    decodeDay(split(value).day, year, month, day);
}

// Works for any value split accepts, even with a date outside the years 1 to 9999, where
// DecodeDate throws.
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec) {
    decodeTimeOfDay(split(value).time, hour, minute, second, msec);
}

void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& minute, int& second,
                    int& msec) {
    const Split s = split(value);
    decodeDay(s.day, year, month, day);
    decodeTimeOfDay(s.time, hour, minute, second, msec);
}

int DayOfWeek(TDateTime value) {
    return dayOfWeek(split(value).day);
}

bool IsLeapYear(int year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month) {
    if (month < 1 || month > 12)
        throw ERangeError(SysConst::SRangeError.toString());
    return monthDays[IsLeapYear(year) ? 1 : 0][month - 1];
}

TDateTime DateOf(TDateTime value) {
    return compose(split(value).day, 0);
}

// Never negative: -1.25 gives 0.25, its 06:00.
TDateTime TimeOf(TDateTime value) {
    return compose(0, split(value).time);
}

TDateTime Now() {
    return QDateTimeToDateTime(QDateTime::currentDateTime());
}

// Date and Time each read the clock anew, so a pair of calls around midnight can belong to
// different days; one Now, cut with DateOf and TimeOf, cannot.
TDateTime Date() {
    return DateOf(Now());
}

TDateTime Time() {
    return TimeOf(Now());
}

TDateTime IncMonth(TDateTime value, int months) {
    const Split s = split(value);
    int year = 0, month = 0, day = 0;
    decodeDay(s.day, year, month, day);
    // Months are counted from year 0 in 64 bits, so a large step cannot overflow. 2017-01-31 plus
    // 1 gives 24205, which is 2017 and remainder 1, February; the day is then cut from 31 to 28.
    const qint64 monthIndex = qint64(year) * 12 + (month - 1) + months;
    const qint64 newYear = floorDiv(monthIndex, 12);
    if (newYear < 1 || newYear > 9999)
        raiseDateEncodeError();
    year = int(newYear);
    month = int(monthIndex - newYear * 12) + 1;
    day = std::min(day, DaysInMonth(year, month));
    return compose(daysFromCivil(year, month, day), s.time);
}

// Compares on the millisecond line, not as doubles: values that round to the same millisecond are
// equal, and -1.75 (18:00) comes after -1.25 (06:00) of the same day.
int CompareDateTime(TDateTime a, TDateTime b) {
    const qint64 left = DateTimeToMilliseconds(a);
    const qint64 right = DateTimeToMilliseconds(b);
    return left < right ? -1 : left > right ? 1 : 0;
}

// Here the time is added for every day, so the count grows steadily across day 0: -1.25 gives
// -86400000 + 21600000 = -64800000.
qint64 DateTimeToMilliseconds(TDateTime value) {
    const Split s = split(value);
    return s.day * msPerDay + s.time;
}

TDateTime MillisecondsToDateTime(qint64 milliseconds) {
    // Flooring keeps the time of day from 0 up: -64800000 gives day -1 and 21600000 ms, and so
    // -1.25 again.
    const qint64 day = floorDiv(milliseconds, msPerDay);
    return compose(day, milliseconds - day * msPerDay);
}

QDateTime DateTimeToQDateTime(TDateTime value) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
    DecodeDateTime(value, year, month, day, hour, minute, second, msec);
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, msec), Qt::LocalTime);
}

TDateTime QDateTimeToDateTime(const QDateTime& value) {
    if (!value.isValid())
        raiseDateEncodeError();
    const QDateTime local = value.toLocalTime();
    const QDate date = local.date();
    const QTime time = local.time();
    return EncodeDateTime(date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second(),
                          time.msec());
}

// --- text -------------------------------------------------------------------------------

QString FormatDateTime(QStringView format, TDateTime value) {
    return FormatDateTime(format, value, FormatSettings());
}

QString FormatDateTime(QStringView format, TDateTime value, const TFormatSettings& settings) {
    return DateTimeFormatter(value, settings).run(format);
}

QString DateTimeToStr(TDateTime value) {
    return DateTimeToStr(value, FormatSettings());
}

QString DateTimeToStr(TDateTime value, const TFormatSettings& settings) {
    return FormatDateTime(u"c", value, settings);
}

QString DateToStr(TDateTime value) {
    return DateToStr(value, FormatSettings());
}

QString DateToStr(TDateTime value, const TFormatSettings& settings) {
    return FormatDateTime(settings.ShortDateFormat, value, settings);
}

QString TimeToStr(TDateTime value) {
    return TimeToStr(value, FormatSettings());
}

QString TimeToStr(TDateTime value, const TFormatSettings& settings) {
    return FormatDateTime(settings.LongTimeFormat, value, settings);
}

// Places a two-digit year in the hundred years that begin window years before the current one.
// With 2017 and window 50 the base is 1967: 17 becomes 1917, lies below it and ends as 2017, while
// 80 becomes 1980. A window of 0 keeps the current century.
int ExpandTwoDigitYear(int year, int window, int currentYear) {
    const int centuryBase = currentYear - window;
    year += centuryBase / 100 * 100;
    if (window > 0 && year < centuryBase)
        year += 100;
    return year;
}

// value keeps its old content when the text cannot be read; this holds for all the TryStrTo
// functions.
bool TryStrToDateTime(const QString& text, TDateTime& value) {
    return tryParseDateTime(text, FormatSettings(), value);
}

bool TryStrToDateTime(const QString& text, TDateTime& value, const TFormatSettings& settings) {
    return tryParseDateTime(text, settings, value);
}

bool TryStrToDate(const QString& text, TDateTime& value) {
    return tryParseDate(text, FormatSettings(), value);
}

bool TryStrToDate(const QString& text, TDateTime& value, const TFormatSettings& settings) {
    return tryParseDate(text, settings, value);
}

bool TryStrToTime(const QString& text, TDateTime& value) {
    return tryParseTime(text, FormatSettings(), value);
}

bool TryStrToTime(const QString& text, TDateTime& value, const TFormatSettings& settings) {
    return tryParseTime(text, settings, value);
}

TDateTime StrToDateTime(const QString& text) {
    return StrToDateTime(text, FormatSettings());
}

// Raises EConvertError, handing it the text, where TryStrToDateTime returns false.
TDateTime StrToDateTime(const QString& text, const TFormatSettings& settings) {
    TDateTime value = 0;
    if (!tryParseDateTime(text, settings, value))
        throw EConvertError(SysConst::SInvalidDateTime, {text});
    return value;
}

TDateTime StrToDate(const QString& text) {
    return StrToDate(text, FormatSettings());
}

TDateTime StrToDate(const QString& text, const TFormatSettings& settings) {
    TDateTime value = 0;
    if (!tryParseDate(text, settings, value))
        throw EConvertError(SysConst::SInvalidDate, {text});
    return value;
}

TDateTime StrToTime(const QString& text) {
    return StrToTime(text, FormatSettings());
}

TDateTime StrToTime(const QString& text, const TFormatSettings& settings) {
    TDateTime value = 0;
    if (!tryParseTime(text, settings, value))
        throw EConvertError(SysConst::SInvalidTime, {text});
    return value;
}

} // namespace plat
