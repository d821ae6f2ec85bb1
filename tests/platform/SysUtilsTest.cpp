/*
 * Checks the conversions between text and numbers or booleans, and the string helpers, mostly by
 * running tables of inputs against expected results. Float tables are written with a decimal
 * comma; ForBothSeparators runs the same table under each separator and In adapts the text to it.
 * A conversion that can fail is tested through its Try, Def and throwing forms, so one table row
 * fixes the result of each form. The digit generation under the float formatting is also compared
 * with exactReference, a slow independent calculation on the exact binary value.
 */
#include "platform/SysUtils.h"

#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"
#include "support/Printers.h"

#include "SeparatorRuns.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

using namespace plat;
using nux::test::ForBothSeparators;
using nux::test::In;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// --- integers ---------------------------------------------------------------------------

struct IntegerCase {
    // One input with its result at each width. An empty optional means that the conversion to that
    // width must fail, so "2147483648" has no asInt but has an asInt64.
    QString text;
    std::optional<int> asInt;
    std::optional<qint64> asInt64;
};

TEST(StrToInt, AcceptsThePlatformSyntaxAndNothingElse) {
    // Named empty optionals keep the failing rows readable and show which width fails.
    const std::optional<int> bad32;
    const std::optional<qint64> bad64;
    // Hexadecimal text is read as the bit pattern of the target width: "$FFFFFFFF" is -1 as an int
    // but 4294967295 as a qint64, and one more digit position overflows the int. The smallest int
    // is written as -2147483647 - 1 because the literal 2147483648 does not fit an int, so a minus
    // in front of it would act on a wider type.
    const IntegerCase cases[] = {
        {"12", 12, 12},
        {" 12", 12, 12},
        {"   -7", -7, -7},
        {"+5", 5, 5},
        {"0012", 12, 12},
        {"-0", 0, 0},
        {"$10", 16, 16},
        {"-$10", -16, -16},
        {"0x1F", 31, 31},
        {"0X1f", 31, 31},
        {"$7fffffff", 2147483647, 2147483647},
        {"$FFFFFFFF", -1, 4294967295LL},
        {"-$80000000", -2147483647 - 1, -2147483648LL},
        {"$100000000", bad32, 4294967296LL},
        {"$FFFFFFFFFFFFFFFF", bad32, -1},
        {"$10000000000000000", bad32, bad64},
        {"2147483647", 2147483647, 2147483647},
        {"2147483648", bad32, 2147483648LL},
        {"-2147483648", -2147483647 - 1, -2147483648LL},
        {"-2147483649", bad32, -2147483649LL},
        {"9223372036854775807", bad32, std::numeric_limits<qint64>::max()},
        {"9223372036854775808", bad32, bad64},
        {"-9223372036854775808", bad32, std::numeric_limits<qint64>::min()},
        {"-9223372036854775809", bad32, bad64},
        {"99999999999999999999999", bad32, bad64},
        {"", bad32, bad64},
        {" ", bad32, bad64},
        {"-", bad32, bad64},
        {"$", bad32, bad64},
        {"0x", bad32, bad64},
        {"12 ", bad32, bad64},
        {"1 2", bad32, bad64},
        {"\t12", bad32, bad64},
        {"- 1", bad32, bad64},
        {"--1", bad32, bad64},
        {"+-1", bad32, bad64},
        {"12a", bad32, bad64},
        {"$12G", bad32, bad64},
        {"1.0", bad32, bad64},
        {"1E2", bad32, bad64},
        {QString::fromUtf16(u"\u0661\u0662"), bad32, bad64}, // Arabic-Indic digits
        {QString::fromUtf16(u"1\u0131"), bad32, bad64},      // low byte 0x31 looks like '1'
        {QString::fromUtf16(u"\uFF11"), bad32, bad64},       // fullwidth digit one
        {QString::fromUtf16(u"$\u0141"), bad32, bad64},      // low byte 0x41 looks like 'A'
    };
    for (const IntegerCase& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // 12345 does not occur as a result in the table. If a failed call writes to its output
        // argument, the value_or(12345) comparison exposes it.
        int value32 = 12345;
        EXPECT_EQ(TryStrToInt(c.text, value32), c.asInt.has_value());
        EXPECT_EQ(value32, c.asInt.value_or(12345)) << "untouched on failure";
        // -99 is not the value of a table row either, so a returned default can't be mistaken for
        // a parsed number.
        EXPECT_EQ(StrToIntDef(c.text, -99), c.asInt.value_or(-99));
        qint64 value64 = 12345;
        EXPECT_EQ(TryStrToInt64(c.text, value64), c.asInt64.has_value());
        EXPECT_EQ(value64, c.asInt64.value_or(12345));
        EXPECT_EQ(StrToInt64Def(c.text, -99), c.asInt64.value_or(-99));
        // The throwing form must fail for exactly those rows where the Try form returns false.
        if (c.asInt)
            EXPECT_EQ(StrToInt(c.text), *c.asInt);
        else
            EXPECT_THROW(StrToInt(c.text), EConvertError);
        if (c.asInt64)
            EXPECT_EQ(StrToInt64(c.text), *c.asInt64);
        else
            EXPECT_THROW(StrToInt64(c.text), EConvertError);
    }
}

