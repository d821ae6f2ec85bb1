/*
 * Exercises the date-time functions of the plat namespace with tables of known values, covering
 * encoding, decoding, ordering, calendar steps, formatting and parsing. A value is a double whose
 * whole part counts days from 1899-12-30 and whose fraction is the time of day, counted forward
 * from midnight even when the day is negative. Tests turn values into Fields with decode and back
 * with encode, so mismatches are shown as calendar fields. Error cases run through
 * convertErrorMessage, which compares the text of EConvertError. Calls without explicit settings
 * read the process-wide ones, which these tests expect to be the Russian profile.
 */
#include "platform/DateTime.h"

#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"
#include "support/Printers.h"

#include <QDate>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace plat;

namespace {

// Milliseconds in one day, 24 * 60 * 60 * 1000. It is a double, so dividing a millisecond count by
// it gives a fraction of a day and not an integer zero.
constexpr double msDay = 86400000.0;

// One moment split into calendar fields, with month and day counted from 1. The members stand in
// the order that EncodeDateTime and DecodeDateTime take them, so brace lists in the tables read
// from year down to millisecond.
struct Fields {
    int year, month, day, hour, minute, second, msec;
    bool operator==(const Fields&) const = default;
};

// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in the same
// namespace as Fields. Without it, failures and the SCOPED_TRACE lines would show raw bytes.
void PrintTo(const Fields& f, std::ostream* os) {
    *os << f.year << '-' << f.month << '-' << f.day << ' ' << f.hour << ':' << f.minute << ':' << f.second
        << '.' << f.msec;
}

// Raises EConvertError, as DecodeDateTime does, for values outside years 1 to 9999 and for NaN or
// infinities; the tests for bad values rely on the exception passing through.
Fields decode(TDateTime value) {
    Fields f{};
    DecodeDateTime(value, f.year, f.month, f.day, f.hour, f.minute, f.second, f.msec);
    return f;
}

TDateTime encode(const Fields& f) {
    return EncodeDateTime(f.year, f.month, f.day, f.hour, f.minute, f.second, f.msec);
}

// Returns the message of the EConvertError that the call raises. When nothing is raised it returns
// a marker text that matches no expected message, so a missing exception fails the comparison.
// Exceptions of other types are not caught here and fail the running test.
template <typename Call> QString convertErrorMessage(Call&& call) {
    try {
        call();
    } catch (const EConvertError& e) {
        return e.Message();
    }
    return QStringLiteral("<no EConvertError>");
}

// The US layout through the explicit-settings overloads: '/' dates, month first.
TFormatSettings usSettings() {
    // Fields not set below keep their Russian values. The long time pattern is one of them, so US
    // output still shows a 24-hour clock, for example 18:00:00 for 0.75.
    TFormatSettings s = TFormatSettings::Russian();
    s.DateSeparator = QLatin1Char('/');
    s.ShortDateFormat = QStringLiteral("MM/dd/yyyy");
    s.DecimalSeparator = QLatin1Char('.');
    s.TimeAMString = QStringLiteral("AM");
    s.TimePMString = QStringLiteral("PM");
    return s;
}

// The time part adds up to 37230040 ms, a number that later tables use directly. The 40 ms are
// there to show whether a function keeps, rounds or drops milliseconds.
const TDateTime sample =
    42929 + (10 * 3600000 + 20 * 60000 + 30 * 1000 + 40) / msDay; // Thu 2017-07-13 10:20:30.040

} // namespace

// --- encoding and decoding --------------------------------------------------------------

TEST(DateTimeEncode, FieldsRoundTripThroughKnownValues) {
    // The table is checked in both directions, so each moment needs its one canonical value. That
    // is why -0.5 is absent: it decodes to 1899-12-30 12:00, but encoding that moment gives 0.5.
    // For -2.75 the day is -2 and the time 0.75, hence 1899-12-28 18:00. The value 61 for
    // 1900-03-01 is 2 + 31 + 28, because 1900 is not a leap year.
    const struct {
        Fields fields;
        TDateTime value;
    } cases[] = {
        {{1899, 12, 30, 0, 0, 0, 0}, 0.0},
        {{1899, 12, 30, 12, 0, 0, 0}, 0.5},
        {{1899, 12, 31, 18, 0, 0, 0}, 1.75},
        {{1899, 12, 29, 6, 0, 0, 0}, -1.25}, // before the epoch the fraction still counts forward
        {{1899, 12, 28, 18, 0, 0, 0}, -2.75},
        {{1800, 3, 1, 0, 0, 0, 0}, -36463},
        {{1900, 1, 1, 0, 0, 0, 0}, 2},
        {{1900, 3, 1, 0, 0, 0, 0}, 61},
        {{2000, 2, 29, 0, 0, 0, 0}, 36585},
        {{2017, 7, 13, 10, 20, 30, 40}, sample},
        {{1, 1, 1, 0, 0, 0, 0}, -693593},
        {{4, 2, 29, 12, 0, 0, 0}, -692439.5},
        {{9999, 12, 31, 23, 59, 59, 999}, 2958465 + 86399999 / msDay},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.fields));
        EXPECT_DOUBLE_EQ(encode(c.fields), c.value);
        EXPECT_EQ(decode(c.value), c.fields);
        // DecodeDate must agree with the full decode on the day, also for negative values with a
        // fraction. The time fields are copied from the expected row so that just the date can
        // differ.
        int y = 0, m = 0, d = 0;
        DecodeDate(c.value, y, m, d);
        EXPECT_EQ(Fields({y, m, d, c.fields.hour, c.fields.minute, c.fields.second, c.fields.msec}),
                  c.fields);
    }
}

