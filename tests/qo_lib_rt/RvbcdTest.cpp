/*
 * Checks decimal arithmetic and formatting on values parsed with Russian settings, so the literals
 * use a decimal comma. Sums and differences must be exact, may write into one of their own
 * operands, and raise when digits run out.
 */
#include "qo_lib_rt/Rvbcd.h"

#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"
#include "support/Printers.h"

#include <gtest/gtest.h>

using namespace plat;

namespace {

TBcd bcd(const char* text) {
    return StrToBcd(QString::fromUtf8(text), TFormatSettings::Russian());
}

QString str(const TBcd& value) {
    return BcdToStr(value, TFormatSettings::Russian());
}

TEST(Rvbcd, TotalsAccumulateInPlaceAndExactly) {
    // A column total: start from the null value, add each cell into the total itself.
    TBcd total = NullBcd;
    // The sum has 22 digits, more than a double can hold, so any detour through floating point
    // would show.
    for (const char* cell : {"0,1", "0,2", "1234567890123456789,01", "-0,3", "2,005"})
        qo::BcdAdd(total, bcd(cell), total);
    EXPECT_EQ(str(total), QStringLiteral("1234567890123456791,015"));
    // The scale grows to that of the finest cell, 2,005.
    EXPECT_EQ(BcdScale(total), 3);

    TBcd sum;
    qo::BcdAdd(bcd("1,5"), bcd("2,25"), sum);
    EXPECT_EQ(str(sum), QStringLiteral("3,75"));
    EXPECT_EQ(BcdScale(sum), 2);
}

TEST(Rvbcd, SubtractUndoesTheOneAddedToSmallTotals) {
    // Totals strictly between -1 and 1 go through DoubleToBcd as total + 1, then 1 is taken
    // off again: the result must be the total itself, sign included.
    const TBcd one = IntegerToBcd(1);
    const struct {
        double total;
        const char* expected;
    } cases[] = {{0.25, "0,25"}, {-0.75, "-0,75"}, {0.0, "0"}, {-0.0001, "-0,0001"}};
    for (const auto& c : cases) {
        // For -0.75 this converts 0.25, and subtracting 1 has to bring the sign back.
        TBcd result = DoubleToBcd(c.total + 1);
        qo::BcdSubtract(result, one, result);
        EXPECT_EQ(str(result), QString::fromUtf8(c.expected)) << c.total;
    }
}

TEST(Rvbcd, OverflowRaises) {
    TBcd out;
    // One more than 64 nines needs a 65th digit.
    EXPECT_THROW(qo::BcdAdd(MakeBcdOfNines(64, 0, false), IntegerToBcd(1), out), EBcdOverflowException);
    EXPECT_THROW(qo::BcdSubtract(MakeBcdOfNines(64, 0, true), IntegerToBcd(1), out), EBcdOverflowException);
}

TEST(Rvbcd, FormatBcdUsesTheDisplayFormatAndTheSettings) {
    const TBcd value = bcd("-1234567,895");
    EXPECT_EQ(qo::FormatBcd(u"#,##0.00", value), QString::fromUtf16(u"-1\u00A0234\u00A0567,90"));
    EXPECT_EQ(qo::FormatBcd(u"", bcd("1234,50")), QStringLiteral("1234,5"));

    TFormatSettings dot = TFormatSettings::Invariant();
    EXPECT_EQ(qo::FormatBcd(u"#,##0.00", value, dot), QStringLiteral("-1,234,567.90"));
    // Replaces the current settings until the test ends; bcd() names its settings itself, so the
    // comma still parses.
    const TScopedFormatSettings scope(dot);
    EXPECT_EQ(qo::FormatBcd(u"0.0", bcd("2,25")), QStringLiteral("2.3"));
}

} // namespace
