/*
 * Pins down the decimal type TBcd through tables of worked values: how text is read and written,
 * which bytes are stored, and how values compare, calculate and convert. Cases are mostly written
 * as text with a decimal comma and go through the same short helpers, so a fault in parsing or
 * printing shows up in many tests at once; the layout tests compare raw bytes to tell the two
 * apart. Two limits recur throughout: at most 64 digits in all, with the fraction rounded half
 * away from zero to fit, and an overflow when the integer part alone needs more. Operations that
 * report failure must also leave their output as it was, which is checked by giving it a
 * recognisable value first.
 */
#include "platform/Bcd.h"

#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"
#include "support/Printers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

using namespace plat;

namespace {

QString repeat(char digit, int count) {
    return QString(count, QLatin1Char(digit));
}

// The largest integer that fits; adding 1 to it, or rounding it up, needs a 65th digit.
const QString Nines64 = repeat('9', 64);

// Fixes the settings so that the tables can be written with ',' whatever the process settings are.
TBcd bcd(const QString& text) {
    return StrToBcd(text, TFormatSettings::Russian());
}
QString text(const TBcd& value) {
    return BcdToStr(value, TFormatSettings::Russian());
}

// Builds a value byte by byte, past the parser, so that forms the parser would not produce can be
// tested too. The fraction has two digits to a byte and must not be longer than the Fraction
// array. Bytes that are not given keep the default of TBcd, which matters because the comparisons
// below cover the whole structure.
TBcd raw(quint8 precision, quint8 signSpecialPlaces, std::vector<quint8> fraction) {
    TBcd value;
    value.Precision = precision;
    value.SignSpecialPlaces = signSpecialPlaces;
    std::copy(fraction.begin(), fraction.end(), value.Fraction);
    return value;
}

// Stricter than ==, which treats 1,5 and 1,50 as equal although their bytes differ.
bool sameBytes(const TBcd& left, const TBcd& right) {
    return std::memcmp(&left, &right, sizeof(TBcd)) == 0;
}

// Prints every byte of the structure, so two equal strings mean equal layouts and a failure shows
// which byte is off.
std::string hex(const TBcd& value) {
    return QByteArray(reinterpret_cast<const char*>(&value), sizeof value).toHex(' ').toStdString();
}

// Changes the decimal separator alone; the other settings stay Russian.
TFormatSettings withSeparator(QChar separator) {
    TFormatSettings settings = TFormatSettings::Russian();
    settings.DecimalSeparator = separator;
    return settings;
}

// Texts in the tables use ','; the round-trip table runs them again with '.'.
QString withSeparator(QString value, QChar separator) {
    // With ',' the text comes back unchanged, so the same tables serve both separators.
    return value.replace(QLatin1Char(','), separator);
}

} // namespace

// --- text -------------------------------------------------------------------------------

struct RoundTripCase {
    QString input;
    QString expected;
};

// The parameter is the decimal separator, and each test of this suite runs once with ',' and once
// with '.'.
class BcdTextTest : public testing::TestWithParam<char16_t> {};

TEST_P(BcdTextTest, StrToBcdThenBcdToStrGivesTheCanonicalText) {
    const QChar separator(GetParam());
    const TFormatSettings settings = withSeparator(separator);
    // A leading integer zero takes one of the 64 digits, which leaves 63 places: in "0," with 63
    // zeros and a 5, the 5 is in place 64 and rounds place 63 up to 1, while a 4 there vanishes
    // and takes the minus with it. Rounding may carry through: 63 nines and ",95" become 1 with 63
    // zeros, which still fits. Surplus zeros at the front do not count as digits.
    const RoundTripCase cases[] = {
        {"0", "0"},
        {"-0", "0"},
        {"+0,000", "0"},
        {"0,5", "0,5"},
        {",5", "0,5"},
        {"5,", "5"},
        {"-12,340", "-12,34"},
        {"  +7  ", "7"},
        {"\t007,100\n", "7,1"},
        {"100", "100"},
        {"-0,0001", "-0,0001"},
        {Nines64, Nines64},
        {"-" + Nines64, "-" + Nines64},
        {repeat('1', 32) + "," + repeat('2', 32), repeat('1', 32) + "," + repeat('2', 32)},
        {"1," + repeat('2', 63), "1," + repeat('2', 63)},
        // 65 and more digits: the fraction is rounded, half away from zero.
        {"1," + repeat('2', 63) + "5", "1," + repeat('2', 62) + "3"},
        {"-0," + repeat('1', 63) + "5", "-0," + repeat('1', 62) + "2"},
        {"0," + repeat('0', 63) + "5", "0," + repeat('0', 62) + "1"},
        {"-0," + repeat('0', 63) + "4", "0"},
        {repeat('9', 63) + ",95", "1" + repeat('0', 63)},
        {"1," + repeat('0', 100) + "9", "1"},
        {repeat('0', 70) + "1,5", "1,5"},
    };
    for (const RoundTripCase& c : cases) {
        const QString input = withSeparator(c.input, separator);
        SCOPED_TRACE(input.toStdString());
        // Input and expectation are both switched to the separator under test, while the settings
        // are the same for reading and writing.
        EXPECT_EQ(BcdToStr(StrToBcd(input, settings), settings), withSeparator(c.expected, separator));
    }
}