TEST(DateTimeEncode, EveryDayOfTheRangeMatchesTheGregorianCalendar) {
    const QDate epoch(1899, 12, 30);
    // The day before the first one, written as 31 December of year 0. With it the first pass,
    // 0001-01-01, is accepted as the first of January after a December, and the loop needs no
    // special case.
    int previousYear = 0, previousMonth = 12, previousDay = 31;
    // Walks 3652059 days, from 0001-01-01 to 9999-12-31. The checks inside are ASSERTs so that the
    // first wrong day ends the test instead of flooding the log with later ones.
    for (int day = -693593; day <= 2958465; ++day) {
        int y = 0, m = 0, d = 0;
        DecodeDate(day, y, m, d);
        // Each date must either be the next day of the same month or the first day of the
        // following month, so no day can be repeated and no month skipped.
        const bool nextInMonth = y == previousYear && m == previousMonth && d == previousDay + 1;
        const bool firstOfNext = d == 1 && ((m == previousMonth + 1 && y == previousYear) ||
                                            (m == 1 && previousMonth == 12 && y == previousYear + 1));
        ASSERT_TRUE(nextInMonth || firstOfNext) << "day " << day << ": " << y << '-' << m << '-' << d;
        ASSERT_EQ(EncodeDate(y, m, d), day);
        // The step check alone would accept a month that ends too early, since it does not know
        // month lengths. Such a slip shifts the dates after it, and comparing every 997th day with
        // QDate, an independent calendar, exposes the shift at low cost.
        if (day % 997 == 0) {
            ASSERT_EQ(epoch.addDays(day), QDate(y, m, d)) << "day " << day;
        }
        previousYear = y, previousMonth = m, previousDay = d;
    }
    EXPECT_EQ(previousYear, 9999);
}

TEST(DateTimeDecode, RoundsTheWholeValueToTheMillisecond) {
    const double day = 42929; // 2017-07-13
    // The value is rounded to whole milliseconds first and split into day and time afterwards, so
    // a carry reaches the date. For negative values the carry goes to the earlier day: -1 -
    // 86399999.6 / msDay rounds to -172800000 ms, which is day -2 at midnight, 1899-12-28. With
    // 86399999.4 it stays on day -1 at 23:59:59.999.
    const struct {
        const char* name;
        TDateTime value;
        Fields expected;
    } cases[] = {
        {"23:59:59.9996 is the next day", day + 86399999.6 / msDay, {2017, 7, 14, 0, 0, 0, 0}},
        {"23:59:59.9994 stays", day + 86399999.4 / msDay, {2017, 7, 13, 23, 59, 59, 999}},
        {"0.0006 ms up", day + 37230040.6 / msDay, {2017, 7, 13, 10, 20, 30, 41}},
        {"0.0004 ms down", day + 37230040.4 / msDay, {2017, 7, 13, 10, 20, 30, 40}},
        {"year end", 43100 + 86399999.7 / msDay, {2018, 1, 1, 0, 0, 0, 0}},
        {"-0.5", -0.5, {1899, 12, 30, 12, 0, 0, 0}},
        {"-1.25", -1.25, {1899, 12, 29, 6, 0, 0, 0}},
        {"negative, 0.4 ms before a whole day", -1 - 86399999.6 / msDay, {1899, 12, 28, 0, 0, 0, 0}},
        {"negative, 0.6 ms before a whole day", -1 - 86399999.4 / msDay, {1899, 12, 29, 23, 59, 59, 999}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode(c.value), c.expected);
        // Formats the same value and compares it with the expected fields, so the formatter has to
        // round exactly as the decoder does. If it cut the date off before rounding, 23:59:59.9996
        // would print the old date beside 00:00:00.
        EXPECT_EQ(FormatDateTime(u"dd.mm.yyyy hh:nn:ss.zzz", c.value),
                  QString::asprintf("%02d.%02d.%04d %02d:%02d:%02d.%03d", c.expected.day, c.expected.month,
                                    c.expected.year, c.expected.hour, c.expected.minute, c.expected.second,
                                    c.expected.msec));
    }
}

TEST(DateTimeEncode, InvalidFieldsRaiseTheEncodeErrors) {
    const QString dateError = QStringLiteral("Invalid argument to date encode");
    const QString timeError = QStringLiteral("Invalid argument to time encode");
    // Covers both ends of year, month and day, and the leap rule: 29 February fails in 2017 and
    // also in 1900, which is divisible by 100 but not by 400, while 2016 fails just from the 30th
    // on.
    const Fields badDates[] = {
        {0, 1, 1, 0, 0, 0, 0},     {10000, 1, 1, 0, 0, 0, 0}, {2017, 0, 1, 0, 0, 0, 0},
        {2017, 13, 1, 0, 0, 0, 0}, {2017, 1, 0, 0, 0, 0, 0},  {2017, 1, 32, 0, 0, 0, 0},
        {2017, 2, 29, 0, 0, 0, 0}, {1900, 2, 29, 0, 0, 0, 0}, {2016, 2, 30, 0, 0, 0, 0},
        {2017, 4, 31, 0, 0, 0, 0}, {-1, 1, 1, 0, 0, 0, 0}};
    for (const Fields& f : badDates) {
        SCOPED_TRACE(testing::PrintToString(f));
        // A recognisable start value, to prove that a failed TryEncodeDate leaves its output
        // argument untouched.
        TDateTime value = 123;
        EXPECT_FALSE(TryEncodeDate(f.year, f.month, f.day, value));
        EXPECT_EQ(value, 123);
        EXPECT_EQ(convertErrorMessage([&] { EncodeDate(f.year, f.month, f.day); }), dateError);
        EXPECT_EQ(convertErrorMessage([&] { encode(f); }), dateError);
    }
    // The date in these rows is valid, so the combined encode has to get past the date and report
    // the time error. Hour 24 is refused: midnight at the end of a day is written as hour 0 of the
    // next one.
    const Fields badTimes[] = {{2017, 7, 13, 24, 0, 0, 0}, {2017, 7, 13, 0, 60, 0, 0},
                               {2017, 7, 13, 0, 0, 60, 0}, {2017, 7, 13, 0, 0, 0, 1000},
                               {2017, 7, 13, -1, 0, 0, 0}, {2017, 7, 13, 0, 0, 0, -1}};
    for (const Fields& f : badTimes) {
        SCOPED_TRACE(testing::PrintToString(f));
        TDateTime value = 123;
        EXPECT_FALSE(TryEncodeTime(f.hour, f.minute, f.second, f.msec, value));
        EXPECT_EQ(convertErrorMessage([&] { EncodeTime(f.hour, f.minute, f.second, f.msec); }), timeError);
        EXPECT_EQ(convertErrorMessage([&] { encode(f); }), timeError);
    }
    TDateTime value = 0;
    EXPECT_TRUE(TryEncodeTime(23, 59, 59, 999, value));
    EXPECT_DOUBLE_EQ(value, 86399999 / msDay);
}

