/*
 * Runs the conversions between typed values and their texts through one table, once with a comma
 * and once with a point as decimal separator. Each row names a routine, and routines() wraps that
 * routine as a function from type and text to text, so results of different C++ types compare as
 * strings. Rows that must fail give the class name of the exception in place of a result. Smaller
 * tests then pin the error for an unknown type, the type names and ordinals, and the published
 * limits.
 */
#include "core/NDataTypes.h"
#include "core/NError.h"
#include "core/NStringUtils.h"

#include "platform/FormatSettings.h"
#include "platform/SysUtils.h"
#include "support/Printers.h"

#include <gtest/gtest.h>

#include <functional>

using namespace nux;

namespace {

// '#' in inputs and results stands for the decimal separator of the run.
QString withSeparator(const char* text, QChar separator) {
    // Each '#' is replaced, so a row cannot contain a literal one. The points in dates are written
    // directly and stay points in both runs.
    return QString::fromUtf8(text).replace(QLatin1Char('#'), separator);
}

using Routine = std::function<QString(TNDataType, const QString&)>;

// The table is built on the first call and then reused. The wrappers even out the argument order,
// since some routines take the value first and others the type. Several parse their input or
// format their result with the current format settings, so they must be called while the separator
// of the run is set.
const std::map<std::string, Routine>& routines() {
    static const std::map<std::string, Routine> table = {
        {"ValToStr", [](TNDataType t, const QString& v) { return ValToStr(v, t); }},
        {"StrToVal", [](TNDataType t, const QString& v) { return StrToVal(t, v); }},
        {"ValToDateTime",
         [](TNDataType t, const QString& v) { return DateTimeToNString(ValToDateTime(v, t)); }},
        {"ValToCurr", [](TNDataType t, const QString& v) { return plat::CurrToStr(ValToCurr(v, t)); }},
        {"ValToLong", [](TNDataType t, const QString& v) { return plat::IntToStr(ValToLong(v, t)); }},
        {"DateTimeToVal",
         [](TNDataType t, const QString& v) { return DateTimeToVal(t, plat::StrToFloat(v)); }},
        {"CurrToVal", [](TNDataType t, const QString& v) { return CurrToVal(t, plat::StrToCurr(v)); }},
        {"LongToVal", [](TNDataType t, const QString& v) { return LongToVal(t, plat::StrToInt64(v)); }},
    };
    return table;
}

// One row of the table. The flag defaults to false, so rows that give a result leave it out.
struct MatrixCase {
    const char* routine;
    TNDataType type;
    const char* input;
    const char* expected; // a result, or the class name of the exception raised
    bool raises = false;
};

// Dates count days from 1899-12-30: 2 is 1900-01-01, and 1.5 is noon on 1899-12-31. Going to an
// integer, a date-time rounds halves to even, so 2.5 gives 2 and 3.5 gives 4, while currency drops
// its fraction, so 2.9999 gives 2 and -2.9999 gives -2. Currency keeps four decimals and ends at
// 922337203685477.5807, so 922337203685478 fails, although 922337203685477 passes. An empty text
// counts as 0 in conversions to numbers but stays empty in StrToVal.
const MatrixCase matrix[] = {
    // display texts
    {"ValToStr", dtString, "abc", "abc"},
    {"ValToStr", dtDateTime, "", ""},
    {"ValToStr", dtDateTime, "2017-07-13T10:20:30.040", "13.07.2017 10:20:30"},
    {"ValToStr", dtDateTime, "2017-07-13", "13.07.2017"},
    {"ValToStr", dtLong, "12x", "12x"},
    {"ValToStr", dtCurrency, "2#5", "2#5"},
    {"ValToStr", dtBCD, "", ""},
    {"ValToStr", dtBCD, "-12#340", "-12#34"},
    {"ValToStr", dtBinary, "", "ENError", true},
    // typed input comes back canonical, never as typed
    {"StrToVal", dtString, " a ", " a "},
    {"StrToVal", dtDateTime, "", ""},
    {"StrToVal", dtDateTime, "13.07.2017 10:20:30", "2017-07-13T10:20:30.000"},
    {"StrToVal", dtDateTime, "32.07.2017", "EConvertError", true},
    {"StrToVal", dtLong, "", ""},
    {"StrToVal", dtLong, "12x", "EConvertError", true},
    {"StrToVal", dtLong, " 0012", "12"},
    {"StrToVal", dtLong, "$1F", "31"},
    {"StrToVal", dtCurrency, "", ""},
    {"StrToVal", dtCurrency, " 1#50 ", "1#5"},
    {"StrToVal", dtCurrency, "abc", "EConvertError", true},
    {"StrToVal", dtBCD, "1", "ENError", true},
    {"StrToVal", dtBinary, "1", "ENError", true},
    // to a date-time
    {"ValToDateTime", dtDateTime, "2017-07-13", "2017-07-13"},
    {"ValToDateTime", dtString, "13.07.2017", "2017-07-13"},
    {"ValToDateTime", dtLong, "2", "1900-01-01"},
    {"ValToDateTime", dtCurrency, "1#5", "1899-12-31T12:00:00.000"},
    {"ValToDateTime", dtBCD, "1", "ENError", true},
    // to currency
    {"ValToCurr", dtString, "", "0"},
    {"ValToCurr", dtString, "2#25", "2#25"},
    {"ValToCurr", dtDateTime, "1899-12-31T12:00:00.000", "1#5"},
    {"ValToCurr", dtLong, "", "0"},
    {"ValToCurr", dtLong, "9223372036854775807", "EConvertError", true},
    {"ValToCurr", dtCurrency, "-0#0001", "-0#0001"},
    {"ValToCurr", dtBinary, "", "ENError", true},
    // to an integer
    {"ValToLong", dtString, "", "0"},
    {"ValToLong", dtLong, "", "0"},
    {"ValToLong", dtLong, "-9223372036854775808", "-9223372036854775808"},
    {"ValToLong", dtCurrency, "2#9999", "2"},
    {"ValToLong", dtCurrency, "-2#9999", "-2"},
    {"ValToLong", dtDateTime, "1899-12-30T12:00:00.000", "0"}, // 0.5 to even
    {"ValToLong", dtDateTime, "1900-01-01T12:00:00.000", "2"}, // 2.5 to even
    {"ValToLong", dtDateTime, "1900-01-02T12:00:00.000", "4"}, // 3.5 to even
    {"ValToLong", dtBCD, "1", "ENError", true},
    // from a date-time
    {"DateTimeToVal", dtString, "42929#5", "13.07.2017 12:00:00"},
    {"DateTimeToVal", dtDateTime, "42929#5", "2017-07-13T12:00:00.000"},
    {"DateTimeToVal", dtLong, "2#5", "2"},
    {"DateTimeToVal", dtLong, "3#5", "4"},
    {"DateTimeToVal", dtCurrency, "0#33333333", "0#3333"},
    {"DateTimeToVal", dtBCD, "1", "ENError", true},
    // from currency
    {"CurrToVal", dtString, "2#5", "2#5"},
    {"CurrToVal", dtLong, "-2#5", "-2"},
    {"CurrToVal", dtDateTime, "1#5", "1899-12-31T12:00:00.000"},
    {"CurrToVal", dtCurrency, "922337203685477#5807", "922337203685477#5807"},
    {"CurrToVal", dtBinary, "1", "ENError", true},
    // from an integer
    {"LongToVal", dtString, "-7", "-7"},
    {"LongToVal", dtDateTime, "2", "1900-01-01"},
    {"LongToVal", dtCurrency, "922337203685477", "922337203685477"},
    {"LongToVal", dtCurrency, "922337203685478", "EInvalidOp", true},
    {"LongToVal", dtBCD, "1", "ENError", true},
};

// The parameter is the decimal separator of the run.
class ConversionMatrix : public testing::TestWithParam<QChar> {};

TEST_P(ConversionMatrix, EveryRoutineAndTypeGivesItsTextOrItsError) {
    // The current settings are copied and only the separator is changed. The scope object has to
    // live through the whole loop, because both the routines and their wrappers depend on it.
    plat::TFormatSettings settings = plat::FormatSettings();
    settings.DecimalSeparator = GetParam();
    plat::TScopedFormatSettings scope(settings);
    for (const MatrixCase& c : matrix) {
        SCOPED_TRACE(std::string(c.routine) + " type " + std::to_string(int(c.type)) + " input '" + c.input +
                     "'");
        const QString input = withSeparator(c.input, GetParam());
        // A row with an unknown routine name throws out_of_range here and does not call an empty
        // function.
        const Routine& routine = routines().at(c.routine);
        if (c.raises) {
            try {
                const QString result = routine(c.type, input);
                // This records the failure without leaving the test, so the remaining rows still
                // run.
                ADD_FAILURE() << "no exception, got " << result.toStdString();
            } catch (const plat::Exception& e) {
                // The handler takes the common base class, so a wrong kind of exception shows up
                // as a differing class name together with its message.
                EXPECT_EQ(e.ClassName(), QString::fromUtf8(c.expected)) << e.Message().toStdString();
            }
        } else {
            EXPECT_EQ(routine(c.type, input), withSeparator(c.expected, GetParam()));
        }
    }
}

// With both separators, a routine that hard-codes either one fails in one of the runs.
INSTANTIATE_TEST_SUITE_P(BothSeparators, ConversionMatrix, testing::Values(QChar(u','), QChar(u'.')));

TEST(NDataTypes, UnknownTypeIsAnENErrorWithCodeMinusOne) {
    try {
        ValToStr(QStringLiteral("1"), dtBinary);
        // Reached only when the conversion above did not throw.
        FAIL();
    } catch (const ENError& e) {
        EXPECT_EQ(e.Code(), -1);
        EXPECT_EQ(e.Message(), QStringLiteral("Unknown Data type"));
    }
}

TEST(NDataTypes, TypeNamesAndOrdinalsAreFixed) {
    // The names stand in the order of the enumerators, one for each of the NDataTypeCount types,
    // since the loop uses the ordinal as index.
    const char* names[] = {"dtString", "dtDateTime", "dtLong", "dtCurrency", "dtBCD", "dtBinary"};
    for (int i = 0; i < NDataTypeCount; ++i) {
        EXPECT_EQ(NDataTypeName(TNDataType(i)), QString::fromLatin1(names[i]));
        TNDataType found = dtBinary;
        // The upper-case spelling must find the type too, so the lookup ignores case.
        ASSERT_TRUE(NDataTypeFromName(QString::fromLatin1(names[i]).toUpper(), found));
        EXPECT_EQ(found, TNDataType(i));
    }
    // Left unset on purpose of the check: for an unknown name only the false result counts, and
    // the variable is not read.
    TNDataType none;
    EXPECT_FALSE(NDataTypeFromName(QStringLiteral("dtFloat"), none));
}

TEST(NDataTypes, PublishedLimits) {
    // Both limits fall on midnight, and the text form leaves the time out then. With a time it
    // would look like 2017-07-13T12:00:00.000.
    EXPECT_EQ(DateTimeToNString(MIN_DATE), QStringLiteral("1900-01-01"));
    EXPECT_EQ(DateTimeToNString(MAX_DATE), QStringLiteral("4000-01-01"));
    EXPECT_EQ(MIN_LONG, std::numeric_limits<qint64>::min());
    EXPECT_EQ(MAX_LONG, std::numeric_limits<qint64>::max());
    // The largest value is 64 nines, and the smallest is the same digits behind a minus sign.
    EXPECT_EQ(MAX_BCD, QString(64, QLatin1Char('9')));
    EXPECT_EQ(MIN_BCD, QLatin1Char('-') + QString(64, QLatin1Char('9')));
    EXPECT_EQ(MAX_BCD_VALUE.Precision, 64);
    // The sign sits in the top bit of this byte: 0x80 for the negative limit and 0x00 for the
    // positive one.
    EXPECT_EQ(MIN_BCD_VALUE.SignSpecialPlaces, 0x80);
    EXPECT_EQ(MAX_BCD_VALUE.SignSpecialPlaces, 0x00);
}

} // namespace
