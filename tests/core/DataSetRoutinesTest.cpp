// The core's routines over data sets and fields: field names, trimming of text fields, and
// the texts of totals and of BCD amounts.
#include "core/NXMLUtils.h"
#include "core/Utils.h"

#include "platform/FormatSettings.h"

#include "support/ArrayDataSet.h"
#include "support/Printers.h"

#include <gtest/gtest.h>

using namespace plat;
using namespace nux;
using nux::test::TArrayDataSet;

namespace {

// The no-break space that the expected texts have between thousands.
const QString NBSP = QString(QChar(0x00A0));

// Expected texts are written once, with "," for the decimal separator and "_" for the thousands
// gap: "-1_234,50" with a point becomes -1234.50 with a no-break space after the 1. The point in "
// р." is left alone, since only commas and underscores are replaced.
QString withSeparators(QString text, QChar decimal) {
    return text.replace(QLatin1Char(','), decimal).replace(QLatin1Char('_'), NBSP);
}

} // namespace

TEST(GetFieldNames, JoinsTheNamesInFieldOrder) {
    TArrayDataSet dataSet({{"ID", ftInteger}, {"NAME", ftWideString, 10}});
    // Before Open there are no names to join, and the result is an empty string rather than an
    // error.
    EXPECT_EQ(GetFieldNames(dataSet), "");
    dataSet.Open();
    EXPECT_EQ(GetFieldNames(dataSet), "ID;NAME");
    // Moving NAME to index 0 reverses the result, so the order is that of the field list at the
    // time of the call.
    dataSet.FieldByName("NAME")->SetIndex(0);
    EXPECT_EQ(GetFieldNames(dataSet), "NAME;ID");
}

TEST(TrimStrFields, TrimsMemosAndWideStringsButTheCodesAndDescriptions) {
    TArrayDataSet dataSet({{"NAME", ftWideString, 20},
                           {"BLANK", ftWideString, 20},
                           {"BUDGET_CODE", ftWideString, 20},
                           {"budget_code2", ftWideString, 20},
                           {"DESCRIPTION", ftWideString, 20},
                           {"DESCRIPTION_LINES", ftWideString, 20},
                           {"PI_BUDGET_CODE", ftWideString, 20},
                           {"NOTE", ftMemo},
                           {"CODE", ftString, 10},
                           {"TIDY", ftWideString, 20},
                           {"COUNT", ftInteger}});
    dataSet.Open();
    dataSet.AppendRows(
        {{"  Иван\t", "   ", " 01", " 02", " d ", " l ", " p ", "\r\n текст \r\n", " x ", "ok", 5}});
    QStringList written;
    // Attached after the row is filled, so the list records the writes made by TrimStrFields and
    // not those of the preparation.
    for (TField* field : dataSet.Fields())
        field->OnChange = [&written](TField& f) { written.append(f.FieldName()); };

    // The caller opens the edit and posts it later; TrimStrFields changes the current row in
    // between.
    dataSet.Edit();
    TrimStrFields(dataSet);
    EXPECT_EQ(dataSet.FieldByName("NAME")->AsString(), "Иван");
    EXPECT_TRUE(dataSet.FieldByName("BLANK")->IsNull()) << "nothing left is null";
    EXPECT_EQ(dataSet.FieldByName("BUDGET_CODE")->AsString(), " 01");
    EXPECT_EQ(dataSet.FieldByName("budget_code2")->AsString(), "02") << "names are compared exactly";
    EXPECT_EQ(dataSet.FieldByName("DESCRIPTION")->AsString(), " d ");
    EXPECT_EQ(dataSet.FieldByName("DESCRIPTION_LINES")->AsString(), " l ");
    EXPECT_EQ(dataSet.FieldByName("PI_BUDGET_CODE")->AsString(), " p ");
    EXPECT_EQ(dataSet.FieldByName("NOTE")->AsString(), "текст");
    EXPECT_EQ(dataSet.FieldByName("CODE")->AsString(), " x ") << "only wide strings and memos";
    // BLANK is listed because going from spaces to null is a write. TIDY is missing because
    // trimming "ok" changes nothing.
    EXPECT_EQ(written, (QStringList{"NAME", "BLANK", "budget_code2", "NOTE"}))
        << "unchanged values are not written";
    dataSet.Post();
    EXPECT_EQ(dataSet.FieldByName("NOTE")->AsString(), "текст");
}