TEST(DateTimeDecode, ValuesOutsideTheYearsOrNotFiniteRaise) {
    const QString decodeError = QStringLiteral("Invalid argument to date decode");
    // The valid days run from -693593 to 2958465. A fraction does not bring -693594.5 back into
    // range, since its day is -693594, the last day of year 0. The huge finite values matter
    // because they cannot be converted to an integer day count, so the range has to be checked
    // before any such conversion.
    const TDateTime outside[] = {-693594,
                                 -693594.5,
                                 2958466,
                                 2958465 + 86399999.6 / msDay, // rounds into the year 10000
                                 1e300,
                                 -1e300,
                                 std::numeric_limits<double>::quiet_NaN(),
                                 std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity()};
    for (TDateTime value : outside) {
        SCOPED_TRACE(value);
        int y = 0, m = 0, d = 0;
        EXPECT_EQ(convertErrorMessage([&] { DecodeDate(value, y, m, d); }), decodeError);
        EXPECT_EQ(convertErrorMessage([&] { decode(value); }), decodeError);
        EXPECT_EQ(convertErrorMessage([&] { DateTimeToStr(value); }), decodeError);
        EXPECT_EQ(convertErrorMessage([&] { IncMonth(value); }), decodeError);
        EXPECT_EQ(convertErrorMessage([&] { DateTimeToQDateTime(value); }), decodeError);
    }
    // A time of day exists for any finite value; only NaN and infinities have none.
    int h = 0, n = 0, s = 0, z = 0;
    // Day 2958466 is 10000-01-01, which DecodeDate refuses, yet its fraction 0.75 still gives
    // 18:00. The pattern in the second check asks for time fields alone, so formatting must not
    // decode the date unless a date field needs it.
    DecodeTime(2958466.75, h, n, s, z);
    EXPECT_EQ(h, 18);
    EXPECT_EQ(FormatDateTime(u"hh:nn", 2958466.75), QStringLiteral("18:00"));
    for (TDateTime value :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(convertErrorMessage([&] { DecodeTime(value, h, n, s, z); }), decodeError);
        EXPECT_EQ(convertErrorMessage([&] { DateTimeToMilliseconds(value); }), decodeError);
        EXPECT_EQ(convertErrorMessage([&] { CompareDateTime(value, 0); }), decodeError);
        EXPECT_EQ(convertErrorMessage([&] { TimeOf(value); }), decodeError);
        EXPECT_EQ(convertErrorMessage([&] { DayOfWeek(value); }), decodeError);
    }
    // Literal text needs no split, so it does not raise.
    EXPECT_EQ(FormatDateTime(u"'x'", std::numeric_limits<double>::quiet_NaN()), QStringLiteral("x"));
}

// --- order ------------------------------------------------------------------------------

