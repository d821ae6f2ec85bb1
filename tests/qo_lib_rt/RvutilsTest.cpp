/*
 * Covers rounding and cutting to a number of decimals, for Currency and for long double, and the
 * conversions between LF and CRLF line ends.
 */
#include "qo_lib_rt/Rvutils.h"
#include "qo_lib_rt/Strutil.h"

#include "platform/Exceptions.h"
#include "support/Printers.h"

#include <gtest/gtest.h>

using plat::Currency;

namespace {

TEST(RoundAcc, CurrencyHalvesAwayFromZero) {
    const struct {
        // Raw units are ten-thousandths: 150 is 0.0150, which at 2 digits becomes 0.02, raw 200,
        // while 125 (0.0125) goes down to 100.
        qint64 raw;
        int digits;
        qint64 expected;
    } cases[] = {
        {125, 2, 100},     {150, 2, 200},    {-150, 2, -200}, {-149, 2, -100}, {12345, 0, 10000},
        {15000, 0, 20000}, {-5000, 0, -10000}, {12345, 4, 12345}, {12345, 3, 12350},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qo::RoundAcc(Currency::FromRaw(c.raw), c.digits).Raw(), c.expected) << c.raw << "@" << c.digits;
    // 922337203685477.5807 would round up to a whole number beyond the Currency range.
    EXPECT_THROW(qo::RoundAcc(Currency::MaxValue(), 0), plat::EInvalidOp);
}

TEST(TruncAcc, CurrencyTowardZero) {
    EXPECT_EQ(qo::TruncAcc(Currency::FromRaw(19999), 0).Raw(), 10000);
    // -1.9999 is cut to -1.99, not lowered to -2.
    EXPECT_EQ(qo::TruncAcc(Currency::FromRaw(-19999), 2).Raw(), -19900);
    EXPECT_EQ(qo::TruncAcc(Currency::MaxValue(), 0).Raw(), 9223372036854770000LL);
}

TEST(RoundAcc, ExtendedValues) {
    EXPECT_EQ(qo::RoundAcc(2.5L, 0), 3.0L);
    EXPECT_EQ(qo::RoundAcc(-2.5L, 0), -3.0L);
    EXPECT_EQ(qo::TruncAcc(-2.59L, 1), -2.5L);
}

TEST(Strutil, LineBreakConversionsAreInverseAndIdempotent) {
    // A CR without an LF after it is left alone.
    EXPECT_EQ(qo::CRLF2LF(QStringLiteral("a\r\n\r\nb\r")), QStringLiteral("a\n\nb\r"));
    // The last LF already has its CR and does not get a second one.
    EXPECT_EQ(qo::LF2CRLF(QStringLiteral("\na\nb\r\n")), QStringLiteral("\r\na\r\nb\r\n"));
    EXPECT_EQ(qo::LF2CRLF(qo::LF2CRLF(QStringLiteral("a\nb"))), QStringLiteral("a\r\nb"));
}

} // namespace
