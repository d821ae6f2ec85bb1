// Ranges of the number fields, the buffer widths of the narrow integer and the date and time
// fields, and the display properties that tell the controls only when they change.
#include "platform/DataSetFixture.h"
#include "support/Raised.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

using namespace plat;
using namespace nux::test;

namespace {

// One number field type with the means to set its bounds through its own class, because the
// setters take a different type in each.
struct RangeCase {
    const char* name;
    TFieldType type;
    // Sets MinValue 0 and MaxValue 5 (a range with one bound 0 is checked), or both to 0.
    std::function<void(TField&, bool limited)> setRange;
};

// Both bounds must have the same type for T to be deduced, hence the explicit qint64(0) further
// down. The returned lambda copies them, as it outlives this call. T() is zero for each type used,
// so limited == false sets both bounds to 0, which means no range. The cast to a reference throws
// if the dataset made a field of another class.
template <typename Field, typename T> auto rangeOf(T minimum, T maximum) {
    return [=](TField& field, bool limited) {
        auto& typed = dynamic_cast<Field&>(field);
        typed.SetMinValue(limited ? minimum : T());
        typed.SetMaxValue(limited ? maximum : T());
    };
}

class FieldRanges : public testing::TestWithParam<RangeCase> {};

TEST_P(FieldRanges, AWriteOutsideASetRangeRaisesAndLeavesTheValue) {
    const RangeCase& c = GetParam();
    TArrayDataSet dataSet({{"N", c.type}});
    dataSet.Open();
    dataSet.Append();
    TField& field = *dataSet.FieldByName("N");

    c.setRange(field, true);
    // Both bounds belong to the range: 0 and 5 are accepted, 6 and -1 are not.
    field.SetAsInteger(0);
    field.SetAsInteger(5);
    EXPECT_EQ(MessageOf([&] { field.SetAsInteger(6); }),
              "6 is not a valid value for field 'N'. The allowed range is 0 to 5");
    EXPECT_EQ(MessageOf([&] { field.SetAsInteger(-1); }),
              "-1 is not a valid value for field 'N'. The allowed range is 0 to 5");
    // The last accepted value was 5, so neither refused write has changed the field.
    EXPECT_EQ(field.AsInteger(), 5);

    c.setRange(field, false);
    field.SetAsInteger(1000000);
    EXPECT_EQ(field.AsInteger(), 1000000) << "no range when both bounds are 0";
}

// The case names become part of the test names, so they must be unique and consist of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    NumberFields, FieldRanges,
    testing::Values(RangeCase{"Integer", ftInteger, rangeOf<TIntegerField>(0, 5)},
                    RangeCase{"Largeint", ftLargeint, rangeOf<TLargeintField>(qint64(0), qint64(5))},
                    RangeCase{"Float", ftFloat, rangeOf<TFloatField>(0.0, 5.0)},
                    RangeCase{"BCD", ftBCD, rangeOf<TBCDField>(Currency(), Currency::FromInt64(5))}),
    [](const testing::TestParamInfo<RangeCase>& info) { return std::string(info.param.name); });

TEST(NarrowIntegerFields, KeepTheRangeAndSignOfTheirBufferWidth) {
    TArrayDataSet dataSet({{"S", ftSmallint}, {"W", ftWord}});
    dataSet.Open();
    dataSet.Append();
    TField& small = *dataSet.FieldByName("S");
    TField& word = *dataSet.FieldByName("W");
    EXPECT_EQ(small.DataSize(), 2);
    EXPECT_EQ(word.DataSize(), 2);
    // Wide enough for the longest value: -32768 takes six characters, 65535 five.
    EXPECT_EQ(small.DisplayWidth(), 6);
    EXPECT_EQ(word.DisplayWidth(), 5);

    small.SetAsInteger(-32768);
    EXPECT_EQ(small.AsInteger(), -32768);
    // In 16 bits this is the same pattern as -1, so a signed read of the buffer would return -1.
    word.SetAsInteger(65535);
    EXPECT_EQ(word.AsInteger(), 65535) << "read back unsigned";
    EXPECT_EQ(word.Value(), Variant(65535));
    // No range was set on these fields; the limits come from the two-byte buffer and are reported
    // in the same wording as a set range.
    EXPECT_EQ(MessageOf([&] { word.SetAsInteger(-1); }),
              "-1 is not a valid value for field 'W'. The allowed range is 0 to 65535");
    EXPECT_EQ(MessageOf([&] { word.SetAsInteger(65536); }),
              "65536 is not a valid value for field 'W'. The allowed range is 0 to 65535");
    EXPECT_EQ(MessageOf([&] { small.SetAsInteger(-32769); }),
              "-32769 is not a valid value for field 'S'. The allowed range is -32768 to 32767");
    EXPECT_TRUE(word.InheritsFrom(TIntegerField::StaticClass()));
    EXPECT_EQ(word.ClassName(), "TWordField");
}