TEST(FormatSum, UsesTheNumericFieldsDisplayFormatOrTheNumberFormat) {
    TBCDField amount;
    // The three sections serve positive, negative and zero amounts. The last is a single space, so
    // a zero sum shows as " " and not as 0,00.
    amount.SetDisplayFormat(",0.00;-,0.00; ");
    TBCDField plain;
    TDateTimeField date;
    // In a format pattern "," asks for grouping and "." marks the decimal place, whatever the
    // settings say. Running with both separators shows that the output follows the settings.
    for (const QChar decimal : {QLatin1Char(','), QLatin1Char('.')}) {
        TFormatSettings settings = FormatSettings();
        settings.DecimalSeparator = decimal;
        TScopedFormatSettings scope(settings);
        EXPECT_EQ(FormatSum(Currency::FromDouble(-1234.5), &amount), withSeparators("-1_234,50", decimal));
        EXPECT_EQ(FormatSum(Currency(), &amount), " ");
        // Without a display format the number format applies, with two decimals: 1234.567 is
        // rounded to 1234,57. A date field or a null pointer leads to the same format.
        EXPECT_EQ(FormatSum(Currency::FromDouble(1234.567), &plain), withSeparators("1_234,57", decimal));
        EXPECT_EQ(FormatSum(Currency::FromDouble(1234.5), &date), withSeparators("1_234,50", decimal));
        EXPECT_EQ(FormatSum(Currency::FromDouble(1234.5), nullptr), withSeparators("1_234,50", decimal));
    }
}

// The last argument selects the display text (true) or the edit text (false).
TEST(CurrToStrForBCDField, GivesTheTextTheFieldWouldShow) {
    TBCDField formatted;
    formatted.SetDisplayFormat(",0.00");
    formatted.SetEditFormat("#.##");
    TBCDField money;
    money.SetCurrency(true);
    TBCDField plain;
    const Currency value = Currency::FromDouble(1234.5);
    for (const QChar decimal : {QLatin1Char(','), QLatin1Char('.')}) {
        TFormatSettings settings = FormatSettings();
        settings.DecimalSeparator = decimal;
        TScopedFormatSettings scope(settings);
        EXPECT_EQ(CurrToStrForBCDField(value, &formatted, true), withSeparators("1_234,50", decimal));
        // "#.##" drops the trailing zero and has no grouping, so 1234.5 gives 1234,5.
        EXPECT_EQ(CurrToStrForBCDField(value, &formatted, false), withSeparators("1234,5", decimal));
        // A currency field without formats shows grouping, two decimals and the currency sign; its
        // edit text keeps the two decimals but loses the other two.
        EXPECT_EQ(CurrToStrForBCDField(value, &money, true), withSeparators("1_234,50 р.", decimal));
        EXPECT_EQ(CurrToStrForBCDField(value, &money, false), withSeparators("1234,50", decimal));
        // With neither formats nor the currency flag the number is written plainly, and a null
        // field gives the same text.
        EXPECT_EQ(CurrToStrForBCDField(value, &plain, true), withSeparators("1234,5", decimal));
        EXPECT_EQ(CurrToStrForBCDField(value, nullptr, false), withSeparators("1234,5", decimal));
    }
    TBCDField onlyDisplay;
    onlyDisplay.SetDisplayFormat("0.000");
    // This runs after the loop, whose last pass used a point. The comma expected here therefore
    // also relies on the scoped settings having been restored.
    EXPECT_EQ(CurrToStrForBCDField(value, &onlyDisplay, false), "1234,500")
        << "no edit format: the display format";
}
