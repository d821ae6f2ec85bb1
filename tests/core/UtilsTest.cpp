/*
 * Pins down the results of a set of free functions for choosing values, wording intervals,
 * converting text, checking masks, and listing or caching files. Tests with many inputs walk a
 * local table and trace the current row, so a new edge case is normally one more row. Intervals
 * are fractions of a day, which makes rounding a recurring concern. The disk tests build temporary
 * folders in fixtures. The help-file tests also change the current folder and clear a cache, state
 * that outlives a single test, so their set-up and tear-down order matters.
 */
#include "core/Utils.h"

#include "platform/DateTime.h"
#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"
#include "platform/StringList.h"
#include "platform/Variant.h"
#include "support/Printers.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>

using namespace nux;

namespace {

// Reads the literal as UTF-8, which the Cyrillic expectations need.
QString u(const char* text) {
    return QString::fromUtf8(text);
}

// Omitted time parts mean midnight. The result counts days, so the difference of two such values
// is an interval in days.
plat::TDateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return plat::EncodeDateTime(y, mo, d, h, mi, s, ms);
}

// --- choice -----------------------------------------------------------------------------

TEST(Choice, PicksByConditionAndNullness) {
    EXPECT_EQ(IfElse(true, 1, 2), 1);
    EXPECT_EQ(IfElse(false, u("a"), u("b")), u("b"));
    EXPECT_EQ(IfElse(true, plat::Variant(1), plat::Variant(u("x"))), plat::Variant(1));
    EXPECT_EQ(IfElse(false, plat::Variant(1), plat::Variant(u("x"))), plat::Variant(u("x")));

    EXPECT_EQ(IfNull(plat::Variant::Null(), plat::Variant(5)), plat::Variant(5));
    EXPECT_EQ(IfNull(plat::Variant(3), plat::Variant(5)), plat::Variant(3));
    // Only Null is replaced; an unassigned value is a value.
    EXPECT_TRUE(IfNull(plat::Variant(), plat::Variant(5)).IsEmpty());

    // The blank value of each type counts as missing: an empty string, zero or a null pointer. Any
    // other value is kept, including -1.
    EXPECT_EQ(Nvl(QString(), u("d")), u("d"));
    EXPECT_EQ(Nvl(u("s"), u("d")), u("s"));
    EXPECT_EQ(Nvl(qint64(0), qint64(7)), 7);
    EXPECT_EQ(Nvl(qint64(-1), qint64(7)), -1);
    EXPECT_EQ(Nvl(0.0, 1.5), 1.5);
    EXPECT_EQ(Nvl(2.5, 1.5), 2.5);
    QObject a, b;
    // The type is spelled out because it cannot be deduced from nullptr.
    EXPECT_EQ(Nvl<QObject>(nullptr, &b), &b);
    EXPECT_EQ(Nvl(&a, &b), &a);
    void* none = nullptr;
    EXPECT_EQ(Nvl(none, static_cast<void*>(&b)), &b);
    const auto shared = std::make_shared<int>(1);
    EXPECT_EQ(Nvl(std::shared_ptr<int>(), shared), shared);
}

TEST(Choice, IdsAreDecimalTextAndBadTextRaises) {
    EXPECT_EQ(StrToId(u("123456789012")), 123456789012LL);
    EXPECT_EQ(StrToId(u("-5")), -5);
    // The lowest 64-bit value is built by subtraction, since its digits without the sign do not
    // fit a signed literal.
    EXPECT_EQ(IdToStr(-9223372036854775807LL - 1), u("-9223372036854775808"));
    EXPECT_THROW(StrToId(u("12a")), plat::EConvertError);
    // An empty text raises as well; it is not read as id 0.
    EXPECT_THROW(StrToId(QString()), plat::EConvertError);
}

// --- intervals and counted words --------------------------------------------------------

