#pragma once

// The platform's TDateTime: a double counting days since 1899-12-30, the fraction being
// the time of day. Before that day the integer part counts back and the fraction still
// counts forward from midnight (-1.25 is 1899-12-29 06:00). Every split into fields first
// rounds the whole value to the nearest millisecond, so 23:59:59.9996 is the next day.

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
// Out-of-range values (outside years 1..9999, NaN) raise EConvertError
// "Invalid argument to date decode" rather than giving garbage fields.
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec);
void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& minute, int& second,
                    int& msec);
int DayOfWeek(TDateTime value); // 1 Sunday .. 7 Saturday
bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
TDateTime DateOf(TDateTime value);
TDateTime TimeOf(TDateTime value);
TDateTime Now();
TDateTime Date();
TDateTime Time();
TDateTime IncMonth(TDateTime value, int months = 1);

// Compares to the millisecond (values within the same rounded millisecond are equal).
int CompareDateTime(TDateTime a, TDateTime b);
// Total order by whole milliseconds since the epoch day, for indexes and sorting.
qint64 DateTimeToMilliseconds(TDateTime value);
TDateTime MillisecondsToDateTime(qint64 milliseconds);

QDateTime DateTimeToQDateTime(TDateTime value); // local time
TDateTime QDateTimeToDateTime(const QDateTime& value);

// The platform's pattern language: c d dd ddd dddd ddddd dddddd e ee m mm mmm mmmm yy yyyy
// h hh n nn s ss z zzz t tt am/pm a/p ampm / : 'text' "text"; "m" right after "h"/"hh"
// means minutes. '/' and ':' write the settings' date and time separators.
QString FormatDateTime(QStringView format, TDateTime value);
QString FormatDateTime(QStringView format, TDateTime value, const TFormatSettings& settings);
// DateTimeToStr: ShortDateFormat, then LongTimeFormat when the time is not midnight.
QString DateTimeToStr(TDateTime value);
QString DateTimeToStr(TDateTime value, const TFormatSettings& settings);
QString DateToStr(TDateTime value);
QString DateToStr(TDateTime value, const TFormatSettings& settings);
QString TimeToStr(TDateTime value);
QString TimeToStr(TDateTime value, const TFormatSettings& settings);

// Parsing in the order of ShortDateFormat with the settings' separators, a two-digit year
// through TwoDigitYearCenturyWindow, the time with optional seconds, milliseconds and
// AM/PM. Failures raise EConvertError "'%s' is not a valid date" / "... time" /
// "... date and time".
TDateTime StrToDateTime(const QString& text);
TDateTime StrToDateTime(const QString& text, const TFormatSettings& settings);
TDateTime StrToDate(const QString& text);
TDateTime StrToDate(const QString& text, const TFormatSettings& settings);
TDateTime StrToTime(const QString& text);
TDateTime StrToTime(const QString& text, const TFormatSettings& settings);
bool TryStrToDateTime(const QString& text, TDateTime& value);
bool TryStrToDateTime(const QString& text, TDateTime& value, const TFormatSettings& settings);
bool TryStrToDate(const QString& text, TDateTime& value, const TFormatSettings& settings);
bool TryStrToTime(const QString& text, TDateTime& value, const TFormatSettings& settings);

} // namespace plat
