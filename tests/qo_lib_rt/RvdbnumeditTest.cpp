/*
 * Runs a table of fields through GetNumericFieldAccuracy and GetNumericFieldDigitsCount and
 * compares both answers. Each row builds its field through a factory, which may set formats, size
 * or precision, and states the decimals and total digits expected. An accuracy of -1 goes with
 * fields that give no scale, while a string field and a null field report 0 digits. A separate
 * test swaps the process format settings, because a BCD field marked as currency takes its
 * decimals from there.
 */
#include "qo_lib_rt/Rvdbnumedit.h"

#include "platform/DBFields.h"
#include "platform/FormatSettings.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace plat;

namespace {

struct LimitCase {
    // Becomes the last part of the test's name through the lambda that closes the suite, so it
    // must be unique and made of letters, digits or underscores.
    const char* name;
    // A factory and not a ready field: the generator copies its cases, and a unique_ptr member
    // would make them move-only.
    std::function<std::unique_ptr<TField>()> make;
    int accuracy;
    int digits;
};

template <typename T> std::unique_ptr<TField> make(const std::function<void(T&)>& setup = {}) {
    auto field = std::make_unique<T>();
    // An empty std::function throws when called, so rows without a setup skip it.
    if (setup)
        setup(*field);
    return field;
}

class NumericFieldLimits : public testing::TestWithParam<LimitCase> {};

} // namespace

TEST_P(NumericFieldLimits, FollowTheTypeAndTheFormats) {
    const LimitCase& c = GetParam();
    // The row "None" yields a null pointer, which both functions must accept.
    const std::unique_ptr<TField> field = c.make();
    EXPECT_EQ(qo::GetNumericFieldAccuracy(field.get()), c.accuracy);
    EXPECT_EQ(qo::GetNumericFieldDigitsCount(field.get()), c.digits);
}

// For a TBCDField without a precision the digits are 15 plus the accuracy: 4 gives 19, 2 gives 17,
// 0 gives 15. A set precision of 10 is reported as it is. Decimals in a format count for BCD and
// float fields but not for an integer field, and a point inside quotes is no decimal point.
INSTANTIATE_TEST_SUITE_P(
    Fields, NumericFieldLimits,
    testing::Values(
        LimitCase{"Integer", [] { return make<TIntegerField>(); }, 0, 10},
        LimitCase{"IntegerWithDecimalsInItsFormat",
                  [] { return make<TIntegerField>([](auto& f) { f.SetDisplayFormat("0.00"); }); }, 0, 10},
        LimitCase{"Smallint", [] { return make<TSmallintField>(); }, 0, 5},
        LimitCase{"Word", [] { return make<TWordField>(); }, 0, 5},
        LimitCase{"Largeint", [] { return make<TLargeintField>(); }, 0, 19},
        LimitCase{"Bcd", [] { return make<TBCDField>(); }, 4, 19},
        LimitCase{"BcdOfNoSize", [] { return make<TBCDField>([](auto& f) { f.SetSize(0); }); }, 4, 19},
        LimitCase{"BcdOfTwoDecimals", [] { return make<TBCDField>([](auto& f) { f.SetSize(2); }); }, 2, 17},
        LimitCase{"BcdEditFormat",
                  [] {
                      return make<TBCDField>([](auto& f) {
                          f.SetDisplayFormat(",0.00;-,0.00; ");
                          // With both formats set the edit format wins: three places after the
                          // point give accuracy 3 and 15 + 3 = 18 digits, not the display format's
                          // 2 and 17.
                          f.SetEditFormat("#.###");
                      });
                  },
                  3, 18},
        LimitCase{"BcdDisplayFormat",
                  [] { return make<TBCDField>([](auto& f) { f.SetDisplayFormat(",0.00;-,0.00; "); }); }, 2,
                  17},
        LimitCase{"BcdFormatBeyondTheCurrencyScale",
                  [] { return make<TBCDField>([](auto& f) { f.SetDisplayFormat("0.000000"); }); }, 4, 19},
        LimitCase{"BcdCurrency", [] { return make<TBCDField>([](auto& f) { f.SetCurrency(true); }); }, 2, 17},
        LimitCase{"BcdPrecision", [] { return make<TBCDField>([](auto& f) { f.SetPrecision(10); }); }, 4, 10},
        LimitCase{"BcdQuotedPoint",
                  [] { return make<TBCDField>([](auto& f) { f.SetDisplayFormat("'N.' 0"); }); }, 0, 15},
        LimitCase{"BcdLiteralOnlyFormat",
                  [] { return make<TBCDField>([](auto& f) { f.SetDisplayFormat("'-'"); }); }, 4, 19},
        LimitCase{"FmtBcdSixDecimals",
                  [] {
                      return make<TFMTBCDField>([](auto& f) {
                          // Six decimals stay six here, while a TBCDField with such a format is
                          // held to 4.
                          f.SetDisplayFormat(",0.000000;-0.000000; ");
                          f.SetSize(32);
                          f.SetPrecision(16);
                      });
                  },
                  6, 16},
        LimitCase{"FmtBcd", [] { return make<TFMTBCDField>(); }, 8, 15},
        LimitCase{"FmtBcdNoScale", [] { return make<TFMTBCDField>([](auto& f) { f.SetSize(0); }); }, -1, 15},
        LimitCase{"Float", [] { return make<TFloatField>(); }, -1, 15},
        LimitCase{"FloatScientific",
                  [] { return make<TFloatField>([](auto& f) { f.SetDisplayFormat("0.00E+00"); }); }, 2, 15},
        LimitCase{"Currency", [] { return make<TCurrencyField>(); }, 2, 15},
        LimitCase{"WideString", [] { return make<TWideStringField>(); }, -1, 0},
        LimitCase{"None", [] { return std::unique_ptr<TField>(); }, -1, 0}),
    [](const testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

TEST(NumericFieldLimits, CurrencyDecimalsComeFromTheSettings) {
    TFormatSettings settings = FormatSettings();
    settings.CurrencyDecimals = 3;
    // Puts the changed copy in force until the end of the test, so later tests see the former
    // settings again.
    TScopedFormatSettings scope(settings);
    TBCDField money;
    money.SetCurrency(true);
    EXPECT_EQ(qo::GetNumericFieldAccuracy(&money), 3);
    // 15 integer digits plus the 3 decimals.
    EXPECT_EQ(qo::GetNumericFieldDigitsCount(&money), 18);
}