TEST(DateTimeFields, ADateOrATimeTakesFourBytesATimeStampEight) {
    TArrayDataSet dataSet({{"D", ftDateTime}, {"DT", ftDate}, {"T", ftTime}});
    dataSet.Open();
    // Column name, DataSize and DisplayWidth. Mind the names: column D has type ftDateTime and
    // column DT has type ftDate.
    const std::tuple<const char*, int, int> expected[] = {{"D", 8, 18}, {"DT", 4, 10}, {"T", 4, 10}};
    for (const auto& [name, size, width] : expected) {
        SCOPED_TRACE(name);
        EXPECT_EQ(dataSet.FieldByName(name)->DataSize(), size);
        EXPECT_EQ(dataSet.FieldByName(name)->DisplayWidth(), width);
    }
}

TEST(FieldProperties, OnlyAChangedPropertyReachesTheLinks) {
    TArrayDataSet dataSet({{"F", ftFloat}, {"B", ftBCD, 4}, {"M", ftFMTBcd, 6}, {"D", ftDateTime}});
    dataSet.Open();
    TDataSource source;
    source.SetDataSet(&dataSet);
    QStringList log;
    TSpyLink link(log);
    link.SetDataSource(&source);
    // Drops what attaching the link has logged, so that the list below holds nothing but the
    // effects of the setters.
    log.clear();

    auto& amount = dynamic_cast<TFloatField&>(*dataSet.FieldByName("F"));
    // Visibility is reported as a layout change, the other properties here as a data change.
    // Setting the same value again reports nothing.
    amount.SetVisible(false);
    amount.SetVisible(false);
    amount.SetCurrency(true);
    amount.SetCurrency(true);
    // Is raised to 2, so the following SetPrecision(2) changes nothing. The four DataSetChanged
    // entries come from the currency flag, this call, the format of F and the format of D; the
    // label F, equal to the field name, adds none.
    amount.SetPrecision(1);
    amount.SetPrecision(2);
    amount.SetDisplayFormat("0.0");
    amount.SetDisplayFormat("0.0");
    amount.SetDisplayLabel("F");
    dynamic_cast<TDateTimeField&>(*dataSet.FieldByName("D")).SetDisplayFormat("yyyy");
    dynamic_cast<TDateTimeField&>(*dataSet.FieldByName("D")).SetDisplayFormat("yyyy");
    EXPECT_EQ(log, (QStringList{"LayoutChanged", "DataSetChanged", "DataSetChanged", "DataSetChanged",
                                "DataSetChanged"}));
    EXPECT_EQ(amount.Precision(), 2) << "clamped to 2..15";

    log.clear();
    auto& bcd = dynamic_cast<TBCDField&>(*dataSet.FieldByName("B"));
    auto& fmtBcd = dynamic_cast<TFMTBCDField&>(*dataSet.FieldByName("M"));
    EXPECT_EQ(bcd.Precision(), 0);
    EXPECT_EQ(fmtBcd.Precision(), 15);
    // The decimal fields do not clamp as the float field does: 40 and 1 are both kept.
    bcd.SetPrecision(40);
    fmtBcd.SetPrecision(1);
    EXPECT_EQ(bcd.Precision(), 40) << "kept as given";
    EXPECT_EQ(fmtBcd.Precision(), 1);
    EXPECT_TRUE(log.isEmpty()) << "the precision of a decimal field is no display property";
    bcd.SetCurrency(true);
    fmtBcd.SetCurrency(true);
    EXPECT_EQ(log, (QStringList{"DataSetChanged", "DataSetChanged"}));
    EXPECT_TRUE(bcd.IsCurrency());
    EXPECT_TRUE(fmtBcd.IsCurrency());
}

TEST(BlobFields, WithoutADataSetRaiseRatherThanReadNothing) {
    TBlobField blob;
    blob.SetFieldName("B");
    // Asking for the size is allowed without a dataset and gives 0, whereas reading, writing and
    // clearing raise an error that names the field.
    EXPECT_EQ(blob.BlobSize(), 0);
    EXPECT_EQ(MessageOf([&] { blob.AsBytes(); }), "Field 'B' has no dataset");
    EXPECT_EQ(MessageOf([&] { blob.SetAsBytes("x"); }), "Field 'B' has no dataset");
    EXPECT_EQ(MessageOf([&] { blob.Clear(); }), "Field 'B' has no dataset");
}

} // namespace