TEST(NumWordTail, ChoosesTheRussianFormAfterTheNumber) {
    // The last digit picks the form, so 21 and 101 go with 1, but the teens override it: 11 and
    // 111 take the third form. A fraction takes the second form, a negative number the third, even
    // -1. The value 1e20 lies beyond 64-bit integers and must still give an answer.
    const struct {
        double number;
        const char* expected;
    } cases[] = {
        {0, "дней"},   {1, "день"},    {2, "дня"},        {5, "дней"},   {11, "дней"},
        {12, "дней"},  {14, "дней"},   {21, "день"},      {22, "дня"},   {101, "день"},
        {111, "дней"}, {112, "дней"},  {1.5, "дня"},      {2.5, "дня"},  {-1, "дней"},
        {-2, "дней"},  {1e20, "дней"}, {1000001, "день"}, {3004, "дня"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(NumWordTail(c.number, u("день"), u("дня"), u("дней")), u(c.expected));
    }
}

TEST(IntervalToStr, WritesTheIntervalInEachFormat) {
    // One day is 1.0 and has 1440 minutes.
    const plat::TDateTime minute = 1.0 / 1440;
    // The sign is dropped and a year is always 365 days: 400.5 days become 1 year and 35 days,
    // with the half day left out by tfAuto. That format picks its two units by size, whereas the
    // others fix them and carry everything larger into the first: 1.5 days are 36 hours in
    // tfHours, and three days and an hour are 73:00:00 in tfClock. Milliseconds are padded to
    // three digits.
    const struct {
        plat::TDateTime interval;
        TTimeFormat format;
        const char* expected;
    } cases[] = {
        {400.5, tfAuto, "1 год 35 дней"},
        {-400.5, tfAuto, "1 год 35 дней"},
        {1.5, tfDays, "1 день 12 ч"},
        {1.5, tfAuto, "1 день 12 ч"},
        {90 * minute, tfClock, "01:30:00"},
        {90 * minute, tfAuto, "1 ч 30 мин"},
        {21, tfAuto, "21 день 0 ч"},
        {5 * 365, tfAuto, "5 лет 0 дней"},
        {2 * 365 + 3, tfYears, "2 года 3 дня"},
        {plat::EncodeTime(0, 2, 5, 0), tfAuto, "2 мин 5 с"},
        {0, tfAuto, "0 с"},
        {400 + plat::EncodeTime(5, 6, 7, 0), tfFull, "1 год 35 дней 5 ч 6 мин 7 с"},
        {2 * 365, tfFull, "2 года 0 дней 0 ч 0 мин 0 с"},
        {1.5 + plat::EncodeTime(0, 7, 0, 0), tfDaysLong, "1 день 12 ч 7 мин"},
        {1.5, tfHours, "36 ч 0 мин"},
        {1.5 + plat::EncodeTime(0, 0, 9, 0), tfHoursLong, "36 ч 0 мин 9 с"},
        {plat::EncodeTime(2, 0, 1, 0), tfMinutes, "120 мин 1 с"},
        {2 * minute, tfSeconds, "120 с"},
        {plat::EncodeTime(0, 0, 5, 7), tfMSecs, "5 с 007 мс"},
        {plat::EncodeTime(0, 1, 0, 250), tfMSecs, "60 с 250 мс"},
        {plat::EncodeTime(1, 2, 3, 4), tfTimer, "01:02:03.004"},
        {0, tfTimer, "00:00:00.000"},
        {3 + plat::EncodeTime(1, 0, 0, 0), tfClock, "73:00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(IntervalToStr(c.interval, c.format), u(c.expected));
    }
}

// A whole number of seconds or minutes is rarely a whole number once multiplied out of a day
// fraction; rounding to milliseconds first keeps it whole.
TEST(IntervalToStr, DoesNotLoseASecondToTruncation) {
    EXPECT_EQ(IntervalToStr(plat::EncodeTime(0, 0, 3, 0), tfAuto), u("3 с"));
    EXPECT_EQ(IntervalToStr(3.0 / 86400, tfSeconds), u("3 с"));
    // Both dates have a large whole part, so their difference holds the half hour less exactly
    // than 30.0 / 1440 would. Without rounding it could come out as 29 minutes 59 seconds.
    EXPECT_EQ(IntervalToStr(at(2020, 1, 1, 10, 30) - at(2020, 1, 1, 10, 0), tfAuto), u("30 мин 0 с"));
    EXPECT_EQ(IntervalToStr(plat::EncodeTime(10, 30, 0, 0) - plat::EncodeTime(10, 0, 0, 0), tfClock),
              u("00:30:00"));
    // Truncation errors strike only some values, so a whole range of seconds is tried.
    for (int s = 1; s <= 600; ++s) {
        SCOPED_TRACE(s);
        // ASSERT stops at the first bad second instead of reporting up to 600 of them.
        ASSERT_EQ(IntervalToStr(s / 86400.0, tfSeconds), QString::number(s) + u(" с"));
    }
}

TEST(IntervalToStr, RaisesForValuesBeyondDates) {
    // Infinity, NaN and 1e300 have no integer count of milliseconds, and converting them to an
    // integer is undefined in C++, so an exception must come first.
    EXPECT_THROW(IntervalToStr(std::numeric_limits<double>::infinity()), plat::EInvalidOp);
    EXPECT_THROW(IntervalToStr(std::numeric_limits<double>::quiet_NaN()), plat::EInvalidOp);
    EXPECT_THROW(IntervalToStr(1e300), plat::EInvalidOp);
}

// --- text and numbers -------------------------------------------------------------------

TEST(TextRoutines, ParametersAndCharacters) {
    // Names are matched without regard to case, and an absent name gives an empty text. Quotes go
    // around the whole pair, not just the value, and let the value contain a space.
    EXPECT_EQ(InvokeParam(u("a=1,b=2"), u("b")), u("2"));
    EXPECT_EQ(InvokeParam(u("a=1,b=2"), u("B")), u("2"));
    EXPECT_EQ(InvokeParam(u("a=1,b=2"), u("c")), QString());
    EXPECT_EQ(InvokeParam(u("\"title=x y\",n=3"), u("title")), u("x y"));

    // The carriage return is added only between two non-empty lists, so an empty side leaves no
    // stray separator.
    EXPECT_EQ(MergeParams(u("a"), QString()), u("a"));
    EXPECT_EQ(MergeParams(QString(), u("b")), u("b"));
    EXPECT_EQ(MergeParams(u("a"), u("b")), u("a\rb"));

    EXPECT_EQ(GetFillsString(3, QLatin1Char('x')), u("xxx"));
    EXPECT_EQ(GetFillsString(0, QLatin1Char('x')), QString());
    // A negative count behaves like zero.
    EXPECT_EQ(GetFillsString(-2, QLatin1Char('x')), QString());
    EXPECT_EQ(CharToInt(QLatin1Char('7')), 7);
    EXPECT_EQ(CharToInt(QLatin1Char('0')), 0);
}

TEST(TextRoutines, IsNumberTakesOnlyDecimalDigits) {
    // In the second loop the slash and colon sit directly before 0 and after 9 and catch a range
    // that is off by one. U+0130 and the Cyrillic а, U+0430, both end in byte 0x30, the code of 0,
    // so they catch a test that looks at the low byte alone.
    for (char16_t c = u'0'; c <= u'9'; ++c)
        EXPECT_TRUE(IsNumber(QChar(c))) << char(c);
    // These share the low byte pattern of the digits.
    for (char16_t c : {u'/', u':', u'p', u'y', u'а', u'й', u'\x0130', u' ', u'\0'})
        EXPECT_FALSE(IsNumber(QChar(c))) << int(c);
}

TEST(TextRoutines, LangStrWritesScriptLiterals) {
    // Quoted runs and # codes in decimal follow each other without an operator, and a quote inside
    // a run is doubled: a'b plus a line feed becomes 'a''b'#10. An empty text still needs a pair
    // of quotes. U+00BF is written as a code while U+00C0 stays quoted, and Cyrillic letters are
    // written as codes.
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"", "''"},
        {"a'b\n", "'a''b'#10"},
        {"\n", "#10"},
        {"'", "''''"},
        {"x\ty", "'x'#9'y'"},
        {"Привет", "#1055#1088#1080#1074#1077#1090"},
        {"a Б", "'a '#1041"},
        {"\x7f", "'\x7f'"},
        {"\xc2\x80", "#128"},
        {"\xc2\xbf\xc3\x80", "#191'\xc3\x80'"},
        {"\xc3\xbf", "'\xc3\xbf'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(LangStr(u(c.text)), u(c.expected));
    }
}

TEST(TextRoutines, ClassIsFollowsTheAncestry) {
    // A class matches its own name and those of its ancestors, in any letter case. A null class
    // matches nothing.
    EXPECT_TRUE(ClassIs(&QLineEdit::staticMetaObject, u"QLineEdit"));
    EXPECT_TRUE(ClassIs(&QLineEdit::staticMetaObject, u"qwidget"));
    EXPECT_TRUE(ClassIs(&QLineEdit::staticMetaObject, u"QObject"));
    EXPECT_FALSE(ClassIs(&QLineEdit::staticMetaObject, u"QComboBox"));
    EXPECT_FALSE(ClassIs(nullptr, u"QObject"));

    // The same rules hold for the class information of the plat exceptions, which is not a Qt
    // meta-object.
    EXPECT_TRUE(ClassIs(plat::EOverflow::StaticClassInfo(), u"EOverflow"));
    EXPECT_TRUE(ClassIs(plat::EOverflow::StaticClassInfo(), u"emathError"));
    EXPECT_TRUE(ClassIs(plat::EOverflow::StaticClassInfo(), u"Exception"));
    EXPECT_FALSE(ClassIs(plat::EOverflow::StaticClassInfo(), u"EConvertError"));
}

TEST(TextRoutines, MkFIOWithAndWithoutSurname) {
    // With a surname the other names shrink to initials; without one they are written in full. An
    // initial for the patronymic needs a first name before it, so an empty first name leaves the
    // surname alone.
    const struct {
        const char* first;
        const char* surname;
        const char* patronymic;
        const char* expected;
    } cases[] = {
        {"Иван", "Петров", "Сергеевич", "Петров И.С."},
        {"Иван", "Петров", "", "Петров И."},
        {"", "Петров", "Сергеевич", "Петров"},
        {"", "Петров", "", "Петров"},
        {"Иван", "", "Петрович", "Иван Петрович"},
        {"Иван", "", "", "Иван"},
        {"", "", "Петрович", "Петрович"},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(MkFIO(u(c.first), u(c.surname), u(c.patronymic)), u(c.expected));
    }
}

TEST(TextRoutines, GetAgeCountsWholeYears) {
    // Only completed years count. Someone born on 29 February 2000 is still 0 on 28 February 2001
    // and turns 1 on 1 March. For a date before the birth the result moves toward zero: one day
    // earlier gives 0, and a year and a day earlier gives -1.
    const struct {
        plat::TDateTime birth, date;
        int expected;
    } cases[] = {
        {at(1980, 5, 15), at(2020, 5, 14), 39}, // the day before the birthday
        {at(1980, 5, 15), at(2020, 5, 15), 40},
        {at(1980, 5, 15), at(2020, 12, 31), 40},
        {at(2000, 2, 29), at(2001, 2, 28), 0},
        {at(2000, 2, 29), at(2001, 3, 1), 1},
        {at(2020, 5, 15), at(2020, 5, 14), 0}, // truncated toward zero
        {at(2020, 5, 15), at(2019, 5, 14), -1},
        {at(1980, 5, 15, 23, 0), at(2020, 5, 15, 1, 0), 40}, // the time of day does not count
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(GetAge(c.birth, c.date), c.expected);
    }
}

TEST(TextRoutines, XMLEncodeEscapesMarkupAndLineBreaks) {
    EXPECT_EQ(XMLEncode(u("a&b<c>\"d'e")), u("a&amp;b&lt;c&gt;&quot;d&apos;e"));
    // XML parsers normalise raw line breaks, so a CR LF pair survives only as character
    // references. The tab in the next case is left as it is.
    EXPECT_EQ(XMLEncode(u("x\r\ny")), u("x&#13;&#10;y"));
    EXPECT_EQ(XMLEncode(u("Сумма\t1")), u("Сумма\t1"));
    // Existing entities are not recognised, so text must be encoded exactly once; a second pass
    // turns &amp; into &amp;amp;.
    EXPECT_EQ(XMLEncode(u("&amp;")), u("&amp;amp;"));
}

TEST(TextRoutines, OemTextRoundTrips) {
    const QByteArray oem("\x8f\xe0\xa8\xa2\xa5\xe2 1", 8); // "Привет 1" in code page 866
    EXPECT_EQ(StrDOS2Win(oem), u("Привет 1"));
    EXPECT_EQ(StrWin2Dos(u("Привет 1")), oem);
    // The euro sign has no place in code page 866 and becomes a question mark, so the round trip
    // holds only for characters that the page contains.
    EXPECT_EQ(StrWin2Dos(u("€")), QByteArray("?"));
}

TEST(TextRoutines, CountsAndPicksDelimitedItems) {
    // Matches do not overlap: the search resumes after each hit, so "aaa" contains "aa" once, not
    // twice. An empty pattern counts as 0.
    EXPECT_EQ(CountOfSubstr(u("aa"), u("aaaa")), 2);
    EXPECT_EQ(CountOfSubstr(u("aa"), u("aaa")), 1);
    EXPECT_EQ(CountOfSubstr(u("ab"), u("xabyab")), 2);
    EXPECT_EQ(CountOfSubstr(QString(), u("x")), 0);
    EXPECT_EQ(CountOfSubstr(u("x"), QString()), 0);

    // The count is the number of separators plus one, except that an empty text has no items. A
    // lone separator therefore means two empty items.
    EXPECT_EQ(GetItemsCount(QString(), QLatin1Char(';')), 0);
    EXPECT_EQ(GetItemsCount(u("a"), QLatin1Char(';')), 1);
    EXPECT_EQ(GetItemsCount(u("a;b;c"), QLatin1Char(';')), 3);
    EXPECT_EQ(GetItemsCount(u(";"), QLatin1Char(';')), 2);

    // Indexes start at 0. An index out of range gives the same empty text as an item that is
    // really empty, like the second one in ";;x", so only GetItemsCount can tell the two apart.
    const struct {
        const char* text;
        int index;
        const char* expected;
    } items[] = {
        {"a;b;c", 0, "a"}, {"a;b;c", 1, "b"}, {"a;b;c", 2, "c"}, {"a;b;c", 5, ""}, {"a;b;c", 3, ""},
        {"a;b;c", -1, ""}, {";;x", 1, ""},    {";;x", 2, "x"},   {"", 0, ""},      {"ab", 0, "ab"},
    };
    for (const auto& c : items) {
        SCOPED_TRACE(testing::Message() << c.text << " #" << c.index);
        EXPECT_EQ(GetItem(u(c.text), QLatin1Char(';'), c.index), u(c.expected));
    }
}

TEST(TextRoutines, StringsCatSkipsEmptyListItemsButNotArrayItems) {
    const struct {
        QStringList items;
        const char* expected;
    } cases[] = {
        {{"a", "", "b"}, "a, b"}, {{"", "b", "", "c"}, "b, c"}, {{"", ""}, ""}, {{}, ""}, {{"a"}, "a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        plat::TStringList list;
        for (const QString& item : c.items)
            list.Add(item);
        EXPECT_EQ(StringsCat(u(", "), list), u(c.expected));
    }
    // The array form keeps empty items and their separators, so positions are preserved; the list
    // form above gives "a, b" for the same items.
    EXPECT_EQ(StringsCat(u(", "), QStringList{"a", "", "b"}), u("a, , b"));
    EXPECT_EQ(StringsCat(u(";"), QStringList{}), QString());
}

TEST(TextRoutines, HexadecimalBothWays) {
    // The length is passed because the last byte is zero and would otherwise be taken as the
    // terminator.
    EXPECT_EQ(StrToHex(QByteArray("\x01\xab\x00", 3)), u("01AB00"));
    // Text is first converted to one byte per character, so Я becomes DF, not the two bytes of its
    // UTF-8 form.
    EXPECT_EQ(StrToHex(u("Яa")), u("DF61")); // through code page 1251
    EXPECT_EQ(HexToStr(QByteArray("01ab00")), QByteArray("\x01\xab\x00", 3));
    EXPECT_EQ(HexToStr(u("DFe0")), u("Яа"));
    // Decoding stops at the first pair that is not hexadecimal and keeps what came before: 41
    // gives A, and the 42 after ZZ is never reached. An odd digit at the end, as in "414", is
    // dropped.
    EXPECT_EQ(HexToStr(QByteArray("41ZZ42")), QByteArray("A"));
    EXPECT_EQ(HexToStr(QByteArray("414")), QByteArray("A"));
    EXPECT_EQ(HexToStr(u("41Я2")), u("A"));
    EXPECT_EQ(HexToStr(StrToHex(u("Тест"))), u("Тест"));
}

TEST(TextRoutines, DeletesDashesAndDots) {
    EXPECT_EQ(DeleteDash(u("12-34-5")), u("12345"));
    EXPECT_EQ(DeleteDots(u("1.2.3")), u("123"));
    // Each routine removes its own character only, so dots survive DeleteDash.
    EXPECT_EQ(DeleteDash(u("1.2")), u("1.2"));
}

TEST(TextRoutines, StrToFloatFormatRoundsAsTheFormatShows) {
    plat::TFormatSettings dot = plat::TFormatSettings::Russian();
    dot.DecimalSeparator = QLatin1Char('.');
    dot.ThousandSeparator = QLatin1Char(',');
    // The format always uses a point, while the text uses the separator of the settings, so both
    // settings must give equal results.
    for (const plat::TFormatSettings& settings : {plat::TFormatSettings::Russian(), dot}) {
        const QString sep = settings.DecimalSeparator;
        SCOPED_TRACE(sep.toStdString());
        EXPECT_DOUBLE_EQ(StrToFloatFormat(u("0.00"), u("1") + sep + u("236"), settings), 1.24);
        // A half is rounded away from zero: 2.5 becomes 3, and -0.25 with one decimal becomes -0.3
        // in the last case.
        EXPECT_DOUBLE_EQ(StrToFloatFormat(u("0"), u("2") + sep + u("5"), settings), 3);
        // Text that is not a number gives 0 instead of raising, so a caller cannot tell it from a
        // real zero.
        EXPECT_DOUBLE_EQ(StrToFloatFormat(u("0.00"), u("abc"), settings), 0);
        // Digit grouping in the format must not leak into the number: the thousand separator may
        // not get in the way of the result.
        EXPECT_DOUBLE_EQ(StrToFloatFormat(u("#,##0.00"), u("1234567") + sep + u("891"), settings),
                         1234567.89);
    }
    EXPECT_DOUBLE_EQ(StrToFloatFormat(u("0.0"), u("-0,25")), -0.3);
}

TEST(TextRoutines, ValidateByMaskChecksRequiredPositions) {
    // Positions start at 0: in "12.05.20_0" the blank stands at 8. The characters 0, L and A
    // demand a digit, a letter, and either of them, while C accepts a space or a blank. The marks
    // ! and > take up no position, and a backslash makes the next character a literal that takes
    // one. A value that is empty altogether passes even where digits are required.
    const struct {
        const char* mask;
        const char* value;
        bool valid;
        int position; // when not valid
    } cases[] = {
        {"00.00.0000;1;_", "12.05.2020", true, 0},
        {"00.00.0000;1;_", "12.05.20_0", false, 8},
        {"00.00.0000;1;_", "1x.05.2020", false, 1},
        {"99.99.9999;1;_", "__.__.____", true, 0}, // optional positions are never checked
        {"LL-000", "AB-123", true, 0},
        {"LL-000", "Яж-123", true, 0},
        {"LL-000", "A1-123", false, 1},
        {"LL-000", "AB-12", false, 5}, // a required position past the end
        {"AAA", "a1Я", true, 0},
        {"AAA", "a 1", false, 1},
        {"AAA", "a-1", false, 1},
        {"CCC", "a b", true, 0},
        {"000;0;*", "1*3", false, 1},
        {"0C0;0;*", "1_3", true, 0},
        {"!>LL", "ab", true, 0},
        {"!>LL", "a1", false, 1},
        {"\\L0", "L5", true, 0},
        {"\\L0", "LX", false, 1},
        {"99:00", "12:3x", false, 4},
        {"000", "", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mask << " / " << c.value);
        // No position can be -7, so finding it after a valid value proves that the argument is
        // written only on failure.
        int position = -7;
        EXPECT_EQ(ValidateByMask(u(c.mask), u(c.value), position), c.valid);
        EXPECT_EQ(position, c.valid ? -7 : c.position);
        EXPECT_EQ(ValidateByMask(u(c.mask), u(c.value)), c.valid);
    }
}

TEST(TextRoutines, CurrencyConversionsOfTheRuntimeLibrary) {
    // A raw amount holds ten-thousandths, so 57500 is 5.75. The fraction is cut off toward zero,
    // giving 5, and -5 for the negative amount.
    EXPECT_EQ(CurrToInt64(plat::Currency::FromRaw(57500)), 5);
    EXPECT_EQ(CurrToInt64(plat::Currency::FromRaw(-57500)), -5);
    EXPECT_EQ(Int64ToCurr(5).Raw(), 50000);
    // Multiplied by 10000 this is 9223372036854780000, just above the largest 64-bit value
    // 9223372036854775807, so it must raise instead of wrapping.
    EXPECT_THROW(Int64ToCurr(922337203685478LL), plat::EInvalidOp);
}

// --- files and folders ------------------------------------------------------------------

class FileRoutines : public testing::Test {
protected:
    // Builds one entry for each attribute under test: plain files, a dot file that counts as
    // hidden, a read-only file and a folder. The sizes 5 and 7 are reused by the size test.
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        write(u("a.txt"), "12345");
        write(u("B.TXT"), "");
        write(u("c.dat"), "1234567");
        write(u(".hidden.txt"), "h");
        write(u("ro.txt"), "r");
        // Permissions are reduced only after the content is written, since the file could not be
        // opened for writing afterwards.
        QFile::setPermissions(path(u("ro.txt")), QFileDevice::ReadOwner | QFileDevice::ReadUser);
        ASSERT_TRUE(QDir(FDir.path()).mkdir(u("sub")));
    }

    QString path(const QString& name) const { return FDir.path() + QLatin1Char('/') + name; }
    // ASSERT_TRUE returns from this helper alone and requires it to be void; the calling test goes
    // on.
    void write(const QString& name, const QByteArray& content) const {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // The names are sorted because a folder has no guaranteed order. Sorting goes by character
    // code, which puts B.TXT before a.txt and the dot file first.
    QStringList list(const QString& mask, int attributes) const {
        QStringList names = GetFileList(FDir.path(), mask, attributes).split(u("\r\n"));
        EXPECT_EQ(names.takeLast(), QString()); // every name ends with a line break
        names.sort();
        return names;
    }

    // Removes the folder with its content when the test object is destroyed.
    QTemporaryDir FDir;
};

TEST_F(FileRoutines, ListsEntriesByMaskAndAttributes) {
    // Masks ignore case, so B.TXT matches. The hidden and read-only files stay out until their own
    // bits are added, as in the next call.
    EXPECT_EQ(list(u("*.txt"), faArchive), (QStringList{"B.TXT", "a.txt"}));
    EXPECT_EQ(list(u("*.txt"), faArchive | faHidden | faReadOnly),
              (QStringList{".hidden.txt", "B.TXT", "a.txt", "ro.txt"}));
    EXPECT_EQ(list(u("*"), faDirectory), (QStringList{"sub"}));
    // The mask *.* also matches names without a dot, such as the folder, and sub.* below does too.
    // The entries . and .. are never expected.
    EXPECT_EQ(list(u("*.*"), faAnyFile),
              (QStringList{".hidden.txt", "B.TXT", "a.txt", "c.dat", "ro.txt", "sub"}));
    EXPECT_EQ(list(u("?.txt"), faArchive), (QStringList{"B.TXT", "a.txt"}));
    EXPECT_EQ(list(u("sub.*"), faDirectory), (QStringList{"sub"}));
    EXPECT_EQ(list(u("*a*"), faAnyFile), (QStringList{"a.txt", "c.dat"}));
    EXPECT_EQ(GetFileList(FDir.path(), u("c.*"), faArchive), u("c.dat\r\n"));
    EXPECT_EQ(GetFileList(FDir.path(), u("*.none"), faAnyFile), QString());
    // A missing folder gives the same empty text as a mask without matches.
    EXPECT_EQ(GetFileList(path(u("missing")), u("*"), faAnyFile), QString());
}

TEST_F(FileRoutines, SizeOfTheFirstMatchingEntry) {
    // The name is treated as a mask and compared without regard to case. The result 0 is
    // ambiguous: it stands for a missing file and a folder as well as for an empty file.
    EXPECT_EQ(GetFileSize(path(u("a.txt"))), 5);
    EXPECT_EQ(GetFileSize(path(u("A.TXT"))), 5);
    EXPECT_EQ(GetFileSize(path(u("*.dat"))), 7);
    EXPECT_EQ(GetFileSize(path(u("missing.txt"))), 0);
    EXPECT_EQ(GetFileSize(path(u("sub"))), 0);
}

TEST(FloppyDir, LeavesAFolderOffTheFloppyDrivesAlone) {
    // The current folder belongs to the whole process, so a needless change would affect every
    // relative path used later.
    const QString before = QDir::currentPath();
    ChangeFloppyDir();
    EXPECT_EQ(QDir::currentPath(), before);
}

// Network names begin with two backslashes; such a name is an ordinary relative file name
// here, so the "network" files live in a temporary current folder.
class HelpNetwork : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FShare.isValid());
        // Saved before the switch, because the tests create and look up their network names
        // relative to the current folder.
        FPrevious = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(FShare.path()));
        // Each test starts without local copies; the cache lives as long as the test run.
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + u("/Nuxlib/help"))
            .removeRecursively();
    }
    // Runs before FShare is destroyed, so the temporary folder is no longer current when it gets
    // removed.
    void TearDown() override { QDir::setCurrent(FPrevious); }

    // Stamps the file with a chosen time, because refreshing depends on which copy is newer and
    // files written in quick succession might get equal times.
    static void write(const QString& name, const QByteArray& content, const QDateTime& time) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        ASSERT_TRUE(file.flush()); // a later flush would stamp the file again
        ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
    }
    static QByteArray read(const QString& name) {
        QFile file(name);
        // The marker separates a file that could not be opened from one that is empty.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir FShare;
    QString FPrevious;
    const QString FNetworkName = u("\\\\srv\\share\\help.chm");
    const QDateTime FTime = QDateTime::fromSecsSinceEpoch(1600000000);
};

