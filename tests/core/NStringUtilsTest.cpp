/*
 * Checks the text forms of dates, line breaks, numbers and variants, mostly in both directions.
 * When writing a date-time the value picks the form; when reading, the length of the text does.
 * Input that cannot be converted has to raise, and the tests tell the exception classes apart.
 */
#include "core/NError.h"
#include "core/NStringUtils.h"

#include "platform/DateTime.h"
#include "platform/FormatSettings.h"
#include "platform/SysUtils.h"
#include "platform/Variant.h"
#include "support/Printers.h"

#include <gtest/gtest.h>

using namespace nux;

namespace {

plat::TDateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return plat::EncodeDateTime(y, mo, d, h, mi, s, ms);
}

TEST(NStringDateTime, WritesTheThreeFormsAndReadsThemBack) {
    // 0 gives empty text, a whole day gives the date, a value below one day gives the time (0.5 is
    // noon), and the rest gives both.
    const struct {
        plat::TDateTime value;
        const char* text;
    } cases[] = {
        {0, ""},
        {at(2017, 7, 13), "2017-07-13"},
        {0.5, "12:00:00.000"},
        {at(2017, 7, 13, 10, 20, 30, 40), "2017-07-13T10:20:30.040"},
        {at(1900, 1, 1, 0, 0, 0, 1), "1900-01-01T00:00:00.001"},
        {at(4000, 1, 1, 23, 59, 59, 999), "4000-01-01T23:59:59.999"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DateTimeToNString(c.value), QString::fromLatin1(c.text));
        // Compared as whole milliseconds, since a TDateTime is a floating-point count of days and
        // may differ in its last bits.
        EXPECT_EQ(plat::DateTimeToMilliseconds(NStringToDateTime(QString::fromLatin1(c.text))),
                  plat::DateTimeToMilliseconds(c.value));
    }
}

TEST(NStringDateTime, RoundsTheWholeValueToTheMillisecondBeforeSplitting) {
    // 0.4 ms before midnight rounds up to the full 86400000 ms of the day, so the date moves to
    // the 14th and no time remains. At 0.6 ms the rounding stops at 86399999.
    const plat::TDateTime almostMidnight = at(2017, 7, 13) + (86400000.0 - 0.4) / 86400000.0;
    EXPECT_EQ(DateTimeToNString(almostMidnight), QStringLiteral("2017-07-14"));
    const plat::TDateTime justBefore = at(2017, 7, 13) + (86400000.0 - 0.6) / 86400000.0;
    EXPECT_EQ(DateTimeToNString(justBefore), QStringLiteral("2017-07-13T23:59:59.999"));
}

TEST(NStringDateTime, OutOfRangeValuesRaiseInsteadOfWrapping) {
    EXPECT_THROW(DateTimeToNString(1e12), plat::EConvertError);
    EXPECT_THROW(DateTimeToNString(-1e9), plat::EConvertError);
}

TEST(NStringDateTime, ReadsByLength) {
    const plat::TDateTime full = at(2017, 7, 13, 10, 20, 30, 40);
    // 10 characters are read as a date, 12 as a time, and the rows from 21 to 29 as both. Text
    // after the 23rd character is ignored, so +03:00 does not shift the time. The digits after the
    // point are read as a whole number, not as a fraction.
    const struct {
        const char* text;
        plat::TDateTime expected;
    } cases[] = {
        {"2017/07/13", at(2017, 7, 13)}, // separators are not checked
        {"10:20:30.040", plat::EncodeTime(10, 20, 30, 40)},
        {"2017-07-13T10:20:30.5", at(2017, 7, 13, 10, 20, 30, 5)}, // ".5" is 5 ms
        {"2017-07-13T10:20:30.04", at(2017, 7, 13, 10, 20, 30, 4)},
        {"2017-07-13T10:20:30.040", full},
        {"2017-07-13T10:20:30.0401", full},
        {"2017-07-13T10:20:30.040+03:00", full},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(plat::DateTimeToMilliseconds(NStringToDateTime(QString::fromLatin1(c.text))),
                  plat::DateTimeToMilliseconds(c.expected));
    }
}