TEST(StrToInt, ErrorNamesTheText) {
    try {
        // A leading blank is accepted but a trailing one is not. The quotes in the message keep
        // that blank visible.
        StrToInt("12 ");
        FAIL() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'12 ' is not a valid integer value");
    }
    try {
        // One above the largest qint64. The 64-bit conversion reports failure in the same words as
        // the 32-bit one.
        StrToInt64("9223372036854775808");
        FAIL() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'9223372036854775808' is not a valid integer value");
    }
}

TEST(IntToStr, DecimalAndHexadecimalText) {
    EXPECT_EQ(IntToStr(0), "0");
    EXPECT_EQ(IntToStr(-42), "-42");
    // The magnitude of the smallest qint64 has no positive qint64 counterpart, so a conversion
    // that negates first and then prints would overflow here.
    EXPECT_EQ(IntToStr(std::numeric_limits<qint64>::min()), "-9223372036854775808");
    EXPECT_EQ(IntToStr(std::numeric_limits<qint64>::max()), "9223372036854775807");

    // The second argument is a minimum width: 255 is padded to four digits, while 0xABCDEF keeps
    // its six digits although two are asked for. Zero still gives one digit at width 0.
    EXPECT_EQ(IntToHex(255, 4), "00FF");
    EXPECT_EQ(IntToHex(0xABCDEF, 2), "ABCDEF");
    EXPECT_EQ(IntToHex(0, 0), "0");
    // Negative values show the pattern of their own width.
    EXPECT_EQ(IntToHex(-1, 2), "FFFFFFFF");
    // The cast picks the signed 32-bit type. The bare literal is unsigned, and the point is that a
    // negative value prints eight digits and is not widened to sixteen.
    EXPECT_EQ(IntToHex(qint32(0x80004004u), 8), "80004004");
    EXPECT_EQ(IntToHex(qint64(-1), 2), "FFFFFFFFFFFFFFFF");
    EXPECT_EQ(IntToHex(qint64(0x123456789AB), 16), "00000123456789AB");
    EXPECT_EQ(IntToHex(quint32(0xFFFFFFFFu), 1), "FFFFFFFF");
    // Where std::int64_t is long, it is a different type from qint64, which is long long. This
    // call then also checks that overload resolution stays unambiguous.
    EXPECT_EQ(IntToHex(std::int64_t(-2), 1), "FFFFFFFFFFFFFFFE");
}

// --- floating point ---------------------------------------------------------------------

TEST(FloatToStr, GeneralFormWithFifteenDigits) {
    // Fifteen significant digits are kept and trailing zeros dropped, so 0.1 + 0.2
    // (0.30000000000000004) reads "0,3". The form changes to an exponent when the integer part
    // needs more than fifteen digits: 999999999999999 stays plain, 1e15 becomes "1E15". At the
    // small end 0.0001 is still plain and 0.00001 is not. Negative zero loses its sign.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {0.1, "0,1"},
        {-2.5, "-2,5"},
        {0.1 + 0.2, "0,3"},
        {1.0 / 3, "0,333333333333333"},
        {2.0 / 3, "0,666666666666667"},
        {100, "100"},
        {1234567.125, "1234567,125"},
        {999999999999999, "999999999999999"},
        {1e15, "1E15"},
        {1e20, "1E20"},
        {123456789012345678.0, "1,23456789012346E17"},
        {9999999999999999.0, "1E16"},
        {0.0001, "0,0001"},
        {0.00012345, "0,00012345"},
        {0.00001, "1E-5"},
        {-1.5e-7, "-1,5E-7"},
        {1e23, "1E23"},
        {-1.7976931348623157e308, "-1,79769313486232E308"},
        {5e-324, "4,94065645841247E-324"},
        {kInf, "INF"},
        {-kInf, "-INF"},
        {kNaN, "NAN"},
    };
    ForBothSeparators([&](QChar separator) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.text);
            EXPECT_EQ(FloatToStr(c.value), In(c.text, separator));
        }
    });
}