TEST_F(HelpNetwork, OtherNamesComeBackUnchanged) {
    // An ordinary path, a bare file name and a network name with no file behind it are all handed
    // back as given, so the caller always has a name to use.
    EXPECT_EQ(CheckHelpNetwork(u("/usr/share/help.chm")), u("/usr/share/help.chm"));
    EXPECT_EQ(CheckHelpNetwork(u("help.chm")), u("help.chm"));
    EXPECT_EQ(CheckHelpNetwork(u("\\\\srv\\share\\missing.chm")), u("\\\\srv\\share\\missing.chm"));
}

TEST_F(HelpNetwork, CopiesIntoAPrivateCacheAndRefreshesOnlyNewerFiles) {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    ASSERT_TRUE(QDir().mkpath(documents));
    const QString usersOwn = documents + u("/help.chm");
    // A decoy: same file name, but a year older. If the copy went to the documents folder, this
    // file would look outdated and be overwritten.
    write(usersOwn, "the user's own", FTime.addYears(-1));

    write(FNetworkName, "v1", FTime);
    const QString local = CheckHelpNetwork(FNetworkName);
    // The added slash keeps a sibling folder whose name merely starts the same way from matching.
    EXPECT_TRUE(
        local.startsWith(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + u("/")))
        << local.toStdString();
    EXPECT_TRUE(local.endsWith(u("/help.chm")));
    EXPECT_EQ(read(local), QByteArray("v1"));

    // One minute newer than the cached copy, so the content is replaced while the local name stays
    // the same.
    write(FNetworkName, "v2", FTime.addSecs(60));
    EXPECT_EQ(CheckHelpNetwork(FNetworkName), local);
    EXPECT_EQ(read(local), QByteArray("v2"));

    // Older than the cached copy, so it is ignored although both content and size differ: the time
    // alone decides.
    write(FNetworkName, "v3 older", FTime.addSecs(-60));
    EXPECT_EQ(CheckHelpNetwork(FNetworkName), local);
    EXPECT_EQ(read(local), QByteArray("v2"));

    EXPECT_EQ(read(usersOwn), QByteArray("the user's own"));
}

TEST_F(HelpNetwork, FilesOfTheSameNameOnTwoSharesStayApart) {
    const QString other = u("\\\\srv\\other\\help.chm");
    // Both files get the same time on purpose. If the local name came from the file name alone,
    // the second call would find a copy that is not outdated and return the content of the first
    // share.
    write(FNetworkName, "share", FTime);
    write(other, "other", FTime);
    const QString first = CheckHelpNetwork(FNetworkName);
    const QString second = CheckHelpNetwork(other);
    EXPECT_NE(first, second);
    EXPECT_EQ(read(first), QByteArray("share"));
    EXPECT_EQ(read(second), QByteArray("other"));
}

} // namespace