TEST(NStringDateTime, UnsupportedLengthsAndBadFieldsRaise) {
    // An unsupported length raises the base Exception with the text in its message. A supported
    // length with a bad field, such as month 13, raises EConvertError.
    const struct {
        const char* text;
        const char* exceptionClass;
    } cases[] = {
        {"2017-07-13T10:20:30", "Exception"}, // 19 characters
        {"2017-07-1", "Exception"},
        {"2017-07-13T10:20:30.040+03:00:00", "Exception"}, // 32 characters
        {"2017-13-01", "EConvertError"},
        {"2017-07-13T25:00:00.000", "EConvertError"},
        {"2017-0x-13", "EConvertError"},
        {"10:20:30.abc", "EConvertError"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            NStringToDateTime(QString::fromLatin1(c.text));
            ADD_FAILURE() << "no exception";
        } catch (const plat::Exception& e) {
            // EConvertError is caught by this handler too, so the class name is what tells the two
            // apart.
            EXPECT_EQ(e.ClassName(), QString::fromLatin1(c.exceptionClass)) << e.Message().toStdString();
            if (e.ClassName() == QStringLiteral("Exception")) {
                EXPECT_EQ(e.Message(), QStringLiteral("Can not convert string to TDateTime: ") +
                                           QString::fromLatin1(c.text));
            }
        }
    }
}

TEST(NStringText, LineBreaksTravelAsLineFeeds) {
    // Only the pair CR LF shrinks to LF; a lone CR or LF stays. On the way back LF becomes CR LF,
    // so a lone LF does not survive the round trip.
    EXPECT_EQ(StringToNString(QStringLiteral("a\r\nb\rc\n")), QStringLiteral("a\nb\rc\n"));
    EXPECT_EQ(NStringToString(QStringLiteral("a\nb")), QStringLiteral("a\r\nb"));
    EXPECT_EQ(NStringToString(StringToNString(QStringLiteral("x\r\ny"))), QStringLiteral("x\r\ny"));
}

TEST(NStringNumbers, IntegerAndCurrencyForms) {
    EXPECT_EQ(LongToNString(-9223372036854775807LL - 1), QStringLiteral("-9223372036854775808"));
    EXPECT_THROW(NStringToLong(QString()), plat::EConvertError);
    // Raw currency counts ten-thousandths: 125000 / 10000 = 12.5.
    EXPECT_EQ(CurrencyToNString(plat::Currency::FromRaw(125000)), QStringLiteral("12,5"));
    EXPECT_EQ(NStringToCurrency(QStringLiteral("12,5")), plat::Currency::FromRaw(125000));
    EXPECT_EQ(BCDToNString(NStringToBCD(QStringLiteral("-0,50"))), QStringLiteral("-0,5"));
}

TEST(NStringVariant, EmptinessComesBeforeTheType) {
    // An empty value gives empty text even for a type that is refused otherwise: Null passes as
    // dtBCD, while 1 as dtBCD raises ENError.
    EXPECT_EQ(VariantToNString(plat::Variant::Null(), dtBCD), QString());
    EXPECT_EQ(VariantToNString(plat::Variant(), dtBinary), QString());
    EXPECT_EQ(VariantToNString(plat::Variant(QString()), dtLong), QString());
    EXPECT_THROW(VariantToNString(plat::Variant(1), dtBCD), ENError);
    EXPECT_EQ(VariantToNString(plat::Variant(QStringLiteral("a\r\nb")), dtString), QStringLiteral("a\nb"));
    EXPECT_EQ(VariantToNString(plat::Variant(42), dtLong), QStringLiteral("42"));
    EXPECT_EQ(VariantToNString(plat::Variant(plat::Currency::FromRaw(25000)), dtCurrency), QStringLiteral("2,5"));
    EXPECT_EQ(VariantToNString(plat::Variant(QStringLiteral("3")), dtCurrency), QStringLiteral("3"));
}

} // namespace