TEST(DateTimeOrder, MillisecondsFollowTheCalendarAcrossTheEpoch) {
    // Milliseconds run evenly through the epoch although the doubles do not. For -1.25 the day
    // gives -86400000 and the time adds 21600000, which makes -64800000. Multiplying -1.25 by the
    // day length would give -108000000, a moment on the day before.
    const struct {
        TDateTime value;
        qint64 milliseconds;
    } cases[] = {
        {-2.0, -172800000}, // 1899-12-28 00:00
        {-2.5, -129600000}, // 1899-12-28 12:00
        {-1.0, -86400000},  // 1899-12-29 00:00
        {-1.25, -64800000}, // 1899-12-29 06:00
        {-1.75, -21600000}, // 1899-12-29 18:00
        {0.0, 0},
        {-0.5, 43200000}, // the same moment as 0.5
        {1.0 / msDay, 1},
        {1.5, 129600000},
        {42929.0, 42929LL * 86400000},
        {-693593.0, -693593LL * 86400000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(DateTimeToMilliseconds(c.value), c.milliseconds);
        // The round trip is checked on milliseconds and not on the double, because -0.5 and 0.5
        // are the same moment and only one of them can come back.
        EXPECT_EQ(DateTimeToMilliseconds(MillisecondsToDateTime(c.milliseconds)), c.milliseconds);
        EXPECT_EQ(decode(MillisecondsToDateTime(c.milliseconds)), decode(c.value));
    }
}

TEST(DateTimeOrder, MillisecondsRoundTripAndSortChronologically) {
    std::vector<qint64> moments;
    // Listed in ascending order, which the sort below uses as its expected result. The group
    // around -86400000 and 0 lies on both sides of a midnight, where the day changes and the
    // fraction jumps between almost 1 and 0.
    for (qint64 ms :
         {-693593LL * 86400000, -86400001LL, -86400000LL, -86399999LL, -43200000LL, -1LL, 0LL, 1LL,
          86399999LL, 86400000LL, 42929LL * 86400000 + 37230040, 2958465LL * 86400000 + 86399999})
        moments.push_back(ms);
    for (qint64 ms : moments)
        EXPECT_EQ(DateTimeToMilliseconds(MillisecondsToDateTime(ms)), ms) << ms;

    // Sorting the values by CompareDateTime gives their moments in calendar order.
    std::vector<TDateTime> values;
    for (qint64 ms : moments)
        values.push_back(MillisecondsToDateTime(ms));
    // Reversed so that the sort has work to do. Plain comparison of doubles would order them
    // wrongly before the epoch: -1 ms is stored as about -1.99999999 and -86400000 ms as -1.0, so
    // the later moment has the smaller number.
    std::reverse(values.begin(), values.end());
    std::sort(values.begin(), values.end(),
              [](TDateTime a, TDateTime b) { return CompareDateTime(a, b) < 0; });
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(DateTimeToMilliseconds(values[i]), moments[i]) << i;
}

TEST(DateTimeOrder, CompareUsesRoundedMilliseconds) {
    const double ms = 1 / msDay;
    // Both sides are rounded before they are compared, so a distance of 0.6 ms can count as
    // different or as equal. From sample, +0.6 ms rounds to 1 and differs from 0, while +0.6 and
    // +1.2 both round to 1 and are equal. This keeps equality transitive, which sorting needs.
    const struct {
        TDateTime a, b;
        int expected;
    } cases[] = {
        {sample, sample + 0.4 * ms, 0},
        {sample, sample + 0.6 * ms, -1},
        {sample + 0.6 * ms, sample + 1.2 * ms, 0}, // a tolerance would also call the ends equal
        {sample, sample + 1.2 * ms, -1},
        {sample + 1, sample, 1},
        {-1.25, -1.0, 1}, // 06:00 comes after midnight of the same day
        {-0.5, 0.5, 0},
        {-2.0, -1.75, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b);
        EXPECT_EQ(CompareDateTime(c.a, c.b), c.expected);
        // Swapping the arguments must flip the sign exactly, so the result is -1, 0 or 1 and not
        // just some negative or positive number.
        EXPECT_EQ(CompareDateTime(c.b, c.a), -c.expected);
    }
}

// --- calendar helpers -------------------------------------------------------------------

TEST(DateTimeCalendar, LeapYearsMonthLengthsAndWeekDays) {
    // Years divisible by 100 are leap years only when 400 divides them too, so 1600, 2000 and 2400
    // are in this list while 1700, 1900 and 2100 are in the next.
    for (int year : {4, 1600, 2000, 2016, 2400})
        EXPECT_TRUE(IsLeapYear(year)) << year;
    for (int year : {1, 1700, 1900, 2017, 2100})
        EXPECT_FALSE(IsLeapYear(year)) << year;

    EXPECT_EQ(DaysInMonth(2016, 2), 29);
    EXPECT_EQ(DaysInMonth(2017, 2), 28);
    EXPECT_EQ(DaysInMonth(1900, 2), 28);
    EXPECT_EQ(DaysInMonth(2017, 4), 30);
    EXPECT_EQ(DaysInMonth(2017, 12), 31);
    // A month outside 1 to 12 raises ERangeError here, not the EConvertError that the encoding
    // functions raise for the same mistake.
    EXPECT_THROW(DaysInMonth(2017, 13), ERangeError);
    EXPECT_THROW(DaysInMonth(2017, 0), ERangeError);

    // Days are numbered from 1 for Sunday to 7 for Saturday. Day 0 was a Saturday and day 1 a
    // Sunday. Negative days must not give a negative remainder: -1 is a Friday, 6, and -1.25 lies
    // on that same day.
    const struct {
        TDateTime value;
        int dayOfWeek;
    } days[] = {{0, 7}, {1, 1}, {-1, 6}, {-1.25, 6}, {-7, 7}, {sample, 5}, {-693593, 2}, {2958465, 6}};
    for (const auto& d : days)
        EXPECT_EQ(DayOfWeek(d.value), d.dayOfWeek) << d.value;
}

TEST(DateTimeCalendar, DateOfAndTimeOfSplitAsTheFieldsDo) {
    // The date part is not the floor of the value: -1.25 has date -1 and time 0.25, where floor
    // would give -2. The last row shows that both functions round first: the time becomes 0 and
    // the date moves on to 42930, so the two parts still describe one moment.
    const struct {
        TDateTime value, date, time;
    } cases[] = {
        {sample, 42929, 37230040 / msDay},
        {-1.25, -1, 0.25},
        {-0.5, 0, 0.5},
        {42929 + 86399999.6 / msDay, 42930, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_DOUBLE_EQ(DateOf(c.value), c.date);
        EXPECT_DOUBLE_EQ(TimeOf(c.value), c.time);
    }
}

TEST(DateTimeCalendar, IncMonthClampsTheDayAndKeepsTheTime) {
    // The day is cut down to the length of the target month, as 31 January plus one month gives 28
    // or 29 February. Month counts may cross several years either way: January 2017 minus 13
    // months is December 2015. The last two rows cross the epoch, where the time has to be taken
    // off the value and put back on the other side.
    const struct {
        Fields from;
        int months;
        Fields to;
    } cases[] = {
        {{2017, 1, 31, 10, 20, 0, 0}, 1, {2017, 2, 28, 10, 20, 0, 0}},
        {{2016, 1, 31, 0, 0, 0, 0}, 1, {2016, 2, 29, 0, 0, 0, 0}},
        {{2017, 3, 31, 0, 0, 0, 0}, -1, {2017, 2, 28, 0, 0, 0, 0}},
        {{2017, 1, 15, 0, 0, 0, 0}, 12, {2018, 1, 15, 0, 0, 0, 0}},
        {{2017, 1, 15, 0, 0, 0, 0}, -13, {2015, 12, 15, 0, 0, 0, 0}},
        {{2017, 12, 31, 0, 0, 0, 0}, 2, {2018, 2, 28, 0, 0, 0, 0}},
        {{2017, 5, 31, 1, 2, 3, 4}, 0, {2017, 5, 31, 1, 2, 3, 4}},
        {{1899, 12, 29, 6, 0, 0, 0}, 1, {1900, 1, 29, 6, 0, 0, 0}},
        {{1900, 1, 29, 6, 0, 0, 0}, -1, {1899, 12, 29, 6, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.from));
        EXPECT_EQ(decode(IncMonth(encode(c.from), c.months)), c.to);
    }
    // 1899-12-29 06:00 plus one month is 1900-01-29 06:00, day 30 and a quarter. Adding 31 days to
    // the double would give 29.75, which is the wrong day and the wrong time.
    EXPECT_DOUBLE_EQ(IncMonth(-1.25), 30.25);
    EXPECT_EQ(decode(IncMonth(encode({2017, 8, 13, 0, 0, 0, 0}))), Fields({2017, 9, 13, 0, 0, 0, 0}));
    // A step that leaves years 1 to 9999 raises at either end instead of returning a value that
    // cannot be decoded.
    EXPECT_THROW(IncMonth(EncodeDate(9999, 12, 1)), EConvertError);
    EXPECT_THROW(IncMonth(EncodeDate(1, 1, 31), -1), EConvertError);
}

TEST(DateTimeLocal, QDateTimeConversionsUseLocalTime) {
    const QDateTime local(QDate(2017, 7, 13), QTime(10, 20, 30, 40), Qt::LocalTime);
    EXPECT_EQ(DateTimeToQDateTime(sample), local);
    // QDateTime compares moments, so a UTC result for the same instant would pass the check above.
    // The time specification therefore has to be tested by itself.
    EXPECT_EQ(DateTimeToQDateTime(sample).timeSpec(), Qt::LocalTime);
    EXPECT_DOUBLE_EQ(QDateTimeToDateTime(local), sample);
    // A UTC argument is converted to local time before its fields are read, so both forms of the
    // same instant give one value.
    EXPECT_DOUBLE_EQ(QDateTimeToDateTime(local.toUTC()), sample);
    EXPECT_DOUBLE_EQ(QDateTimeToDateTime(QDateTime(QDate(1899, 12, 29), QTime(6, 0))), -1.25);
    // An invalid QDateTime and a year past 9999 both raise, although Qt itself can represent the
    // latter.
    EXPECT_THROW(QDateTimeToDateTime(QDateTime()), EConvertError);
    EXPECT_THROW(QDateTimeToDateTime(QDateTime(QDate(10000, 1, 1), QTime(12, 0))), EConvertError);
}

TEST(DateTimeLocal, NowLiesBetweenTwoReadingsOfTheClock) {
    // The order of the three readings is the test: Now has to fall between the two clock readings.
    // Equality is allowed because the calls can land in the same millisecond.
    const TDateTime before = QDateTimeToDateTime(QDateTime::currentDateTime());
    const TDateTime now = Now();
    const TDateTime after = QDateTimeToDateTime(QDateTime::currentDateTime());
    EXPECT_LE(CompareDateTime(before, now), 0);
    EXPECT_LE(CompareDateTime(now, after), 0);
    const TDateTime date = Date();
    EXPECT_EQ(date, std::floor(date));
    const TDateTime time = Time();
    EXPECT_GE(time, 0);
    EXPECT_LT(time, 1);
}

// --- formatting -------------------------------------------------------------------------

namespace {

// The Russian profile with names fixed here, so that the tables do not depend on the
// locale data of the Qt build.
TFormatSettings namedSettings() {
    // The arrays count from 0: index 6 is July, and index 4 is Thursday because the week starts
    // with Sunday at 0. Only these entries are fixed, since the rows that print names use sample,
    // a Thursday in July.
    TFormatSettings s = TFormatSettings::Russian();
    s.ShortMonthNames[6] = QStringLiteral("июл");
    s.LongMonthNames[6] = QStringLiteral("Июль");
    s.ShortDayNames[4] = QStringLiteral("Чт");
    s.LongDayNames[4] = QStringLiteral("четверг");
    s.TimeAMString = QStringLiteral("ДП");
    s.TimePMString = QStringLiteral("ПП");
    return s;
}

// One row of the pattern table: a format, the value to print and the exact text expected under
// namedSettings.
struct FormatCase {
    const char16_t* format;
    TDateTime value;
    const char16_t* expected;
};

} // namespace

TEST(FormatDateTime, PatternTable) {
    const TDateTime afternoon = EncodeDateTime(2017, 7, 13, 15, 5, 9, 7);
    const TDateTime midnight = EncodeDate(2017, 7, 13);
    const TDateTime noon = EncodeDateTime(2017, 7, 13, 12, 30, 0, 0);
    const TDateTime year5 = EncodeDate(5, 1, 2);
    // An "m" is a minute when the last field before it is an hour, with just literals or
    // separators in between, and a month otherwise. A slashed marker such as am/pm prints in the
    // case it was typed, while ampm takes its text from the settings. A marker switches an hour to
    // the 12-hour clock even when it stands before it, as in "am/pm h". The "c" format leaves the
    // time out only at exact midnight: one millisecond later it prints 0:00:00.
    const FormatCase cases[] = {
        {u"yyyy-mm-dd", sample, u"2017-07-13"},
        {u"YYYY-MM-DD", sample, u"2017-07-13"},
        {u"HH:MM:SS.ZZZ", sample, u"10:20:30.040"},
        {u"hh:nn:ss.zzz", sample, u"10:20:30.040"},
        {u"h:m:s", afternoon, u"15:5:9"},
        {u"hh:mm", afternoon, u"15:05"},
        {u"hh' ч 'mm", sample, u"10 ч 20"}, // literals between keep "m" a minute
        {u"hh-m", sample, u"10-20"},
        {u"hh d mm", sample, u"10 13 07"}, // another letter in between makes it a month
        {u"hxm", sample, u"10x7"},
        {u"Hm", sample, u"1020"},
        {u"d/m/yy", sample, u"13.7.17"},
        {u"dd.mm", sample, u"13.07"},
        {u"y yy yyy yyyy", sample, u"17 17 2017 2017"},
        {u"yy yyyy", year5, u"05 0005"},
        {u"e ee", year5, u"5 05"},
        {u"z zz zzz", afternoon, u"7 07 007"},
        {u"n nn s ss", afternoon, u"5 05 9 09"},
        {u"ddd dddd mmm mmmm", sample, u"Чт четверг июл Июль"},
        {u"aaa aaaa", sample, u"Чт четверг"},
        {u"ddddd", sample, u"13.07.2017"},
        {u"dddddd", sample, u"13 Июль 2017 г."},
        {u"t", sample, u"10:20"},
        {u"tt", sample, u"10:20:30"},
        {u"c", sample, u"13.07.2017 10:20:30"},
        {u"C", midnight, u"13.07.2017"},
        {u"c", midnight + 1 / msDay, u"13.07.2017 0:00:00"},
        {u"", sample, u"13.07.2017 10:20:30"},
        {u"hh:nn am/pm", afternoon, u"03:05 pm"},
        {u"hh:nn AM/PM", sample, u"10:20 AM"},
        {u"h:nn Am/Pm", afternoon, u"3:05 Pm"},
        {u"h a/p", afternoon, u"3 p"},
        {u"h A/P", sample, u"10 A"},
        {u"h ampm", afternoon, u"3 ПП"},
        {u"h AMPM", sample, u"10 ДП"},
        {u"h am/pm", midnight, u"12 am"},
        {u"h am/pm", noon, u"12 pm"},
        {u"am/pm h", afternoon, u"pm 3"},
        {u"h 'am/pm'", afternoon, u"15 am/pm"},
        {u"h \"am/pm\"", afternoon, u"15 am/pm"},
        {u"h hh am/pm", afternoon, u"15 03 pm"}, // the marker reaches back to the nearest hour only
        {u"am", afternoon, u"a7"},               // not a marker: "a", then a month
        {u"\"text\" d", sample, u"text 13"},
        {u"'dd' dd", sample, u"dd 13"},
        {u"'unclosed dd", sample, u"unclosed dd"},
        {u"[dd] г.", sample, u"[13] г."},
        {u"yyyy-mm-dd hh:nn", -1.25, u"1899-12-29 06:00"},
    };
    const TFormatSettings settings = namedSettings();
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.format).toStdString());
        EXPECT_EQ(FormatDateTime(c.format, c.value, settings), QString::fromUtf16(c.expected));
    }
}

