/*
 * Checks fixed-point money arithmetic limited by a precision (total digits) and a scale (digits
 * after the comma). MaxAllowedValue gives the largest amount for such a pair, and the sum, product
 * and quotient tests pass the same kind of pair with their operands. Operations come in two forms:
 * the Try form returns false when the result does not fit, the other throws ENumericOverflow. A
 * precision or scale that is itself invalid throws a plain Exception, even from a Try form.
 */
#include "core/CurrUtils.h"

#include "platform/SysUtils.h"
#include "platform/Variant.h"
#include "support/Printers.h"

#include <gtest/gtest.h>

using namespace nux;
using plat::Currency;

namespace {

// Amounts are written with a decimal comma, as the expected texts are, so StrToCurr must run under
// settings that use that separator.
Currency money(const char* text) { return plat::StrToCurr(QString::fromLatin1(text)); }

// Precision 5 and scale 2 leave three digits before the comma, hence 999,99. Where the digits
// would allow more than Currency can hold, as with 15 and 0, its own maximum is the limit. A scale
// above the precision is accepted: 2 and 4 give 0,0099.
TEST(MaxAllowedValue, LargestValueOfEachPrecisionAndScale) {
    const struct {
        int precision, scale;
        const char* expected;
    } cases[] = {
        {19, 4, "922337203685477,5807"}, {15, 0, "922337203685477"}, {17, 2, "922337203685477,58"},
        {1, 0, "9"},                     {4, 4, "0,9999"},           {2, 4, "0,0099"},
        {14, 2, "999999999999,99"},      {5, 2, "999,99"},           {13, 2, "99999999999,99"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plat::CurrToStr(MaxAllowedValue(c.precision, c.scale)), QString::fromLatin1(c.expected))
            << c.precision << "," << c.scale;
}

// The pair 0 and 9 breaks both ranges but reports the precision, which shows that it is checked
// first. In 16 and 0 both numbers are in range and only their combination is refused.
TEST(MaxAllowedValue, RangeErrorsInCheckOrder) {
    const struct {
        int precision, scale;
        const char16_t* text;
    } cases[] = {
        {20, 2, u"Точность должна быть значением из диапазона 1..19 цифр"},
        {0, 9, u"Точность должна быть значением из диапазона 1..19 цифр"},
        {5, 5, u"Масштаб должен быть значением из диапазона 0..4 цифр"},
        {16, 0, u"Масштаб недопустим для указанной точности"},
    };
    for (const auto& c : cases) {
        try {
            MaxAllowedValue(c.precision, c.scale);
            ADD_FAILURE() << c.precision << "," << c.scale;
        } catch (const plat::Exception& e) {
            EXPECT_EQ(e.ClassName(), QStringLiteral("Exception"));
            EXPECT_EQ(e.Message(), QString::fromUtf16(c.text));
        }
    }
    Currency value;
    EXPECT_THROW(TryNumericSum(value, value, value, 16, 0), plat::Exception); // not swallowed
}

TEST(ValidPrecision, RoundsInPlaceEvenWhenItFails) {
    Currency value = money("999,995");
    // 999,995 rounds to 1000,00, above the limit of 999,99. The call fails, yet the rounded value
    // stays in the variable.
    EXPECT_FALSE(TryValidPrecision(value, 5, 2));
    EXPECT_EQ(value, money("1000"));
    value = money("999,994");
    EXPECT_TRUE(TryValidPrecision(value, 5, 2));
    EXPECT_EQ(value, money("999,99"));
    value = money("-0,005"); // halves away from zero
    EXPECT_TRUE(TryValidPrecision(value, 5, 2));
    EXPECT_EQ(value, money("-0,01"));
    value = money("999,995");
    EXPECT_THROW(ValidPrecision(value, 5, 2), ENumericOverflow);
}

// Rounding 922337203685477,5807 to whole units gives ...478, which Currency cannot hold. There is
// no rounded value to keep, so the variable becomes zero.
TEST(ValidPrecision, RoundingPastTheCurrencyRangeFailsWithZero) {
    Currency value = Currency::MaxValue();
    EXPECT_FALSE(TryValidPrecision(value, 15, 0));
    EXPECT_EQ(value, Currency());
}

TEST(ValidPrecision, ExtendedForm) {
    Currency result;
    EXPECT_TRUE(TryValidPrecision(12.345L, result, 5, 1));
    EXPECT_EQ(result, money("12,3"));
    EXPECT_FALSE(TryValidPrecision(1e30L, result, 19, 4));
    EXPECT_EQ(result, Currency());
    // A half goes up to 3, not to the even neighbour 2.
    EXPECT_EQ(CurrRound(2.5L, 10, 0), money("3"));
    EXPECT_THROW(CurrRound(1e30L, 19, 4), ENumericOverflow);
}

TEST(NumericOperations, SumProductQuotient) {
    Currency result;
    EXPECT_EQ(NumericSum(money("0,1"), money("0,2"), 3, 1), money("0,3"));
    EXPECT_EQ(NumericSum(money("-1000000"), money("-1000000"), 3, 0), money("-2000000")); // no lower bound
    // One smallest unit above the maximum is enough to overflow, and the result is then set to
    // zero.
    EXPECT_FALSE(TryNumericSum(Currency::MaxValue(), money("0,0001"), result, 19, 4));
    EXPECT_EQ(result, Currency());
    EXPECT_EQ(NumericMultiply(money("1,25"), money("1,25"), 5, 2), money("1,56")); // 1,5625
    EXPECT_EQ(NumericMultiply(money("-1,25"), money("1,25"), 5, 2), money("-1,56"));
    EXPECT_EQ(NumericMultiply(money("0,0001"), money("0,5"), 5, 4), money("0,0001")); // exact 0,00005 away
    EXPECT_FALSE(TryNumericMultiply(money("100000000000"), money("100000000000"), result, 19, 4));
    EXPECT_THROW(NumericMultiply(money("1000"), money("1000"), 5, 2), ENumericOverflow);
    EXPECT_EQ(NumericDivide(money("10"), money("3"), 10, 2), money("3,33"));
    EXPECT_EQ(NumericDivide(money("-2"), money("3"), 10, 4), money("-0,6667"));
    // A zero divisor counts as overflow: false and a zero result here, ENumericOverflow from the
    // throwing form, and 0/0 is treated no differently.
    EXPECT_FALSE(TryNumericDivide(money("1"), Currency(), result, 10, 2));
    EXPECT_EQ(result, Currency());
    EXPECT_FALSE(TryNumericDivide(Currency(), Currency(), result, 10, 2));
    EXPECT_THROW(NumericDivide(money("1"), Currency(), 10, 2), ENumericOverflow);
    // Dividing by 0,5 doubles the maximum, so a quotient can overflow too.
    EXPECT_FALSE(TryNumericDivide(Currency::MaxValue(), money("0,5"), result, 19, 4));
}

TEST(IsNull, DefaultForEmptyNullAndUnconvertible) {
    const Currency fallback = money("7");
    EXPECT_EQ(IsNull(plat::Variant::Null(), fallback), fallback);
    EXPECT_EQ(IsNull(plat::Variant(), fallback), fallback);
    // Text that is not a number gives the fallback instead of a conversion error.
    EXPECT_EQ(IsNull(plat::Variant(QStringLiteral("abc")), fallback), fallback);
    EXPECT_EQ(IsNull(plat::Variant(12.5), fallback), money("12,5"));
    EXPECT_EQ(IsNull(plat::Variant(QStringLiteral("12,5")), fallback), money("12,5"));
}

TEST(ENumericOverflow, CarriesTheOverflowText) {
    EXPECT_EQ(ENumericOverflow().Message(),
              QStringLiteral("В результате арифметической операции произошло переполнение результата."));
    EXPECT_TRUE(ENumericOverflow().InheritsFrom(u"Exception"));
}

} // namespace
