#pragma once

// The platform's TDateTime: a double counting days since 1899-12-30, the fraction being
// the time of day. Before that day the integer part counts back and the fraction still
// counts forward from midnight (-1.25 is 1899-12-29 06:00). Every split into fields first
// rounds the whole value to the nearest millisecond, so 23:59:59.9996 is the next day
// (before 1899-12-30 the rounding runs toward the earlier whole day, as the platform's).

#include <QDateTime>
#include <QString>

namespace plat {

struct TFormatSettings;

using TDateTime = double;

constexpr double MSecsPerDay = 86400000.0;
constexpr double DateDelta = 693594; // days from 0001-01-01 to 1899-12-30

// Encoding checks every field (year 1..9999, month 1..12, day of the month, hour 0..23,
// minute and second 0..59, ms 0..999) and raises EConvertError
// "Invalid argument to date encode" / "Invalid argument to time encode".
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec);
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result);
// A value whose date lies outside years 1..9999 raises EConvertError
// "Invalid argument to date decode" rather than giving garbage fields; NaN and infinities
// raise it in every routine that splits a value (DecodeTime, DateOf, TimeOf, DayOfWeek,
// DateTimeToMilliseconds, CompareDateTime, FormatDateTime), which otherwise accept any date.
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec);
void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& minute, int& second,
                    int& msec);
int DayOfWeek(TDateTime value); // 1 Sunday .. 7 Saturday
bool IsLeapYear(int year);
int DaysInMonth(int year, int month); // a month outside 1..12 raises ERangeError
// The split of the value: the whole date and the time of day, both rounded together.
// DateOf of a value before 1899-12-30 is still negative; TimeOf is always in [0, 1).
TDateTime DateOf(TDateTime value);
TDateTime TimeOf(TDateTime value);
TDateTime Now();
TDateTime Date();
TDateTime Time();
TDateTime IncMonth(TDateTime value, int months = 1);

// Compares the rounded milliseconds of both (-1, 0, 1): values within the same millisecond
// are equal, and unlike a tolerance the result is transitive.
int CompareDateTime(TDateTime a, TDateTime b);
// Milliseconds since 1899-12-30 00:00 in calendar order, for indexes and sorting: -1.25
// (1899-12-29 06:00) gives -64800000. Values that round to the same moment give the same
// count (-0.5 and 0.5 are both 1899-12-30 12:00). MillisecondsToDateTime is its inverse.
qint64 DateTimeToMilliseconds(TDateTime value);
TDateTime MillisecondsToDateTime(qint64 milliseconds);

QDateTime DateTimeToQDateTime(TDateTime value); // local time
// The local date and time of the value; an invalid QDateTime or a year outside 1..9999
// raises EConvertError "Invalid argument to date encode".
TDateTime QDateTimeToDateTime(const QDateTime& value);

// The platform's pattern language, letters in either case: c d dd ddd dddd ddddd dddddd
// e ee m mm mmm mmmm y yy (two digits) yyy yyyy (four) h hh n nn s ss z zzz t tt aaa aaaa
// am/pm a/p ampm / : 'text' "text"; "m" right after "h"/"hh" (literals between) means
// minutes, and any of am/pm, a/p, ampm makes "h" 12-hour. '/' and ':' write the settings'
// date and time separators. An empty format means "c".
QString FormatDateTime(QStringView format, TDateTime value);
QString FormatDateTime(QStringView format, TDateTime value, const TFormatSettings& settings);
// DateTimeToStr: ShortDateFormat, then LongTimeFormat when the time is not midnight.
QString DateTimeToStr(TDateTime value);
QString DateTimeToStr(TDateTime value, const TFormatSettings& settings);
QString DateToStr(TDateTime value);
QString DateToStr(TDateTime value, const TFormatSettings& settings);
QString TimeToStr(TDateTime value);
QString TimeToStr(TDateTime value, const TFormatSettings& settings);

// Parsing: blanks around the text are ignored. A date is two or three numbers in the order
// of ShortDateFormat (its first d, m or y decides), separated by DateSeparator and
// optionally ended by one; two numbers are the day and month of the current year, a year
// of one or two digits goes through ExpandTwoDigitYear. A time is h[:n[:s[<decimal
// separator>z]]] where z is a fraction of the second ("5" is 500 ms), with AM/PM (the
// settings' strings or "AM"/"PM", any case) before or after it. A date and a time are
// separated by blanks; StrToDateTime reads a text without a date as a time. Numbers are
// one to four ASCII digits. Failures raise EConvertError "'%s' is not a valid date" /
// "... time" / "... date and time".
TDateTime StrToDateTime(const QString& text);
TDateTime StrToDateTime(const QString& text, const TFormatSettings& settings);
TDateTime StrToDate(const QString& text);
TDateTime StrToDate(const QString& text, const TFormatSettings& settings);
TDateTime StrToTime(const QString& text);
TDateTime StrToTime(const QString& text, const TFormatSettings& settings);
bool TryStrToDateTime(const QString& text, TDateTime& value);
bool TryStrToDateTime(const QString& text, TDateTime& value, const TFormatSettings& settings);
bool TryStrToDate(const QString& text, TDateTime& value);
bool TryStrToDate(const QString& text, TDateTime& value, const TFormatSettings& settings);
bool TryStrToTime(const QString& text, TDateTime& value);
bool TryStrToTime(const QString& text, TDateTime& value, const TFormatSettings& settings);
// A year written with one or two digits, placed in the hundred years that start at
// currentYear - window (window 0: in the current century).
int ExpandTwoDigitYear(int year, int window, int currentYear);

} // namespace plat