TEST(FloatToStrF, AllFormats) {
    using F = TFloatFormat;
    // The meaning of digits depends on the format: least number of exponent digits for ffGeneral
    // and ffExponent, decimals for ffFixed, ffNumber and ffCurrency. Precision cuts first: 123.456
    // at precision 4 becomes 123,5 and is then padded to "123,50". A value with more integer
    // digits than the precision falls back to the exponent form, as 1e20 does under ffFixed.
    // Infinity and NaN ignore the format, and a negative value that rounds to zero loses its
    // minus.
    const struct {
        double value;
        F format;
        int precision;
        int digits;
        const char* text;
    } cases[] = {
        {1234.5, F::ffGeneral, 3, 0, "1,23E3"},
        {1234.5, F::ffGeneral, 3, 2, "1,23E03"},
        {0.00001, F::ffGeneral, 15, 4, "1E-0005"},
        {1234.5, F::ffExponent, 15, 3, "1,23450000000000E+003"},
        {-0.000123, F::ffExponent, 4, 2, "-1,230E-04"},
        {0, F::ffExponent, 3, 0, "0,00E+0"},
        {9.9999, F::ffExponent, 3, 1, "1,00E+1"},
        {1234567.125, F::ffFixed, 15, 2, "1234567,13"},
        {2.5, F::ffFixed, 15, 0, "3"},
        {-2.5, F::ffFixed, 15, 0, "-3"},
        {0.5, F::ffFixed, 15, 0, "1"},
        {0.005, F::ffFixed, 15, 2, "0,01"},
        {1.005, F::ffFixed, 15, 2, "1,00"}, // 1.00499999999999989... in binary
        {-0.004, F::ffFixed, 15, 2, "0,00"},
        {0.1, F::ffFixed, 15, 18, "0,100000000000000000"},
        {123.456, F::ffFixed, 4, 2, "123,50"}, // four significant digits, then padded
        {1e20, F::ffFixed, 15, 2, "1E20"},
        {1234567.125, F::ffNumber, 15, 2, "1\u00a0234\u00a0567,13"},
        {999999.996, F::ffNumber, 15, 2, "1\u00a0000\u00a0000,00"},
        {-123.4, F::ffNumber, 15, 0, "-123"},
        {-1234.5, F::ffCurrency, 15, 2, "-1\u00a0234,50 р."},
        {1234.5, F::ffCurrency, 15, 0, "1\u00a0235 р."},
        {-0.001, F::ffCurrency, 15, 2, "0,00 р."},
        {kNaN, F::ffFixed, 15, 2, "NAN"},
        {-kInf, F::ffCurrency, 15, 2, "-INF"},
    };
    ForBothSeparators([&](QChar separator) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.text);
            // The expected texts hold no-break spaces and Cyrillic letters as UTF-8, so they are
            // decoded explicitly before the comparison.
            EXPECT_EQ(FloatToStrF(c.value, c.format, c.precision, c.digits),
                      In(QString::fromUtf8(c.text), separator));
        }
    });
}

TEST(FloatToStrF, CurrencyLayouts) {
    // The settings are passed to each call, so the result does not depend on the current global
    // separators.
    TFormatSettings settings = TFormatSettings::Invariant();
    settings.CurrencyString = "$";
    // The position in the array is the CurrencyFormat value, so the order of the entries matters.
    const char* positive[] = {"$1.50", "1.50$", "$ 1.50", "1.50 $"};
    for (int layout = 0; layout < 4; ++layout) {
        settings.CurrencyFormat = quint8(layout);
        EXPECT_EQ(FloatToStrF(1.5, TFloatFormat::ffCurrency, 15, 2, settings), positive[layout]) << layout;
    }
    // Indexed by NegCurrFormat. Negative amounts take their whole layout from this setting,
    // including where the minus or the parentheses go; CurrencyFormat plays no part in them.
    const char* negative[] = {"($1.50)", "-$1.50",  "$-1.50",   "$1.50-",  "(1.50$)", "-1.50$",
                              "1.50-$",  "1.50$-",  "-1.50 $",  "-$ 1.50", "1.50 $-", "$ 1.50-",
                              "$ -1.50", "1.50- $", "($ 1.50)", "(1.50 $)"};
    for (int layout = 0; layout < 16; ++layout) {
        settings.NegCurrFormat = quint8(layout);
        EXPECT_EQ(FloatToStrF(-1.5, TFloatFormat::ffCurrency, 15, 2, settings), negative[layout]) << layout;
    }
}