TEST(FormatDateTime, SeparatorsComeFromTheSettings) {
    TFormatSettings s = usSettings();
    // The '/' and ':' in a pattern are placeholders for the configured separators, not literal
    // characters, so this change turns "hh:nn" into 10-20.
    s.TimeSeparator = QLatin1Char('-');
    EXPECT_EQ(FormatDateTime(u"dd/mm/yyyy hh:nn", sample, s), QStringLiteral("13/07/2017 10-20"));
    EXPECT_EQ(FormatDateTime(u"c", sample, s), QStringLiteral("07/13/2017 10-20-30"));
    // A null separator prints nothing, so "dd/mm" gives 1307 and no null character ends up in the
    // text.
    s.DateSeparator = QChar();
    EXPECT_EQ(FormatDateTime(u"dd/mm", sample, s), QStringLiteral("1307"));
}

TEST(FormatDateTime, SettingsPatternsThatNameThemselvesDoNotRecurse) {
    TFormatSettings s = TFormatSettings::Russian();
    // A short date pattern containing "ddddd" refers to itself, as "tt" does in the long time
    // pattern. The inner reference prints nothing. So "c" yields the date, the space left before
    // the inner "ddddd", the space between date and time, and then an empty time, which makes two
    // trailing spaces.
    s.ShortDateFormat = QStringLiteral("dd.mm.yyyy ddddd");
    s.LongTimeFormat = QStringLiteral("tt");
    EXPECT_EQ(FormatDateTime(u"c", sample, s), QStringLiteral("13.07.2017  "));
    EXPECT_EQ(FormatDateTime(u"ddddd", sample, s), QStringLiteral("13.07.2017 "));
}