TEST_P(BcdTextTest, ProcessSettingsDecideTheSeparator) {
    const QChar separator(GetParam());
    // Replaces the process settings until the end of the test; the calls below pass no settings
    // and must pick these up.
    const TScopedFormatSettings scope(withSeparator(separator));
    const QString input = withSeparator("-1234,5678", separator);
    EXPECT_EQ(BcdToStr(StrToBcd(input)), input);
    TBcd value;
    ASSERT_TRUE(TryStrToBcd(input, value));
    EXPECT_EQ(BcdToStr(value), input);
    // The separator not in force must be refused and not silently accepted as a second form.
    const QString other = separator == u',' ? QStringLiteral("1.5") : QStringLiteral("1,5");
    EXPECT_FALSE(TryStrToBcd(other, value));
}

TEST_P(BcdTextTest, BadTextsAreRefused) {
    const QChar separator(GetParam());
    const TFormatSettings settings = withSeparator(separator);
    // Blanks are allowed around a number but not inside it or after the sign. At least one digit
    // is required, and a digit of another script is not taken for one, nor is an exponent or a
    // hexadecimal prefix.
    const QString cases[] = {"",    "   ", "-",   "+",   ",",          "-,",   "1,2,3", "12a", "a12",
                             "+-1", "--1", "1e5", "1 2", "1\u00A0000", "0x10", "- 1",   "1-",  "٣"};
    for (const QString& c : cases) {
        const QString input = withSeparator(c, separator);
        SCOPED_TRACE(input.toStdString());
        // Holds 42 beforehand so that the check after the failed call can tell an untouched output
        // from a cleared one.
        TBcd value = bcd("42");
        EXPECT_FALSE(TryStrToBcd(input, value, settings));
        EXPECT_EQ(text(value), "42");
        try {
            StrToBcd(input, settings);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            // Caught as the base class and compared by name, which tells the exact class: an
            // overflow error would not pass for a malformed text.
            EXPECT_EQ(e.ClassName(), "EBcdException");
            // The message repeats the input as it was given, surrounding blanks included.
            EXPECT_EQ(e.Message(), input + " is not a valid BCD value");
        }
    }
}

TEST_P(BcdTextTest, TooManyIntegerDigitsOverflow) {
    const QChar separator(GetParam());
    const TFormatSettings settings = withSeparator(separator);
    // 65 integer digits cannot be shortened by dropping a fraction. The last two fit until they
    // are rounded: 64 nines and ",5" go up to 1 with 64 zeros, which is 65 digits.
    const QString cases[] = {repeat('1', 65), "-" + repeat('1', 65) + ",5", Nines64 + ",5",
                             "-" + Nines64 + ",9"};
    for (const QString& c : cases) {
        const QString input = withSeparator(c, separator);
        SCOPED_TRACE(input.toStdString());
        TBcd value;
        EXPECT_FALSE(TryStrToBcd(input, value, settings));
        try {
            StrToBcd(input, settings);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.ClassName(), "EBcdOverflowException");
            EXPECT_EQ(e.Message(), "BCD overflow");
        }
    }
}

// The names are spelled out because a test name may not contain punctuation such as ',' or '.'.
INSTANTIATE_TEST_SUITE_P(Separators, BcdTextTest, testing::Values(u',', u'.'),
                         [](const auto& info) { return info.param == u',' ? "Comma" : "Point"; });

// --- layout -----------------------------------------------------------------------------

