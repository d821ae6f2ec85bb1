#include "platform/Currency.h"

#include "platform/Exceptions.h"
#include "platform/SysUtils.h"
#include "support/Printers.h"

#include "SeparatorRuns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace plat;
using nux::test::ForBothSeparators;
using nux::test::In;

namespace {

Currency Raw(qint64 raw) {
    return Currency::FromRaw(raw);
}

template <typename Operation> QString MathErrorOf(Operation&& operation) {
    try {
        operation();
    } catch (const EMathError& e) {
        return e.ClassName() + ": " + e.Message();
    }
    return "no exception";
}

const QString kInvalidOp = "EInvalidOp: Invalid floating point operation";

TEST(Currency, ConstructionChecksTheRange) {
    EXPECT_EQ(Currency::FromInt64(5).Raw(), 50000);
    EXPECT_EQ(Currency::FromInt64(922337203685477).Raw(), 9223372036854770000);
    EXPECT_EQ(Currency::FromInt64(-922337203685477).Raw(), -9223372036854770000);
    EXPECT_EQ(MathErrorOf([] { Currency::FromInt64(922337203685478); }), kInvalidOp);
    EXPECT_EQ(MathErrorOf([] { Currency::FromInt64(-922337203685478); }), kInvalidOp);
    EXPECT_EQ(MathErrorOf([] { Currency::FromInt64(std::numeric_limits<qint64>::min()); }), kInvalidOp);
}

TEST(Currency, FromDoubleRoundsTheExactValueHalfToEven) {
    const struct {
        double value;
        qint64 raw;
    } cases[] = {
        {1.5, 15000},
        {-1.23456, -12346},
        {0.03125, 312}, // 312.5 ten-thousandths, exactly
        {0.09375, 938}, // 937.5
        {-0.03125, -312},
        {0.00005, 1}, // 5.00000000000000024e-05 is above the half
        {0.00015, 1}, // 1.49999999999999993e-04 is below it
        {1e-300, 0},
        {922337203685477.0, 9223372036854770000},
        {-922337203685477.5, -9223372036854775000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Currency::FromDouble(c.value).Raw(), c.raw) << c.value;
    // 922337203685477.5807 is 922337203685477.625 as a double: beyond the range.
    for (double bad :
         {922337203685477.5807, -922337203685477.5808, 1e19, std::numeric_limits<double>::infinity(),
          -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()})
        EXPECT_EQ(MathErrorOf([bad] { Currency::FromDouble(bad); }), kInvalidOp) << bad;
}

TEST(Currency, AdditionAndNegationNeverWrap) {
    const Currency max = Currency::MaxValue();
    const Currency min = Currency::MinValue();
    EXPECT_EQ((max + min).Raw(), -1);
    EXPECT_EQ((max - Raw(1)).Raw(), max.Raw() - 1);
    EXPECT_EQ((-max).Raw(), min.Raw() + 1);
    EXPECT_EQ(MathErrorOf([&] { max + Raw(1); }), kInvalidOp);
    EXPECT_EQ(MathErrorOf([&] { min - Raw(1); }), kInvalidOp);
    EXPECT_EQ(MathErrorOf([&] { min + Raw(-1); }), kInvalidOp);
    EXPECT_EQ(MathErrorOf([&] { Raw(0) - min; }), kInvalidOp);
    EXPECT_EQ(MathErrorOf([&] { -min; }), kInvalidOp);
    Currency sum = max;
    EXPECT_THROW(sum += Raw(1), EInvalidOp);
    EXPECT_EQ(sum, max) << "a failed operation leaves the operand";
}

TEST(Currency, ProductAndQuotientRoundHalfToEven) {
    const struct {
        qint64 a;
        qint64 b;
        qint64 product;
    } products[] = {
        {1, 5000, 0}, // 0.0001 * 0.5 = 0.00005 -> 0
        {3, 5000, 2}, // 0.00015 -> 0.0002
        {-3, 5000, -2},
        {5, 5000, 2}, // 0.00025 -> 0.0002
        {7, 5000, 4}, // 0.00035 -> 0.0004
        {1, 1, 0},
        {15000, 15000, 22500},
        {-25000, 40000, -100000},
        // 1e9 * 900000: the raw product (9e22) is beyond 64 bits, the result is not.
        {10000000000000, 9000000000, 9000000000000000000},
    };
    for (const auto& c : products)
        EXPECT_EQ((Raw(c.a) * Raw(c.b)).Raw(), c.product) << c.a << " * " << c.b;

    const struct {
        qint64 a;
        qint64 b;
        qint64 quotient;
    } quotients[] = {
        {10000, 30000, 3333}, // 1 / 3
        {20000, 30000, 6667}, // 2 / 3
        {10000, -30000, -3333},
        {1, 20000, 0}, // 0.00005 -> 0
        {3, 20000, 2}, // 0.00015 -> 0.0002
        {-3, 20000, -2},
        {-1, -20000, 0},
        {Currency::MaxValue().Raw(), 10000, Currency::MaxValue().Raw()},
        {Currency::MinValue().Raw(), -20000, 4611686018427387904}, // -MinValue does not fit, half of it does
    };
    for (const auto& c : quotients)
        EXPECT_EQ((Raw(c.a) / Raw(c.b)).Raw(), c.quotient) << c.a << " / " << c.b;
}

TEST(Currency, ProductAndQuotientOutOfRange) {
    const Currency max = Currency::MaxValue();
    EXPECT_EQ(MathErrorOf([&] { max* Currency::FromInt64(2); }), kInvalidOp);
    EXPECT_EQ(MathErrorOf([&] { Currency::MinValue() * Currency::FromInt64(-1); }), kInvalidOp);
    EXPECT_EQ(MathErrorOf([&] { max / Raw(5000); }), kInvalidOp);
    EXPECT_EQ(MathErrorOf([&] { Currency::MinValue() / Currency::FromInt64(-1); }), kInvalidOp);
    EXPECT_EQ(MathErrorOf([] { Currency::FromInt64(1) / Currency(); }),
              "EZeroDivide: Floating point division by zero");
    EXPECT_EQ(MathErrorOf([] { Currency::FromInt64(-1) / Currency(); }),
              "EZeroDivide: Floating point division by zero");
    EXPECT_EQ(MathErrorOf([] { Currency() / Currency(); }), kInvalidOp);
}

TEST(Currency, RoundAndTrunc) {
    const struct {
        qint64 raw;
        qint64 rounded;
        qint64 truncated;
    } cases[] = {{25000, 2, 2},
                 {35000, 4, 3},
                 {-25000, -2, -2},
                 {-35000, -4, -3},
                 {25001, 3, 2},
                 {-29999, -3, -2},
                 {4999, 0, 0},
                 {5000, 0, 0},
                 {15000, 2, 1},
                 {Currency::MaxValue().Raw(), 922337203685478, 922337203685477},
                 {Currency::MinValue().Raw(), -922337203685478, -922337203685477}};
    for (const auto& c : cases) {
        EXPECT_EQ(Raw(c.raw).Round(), c.rounded) << c.raw;
        EXPECT_EQ(Raw(c.raw).Trunc(), c.truncated) << c.raw;
    }
}

// --- text -------------------------------------------------------------------------------

TEST(CurrToStr, ShortestTextRoundTrips) {
    const struct {
        qint64 raw;
        const char* text;
    } cases[] = {
        {0, "0"},
        {125000, "12,5"},
        {-1, "-0,0001"},
        {1, "0,0001"},
        {10000000, "1000"},
        {12345678, "1234,5678"},
        {Currency::MaxValue().Raw(), "922337203685477,5807"},
        {Currency::MinValue().Raw(), "-922337203685477,5808"},
    };
    ForBothSeparators([&](QChar separator) {
        for (const auto& c : cases) {
            const QString text = In(c.text, separator);
            EXPECT_EQ(CurrToStr(Raw(c.raw)), text);
            EXPECT_EQ(StrToCurr(text).Raw(), c.raw) << c.text;
        }
    });
}

TEST(StrToCurr, ReadsExactlyAndRoundsHalfToEven) {
    const struct {
        const char* text;
        qint64 raw;
    } good[] = {
        {"12", 120000},
        {" -12,5 ", -125000},
        {"+0,0001", 1},
        {",5", 5000},
        {"1,00005", 10000}, // the half goes to the even neighbour
        {"1,00015", 10002},
        {"1,000051", 10001},
        {"1,0000500", 10000},
        {"-1,00005", -10000},
        {"-1,00015", -10002},
        {"0,00004999999999999999999", 0},
        {"1E2", 1000000},
        {"1,5e-4", 2},
        {"12345e-8", 1},
        {"0,00000000000000000000001", 0},
        {"00000000000000000000000012", 120000},
        {"0,0000e999999", 0},
        {"922337203685477,58074", Currency::MaxValue().Raw()},
        {"92233720368547,75807e1", Currency::MaxValue().Raw()},
        {"-922337203685477,58084999", Currency::MinValue().Raw()},
    };
    const char* bad[] = {"",
                         " ",
                         "1 000",
                         "1,5,",
                         "12a",
                         "INF",
                         "$10",
                         "1e",
                         "922337203685477,5808",
                         "-922337203685477,5809",
                         "922337203685477,58075",
                         "1e15",
                         "99999999999999999999999",
                         "1e999999999999"};
    ForBothSeparators([&](QChar separator) {
        for (const auto& c : good) {
            const QString text = In(c.text, separator);
            SCOPED_TRACE(text.toStdString());
            Currency value;
            ASSERT_TRUE(TryStrToCurr(text, value));
            EXPECT_EQ(value.Raw(), c.raw);
            EXPECT_EQ(StrToCurr(text).Raw(), c.raw);
            EXPECT_EQ(StrToCurrDef(text, Raw(-7)).Raw(), c.raw);
        }
        for (const char* text : bad) {
            const QString input = In(text, separator);
            SCOPED_TRACE(input.toStdString());
            Currency value = Raw(42);
            EXPECT_FALSE(TryStrToCurr(input, value));
            EXPECT_EQ(value.Raw(), 42);
            EXPECT_EQ(StrToCurrDef(input, Raw(-7)).Raw(), -7);
            EXPECT_THROW(StrToCurr(input), EConvertError);
        }
    });
    try {
        StrToCurr("922337203685477,5808");
        FAIL() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'922337203685477,5808' is not a valid floating point value");
    }
    EXPECT_EQ(StrToCurr("1.5", TFormatSettings::Invariant()).Raw(), 15000);
    EXPECT_THROW(StrToCurr("1,5", TFormatSettings::Invariant()), EConvertError);
}

TEST(CurrToStrF, FormatsTheExactAmount) {
    using F = TFloatFormat;
    const struct {
        qint64 raw;
        F format;
        int digits;
        const char* text;
    } cases[] = {
        {12345000, F::ffNumber, 2, "1\u00a0234,50"},
        {25000, F::ffFixed, 0, "3"}, // halves away from zero
        {-25000, F::ffFixed, 0, "-3"},
        {-50, F::ffFixed, 2, "-0,01"},
        {-49, F::ffFixed, 2, "0,00"},
        {12345000, F::ffFixed, 6, "1234,500000"},
        {-12345000, F::ffCurrency, 2, "-1\u00a0234,50 р."},
        {125000, F::ffGeneral, 0, "12,5"},
        {125000, F::ffExponent, 2, "1,250000000000000000E+01"},
        {Currency::MaxValue().Raw(), F::ffNumber, 4, "922\u00a0337\u00a0203\u00a0685\u00a0477,5807"},
        {Currency::MinValue().Raw(), F::ffFixed, 2, "-922337203685477,58"},
        {Currency::MaxValue().Raw(), F::ffFixed, 0, "922337203685478"},
    };
    ForBothSeparators([&](QChar separator) {
        for (const auto& c : cases)
            EXPECT_EQ(CurrToStrF(Raw(c.raw), c.format, c.digits), In(QString::fromUtf8(c.text), separator))
                << c.text;
    });
}

TEST(CurrToDecimal, ExactDigits) {
    const TFloatRec max = CurrToDecimal(Currency::MaxValue(), 4);
    EXPECT_EQ(max.Digits, "9223372036854775807");
    EXPECT_EQ(max.Exponent, 15);
    EXPECT_FALSE(max.Negative);
    const TFloatRec min = CurrToDecimal(Currency::MinValue(), 2);
    EXPECT_EQ(min.Digits, "92233720368547758"); // ..75808 rounded to 2 decimals is ..7758
    EXPECT_TRUE(min.Negative);
    const TFloatRec small = CurrToDecimal(Raw(-12), 4);
    EXPECT_EQ(small.Digits, "12");
    EXPECT_EQ(small.Exponent, -2);
    const TFloatRec zero = CurrToDecimal(Raw(-49), 2);
    EXPECT_EQ(zero.Digits, "");
    EXPECT_FALSE(zero.Negative);
}

TEST(FloatToCurr, RoundsAndRefusesWhatDoesNotFit) {
    EXPECT_EQ(FloatToCurr(1.23456).Raw(), 12346);
    EXPECT_EQ(FloatToCurr(-0.03125).Raw(), -312);
    try {
        FloatToCurr(1e20);
        FAIL() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'1E20' is not a valid currency value");
    }
    EXPECT_THROW(FloatToCurr(std::numeric_limits<double>::quiet_NaN()), EConvertError);
}

} // namespace