// The digits of the exact binary value rounded half away from zero, computed the long way.
TFloatRec exactReference(double value, int precision, int decimals) {
    // The record stands for 0.Digits times ten to the power Exponent: 2.5 is "25" with exponent 1.
    // Precision limits the significant digits and decimals the places after the point; whichever
    // cuts earlier wins. Zero is the default record, with no digits and no sign.
    TFloatRec rec;
    if (value == 0)
        return rec;
    // A double has at most 767 significant decimal digits, so 780 places after the point give its
    // exact value and to_chars has nothing to round. The leading digit, the point and an exponent
    // such as "e-324" bring the text to 787 characters at most, which fits the buffer.
    char buffer[800];
    const auto r =
        std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific, 780);
    std::string digits;
    const char* p = buffer;
    // Drops the point and stops at the exponent mark, leaving p there for the exponent. No minus
    // can appear because the absolute value was printed.
    for (; *p != 'e'; ++p)
        if (*p != '.')
            digits += *p;
    int exponent = 0;
    // from_chars accepts a minus but not a plus, so a plus after the 'e' has to be skipped.
    std::from_chars(p + 1 + (p[1] == '+'), r.ptr, exponent);
    // Scientific text has one digit before the point, the record has none. 0.125 prints as 1.25e-1
    // and becomes "125" with exponent 0.
    ++exponent;
    // The number of leading digits that survive. For 0.125 with 15 digits and 2 decimals it is
    // min(15, 0 + 2) = 2, which leaves "12" and a 5 to round on. Passing 9999 decimals takes the
    // decimal limit out of play.
    const long keep = std::min<long>(precision, long(exponent) + decimals);
    // Below zero, even the first digit lies past the rounding position, so the value is less than
    // half a unit and becomes zero. 0.001 with no decimals gives -2. Exactly zero must go on,
    // because the first digit then decides: 0.5 with no decimals rounds to 1.
    if (keep < 0)
        return rec;
    // One digit is enough because the expansion is exact: 5 or more means at least half a unit,
    // and a tie goes up. Working on the magnitude turns "up" into "away from zero". It must be
    // read before the resize removes it.
    const bool up = digits[keep] >= '5';
    digits.resize(keep);
    if (up) {
        // Carries through trailing nines. If no digit stops the carry, the number gains a place:
        // 9.9996 at four digits goes from "9999" with exponent 1 to "1" with exponent 2. An empty
        // digit string takes the same path, which is how 0.5 becomes 1.
        long i = keep - 1;
        for (; i >= 0 && digits[i] == '9'; --i)
            digits[i] = '0';
        if (i < 0) {
            digits = "1";
            ++exponent;
        } else {
            ++digits[i];
        }
    }
    // Trailing zeros are removed so that equal values have equal digit strings; the tests compare
    // the strings directly.
    while (!digits.empty() && digits.back() == '0')
        digits.pop_back();
    // Everything was rounded away. Returning the untouched record keeps the exponent at its
    // default and a negative input from yielding a negative zero.
    if (digits.empty())
        return rec;
    rec.Digits = digits;
    rec.Exponent = exponent;
    rec.Negative = value < 0;
    return rec;
}