TEST(BcdLayout, ValuesHaveThePlatformBytes) {
    // Precision counts the digits, and the second byte holds the number of places in its low bits
    // and 0x80 for a minus. So "-12,340" is 5 digits, 0x83 = 0x80 + 3, then 12 34 00: trailing
    // zeros are kept, and the odd last digit leaves half a byte at zero. For "-0,05" the integer
    // zero is not stored, which gives 2 digits with 2 places. A zero loses its sign but keeps its
    // places.
    const struct {
        TBcd value;
        TBcd expected;
    } cases[] = {
        {bcd("12,34"), raw(4, 0x02, {0x12, 0x34})},
        {bcd("-0,05"), raw(2, 0x82, {0x05})},
        {bcd("-12,340"), raw(5, 0x83, {0x12, 0x34, 0x00})},
        {bcd("0,5"), raw(1, 0x01, {0x50})},
        {bcd("123"), raw(3, 0x00, {0x12, 0x30})},
        {bcd("7"), raw(1, 0x00, {0x70})},
        {bcd("0"), raw(1, 0x00, {})},
        {bcd("-0"), raw(1, 0x00, {})},
        {bcd("0,00"), raw(2, 0x02, {})},
        {IntegerToBcd(-12), raw(2, 0x80, {0x12})},
        {MakeBcdOfNines(64, 0, false), raw(64, 0x00, std::vector<quint8>(32, 0x99))},
        {MakeBcdOfNines(64, 0, true), raw(64, 0x80, std::vector<quint8>(32, 0x99))},
        {MakeBcdOfNines(3, 2, false), raw(3, 0x02, {0x99, 0x90})},
    };
    // Compares the bytes as text and not the values, since == would hide a difference in scale.
    for (const auto& c : cases)
        EXPECT_EQ(hex(c.value), hex(c.expected));
    // NullBcd has precision 0, unlike the parsed "0" with precision 1. The other functions must
    // accept both as zero.
    EXPECT_TRUE(sameBytes(NullBcd, raw(0, 0, {})));
}

