/*
 * Checks Format, FormatFloat and FormatCurr against tables of inputs and exact output texts. The
 * main tables run inside ForBothSeparators, which calls the checks with a decimal separator, and
 * In converts the expected text to that separator, so one table serves each run. Failing formats
 * go through ErrorOf, which turns the exception into its message for comparison. The tests with
 * TFormatSettings::Invariant pass their settings explicitly and compare the text as it stands.
 */
#include "platform/Format.h"

#include "platform/Exceptions.h"
#include "platform/SysUtils.h"
#include "support/Printers.h"

#include "SeparatorRuns.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace plat;
using nux::test::ForBothSeparators;
using nux::test::In;

namespace {

// Serves both the successful conversions, where expected is the output, and the failing ones,
// where it is the error message.
struct FormatCase {
    QString format;
    std::vector<TVarRec> args;
    QString expected; // ',' stands for the decimal separator
};

TEST(Format, Conversions) {
    // Has more digits than a double can hold exactly, so the cases using it fail if a Currency is
    // formatted by way of a double.
    const Currency max = Currency::MaxValue();
    // Precision means minimum digits for integers, decimals for %f and maximum length for %s;
    // width pads afterwards, so -12 with %8.5d gives -00012 after two spaces. The argument's own
    // size decides %u and %x: -1 gives 8 hex digits as int and 16 as qint64. A star takes its
    // number from the arguments before the value. An index also moves the position for what
    // follows: %1:s %0:s %s reads arguments 1, 0 and 1.
    const FormatCase cases[] = {
        {"%d", {42}, "42"},
        {"%5d|%-5d|", {42, 42}, "   42|42   |"},
        {"%.5d", {-12}, "-00012"},
        {"%8.5d", {-12}, "  -00012"},
        {"%d", {std::numeric_limits<qint64>::min()}, "-9223372036854775808"},
        {"%D", {7}, "7"},
        {"%u", {-1}, "4294967295"},
        {"%u", {qint64(-1)}, "18446744073709551615"},
        {"%x", {255}, "FF"},
        {"%.4x", {255}, "00FF"},
        {"%x", {-1}, "FFFFFFFF"},
        {"%x", {qint64(-1)}, "FFFFFFFFFFFFFFFF"},
        {"%p", {reinterpret_cast<const void*>(0x1234)}, "0000000000001234"},
        {"%e", {1234.5}, "1,23450000000000E+003"},
        {"%.3e", {-1234.5}, "-1,23E+003"},
        {"%f", {1234.5}, "1234,50"},
        {"%.0f", {2.5}, "3"},
        {"%.3f", {0.0005}, "0,001"},
        {"%g", {1e20}, "1E20"},
        {"%g", {0.1}, "0,1"},
        {"%.3g", {1234.5}, "1,23E3"},
        {"%n", {1234567.891}, "1\u00a0234\u00a0567,89"},
        {"%.0n", {-1234567.5}, "-1\u00a0234\u00a0568"},
        {"%m", {-1234.5}, "-1\u00a0234,50 р."},
        {"%.0m", {1234.5}, "1\u00a0235 р."},
        {"%f", {Currency::FromRaw(123450)}, "12,35"}, // exact 12.345, halves away from zero
        {"%.4f", {max}, "922337203685477,5807"},
        {"%m", {max}, "922\u00a0337\u00a0203\u00a0685\u00a0477,58 р."},
        {"%g", {Currency::FromRaw(125000)}, "12,5"},
        {"%e", {Currency::FromRaw(125000)}, "1,25000000000000E+001"},
        {"%s", {"abc"}, "abc"},
        {"%.2s", {"abc"}, "ab"},
        {"%5s|%-5s|", {"abc", "abc"}, "  abc|abc  |"},
        {"%s", {QChar(u'ж')}, "ж"},
        {"Сумма: %s р.", {QString::fromUtf8("десять")}, "Сумма: десять р."},
        {"100%% %s", {"x"}, "100% x"},
        {"%1:s %0:s %s", {"a", "b"}, "b a b"},
        {"%*d|%-*d|", {5, 42, 4, 7}, "   42|7   |"},
        {"%-*.*f|", {8, 1, 2.25}, "2,3     |"},
        {"%.*s", {2, "abc"}, "ab"},
        {"no specs", {}, "no specs"},
    };
    ForBothSeparators([&](QChar separator) {
        for (const FormatCase& c : cases)
            EXPECT_EQ(Format(c.format, c.args), In(c.expected, separator)) << c.format.toStdString();
    });
}

TEST(Format, ExplicitSettings) {
    // Invariant settings use a point for decimals and a comma for groups, so the literal is not
    // passed through In.
    EXPECT_EQ(Format(u"%.2f %n", {1.5, 1234.0}, TFormatSettings::Invariant()), "1.50 1,234.00");
}

// Returns a fixed text when nothing is thrown, so a format that wrongly succeeds shows up as a
// mismatch. Exceptions other than EConvertError pass through and fail the test.
QString ErrorOf(const FormatCase& c) {
    try {
        Format(c.format, c.args);
    } catch (const EConvertError& e) {
        return e.Message();
    }
    return "no exception";
}

TEST(Format, MismatchAndMissingArguments) {
    // Arguments are not converted between kinds: an integer is refused by %f and a double by %d.
    // An unknown conversion is reported as invalid even with no arguments, so it is checked before
    // the argument is fetched. Indexes count from 0, so %2:d needs three arguments. With %*d and a
    // single 5, the star uses it up and none is left for the value.
    const FormatCase cases[] = {
        {"%d", {1.5}, "Format '%d' invalid or incompatible with argument"},
        {"value %d!", {"x"}, "Format 'value %d!' invalid or incompatible with argument"},
        {"%d", {Currency::FromInt64(1)}, "Format '%d' invalid or incompatible with argument"},
        {"%d", {true}, "Format '%d' invalid or incompatible with argument"},
        {"%x", {2.0}, "Format '%x' invalid or incompatible with argument"},
        {"%u", {"1"}, "Format '%u' invalid or incompatible with argument"},
        {"%f", {5}, "Format '%f' invalid or incompatible with argument"},
        {"%m", {"5"}, "Format '%m' invalid or incompatible with argument"},
        {"%s", {5}, "Format '%s' invalid or incompatible with argument"},
        {"%s", {1.5}, "Format '%s' invalid or incompatible with argument"},
        {"%p", {5}, "Format '%p' invalid or incompatible with argument"},
        {"%*d", {"x", 5}, "Format '%*d' invalid or incompatible with argument"},
        {"%z", {5}, "Format '%z' invalid or incompatible with argument"},
        {"%z", {}, "Format '%z' invalid or incompatible with argument"},
        {"abc%", {5}, "Format 'abc%' invalid or incompatible with argument"},
        {"%5", {5}, "Format '%5' invalid or incompatible with argument"},
        {"%.", {5}, "Format '%.' invalid or incompatible with argument"},
        {"%d %d", {1}, "No argument for format '%d %d'"},
        {"%s", {}, "No argument for format '%s'"},
        {"%2:d", {1, 2}, "No argument for format '%2:d'"},
        {"%*d", {5}, "No argument for format '%*d'"},
    };
    for (const FormatCase& c : cases)
        EXPECT_EQ(ErrorOf(c), c.expected) << c.format.toStdString();
}

TEST(Format, ExceptionCreateFmt) {
    const EConvertError e(u"%s: %d of %d", {"rows", 3, 10});
    EXPECT_EQ(e.Message(), "rows: 3 of 10");
}

// --- FormatFloat ------------------------------------------------------------------------

TEST(FormatFloat, PatternLanguage) {
    // Rounding comes first and the rest works on its result. 999.996 becomes 1000.00 and gains a
    // group separator, 9.96 in 0.0E+00 becomes 10.0 and is written 1.0E+01, and 0.001 in 0.00
    // becomes zero and selects the third section. 1.005 is stored slightly below its written
    // value, and taking fifteen digits first is what lets it round up to 1.01. Digits beyond the
    // placeholders before the point are kept, so 0 prints 12345 in full. Quoted text is literal,
    // including a semicolon that would otherwise separate sections.
    const struct {
        const char* format;
        double value;
        const char* expected;
    } cases[] = {
        {"#,##0.00", 1234567.891, "1\u00a0234\u00a0567,89"},
        {"#,##0.00", 999.996, "1\u00a0000,00"},
        {"#,##0", 123, "123"},
        {"#,#", 1234567, "1\u00a0234\u00a0567"},
        {"0.00,", 1234.5, "1234,50"}, // a comma after the point groups nothing
        {"0.0", 0.15, "0,2"},         // fifteen digits first: 0.15, then half away from zero
        {"0.00", 0.125, "0,13"},
        {"0.00", 5.255, "5,26"},
        {"0.00", 1.005, "1,01"},
        {"0", 2.5, "3"},
        {"0", -2.5, "-3"},
        {"0.0", 9.96, "10,0"},
        {"#.##", 0.5, ",5"},
        {"0.##", 1, "1"},
        {"0.##", 1.5, "1,5"},
        {"#0.0#", 5, "5,0"},
        {"#0.0#", 5.25, "5,25"},
        {"#", 0, ""},
        {"00000", 42, "00042"},
        {"0", 12345, "12345"},
        {"#0#", 5, "05"},
        {".00", 0.5, ",50"},
        {".00", 12.5, "12,50"},
        {"0", 1e20, "100000000000000000000"},
        {"0.000", 1e-20, "0,000"},
        {"0.00E+00", 1234.5, "1,23E+03"},
        {"0.00E+00", 0.00012345, "1,23E-04"},
        {"0.00E-00", 1234.5, "1,23E03"},
        {"0.00E-00", 0.00012345, "1,23E-04"},
        {"0.0e+0", 1234.5, "1,2e+3"},
        {"0.00E+00", 0, "0,00E+00"},
        {"00.0E+0", 1234.5, "12,3E+2"},
        {"0.0E+00", 9.96, "1,0E+01"},
        {"0.##E+0000", -2e-10, "-2E-0010"},
        {"0.00;(0.00)", -5.5, "(5,50)"},
        {"0.00;(0.00)", 5.5, "5,50"},
        {"0.00;(0.00);\"zero\"", 0.001, "zero"},
        {"0.00;(0.00);\"zero\"", -0.001, "zero"},
        {"0.00;(0.00);\"zero\"", 0, "zero"},
        {"0.0", -0.01, "0,0"}, // a value that rounds to zero has no sign
        {"0.0;(0.0)", -0.01, "0,0"},
        {"0.00;;\"z\"", -5, "-5,00"}, // an empty negative section: the positive one with '-'
        {"0.00;", -5, "-5,00"},
        {";(0)", 5, "5"}, // an empty section: the general form
        {"'$'#,##0.00", -1234.5, "-$1\u00a0234,50"},
        {"\"Total: \"#,##0", 1234.5, "Total: 1\u00a0235"},
        {"#,##0.00 'р.'", 1234.5, "1\u00a0234,50 р."},
        {"'0#.;'0", 5, "0#.;5"},
        {"x0x", 7, "x7x"},
        {"0 E", 7, "7 E"},
        {"", 1.5, "1,5"},
        {"", 1e20, "1E20"},
        {"0.00", std::numeric_limits<double>::infinity(), "INF"},
        {"0.00", std::numeric_limits<double>::quiet_NaN(), "NAN"},
    };
    ForBothSeparators([&](QChar separator) {
        // The patterns keep the point and comma as written; the separator of the run affects the
        // output alone.
        for (const auto& c : cases)
            EXPECT_EQ(FormatFloat(QString::fromUtf8(c.format), c.value),
                      In(QString::fromUtf8(c.expected), separator))
                << c.format << " " << c.value;
    });
}

TEST(FormatCurr, ExactDigits) {
    // raw counts ten-thousandths: 1250 is 0.1250 and rounds to 0.13, while 1249 is 0.1249 and
    // gives 0.12. -4999 is -0.4999, which rounds to zero and so loses its sign. The extreme values
    // check that no digit is lost on the way.
    const struct {
        const char* format;
        qint64 raw;
        const char* expected;
    } cases[] = {
        {"#,##0.0000", Currency::MaxValue().Raw(), "922\u00a0337\u00a0203\u00a0685\u00a0477,5807"},
        {"0.00", Currency::MinValue().Raw(), "-922337203685477,58"},
        {"0.00", 1250, "0,13"}, // 0.125 exactly: half away from zero
        {"0.00", -1250, "-0,13"},
        {"0.00", 1249, "0,12"},
        {"0", -4999, "0"},
        {"0.00;(0.00);-", 0, "-"},
        {"", 125000, "12,5"},
    };
    ForBothSeparators([&](QChar separator) {
        for (const auto& c : cases)
            EXPECT_EQ(FormatCurr(QString::fromUtf8(c.format), Currency::FromRaw(c.raw)),
                      In(QString::fromUtf8(c.expected), separator))
                << c.format << " " << c.raw;
    });
}

TEST(FormatFloat, ExplicitSettings) {
    // The comma and point in the pattern are fixed symbols; those in the result come from the
    // settings and merely look the same here.
    EXPECT_EQ(FormatFloat(u"#,##0.00", 1234.5, TFormatSettings::Invariant()), "1,234.50");
    EXPECT_EQ(FormatCurr(u"#,##0.00", Currency::FromInt64(1234), TFormatSettings::Invariant()), "1,234.00");
}

} // namespace