TEST(FloatToDecimal, RoundsTheExactValueHalfAwayFromZero) {
    // 9999 decimals leaves the precision as the only limit, and precision 15 is wide enough that
    // the decimals decide in rows such as 0.125. Digits and exponent read together: 25 at one
    // digit is "3" with exponent 2, that is 0.3 times 100.
    const struct {
        double value;
        int precision;
        int decimals;
        const char* digits;
        int exponent;
        bool negative;
    } cases[] = {
        {0.125, 15, 2, "13", 0, false}, // an exact tie goes up
        {-0.125, 15, 2, "13", 0, true}, // and away from zero
        {0.375, 2, 9999, "38", 0, false},
        {0.15, 15, 1, "1", 0, false}, // 0.1499999.. is below the half
        {0.5, 15, 0, "1", 1, false},
        {2.5, 1, 9999, "3", 1, false},
        {25, 1, 9999, "3", 2, false},
        {9.995, 3, 9999, "999", 1, false}, // 9.99499999..
        {9.9996, 4, 9999, "1", 2, false},
        {-0.001, 15, 2, "", 0, false}, // rounds to zero: not negative
        {0, 15, 2, "", 0, false},
        {1e-5, 15, 9999, "1", -4, false},
        {123456789012345678.0, 18, 9999, "12345678901234568", 18, false}, // the double is ..680
        {0.1, 18, 9999, "100000000000000006", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const TFloatRec rec = FloatToDecimal(c.value, c.precision, c.decimals);
        EXPECT_EQ(rec.Digits, c.digits);
        EXPECT_EQ(rec.Exponent, c.exponent);
        EXPECT_EQ(rec.Negative, c.negative);
    }
    // Special values are marked through Exponent: 0x7FFF for infinity, with the sign in Negative,
    // and 0x8000 for NaN. Ordinary negative exponents occur as well, so the field needs more than
    // 16 bits.
    EXPECT_EQ(FloatToDecimal(kInf, 15, 0).Exponent, 0x7FFF);
    EXPECT_TRUE(FloatToDecimal(-kInf, 15, 0).Negative);
    EXPECT_EQ(FloatToDecimal(kNaN, 15, 0).Exponent, 0x8000);
}

TEST(FloatToDecimal, MatchesTheExactExpansionAtTiesAndPowersOfTen) {
    // Binary fractions are exact ties at some decimal; values beside powers of ten are where
    // a rounding may carry into a new leading digit.
    for (int k = -4000; k <= 4000; k += 53) {
        for (int shift : {1, 3, 4, 7, 10}) {
            // Scaling by a power of two is exact, so no error enters before the rounding under
            // test. An odd k with shift 3 has three decimals ending in 5, hence a tie at two: 3947
            // / 8 = 493.375 must give "49338".
            const double value = std::ldexp(double(k), -shift);
            for (int decimals = 0; decimals <= 6; ++decimals) {
                const TFloatRec expected = exactReference(value, 15, decimals);
                const TFloatRec rec = FloatToDecimal(value, 15, decimals);
                // ASSERT ends the test at the first mismatch; one rounding error would otherwise
                // repeat over thousands of combinations.
                ASSERT_EQ(rec.Digits, expected.Digits) << value << " decimals " << decimals;
                ASSERT_EQ(rec.Exponent, expected.Exponent) << value << " decimals " << decimals;
            }
            for (int precision = 1; precision <= 18; ++precision) {
                const TFloatRec expected = exactReference(value, precision, 9999);
                const TFloatRec rec = FloatToDecimal(value, precision, 9999);
                ASSERT_EQ(rec.Digits, expected.Digits) << value << " precision " << precision;
                ASSERT_EQ(rec.Exponent, expected.Exponent) << value << " precision " << precision;
            }
        }
    }
    for (int power = -40; power <= 40; ++power) {
        const double exact = std::pow(10.0, power);
        // The neighbour below a power of ten begins with a long run of nines, so rounding it
        // carries into a new leading digit. The neighbour above checks that nothing is added by
        // mistake.
        for (double value : {exact, std::nextafter(exact, 0.0), std::nextafter(exact, kInf)}) {
            for (int precision : {1, 5, 15, 17, 18}) {
                // Both limits apply together here. For tiny powers with few decimals the kept
                // length is negative, which exercises the rounding to zero.
                for (int decimals : {0, 2, 20, 9999}) {
                    const TFloatRec expected = exactReference(value, precision, decimals);
                    const TFloatRec rec = FloatToDecimal(value, precision, decimals);
                    ASSERT_EQ(rec.Digits, expected.Digits) << value << " " << precision << " " << decimals;
                    ASSERT_EQ(rec.Exponent, expected.Exponent)
                        << value << " " << precision << " " << decimals;
                }
            }
        }
    }
}

TEST(FloatRecToStrF, FormatsLongExactDecimals) {
    TFloatRec rec;
    // Twenty-nine digits are more than a double can carry through, so this shows that formatting
    // works on the digit string itself. Exponent 10 puts the separator after the tenth digit.
    rec.Digits = "12345678901234567890123456789";
    rec.Exponent = 10;
    rec.Negative = true;
    ForBothSeparators([&](QChar separator) {
        // Fetched inside the callback, so that the settings match the separator of the current
        // run.
        const TFormatSettings& s = FormatSettings();
        EXPECT_EQ(FloatRecToStrF(rec, TFloatFormat::ffGeneral, 64, 0, s),
                  In("-1234567890,1234567890123456789", separator));
        EXPECT_EQ(FloatRecToStrF(rec, TFloatFormat::ffGeneral, 12, 0, s), In("-1234567890,12", separator));
        EXPECT_EQ(FloatRecToStrF(rec, TFloatFormat::ffFixed, 64, 3, s), In("-1234567890,123", separator));
        EXPECT_EQ(FloatRecToStrF(rec, TFloatFormat::ffNumber, 64, 2, s),
                  In(QString::fromUtf8("-1\u00a0234\u00a0567\u00a0890,12"), separator));
        // Five digits round 1,23456... to 1,2346. The printed exponent is one less than the
        // record's, 9 for 10, because one digit now stands before the separator.
        EXPECT_EQ(FloatRecToStrF(rec, TFloatFormat::ffExponent, 5, 2, s), In("-1,2346E+09", separator));
    });
    TFloatRec nines;
    // Twenty nines on each side of the separator: rounding to two decimals carries through the
    // whole number and yields a 1 with twenty zeros. This check runs outside ForBothSeparators, so
    // it expects the comma of the default settings.
    nines.Digits = std::string(40, '9');
    nines.Exponent = 20;
    EXPECT_EQ(FloatRecToStrF(nines, TFloatFormat::ffFixed, 64, 2, FormatSettings()),
              "100000000000000000000,00");
}

TEST(StrToFloat, ParsesTheSettingsSyntaxExactly) {
    // Unlike integers, floats may have blanks on both sides. One side of the separator may be
    // empty, but not both. The long text is the exact expansion of the double nearest 0.1. Too
    // small a number becomes zero, whereas too large a number, 1e400 in the bad list, is an error.
    const struct {
        const char* text;
        double value;
    } good[] = {
        {"1,5", 1.5},
        {" 1,5 ", 1.5},
        {"-1,5e3", -1500},
        {"+1E-2", 0.01},
        {",5", 0.5},
        {"5,", 5},
        {"007", 7},
        {"0,1", 0.1},
        {"0,1000000000000000055511151231257827021181583404541015625", 0.1},
        {"2,2250738585072014e-308", 2.2250738585072014e-308},
        {"1,7976931348623157E308", 1.7976931348623157e308},
        {"9007199254740993", 9007199254740992.0}, // the tie goes to the even neighbour
        {"1e-400", 0},
    };
    // INF and NAN are rejected although FloatToStr produces them, and so are thousands separators
    // and hexadecimal forms, which other routines here write or read.
    const char* bad[] = {"",    " ",    "-",   ",",   "e5",   "1e",  "1e+",   "1,5,",  "1 000",
                         "--1", "1,5x", "INF", "NAN", "0x10", "$10", "1e400", "1,5 e3"};
    ForBothSeparators([&](QChar separator) {
        for (const auto& c : good) {
            const QString text = In(c.text, separator);
            SCOPED_TRACE(text.toStdString());
            double value = 0;
            ASSERT_TRUE(TryStrToFloat(text, value));
            // An exact comparison, since parsing must give the nearest double and not just a close
            // one.
            EXPECT_EQ(value, c.value);
            EXPECT_EQ(StrToFloat(text), c.value);
            EXPECT_EQ(StrToFloatDef(text, -1), c.value);
        }
        for (const char* text : bad) {
            const QString input = In(text, separator);
            SCOPED_TRACE(input.toStdString());
            // A value to be found again after the failed call, which must leave its output alone.
            double value = 42;
            EXPECT_FALSE(TryStrToFloat(input, value));
            EXPECT_EQ(value, 42);
            EXPECT_EQ(StrToFloatDef(input, -1), -1);
            EXPECT_THROW(StrToFloat(input), EConvertError);
        }
        // The other separator is not a decimal separator.
        const QString other = separator == QLatin1Char(',') ? "1.5" : "1,5";
        EXPECT_THROW(StrToFloat(other), EConvertError);
        // Arabic-Indic three: a parser that asks Unicode for the digit value would accept it.
        EXPECT_THROW(StrToFloat(QString::fromUtf16(u"\u0663")), EConvertError);
    });
}

TEST(StrToFloat, ExplicitSettingsAndErrorText) {
    EXPECT_EQ(StrToFloat("2.25", TFormatSettings::Invariant()), 2.25);
    double value = 0;
    // The comma fails here even if the global settings use it, because explicit settings replace
    // them.
    EXPECT_FALSE(TryStrToFloat("2,25", value, TFormatSettings::Invariant()));
    try {
        StrToFloat("abc");
        FAIL() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'abc' is not a valid floating point value");
    }
}

TEST(FloatToStr, ReadsBackToTheSameFifteenDigits) {
    ForBothSeparators([](QChar) {
        for (double value : {0.1, 1.0 / 7, -123456.789, 6.02214076e23, 1.602176634e-19, 1e-5, 42.0}) {
            const QString text = FloatToStr(value);
            // Fifteen digits do not always restore the same double (1.0 / 7 does not come back
            // exactly), so the stable property is the text. The value may differ by up to half a
            // unit in the fifteenth digit, at most 5e-15 of its size, which the 1e-14 tolerance
            // covers.
            EXPECT_EQ(FloatToStr(StrToFloat(text)), text);
            EXPECT_NEAR(StrToFloat(text), value, std::fabs(value) * 1e-14);
        }
    });
}

// --- booleans ---------------------------------------------------------------------------

TEST(Booleans, TextForms) {
    // Without the second argument the result is a number in text form, and true is -1, not 1.
    EXPECT_EQ(BoolToStr(true), "-1");
    EXPECT_EQ(BoolToStr(false), "0");
    EXPECT_EQ(BoolToStr(true, true), "True");
    EXPECT_EQ(BoolToStr(false, true), "False");

    // The words match in any letter case. Other text is read as a float, and every nonzero value
    // is true. "2,5" and "0,0" depend on the decimal comma of the default settings.
    const struct {
        const char* text;
        bool value;
    } good[] = {{"True", true}, {"tRUE", true}, {"FALSE", false}, {"1", true},
                {"0", false},   {"-1", true},   {"2,5", true},    {"0,0", false}};
    for (const auto& c : good) {
        SCOPED_TRACE(c.text);
        // Starting from the opposite value proves that the call really stores its result.
        bool value = !c.value;
        EXPECT_TRUE(TryStrToBool(c.text, value));
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(StrToBool(c.text), c.value);
    }
    // Words must match completely: no abbreviation, and no trimming of the blank in " True".
    for (const char* text : {"", "yes", "T", " True"}) {
        bool value = true;
        EXPECT_FALSE(TryStrToBool(text, value)) << text;
        EXPECT_THROW(StrToBool(text), EConvertError) << text;
    }
    try {
        StrToBool("yes");
        FAIL() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'yes' is not a valid boolean value");
    }
}

// --- text -------------------------------------------------------------------------------

TEST(TextRoutines, TrimRemovesControlCharactersAndBlanksOnly) {
    // The no-break space is neither a control character nor a plain blank, so trimming from the
    // right stops at it. The blank between the letters stays as well.
    const QString text = QString::fromUtf16(u"\t\u0001 a b\u00a0\r\n\u001f");
    EXPECT_EQ(Trim(text), QString::fromUtf16(u"a b\u00a0"));
    EXPECT_EQ(TrimLeft(text), QString::fromUtf16(u"a b\u00a0\r\n\u001f"));
    EXPECT_EQ(TrimRight(text), QString::fromUtf16(u"\t\u0001 a b\u00a0"));
    EXPECT_EQ(Trim("   "), "");
    EXPECT_EQ(Trim(""), "");
    EXPECT_EQ(Trim("x"), "x");
}

TEST(TextRoutines, LetterCase) {
    // The plain functions change ASCII letters alone and leave umlauts and Cyrillic as they are;
    // the Ansi functions change those too.
    const QString mixed = QString::fromUtf8("abcXYZ äöü Сумма");
    EXPECT_EQ(UpperCase(mixed), QString::fromUtf8("ABCXYZ äöü Сумма"));
    EXPECT_EQ(LowerCase(mixed), QString::fromUtf8("abcxyz äöü Сумма"));
    EXPECT_EQ(AnsiUpperCase(mixed), QString::fromUtf8("ABCXYZ ÄÖÜ СУММА"));
    EXPECT_EQ(AnsiLowerCase(mixed), QString::fromUtf8("abcxyz äöü сумма"));
}

TEST(TextRoutines, Quoting) {
    EXPECT_EQ(QuotedStr("it's"), "'it''s'");
    EXPECT_EQ(QuotedStr(""), "''");
    EXPECT_EQ(QuotedStr("a\"b", QLatin1Char('"')), "\"a\"\"b\"");
    // Text without an opening quote comes back unchanged, as does "'abc", which never closes.
    // Reading ends at the first single quote after the opening one, so "'ab'cd" loses its tail. A
    // doubled quote counts as one character, even at the very end: "'a''" gives "a'".
    const struct {
        const char* text;
        const char* result;
    } cases[] = {
        {"'abc'", "abc"}, {"'it''s'", "it's"}, {"abc", "abc"}, {"'abc", "'abc"},
        {"abc'", "abc'"}, {"'ab'cd", "ab"},    {"''", ""},     {"'", ""},
        {"", ""},         {"''''", "'"},       {"'a''", "a'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AnsiDequotedStr(c.text, QLatin1Char('\'')), c.result) << c.text;
    EXPECT_EQ(AnsiDequotedStr(QuotedStr("x''y"), QLatin1Char('\'')), "x''y");
}

TEST(TextRoutines, StringReplace) {
    // Matches are taken from left to right without overlap, so "aaa" with "aa" replaced gives
    // "ba". Inserted text is not searched again; otherwise replacing "a" by "aa" would never end.
    // An empty search text changes nothing.
    const struct {
        const char* text;
        const char* from;
        const char* to;
        int flags;
        const char* result;
    } cases[] = {
        {"a-b-c", "-", "+", 0, "a+b-c"},          {"a-b-c", "-", "+", rfReplaceAll, "a+b+c"},
        {"aXbxc", "x", "", rfReplaceAll, "aXbc"}, {"aXbxc", "x", "", rfReplaceAll | rfIgnoreCase, "abc"},
        {"aaa", "aa", "b", rfReplaceAll, "ba"},   {"abc", "", "x", rfReplaceAll, "abc"},
        {"abc", "z", "x", rfReplaceAll, "abc"},   {"aa", "a", "aa", rfReplaceAll, "aaaa"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StringReplace(c.text, c.from, c.to, c.flags), c.result) << c.text << " " << c.from;
    // Ignoring case has to work beyond ASCII too.
    EXPECT_EQ(StringReplace(QString::fromUtf8("Сумма СУММА"), QString::fromUtf8("сумма"), "x",
                            rfReplaceAll | rfIgnoreCase),
              "x x");
}

TEST(TextRoutines, PosAndCopyArePlatformOneBased) {
    EXPECT_EQ(Pos("b", "abcb"), 2);
    // The third argument is where the search starts, but the result still counts from the
    // beginning of the string. Positions start at 1, which leaves 0 free for "not found"; a start
    // outside the string gives 0 as well.
    EXPECT_EQ(Pos("b", "abcb", 3), 4);
    EXPECT_EQ(Pos("b", "abcb", 5), 0);
    EXPECT_EQ(Pos("b", "abcb", 0), 0);
    EXPECT_EQ(Pos("", "abc"), 0);
    EXPECT_EQ(Pos("z", "abc"), 0);
    EXPECT_EQ(Pos("abc", "abc"), 1);

    // An index below 1 is moved to 1 without shortening the count, so (-5, 2) still yields "ab". A
    // count past the end is cut off there, and a zero or negative count gives an empty string.
    const struct {
        int index;
        int count;
        const char* result;
    } cases[] = {{1, 2, "ab"}, {2, 100, "bcd"}, {0, 2, "ab"}, {-5, 2, "ab"}, {4, 1, "d"},
                 {5, 1, ""},   {2, 0, ""},      {2, -1, ""},  {1, 4, "abcd"}};
    for (const auto& c : cases)
        EXPECT_EQ(Copy("abcd", c.index, c.count), c.result) << c.index << "," << c.count;
}

} // namespace