TEST(FormatDateTime, ProcessSettingsApplyWithoutExplicitOnes) {
    EXPECT_EQ(FormatDateTime(u"c", sample), QStringLiteral("13.07.2017 10:20:30"));
    // Replaces the process settings for the rest of this scope. Other tests call the functions
    // without settings and expect Russian output, so the replacement must not outlive this test.
    TScopedFormatSettings scoped(usSettings());
    EXPECT_EQ(FormatDateTime(u"c", sample), QStringLiteral("07/13/2017 10:20:30"));
    EXPECT_EQ(DateTimeToStr(sample), QStringLiteral("07/13/2017 10:20:30"));
}

TEST(DateTimeToStr, ShortDateThenLongTimeUnlessMidnight) {
    // These values have no milliseconds because the text does not show them: parsing the output
    // again must give back the same double, and 10:20:30.040 would return as 10:20:30. Year 1 is
    // printed with four digits, which lets the parser take it as written and not as a short year.
    const struct {
        TDateTime value;
        const char16_t* russian;
        const char16_t* us;
    } cases[] = {
        {EncodeDateTime(2017, 7, 13, 10, 20, 30, 0), u"13.07.2017 10:20:30", u"07/13/2017 10:20:30"},
        {EncodeDate(2017, 7, 13), u"13.07.2017", u"07/13/2017"},
        {EncodeDateTime(2017, 7, 3, 9, 5, 0, 0), u"03.07.2017 9:05:00", u"07/03/2017 9:05:00"},
        {0.5, u"30.12.1899 12:00:00", u"12/30/1899 12:00:00"},
        {-1.25, u"29.12.1899 6:00:00", u"12/29/1899 6:00:00"},
        {EncodeDate(1, 1, 1), u"01.01.0001", u"01/01/0001"},
    };
    const TFormatSettings us = usSettings();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(DateTimeToStr(c.value), QString::fromUtf16(c.russian));
        EXPECT_EQ(DateTimeToStr(c.value, us), QString::fromUtf16(c.us));
        EXPECT_DOUBLE_EQ(StrToDateTime(DateTimeToStr(c.value)), c.value);
        EXPECT_DOUBLE_EQ(StrToDateTime(DateTimeToStr(c.value, us), us), c.value);
    }
    EXPECT_EQ(DateToStr(sample), QStringLiteral("13.07.2017"));
    EXPECT_EQ(DateToStr(sample, us), QStringLiteral("07/13/2017"));
    EXPECT_EQ(TimeToStr(sample), QStringLiteral("10:20:30"));
    // TimeToStr prints midnight, unlike DateTimeToStr, which leaves the time out there.
    EXPECT_EQ(TimeToStr(EncodeDate(2017, 7, 13)), QStringLiteral("0:00:00"));
    EXPECT_EQ(TimeToStr(0.75, us), QStringLiteral("18:00:00"));
}

// --- parsing ----------------------------------------------------------------------------

TEST(StrToDateTime, ExpandTwoDigitYearUsesTheCenturyWindow) {
    // The result is the first year with the given last two digits that is not earlier than
    // currentYear minus the window. In 2025 with window 50 the limit is 1975, so 75 stays 1975 and
    // 74 becomes 2074. In 2099 with window 10 the limit is 2089, so 5 becomes 2105. Window 0 is a
    // separate case that uses the current century: 17 gives 2017, not 2117.
    const struct {
        int year, window, currentYear, expected;
    } cases[] = {
        {17, 50, 2025, 2017}, {75, 50, 2025, 1975}, {74, 50, 2025, 2074}, {0, 50, 2025, 2000},
        {99, 50, 2025, 1999}, {50, 50, 2000, 1950}, {49, 50, 2000, 2049}, {17, 0, 2025, 2017},
        {99, 0, 2025, 2099},  {5, 10, 2099, 2105},  {95, 10, 2099, 2095},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExpandTwoDigitYear(c.year, c.window, c.currentYear), c.expected)
            << c.year << " window " << c.window << " in " << c.currentYear;
}

namespace {

// One text and the fields it must parse to; a text without a date expects day 0, 1899-12-30.
struct ParseCase {
    const char16_t* text;
    Fields expected;
};

// Checks the Try form and the raising form on each text, so the two cannot drift apart. A failed
// ASSERT leaves only this helper: the remaining rows are skipped, but the calling test goes on.
void expectParses(const ParseCase* begin, const ParseCase* end, const TFormatSettings& settings) {
    for (const ParseCase* c = begin; c != end; ++c) {
        const QString text = QString::fromUtf16(c->text);
        SCOPED_TRACE(text.toStdString());
        TDateTime value = 0;
        ASSERT_TRUE(TryStrToDateTime(text, value, settings));
        EXPECT_EQ(decode(value), c->expected);
        EXPECT_DOUBLE_EQ(StrToDateTime(text, settings), encode(c->expected));
    }
}

// Each text must fail in the Try form and raise in the other. The message has to quote the text as
// it was passed, with its surrounding spaces, so the parser must keep the original and not only a
// trimmed copy.
void expectRejects(std::initializer_list<const char16_t*> texts, const TFormatSettings& settings) {
    for (const char16_t* t : texts) {
        const QString text = QString::fromUtf16(t);
        SCOPED_TRACE(text.toStdString());
        TDateTime value = 123;
        EXPECT_FALSE(TryStrToDateTime(text, value, settings));
        EXPECT_EQ(convertErrorMessage([&] { StrToDateTime(text, settings); }),
                  QStringLiteral("'%1' is not a valid date and time").arg(text));
    }
}

} // namespace