TEST(BcdLayout, StoredValuesAreReadBack) {
    // Reading is more tolerant than writing: six digits 00 12 50 with two places are 0012,50 and
    // print as 12,5. A zero with the sign bit prints without a minus. With a precision of 1 only
    // the first half byte counts, so the F digits behind it do no harm.
    const struct {
        TBcd value;
        const char* expected;
    } cases[] = {
        {NullBcd, "0"},
        {raw(6, 0x02, {0x00, 0x12, 0x50}), "12,5"},
        {raw(1, 0x80, {0x00}), "0"},
        {raw(4, 0x84, {0x00, 0x05}), "-0,0005"},
        // Only the Precision digits count; the special bit is not used.
        {raw(1, 0x40, {0x1F, 0xFF}), "1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text(c.value), c.expected) << hex(c.value);
    EXPECT_EQ(text(MakeBcdOfNines(64, 0, true)), "-" + Nines64);
    // The extreme scale: one integer digit and 63 places.
    EXPECT_EQ(text(MakeBcdOfNines(64, 63, false)), "9," + repeat('9', 63));
}

TEST(BcdLayout, CorruptValuesRaise) {
    // One defect each: a precision above 64, more places (3) than digits (2), and a half byte
    // above 9 in the second or the first digit.
    const TBcd cases[] = {
        raw(65, 0x00, {}),
        raw(2, 0x03, {0x12}),
        raw(3, 0x00, {0x1A, 0x00}),
        raw(2, 0x00, {0xB0}),
    };
    for (const TBcd& c : cases) {
        SCOPED_TRACE(hex(c));
        try {
            BcdToStr(c);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.ClassName(), "EBcdException");
            EXPECT_TRUE(e.Message().endsWith(" is not a valid BCD value")) << e.Message().toStdString();
        }
        // Comparing must check its input as well, or a damaged value would silently get a place in
        // an order.
        EXPECT_THROW(BcdCompare(c, NullBcd), EBcdException);
    }
}

TEST(BcdLayout, PrecisionScaleSignAndZero) {
    // The reported precision is about the value and not the stored field: 00 12 50 is stored with
    // 6 digits but reports 4, as leading integer zeros are not counted. Trailing places do count,
    // so "12,340" reports 5 and 3. NullBcd reports 1, like the parsed zero, and a stored minus on
    // a zero is not reported as negative.
    const struct {
        TBcd value;
        int precision;
        int scale;
        bool negative;
        bool zero;
    } cases[] = {
        {bcd("12,340"), 5, 3, false, false},
        {bcd("-0,05"), 2, 2, true, false},
        {bcd("0"), 1, 0, false, true},
        {bcd("-0"), 1, 0, false, true},
        {bcd("0,000"), 3, 3, false, true},
        {NullBcd, 1, 0, false, true},
        {raw(6, 0x02, {0x00, 0x12, 0x50}), 4, 2, false, false},
        {raw(1, 0x80, {0x00}), 1, 0, false, true},
        {MakeBcdOfNines(64, 0, true), 64, 0, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(hex(c.value));
        EXPECT_EQ(BcdPrecision(c.value), c.precision);
        EXPECT_EQ(BcdScale(c.value), c.scale);
        EXPECT_EQ(IsBcdNegative(c.value), c.negative);
        EXPECT_EQ(BcdIsZero(c.value), c.zero);
    }
}

// --- compare ----------------------------------------------------------------------------

TEST(BcdCompareTest, ComparesByValueAcrossScalesAndSigns) {
    // The values differ in scale, sign or storage, so comparing bytes or digits from the left
    // would go wrong: -2 is greater than -10, and 0,001 is greater than 0,0001. For negative
    // values the longer fraction is the smaller one, as in the last case.
    const struct {
        TBcd left;
        TBcd right;
        int expected;
    } cases[] = {
        {bcd("1,5"), bcd("1,50"), 0},
        {bcd("-1"), bcd("0"), -1},
        {bcd("0"), bcd("-0"), 0},
        {NullBcd, bcd("0,000"), 0},
        {raw(1, 0x80, {0x00}), NullBcd, 0},
        {bcd("-2"), bcd("-10"), 1},
        {bcd("-0,5"), bcd("0,1"), -1},
        {bcd("0,001"), bcd("0,0001"), 1},
        {bcd("1"), bcd("0," + repeat('9', 63)), 1},
        {MakeBcdOfNines(64, 0, false), MakeBcdOfNines(64, 0, true), 1},
        {raw(6, 0x02, {0x00, 0x12, 0x50}), bcd("12,5"), 0},
        {bcd("12,5"), bcd("12,500000001"), -1},
        {bcd("-12,5"), bcd("-12,500000001"), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(hex(c.left) + " / " + hex(c.right));
        EXPECT_EQ(BcdCompare(c.left, c.right), c.expected);
        // Swapping the sides must turn the result round, which tests each case in both directions.
        EXPECT_EQ(BcdCompare(c.right, c.left), -c.expected);
        // The operators have to agree with BcdCompare, equality included.
        EXPECT_EQ(c.left == c.right, c.expected == 0);
        EXPECT_EQ(c.left < c.right, c.expected < 0);
        EXPECT_EQ(c.left >= c.right, c.expected >= 0);
    }
}

// --- arithmetic -------------------------------------------------------------------------

TEST(BcdArithmetic, AddAndSubtractWithCarriesBorrowsAndScales) {
    // An empty text means that the operation must overflow. 1 with 63 zeros plus 0,5 would need 65
    // digits, so the half is rounded up into the last integer digit; the difference has one
    // integer digit fewer and keeps its ",5". In the last case 32 integer digits leave room for 32
    // places, and the difference, continuing with eights, ends in 9 after rounding.
    const struct {
        QString left;
        QString right;
        QString sum;
        QString difference;
    } cases[] = {
        {"1,5", "2,75", "4,25", "-1,25"},
        {"9,99", "0,01", "10", "9,98"},
        {"10", "0,001", "10,001", "9,999"},
        {"-5", "3", "-2", "-8"},
        {"5", "5", "10", "0"},
        {"-0,5", "-0,25", "-0,75", "-0,25"},
        {"0", "-7", "-7", "7"},
        {repeat('9', 63), "1", "1" + repeat('0', 63), repeat('9', 62) + "8"},
        {Nines64, "1", "", repeat('9', 63) + "8"},
        {Nines64, "-" + Nines64, "0", ""},
        // 64 digits at most: the fraction is rounded away, half away from zero.
        {"1" + repeat('0', 63), "0,5", "1" + repeat('0', 62) + "1", repeat('9', 63) + ",5"},
        {"-1" + repeat('0', 63), "-0,5", "-1" + repeat('0', 62) + "1", "-" + repeat('9', 63) + ",5"},
        {"0," + repeat('1', 63), repeat('1', 32), repeat('1', 32) + "," + repeat('1', 32),
         "-" + repeat('1', 31) + "0," + repeat('8', 31) + "9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.left + " , " + c.right).toStdString());
        TBcd result;
        if (c.sum.isEmpty()) {
            // Here bcd only parses operands that fit, so the exception can come from the addition
            // alone.
            EXPECT_THROW(BcdAdd(bcd(c.left), bcd(c.right), result), EBcdOverflowException);
        } else {
            BcdAdd(bcd(c.left), bcd(c.right), result);
            EXPECT_EQ(text(result), c.sum);
        }
        if (c.difference.isEmpty()) {
            EXPECT_THROW(BcdSubtract(bcd(c.left), bcd(c.right), result), EBcdOverflowException);
        } else {
            BcdSubtract(bcd(c.left), bcd(c.right), result);
            EXPECT_EQ(text(result), c.difference);
        }
    }
}

TEST(BcdArithmetic, ResultsKeepTheLargerScaleAndNoNegativeZero) {
    TBcd result;
    BcdAdd(bcd("1,50"), bcd("2,125"), result);
    // Scales 2 and 3 give 3; the sum 3,625 needs all of them.
    EXPECT_EQ(BcdScale(result), 3);
    BcdSubtract(bcd("-1,25"), bcd("-1,25"), result);
    EXPECT_TRUE(BcdIsZero(result));
    EXPECT_FALSE(IsBcdNegative(result));
    // The bit is looked at directly because IsBcdNegative answers false for a zero even when the
    // bit is set.
    EXPECT_EQ(result.SignSpecialPlaces & BcdSignBit, 0);
}

// The output is passed by reference and may be the same object as an operand, so an operation must
// not write to it before it has finished reading. The steps are 0,5 - 1 = -0,5, then doubled to
// -1, squared to 1, and 1 / 1 = 1.
TEST(BcdArithmetic, OutputMayBeAnInput) {
    TBcd value = bcd("0,5");
    const TBcd one = bcd("1");
    BcdSubtract(value, one, value);
    EXPECT_EQ(text(value), "-0,5");
    BcdAdd(value, value, value);
    EXPECT_EQ(text(value), "-1");
    BcdMultiply(value, value, value);
    EXPECT_EQ(text(value), "1");
    BcdDivide(one, value, value);
    EXPECT_EQ(text(value), "1");
}

TEST(BcdArithmetic, MultiplyAndDivide) {
    // An empty text again stands for an overflow. Quotients fill the 64 digits: 1/3 has 63 places
    // after the zero, and 20000000000/3 has 10 integer digits and 54 places, the last one rounded
    // to 7. A product too small for 63 places becomes 0. Nines64 times 0,5 ends in ",5" at digit
    // 65 and so rounds up to 5 with 63 zeros.
    const struct {
        QString left;
        QString right;
        QString product;
        QString quotient;
    } cases[] = {
        {"1,5", "2", "3", "0,75"},
        {"-0,5", "0,5", "-0,25", "-1"},
        {"10", "4", "40", "2,5"},
        {"1", "3", "3", "0," + repeat('3', 63)},
        {"2", "3", "6", "0," + repeat('6', 62) + "7"},
        {"-2", "3", "-6", "-0," + repeat('6', 62) + "7"},
        {"20000000000", "3", "60000000000", "6666666666," + repeat('6', 53) + "7"},
        {"-1", "8", "-8", "-0,125"},
        {"0", "-5", "0", "0"},
        {"100", "0,01", "1", "10000"},
        {"0," + repeat('0', 33) + "1", "0," + repeat('0', 33) + "1", "0", "1"},
        {"1" + repeat('0', 32), "1" + repeat('0', 32), "", "1"},
        {"1" + repeat('0', 63), "0,1", "1" + repeat('0', 62), ""},
        {Nines64, "0,5", "5" + repeat('0', 63), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.left + " , " + c.right).toStdString());
        TBcd result;
        if (c.product.isEmpty()) {
            EXPECT_THROW(BcdMultiply(bcd(c.left), bcd(c.right), result), EBcdOverflowException);
        } else {
            BcdMultiply(bcd(c.left), bcd(c.right), result);
            EXPECT_EQ(text(result), c.product);
        }
        if (c.quotient.isEmpty()) {
            EXPECT_THROW(BcdDivide(bcd(c.left), bcd(c.right), result), EBcdOverflowException);
        } else {
            BcdDivide(bcd(c.left), bcd(c.right), result);
            EXPECT_EQ(text(result), c.quotient);
        }
    }
}

TEST(BcdArithmetic, DivisionByZeroRaises) {
    // Zero comes in several stored forms, with precision 0 or with places of its own, and each has
    // to be recognised as a divisor.
    for (const TBcd& zero : {NullBcd, bcd("0"), bcd("-0,000")}) {
        TBcd result = bcd("7");
        try {
            BcdDivide(bcd("1"), zero, result);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            // Division by zero is reported with the general class and not as an overflow, so
            // handlers for the two stay apart.
            EXPECT_EQ(e.ClassName(), "EBcdException");
            EXPECT_EQ(e.Message(), "Division by zero");
        }
        // The result was 7 before the failed division and must still be.
        EXPECT_EQ(text(result), "7");
    }
}

TEST(BcdArithmetic, Operators) {
    EXPECT_EQ(text(bcd("1,25") + bcd("-2")), "-0,75");
    EXPECT_EQ(text(bcd("1,25") - bcd("-2")), "3,25");
    EXPECT_EQ(text(bcd("1,25") * bcd("-2")), "-2,5");
    EXPECT_EQ(text(bcd("1,25") / bcd("-2")), "-0,625");
    EXPECT_EQ(text(-bcd("1,25")), "-1,25");
    // Negating zero must not produce a negative zero.
    EXPECT_FALSE(IsBcdNegative(-bcd("0")));
}

TEST(BcdArithmetic, NormalizeRoundsHalfAwayFromZeroToAFixedShape) {
    // The precision is the total number of digits, places included. 999,5 rounds to 1000 and
    // therefore needs 4 digits; with 3 it fails, because the check comes after rounding. The shape
    // itself is refused when the precision is 0 or above 64, when there are more places than
    // digits, when the places are negative, and for 64 places.
    const struct {
        QString input;
        int precision;
        int places;
        bool ok;
        QString expected;
    } cases[] = {
        {"12,345", 6, 2, true, "12,35"}, {"-12,345", 5, 2, true, "-12,35"},
        {"12,344", 4, 2, true, "12,34"}, {"999,5", 4, 0, true, "1000"},
        {"999,5", 3, 0, false, ""},      {"-999,5", 3, 0, false, ""},
        {"1,5", 10, 4, true, "1,5"},     {"-0,004", 3, 2, true, "0"},
        {"-0,005", 3, 2, true, "-0,01"}, {"0", 1, 0, true, "0"},
        {Nines64, 64, 0, true, Nines64}, {"1", 65, 0, false, ""},
        {"1", 0, 0, false, ""},          {"1", 3, 4, false, ""},
        {"0,1", 64, 64, false, ""},      {"1", 10, -1, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.toStdString() + " " + std::to_string(c.precision) + "/" +
                     std::to_string(c.places));
        const TBcd untouched = bcd("42");
        TBcd out = untouched;
        ASSERT_EQ(NormalizeBcd(bcd(c.input), out, c.precision, c.places), c.ok);
        if (!c.ok) {
            // Compared by bytes, as a failed call must not change even the scale of its output.
            EXPECT_TRUE(sameBytes(out, untouched));
            continue;
        }
        EXPECT_EQ(text(out), c.expected);
        // The requested shape is stored literally, even if the value needs less: 1,5 asked for as
        // 10 digits and 4 places keeps both numbers.
        EXPECT_EQ(out.Precision, c.precision);
        EXPECT_EQ(BcdScale(out), c.places);
    }
    TBcd out;
    ASSERT_TRUE(NormalizeBcd(bcd("-12,345"), out, 6, 2));
    // Six digits with two places leave four for the integer part, so 12,35 is stored as 00 12 35,
    // with 0x82 for the minus and two places.
    EXPECT_EQ(hex(out), hex(raw(6, 0x82, {0x00, 0x12, 0x35})));
}

// --- integers, currency, double ---------------------------------------------------------

TEST(BcdConversion, Integers) {
    // The smallest value has no positive counterpart in its type, so converting by negating first
    // would overflow.
    EXPECT_EQ(text(IntegerToBcd(std::numeric_limits<int>::min())), "-2147483648");
    EXPECT_EQ(text(IntegerToBcd(0)), "0");
    EXPECT_EQ(text(Int64ToBcd(std::numeric_limits<qint64>::min())), "-9223372036854775808");
    EXPECT_EQ(text(Int64ToBcd(std::numeric_limits<qint64>::max())), "9223372036854775807");

    // The fraction is cut off toward zero, not rounded, and this happens before the range check:
    // 2147483647,99 still gives the largest int.
    const struct {
        QString input;
        qint64 expected;
    } toInt[] = {
        {"12,9", 12},
        {"-12,9", -12},
        {"0,999", 0},
        {"2147483647,99", std::numeric_limits<int>::max()},
        {"-2147483648,5", std::numeric_limits<int>::min()},
    };
    for (const auto& c : toInt) {
        EXPECT_EQ(BcdToInteger(bcd(c.input)), c.expected) << c.input.toStdString();
        EXPECT_EQ(BcdToInt64(bcd(c.input)), c.expected) << c.input.toStdString();
    }
    // One past each end of the range; the int conversion must not wrap round.
    EXPECT_THROW(BcdToInteger(bcd("2147483648")), EBcdOverflowException);
    EXPECT_THROW(BcdToInteger(bcd("-2147483649")), EBcdOverflowException);
    EXPECT_EQ(BcdToInt64(bcd("-9223372036854775808,9")), std::numeric_limits<qint64>::min());
    EXPECT_EQ(BcdToInt64(bcd("9223372036854775807,9")), std::numeric_limits<qint64>::max());
    EXPECT_THROW(BcdToInt64(bcd("9223372036854775808")), EBcdOverflowException);
    EXPECT_THROW(BcdToInt64(bcd("-9223372036854775809")), EBcdOverflowException);
    // Far beyond the range, where an accumulation in 64 bits would overflow long before the last
    // digit.
    EXPECT_THROW(BcdToInt64(MakeBcdOfNines(64, 0, false)), EBcdOverflowException);
}

TEST(BcdConversion, CurrencyRoundTripsExactly) {
    // A currency value is a 64-bit count of ten-thousandths: raw 123456789 is 12345,6789 and raw
    // -1 is -0,0001. Both ends of the range are included, as the negative one reaches one step
    // further.
    const struct {
        Currency value;
        QString text;
    } cases[] = {
        {Currency::MaxValue(), "922337203685477,5807"},
        {Currency::MinValue(), "-922337203685477,5808"},
        {Currency::FromRaw(0), "0"},
        {Currency::FromRaw(1), "0,0001"},
        {Currency::FromRaw(-1), "-0,0001"},
        {Currency::FromRaw(-50000), "-5"},
        {Currency::FromRaw(123456789), "12345,6789"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        TBcd value;
        ASSERT_TRUE(CurrToBCD(c.value, value));
        // Without further arguments the result has the fixed shape of 32 digits and 4 places, for
        // zero too.
        EXPECT_EQ(value.Precision, 32);
        EXPECT_EQ(BcdScale(value), 4);
        EXPECT_EQ(text(value), c.text);
        Currency back;
        ASSERT_TRUE(BCDToCurr(value, back));
        // The raw counts are compared, so the way back has to be exact to the last unit.
        EXPECT_EQ(back.Raw(), c.value.Raw());
    }
}

TEST(BcdConversion, CurrToBcdWithFewerDigits) {
    // Raw 12350 is 1,2350; at two decimals the half goes away from zero to 1,24, while 12349 gives
    // 1,23. The precision has to hold what is left after rounding: 12345 fits in 5 digits and not
    // in 4, and the largest currency value needs 15 + 4 = 19.
    const struct {
        qint64 raw;
        int precision;
        int decimals;
        bool ok;
        QString expected;
    } cases[] = {
        {12350, 10, 2, true, "1,24"},
        {-12350, 10, 2, true, "-1,24"},
        {12349, 10, 2, true, "1,23"},
        {123450000, 5, 0, true, "12345"},
        {123450000, 4, 0, false, ""},
        {1, 65, 4, false, ""},
        {Currency::MaxValue().Raw(), 19, 4, true, "922337203685477,5807"},
        {Currency::MaxValue().Raw(), 18, 4, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        // A failed conversion has to leave this 42 in place.
        TBcd value = bcd("42");
        ASSERT_EQ(CurrToBCD(Currency::FromRaw(c.raw), value, c.precision, c.decimals), c.ok);
        EXPECT_EQ(text(value), c.ok ? c.expected : "42");
    }
}

TEST(BcdConversion, BcdToCurrRoundsToFourPlacesWithinTheRange) {
    // At the upper end ",58071" rounds to ",5807" and fits, while ",58075" rounds to ",5808", one
    // unit too many. The lower end reaches ",5808", so ",58084" still fits and ",58085" does not.
    const struct {
        QString input;
        bool ok;
        qint64 raw;
    } cases[] = {
        {"922337203685477,5807", true, Currency::MaxValue().Raw()},
        {"-922337203685477,5808", true, Currency::MinValue().Raw()},
        {"922337203685477,5808", false, 0},
        {"-922337203685477,5809", false, 0},
        // Rounded to four places first, then checked against the range.
        {"922337203685477,58071", true, Currency::MaxValue().Raw()},
        {"922337203685477,58075", false, 0},
        {"-922337203685477,58084", true, Currency::MinValue().Raw()},
        {"-922337203685477,58085", false, 0},
        {"1,00005", true, 10001},
        {"-1,00005", true, -10001},
        {"1,00004999", true, 10000},
        {"-0,00004", true, 0},
        {"0", true, 0},
        {Nines64, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        // Raw 42 is a value that no successful case yields, so an output changed on failure is
        // noticed.
        Currency value = Currency::FromRaw(42);
        ASSERT_EQ(BCDToCurr(bcd(c.input), value), c.ok);
        EXPECT_EQ(value.Raw(), c.ok ? c.raw : 42);
    }
}

TEST(BcdConversion, DoubleToBcdReadsTheFifteenDigitsOfFloatToStr) {
    // The number is first taken to 15 significant digits, so 0.1 gives exactly 0,1 and not its
    // long binary expansion. The limit of 63 places comes after that: 4e-64 is less than half of
    // the last place and becomes 0, and 1.5e-63 rounds up to 2 in place 63.
    const struct {
        double value;
        QString expected;
    } cases[] = {
        {0.1, "0,1"},
        {1.0 / 3, "0,333333333333333"},
        {2.0 / 3, "0,666666666666667"},
        {-2.5, "-2,5"},
        {123456.789, "123456,789"},
        {1e20, "100000000000000000000"},
        {9.99999999999999e63, "999999999999999" + repeat('0', 49)},
        {0.0, "0"},
        {-0.0, "0"},
        {1e-70, "0"},
        {4e-64, "0"},
        {1.5e-63, "0," + repeat('0', 62) + "2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const TBcd value = DoubleToBcd(c.value);
        EXPECT_EQ(text(value), c.expected);
        // Comparing with c.value < 0 makes -0.0 count as not negative, in line with the rule that
        // a zero has no sign.
        EXPECT_EQ(IsBcdNegative(value), c.value < 0);
    }
    // 1e64 is the first power of ten with 65 digits; the table above holds 9.99999999999999e63 as
    // a value that still fits.
    EXPECT_THROW(DoubleToBcd(1e64), EBcdOverflowException);
    EXPECT_THROW(DoubleToBcd(-1e300), EBcdOverflowException);
    // These have no digits at all, so they are refused as invalid and not as an overflow.
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()}) {
        try {
            DoubleToBcd(bad);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.ClassName(), "EBcdException");
        }
    }
}

TEST(BcdConversion, BcdToDoubleIsCorrectlyRounded) {
    // 9007199254740993 is 2^53 + 1 and lies midway between two doubles; the tie goes to the even
    // one, ...992, and for ...995 this is ...996. A conversion that multiplied up digit by digit
    // in double could miss the nearest value for long inputs such as the 30-digit one. 64 nines
    // are nearest to 1e64.
    const struct {
        TBcd value;
        double expected;
    } cases[] = {
        {bcd("0,1"), 0.1},
        {bcd("0,3"), 0.3},
        {bcd("-2,5"), -2.5},
        {bcd("123456789012345678901234567890"), 123456789012345678901234567890.0},
        {bcd("9007199254740993"), 9007199254740992.0},
        {bcd("9007199254740995"), 9007199254740996.0},
        {bcd("0," + repeat('0', 62) + "1"), 1e-63},
        {bcd("-0,000001"), -1e-6},
        {MakeBcdOfNines(64, 0, false), 1e64},
        {MakeBcdOfNines(64, 0, true), -1e64},
        {NullBcd, 0.0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BcdToDouble(c.value), c.expected) << hex(c.value);
}

// --- formatting through the shared decimal formatter ------------------------------------

TEST(BcdFormat, FloatRecHoldsTheExactDigits) {
    // The value is 0,digits times ten to the exponent: 12,34 is 0,1234 with exponent 2, and -0,005
    // is 0,5 with exponent -2. Zeros at either end are left out of the digits, so 100 is "1" with
    // exponent 3, and zero has no digits and exponent 0.
    const struct {
        TBcd value;
        int exponent;
        bool negative;
        std::string digits;
    } cases[] = {
        {bcd("12,340"), 2, false, "1234"},
        {bcd("-0,005"), -2, true, "5"},
        {bcd("100"), 3, false, "1"},
        {bcd("0,000"), 0, false, ""},
        {NullBcd, 0, false, ""},
        {MakeBcdOfNines(64, 0, true), 64, true, Nines64.toStdString()},
        {raw(6, 0x02, {0x00, 0x12, 0x50}), 2, false, "125"},
    };
    for (const auto& c : cases) {
        const TFloatRec rec = BcdToFloatRec(c.value);
        EXPECT_EQ(rec.Exponent, c.exponent) << hex(c.value);
        EXPECT_EQ(rec.Negative, c.negative) << hex(c.value);
        EXPECT_EQ(rec.Digits, c.digits) << hex(c.value);
    }
}

TEST(BcdFormat, FormatBcdKeepsAllDigits) {
    // 64 digits are far more than a double can carry, so the result shows that formatting does not
    // pass through one.
    EXPECT_EQ(FormatBcd(u"0", MakeBcdOfNines(64, 0, false)), Nines64);
    EXPECT_EQ(FormatBcd(u"0", MakeBcdOfNines(64, 0, true)), "-" + Nines64);
    EXPECT_EQ(FormatBcd(u"0.0000000000", bcd("12345678901234567890,0123456789")),
              "12345678901234567890,0123456789");
    EXPECT_EQ(FormatBcd(u"0.00", bcd("12,345")), "12,35");
    EXPECT_EQ(FormatBcd(u"#,##0.00", bcd("1234567,891")), QString::fromUtf16(u"1\u00A0234\u00A0567,89"));
    // Explicit settings take precedence: the same value and pattern give a point here and a comma
    // above.
    EXPECT_EQ(FormatBcd(u"0.00", bcd("12,345"), TFormatSettings::Invariant()), "12.35");
}

TEST(BcdFormat, BcdToStrFUsesTheFloatLayouts) {
    // One value through several layouts: the fixed one pads to two decimals, the number one also
    // groups thousands, and the general one prints just the digits needed.
    const TBcd value = bcd("1234,5");
    EXPECT_EQ(BcdToStrF(value, TFloatFormat::ffFixed, 18, 2), "1234,50");
    EXPECT_EQ(BcdToStrF(value, TFloatFormat::ffNumber, 18, 2), QString::fromUtf16(u"1\u00A0234,50"));
    EXPECT_EQ(BcdToStrF(value, TFloatFormat::ffFixed, 18, 2, TFormatSettings::Invariant()), "1234.50");
    EXPECT_EQ(BcdToStrF(value, TFloatFormat::ffGeneral, 15, 0), "1234,5");
}
