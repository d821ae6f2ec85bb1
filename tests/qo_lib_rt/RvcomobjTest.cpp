/*
 * Checks the conversions between qint64 and Currency, whose raw value counts ten-thousandths:
 * whole numbers survive both ways, numbers beyond the scaled range raise EInvalidOp, and fractions
 * are cut.
 */
#include "qo_lib_rt/Rvcomobj.h"

#include "platform/Exceptions.h"

#include <gtest/gtest.h>

using plat::Currency;

namespace {

TEST(Rvcomobj, Int64ToCurrIsNumeric) {
    const qint64 values[] = {0, 5, -5, 1, 123456789, 922337203685477, -922337203685477};
    for (const qint64 v : values) {
        const Currency c = qo::Int64ToCurr(v);
        EXPECT_EQ(c.Raw(), v * 10000) << v;
        EXPECT_EQ(qo::CurrToInt64(c), v) << v;
    }
}

TEST(Rvcomobj, Int64ToCurrRaisesBeyondTheCurrencyRange) {
    // One past the largest whole amount: 922337203685478 * 10000 no longer fits a qint64, which
    // ends at 9223372036854775807.
    const qint64 values[] = {922337203685478, -922337203685478, std::numeric_limits<qint64>::max(),
                             std::numeric_limits<qint64>::min()};
    for (const qint64 v : values)
        EXPECT_THROW(qo::Int64ToCurr(v), plat::EInvalidOp) << v;
}

TEST(Rvcomobj, CurrToInt64CutsFractionsTowardZero) {
    // Raw 59999 is 5.9999, so rounding would give 6.
    EXPECT_EQ(qo::CurrToInt64(Currency::FromRaw(59999)), 5);
    EXPECT_EQ(qo::CurrToInt64(Currency::FromRaw(-59999)), -5);
    EXPECT_EQ(qo::CurrToInt64(Currency::MaxValue()), 922337203685477);
    EXPECT_EQ(qo::CurrToInt64(Currency::MinValue()), -922337203685477);
}

} // namespace