TEST(StrToDateTime, RussianTable) {
    // Digits after the decimal separator are a fraction of a second, not a count of milliseconds:
    // ",5" is 500 ms, ",05" is 50 and ",040" is 40. A single number is accepted as an hour after a
    // date. A separator may follow a complete date. Texts with a time alone land on day 0,
    // 1899-12-30.
    const ParseCase cases[] = {
        {u"13.07.2017", {2017, 7, 13, 0, 0, 0, 0}},
        {u"  13.07.2017  ", {2017, 7, 13, 0, 0, 0, 0}},
        {u"1.2.2017", {2017, 2, 1, 0, 0, 0, 0}},
        {u"13.07.2017.", {2017, 7, 13, 0, 0, 0, 0}},
        {u"29.02.2016", {2016, 2, 29, 0, 0, 0, 0}},
        {u"13.07.0017", {17, 7, 13, 0, 0, 0, 0}}, // four digits are the year as written
        {u"13.07.017", {17, 7, 13, 0, 0, 0, 0}},
        {u"01.01.0001", {1, 1, 1, 0, 0, 0, 0}},
        {u"13.07.2017 10:20", {2017, 7, 13, 10, 20, 0, 0}},
        {u"13.07.2017 10:20:30", {2017, 7, 13, 10, 20, 30, 0}},
        {u"13.07.2017 10:20:30,040", {2017, 7, 13, 10, 20, 30, 40}},
        {u"13.07.2017 10:20:30,5", {2017, 7, 13, 10, 20, 30, 500}},
        {u"13.07.2017 10:20:30,05", {2017, 7, 13, 10, 20, 30, 50}},
        {u"13.07.2017\t  9:05", {2017, 7, 13, 9, 5, 0, 0}},
        {u"13.07.2017 10", {2017, 7, 13, 10, 0, 0, 0}},
        {u"31.12.9999 23:59:59,999", {9999, 12, 31, 23, 59, 59, 999}},
        {u"30.12.1899 12:00", {1899, 12, 30, 12, 0, 0, 0}},
        {u"29.12.1899 06:00", {1899, 12, 29, 6, 0, 0, 0}},
        {u"13.07.2017 3:05 PM", {2017, 7, 13, 15, 5, 0, 0}},
        {u"13.07.2017 3:05pm", {2017, 7, 13, 15, 5, 0, 0}},
        {u"13.07.2017 PM 3:05", {2017, 7, 13, 15, 5, 0, 0}},
        {u"13.07.2017 12:00 AM", {2017, 7, 13, 0, 0, 0, 0}},
        {u"13.07.2017 12:30 PM", {2017, 7, 13, 12, 30, 0, 0}},
        {u"13.07.2017 11:59:59 am", {2017, 7, 13, 11, 59, 59, 0}},
        {u"10:20", {1899, 12, 30, 10, 20, 0, 0}},
        {u" 10:20:30,040 ", {1899, 12, 30, 10, 20, 30, 40}},
        {u"0:00", {1899, 12, 30, 0, 0, 0, 0}},
        {u"23:59:59", {1899, 12, 30, 23, 59, 59, 0}},
    };
    expectParses(std::begin(cases), std::end(cases), TFormatSettings::Russian());
    // The parser has to combine day and time as the encoder does: day -1 with a quarter of a day
    // is -1.25, where simple addition would give -0.75.
    EXPECT_DOUBLE_EQ(StrToDateTime(QStringLiteral("29.12.1899 06:00")), -1.25);
    EXPECT_DOUBLE_EQ(StrToDateTime(QStringLiteral("10:20")), (10 * 60 + 20) / 1440.0);

    // These texts fix the limits of what is accepted: spaces around separators, signs, a time
    // before the date and more than three fraction digits are refused, and a fraction needs
    // seconds before it. With an AM or PM marker the hour must be 1 to 12, so 0:30 AM fails. The
    // last text is a valid date in Arabic-Indic digits, which QChar counts as digits, so the
    // parser has to test for 0 to 9 itself.
    expectRejects({u"",
                   u"   ",
                   u"abc",
                   u"13.07.2017x",
                   u"13.07.2017 x",
                   u"32.07.2017",
                   u"29.02.2017",
                   u"13.13.2017",
                   u"00.07.2017",
                   u"13.07.10000",
                   u"13/07/2017",
                   u"13-07-2017",
                   u"13..2017",
                   u"13.07.",
                   u"13.",
                   u"-13.07.2017",
                   u"13. 07.2017",
                   u"13 .07.2017",
                   u"13.07.201710:20",
                   u"13.07.2017 25:00",
                   u"13.07.2017 24:00",
                   u"13.07.2017 10:60",
                   u"13.07.2017 10:20:60",
                   u"13.07.2017 10:",
                   u"13.07.2017 10:20:",
                   u"13.07.2017 10:20:30,",
                   u"13.07.2017 10:20:30.040",
                   u"13.07.2017 10:20:30,0405",
                   u"13.07.2017 10:20,5",
                   u"13.07.2017 13:00 PM",
                   u"0:30 AM",
                   u"10:20 AM PM",
                   u"10:20 13.07.2017",
                   u"+10:20",
                   u"10 : 20",
                   u"١٣.٠٧.٢٠١٧"},
                  TFormatSettings::Russian());
}

