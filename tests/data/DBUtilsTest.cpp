// The short-hands for store definitions and persistent fields: reuse of what is there, the
// display settings they give, and the errors they pass on.
#include "data/DBUtils.h"

#include "data/NDataSet.h"

#include "StoreChecks.h"

#include "platform/FormatSettings.h"
#include "support/Printers.h"
#include "support/Raised.h"

#include <gtest/gtest.h>

using namespace nux;
using namespace nux::test;

TEST(DBUtils, FieldDefinitionsAreReusedAndHeaderDefinitionsAdded) {
    TNDataStore store;
    // The first definition is given settings that the second call must undo: type, local flag,
    // utilized flag and length all come from the later call, with nothing left over from the
    // earlier one.
    TNField* first = AddFieldDef(&store, "SUMMA", dtLong, false);
    first->SetUtilized(false);
    first->SetLength(5);
    TNField* second = AddCurrencyFieldDef(&store, "SUMMA", true);
    EXPECT_EQ(first, second);
    EXPECT_EQ(store.Fields().Count(), 1);
    EXPECT_EQ(second->DataType(), dtCurrency);
    EXPECT_TRUE(second->LocalOnly());
    EXPECT_TRUE(second->Utilized());
    EXPECT_EQ(second->Length(), 0);
    EXPECT_EQ(AddBCDFieldDef(&store, "AMOUNT", false)->DataType(), dtBCD);
    EXPECT_EQ(AddLargeintFieldDef(&store, "ID", false)->DataType(), dtLong);
    EXPECT_EQ(store.Fields().Count(), 3);

    // Counted beforehand, as the store's header may already hold items of its own.
    const int headerItems = store.Header().Count();
    // Unlike fields, header items are not reused: the same name twice gives two items. The SUM_
    // prefix is added by the helper, and the items start out not utilized.
    TNHeadValue* sum1 = AddCurrencyHeaderDef(&store, "SUMMA");
    TNHeadValue* sum2 = AddCurrencyHeaderDef(&store, "SUMMA");
    EXPECT_NE(sum1, sum2);
    EXPECT_EQ(store.Header().Count(), headerItems + 2);
    for (TNHeadValue* item : {sum1, sum2}) {
        EXPECT_EQ(item->Name(), "SUM_SUMMA");
        EXPECT_EQ(item->DataType(), dtCurrency);
        EXPECT_FALSE(item->Utilized());
    }
    EXPECT_EQ(AddHeaderDef(&store, "TITLE", dtString, 40)->Length(), 40);
}

namespace {

struct FieldsEnv {
    FieldsEnv() {
        store.Fields().AddField("ID", dtLong);
        store.Fields().AddField("NAME", dtString, 20);
        store.Fields().AddField("SUMMA", dtCurrency);
        store.Fields().AddField("AMOUNT", dtBCD);
        store.Open();
        store.AddRow(Row({1, "one", "-1234567,5", "-1234567,125"}));
        store.AddRow(Row({2, "two", "0", "0"}));
        ds.SetName("DS");
        ds.SetDataStore(&store);
    }
    // Declared before the data set that points at it, so the data set is destroyed first.
    TNDataStore store;
    TNDataSet ds;
};

} // namespace

TEST(DBUtils, PersistentFieldsShowTheirFormats) {
    // The texts expected below have a decimal comma and a space between thousands, so both are
    // fixed here and do not depend on the machine's locale.
    plat::ChangeFormatSettings([](plat::TFormatSettings& s) {
        s.DecimalSeparator = u',';
        s.ThousandSeparator = u' ';
    });
    FieldsEnv env;
    int changes = 0;
    plat::TBCDField* summa =
        AddCurrencyField(&env.ds, "SUMMA", QStringLiteral("Сумма"), [&](plat::TField&) { ++changes; });
    plat::TFMTBCDField* amount = AddBCDField(&env.ds, "AMOUNT", "Amount");
    plat::TLargeintField* id = AddLargeintField(&env.ds, "ID", "Id");
    plat::TWideStringField* name = AddStringField(&env.ds, "NAME", "Name", 20);
    plat::TWideStringField* calc = AddCalculableField(&env.ds, "CALC", "Calc", 30);
    // CALC has no column in the store; its value is worked out from NAME for each row.
    env.ds.OnCalcFields = [](plat::TDataSet& ds) {
        ds.FieldByName("CALC")->SetAsString(ds.FieldByName("NAME")->AsString() + "!");
    };
    EXPECT_EQ(env.ds.FieldCount(), 5);
    EXPECT_EQ(summa->DisplayLabel(), QStringLiteral("Сумма"));
    EXPECT_EQ(summa->Size(), 0);
    EXPECT_EQ(amount->Size(), 32);
    EXPECT_EQ(amount->Precision(), 16);
    EXPECT_EQ(id->Size(), 0);
    EXPECT_EQ(name->Size(), 20);
    EXPECT_EQ(calc->FieldKind(), plat::fkCalculated);
    EXPECT_EQ(calc->Size(), 30);

    // Puts row 1 with the negative amounts first and row 2 with the zeros second, the order the
    // checks below rely on.
    env.ds.SetIndexFields("ID");
    env.ds.Open();
    EXPECT_EQ(summa->DisplayText(), "-1 234 567,50");
    // Text is the form for editing, without grouping or filling zeros, while DisplayText follows
    // the display format.
    EXPECT_EQ(summa->Text(), "-1234567,5");
    EXPECT_EQ(amount->DisplayText(), "-1234567,125000") << "no thousands in the negative section";
    EXPECT_EQ(calc->AsString(), "one!");
    env.ds.Next();
    EXPECT_EQ(summa->DisplayText(), " ") << "zero shows as a blank";
    EXPECT_EQ(amount->DisplayText(), " ");
    env.ds.Edit();
    summa->SetAsString("5");
    // Exactly one call also shows that opening and moving to the next row did not count as
    // changes.
    EXPECT_EQ(changes, 1);
}

TEST(DBUtils, ExistingFieldsAreReconfiguredInTheirPlaceOrRefused) {
    FieldsEnv env;
    AddLargeintField(&env.ds, "ID", "Id");
    plat::TBCDField* summa = AddCurrencyField(&env.ds, "SUMMA", "first", [](plat::TField&) {});
    AddStringField(&env.ds, "NAME", "Name", 20);
    ASSERT_TRUE(summa->OnChange);

    // The field is found without regard to case, then takes the new spelling along with the new
    // label.
    plat::TBCDField* again = AddCurrencyField(&env.ds, "summa", "second");
    EXPECT_EQ(again, summa);
    EXPECT_EQ(env.ds.FieldCount(), 3);
    EXPECT_EQ(summa->Index(), 1) << "keeps its position";
    EXPECT_EQ(summa->DisplayLabel(), "second");
    EXPECT_EQ(summa->FieldName(), "summa");
    EXPECT_FALSE(summa->OnChange) << "an empty handler clears the previous one";

    // NAME exists as a string field, so the cast to a currency field fails. The label checked next
    // is still the old one: the refusal comes before anything is altered.
    EXPECT_EQ(MessageOf<plat::EInvalidCast>([&] { AddCurrencyField(&env.ds, "NAME", "x"); }),
              "Invalid class typecast");
    EXPECT_EQ(env.ds.FieldByName("NAME")->DisplayLabel(), "Name");

    env.ds.SetIndexFields("ID");
    env.ds.Open();
    EXPECT_THROW(AddLargeintField(&env.ds, "OTHER", "Other"), plat::EDatabaseError)
        << "an open data set takes no new fields";
}