TEST(StrToDateTime, TwoNumbersAndTwoDigitYearsUseTheCurrentYear) {
    // The expected dates are built from the current year, since the parser fills in a missing year
    // from the clock and fixed years would make the test fail later.
    const int year = QDate::currentDate().year();
    const TFormatSettings ru = TFormatSettings::Russian();
    EXPECT_DOUBLE_EQ(StrToDate(QStringLiteral("13.07"), ru), EncodeDate(year, 7, 13));
    EXPECT_DOUBLE_EQ(StrToDateTime(QStringLiteral("13.07 10:20"), ru),
                     EncodeDateTime(year, 7, 13, 10, 20, 0, 0));
    EXPECT_DOUBLE_EQ(StrToDate(QStringLiteral("7/13"), usSettings()), EncodeDate(year, 7, 13));

    // Window 50: two digits name a year from fifty years back to forty-nine ahead.
    const auto twoDigits = [](int y) {
        // Padded to two digits with a zero, so 2005 becomes "05"; a single digit is tested
        // separately below.
        return QStringLiteral("13.07.%1").arg(y % 100, 2, 10, QLatin1Char('0'));
    };
    EXPECT_DOUBLE_EQ(StrToDate(twoDigits(year), ru), EncodeDate(year, 7, 13));
    // The two ends of the window, one hundred years in all. With 2025 as the current year, "75"
    // has to give 1975 and "74" has to give 2074.
    EXPECT_DOUBLE_EQ(StrToDate(twoDigits(year - 50), ru), EncodeDate(year - 50, 7, 13));
    EXPECT_DOUBLE_EQ(StrToDate(twoDigits(year + 49), ru), EncodeDate(year + 49, 7, 13));
    // A one-digit year goes through the same window as a two-digit one, so "5" means the same as
    // "05".
    EXPECT_DOUBLE_EQ(StrToDate(QStringLiteral("13.07.%1").arg(year % 10), ru),
                     EncodeDate(ExpandTwoDigitYear(year % 10, 50, year), 7, 13));
    TFormatSettings noWindow = ru;
    noWindow.TwoDigitYearCenturyWindow = 0;
    // Without a window the two digits stay in the current century. In 2025 the text ends in "75"
    // and the result is 2000 + 75 = 2075, not 1975.
    EXPECT_DOUBLE_EQ(StrToDate(twoDigits(year - 50), noWindow),
                     EncodeDate(year / 100 * 100 + (year - 50) % 100, 7, 13));
}

TEST(StrToDateTime, OtherLayoutsThroughExplicitSettings) {
    const ParseCase usCases[] = {
        {u"07/13/2017", {2017, 7, 13, 0, 0, 0, 0}},
        {u"7/3/2017 10:20:30.5", {2017, 7, 3, 10, 20, 30, 500}},
        {u"07/13/2017 3:05:09 PM", {2017, 7, 13, 15, 5, 9, 0}},
    };
    expectParses(std::begin(usCases), std::end(usCases), usSettings());
    // The first text fails because its month would be 13, so the parser must not swap day and
    // month to rescue it. The others carry the Russian date or decimal separator.
    expectRejects({u"13/07/2017", u"13.07.2017", u"07/13/2017 10:20:30,5"}, usSettings());

    TFormatSettings iso = TFormatSettings::Russian();
    // The order of year, month and day in the input is taken from the short date pattern, so
    // changing it here is enough to read year-first dates.
    iso.ShortDateFormat = QStringLiteral("yyyy-mm-dd");
    iso.DateSeparator = QLatin1Char('-');
    const int year = QDate::currentDate().year();
    const ParseCase isoCases[] = {
        {u"2017-07-13", {2017, 7, 13, 0, 0, 0, 0}},
        {u"2017-07-13 10:20", {2017, 7, 13, 10, 20, 0, 0}},
        {u"07-13", {year, 7, 13, 0, 0, 0, 0}}, // without the year the rest keeps its order
    };
    expectParses(std::begin(isoCases), std::end(isoCases), iso);
    // The first text is read as year 13, month 7, day 2017 and the second as month 13; both are
    // refused and not reordered.
    expectRejects({u"13-07-2017", u"2017-13-07"}, iso);

    TFormatSettings named = usSettings();
    named.TimeAMString = QStringLiteral("ДП");
    named.TimePMString = QStringLiteral("ПП");
    // Markers from the settings match in any case, also for Cyrillic letters. The plain AM and PM
    // stay valid beside them, as the next check shows.
    EXPECT_EQ(decode(StrToDateTime(QStringLiteral("07/13/2017 3:05 пп"), named)),
              Fields({2017, 7, 13, 15, 5, 0, 0}));
    EXPECT_EQ(decode(StrToDateTime(QStringLiteral("07/13/2017 3:05 PM"), named)),
              Fields({2017, 7, 13, 15, 5, 0, 0}));
}

TEST(StrToDateTime, DateOnlyAndTimeOnlyParsersAndTheirErrors) {
    const TFormatSettings ru = TFormatSettings::Russian();
    EXPECT_DOUBLE_EQ(StrToDate(QStringLiteral(" 13.07.2017 ")), 42929);
    EXPECT_DOUBLE_EQ(StrToDate(QStringLiteral("13.07.2017"), ru), 42929);
    EXPECT_DOUBLE_EQ(StrToTime(QStringLiteral("10:20:30,040")), 37230040 / msDay);
    EXPECT_DOUBLE_EQ(StrToTime(QStringLiteral("3:05 PM"), ru), (15 * 60 + 5) / 1440.0);

    // The date parser refuses a text with a time and the time parser one with a date, instead of
    // dropping the extra part. Each error names the kind that was asked for: a valid date, or a
    // valid time.
    EXPECT_EQ(convertErrorMessage([&] { StrToDate(QStringLiteral("13.07.2017 10:20")); }),
              QStringLiteral("'13.07.2017 10:20' is not a valid date"));
    EXPECT_EQ(convertErrorMessage([&] { StrToDate(QStringLiteral("10:20"), ru); }),
              QStringLiteral("'10:20' is not a valid date"));
    EXPECT_EQ(convertErrorMessage([&] { StrToTime(QStringLiteral("13.07.2017")); }),
              QStringLiteral("'13.07.2017' is not a valid time"));
    EXPECT_EQ(convertErrorMessage([&] { StrToTime(QStringLiteral(" 25:00 "), ru); }),
              QStringLiteral("' 25:00 ' is not a valid time"));

    // One variable serves two failing calls, each of which must leave the 7 in place; only the
    // successful calls after them overwrite it. June has 30 days, so the 31st fails.
    TDateTime value = 7;
    EXPECT_FALSE(TryStrToDate(QStringLiteral("31.06.2017"), value));
    EXPECT_FALSE(TryStrToTime(QStringLiteral("10:20 x"), value, ru));
    EXPECT_EQ(value, 7);
    EXPECT_TRUE(TryStrToTime(QStringLiteral("10:20"), value));
    EXPECT_TRUE(TryStrToDateTime(QStringLiteral("13.07.2017 10:20"), value));
    EXPECT_EQ(decode(value), Fields({2017, 7, 13, 10, 20, 0, 0}));
}
