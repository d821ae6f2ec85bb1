/*
 * Exercises a datastore's definitions, meaning its fields, indexes, parameters and header entries,
 * from naming and lookup to the errors raised on bad input. Tests build definitions on a closed
 * store, open it where rows or the rules for active stores matter, then read the outcome back
 * through the same collections. Refused calls are caught through MessageOf and compared with the
 * full text, so rewording a message in the store breaks a test here. After several refusals the
 * counts, types or values are checked again, because a failed call must leave the definitions as
 * they were.
 */
#include "data/NDataStore.h"

#include "core/NError.h"

#include "platform/Exceptions.h"
#include "support/Printers.h"
#include "support/Raised.h"

#include <QObject>
#include <gtest/gtest.h>

using namespace nux;
using nux::test::MessageOf;

namespace {

// Both names set here appear in the expected error texts, so renaming either one means changing
// those strings too.
struct Definitions : testing::Test {
    Definitions() {
        form.setObjectName(QStringLiteral("FormA"));
        store.SetName(QStringLiteral("dsMain"));
    }
    QObject form;
    // Declared after form, so the owner exists before the store takes its address and is destroyed
    // only after the store.
    TNDataStore store{&form};
};

// Name() is upper-cased while XMLName() keeps the spelling passed to AddField. FindItem matches
// that original spelling: "Id" finds the field and "ID" gives null.
TEST_F(Definitions, NamesAreUpperCaseButFoundAsGiven) {
    TNField* id = store.Fields().AddField(QStringLiteral("Id"), dtLong);
    EXPECT_EQ(id->Name(), QStringLiteral("ID"));
    EXPECT_EQ(id->XMLName(), QStringLiteral("Id"));
    EXPECT_EQ(store.Fields().FindItem(QStringLiteral("Id")), id);
    EXPECT_EQ(store.Fields().FindItem(QStringLiteral("ID")), nullptr);
    EXPECT_TRUE(id->FetchRequired());
    // The setter has no effect on this field: the flag still reads true afterwards.
    // AlwaysFetchedFieldsStayRequired shows the same for VERSION.
    id->SetFetchRequired(false);
    EXPECT_TRUE(id->FetchRequired());
    // The index list is upper-cased before the lookup, so this field cannot be indexed.
    for (const char* list : {"Id", "ID", "id"}) {
        SCOPED_TRACE(list);
        EXPECT_EQ(
            MessageOf<ENError>([&] { store.IndexDefs().Add(QString::fromLatin1(list)); }),
            QStringLiteral("Индексное поле \"ID\" не найдено в наборе данных \"dsMain\" (форма:\"FormA\")"));
    }
    // A refused Add must not leave a half-built index in the collection.
    EXPECT_EQ(store.IndexDefs().Count(), 0);
}

// Field A exists here, but SetUtilized(false) hides it from the index lookup, so the message is
// the same as for an unknown field. Without an owner the form part reads "not assigned".
TEST_F(Definitions, IndexFieldMessageWithoutOwner) {
    TNDataStore orphan;
    orphan.SetName(QStringLiteral("ds"));
    orphan.Fields().AddField(QStringLiteral("A"), dtLong)->SetUtilized(false);
    EXPECT_EQ(
        MessageOf<ENError>([&] { orphan.IndexDefs().Add(QStringLiteral("A")); }),
        QStringLiteral("Индексное поле \"A\" не найдено в наборе данных \"ds\" (форма:\"not assigned\")"));
}

TEST_F(Definitions, FieldListSyntax) {
    store.Fields().AddField(QStringLiteral("A"), dtLong);
    store.Fields().AddField(QStringLiteral("B"), dtString, 10);
    store.Fields().AddField(QStringLiteral("C"), dtDateTime);
    // Semicolons separate the fields and a leading minus makes one descending, so "a;-b" becomes A
    // ascending and B descending.
    TNIndexDef* index = store.IndexDefs().Add(QStringLiteral("a;-b"));
    EXPECT_EQ(index->FieldNames(), QStringLiteral("A;-B"));
    EXPECT_TRUE(index->Ascending(0));
    EXPECT_FALSE(index->Ascending(1));
    // The index resolves each name to a field position and takes over the field's length: B is the
    // second field, hence position 1 and length 10.
    EXPECT_EQ(index->Fields()[1].FieldIndex, 1);
    EXPECT_EQ(index->Fields()[1].Length, 10);

    // With the second argument true, a leading part of an index is enough, so "A" matches "A;-B".
    // With false the whole list has to match.
    EXPECT_EQ(store.IndexDefs().FindKey(QStringLiteral("A"), true, false), index);
    EXPECT_EQ(store.IndexDefs().FindKey(QStringLiteral("A"), false, false), nullptr);
    EXPECT_EQ(store.IndexDefs().FindKey(QStringLiteral("A;B"), false, false), nullptr); // direction counts
    EXPECT_EQ(store.IndexDefs().FindKey(QStringLiteral("A;-B"), false, false), index);

    TNIndexDef* spaced = store.IndexDefs().Add(QStringLiteral("C A")); // blanks separate too
    EXPECT_EQ(spaced->FieldNames(), QStringLiteral("C;A"));
    spaced->SetName(QStringLiteral("ByDate"));
    EXPECT_EQ(spaced->GetDisplayName(), QStringLiteral("C;A (ByDate)"));

    // The last argument asks for the index to be created when none fits. No index consists of B
    // alone, so this becomes the third one.
    TNIndexDef* created = store.IndexDefs().FindKey(QStringLiteral("B"), false, true);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(store.IndexDefs().Count(), 3);
    // An empty field list passed to Add fails an assertion, whereas Add() without arguments gives
    // an index that has no fields yet.
    EXPECT_THROW(store.IndexDefs().Add(QString()), plat::EAssertionFailed);
    EXPECT_EQ(store.IndexDefs().Count(), 3);
}

// Setting the field names on an open store builds the index at once. Both rows hold 5 in G, so the
// build fails, and the message quotes the list as typed, "g", not upper-cased.
TEST_F(Definitions, RebuildOverDuplicatesLeavesTheIndexEmpty) {
    store.Fields().AddField(QStringLiteral("ID"), dtLong);
    store.Fields().AddField(QStringLiteral("G"), dtLong);
    store.Open();
    store.AddRow({TNRowItem(1), TNRowItem(5)});
    store.AddRow({TNRowItem(2), TNRowItem(5)});
    TNIndexDef* index = store.IndexDefs().Add();
    EXPECT_EQ(MessageOf<ENError>([&] { index->SetFieldNames(QStringLiteral("g")); }),
              QStringLiteral("Ошибка при построении индекса по полям g. Значения индекса в наборе данных "
                             "дублируются. Набор данных \"dsMain\" (форма:\"FormA\")"));
    EXPECT_EQ(index->FieldCount(), 0);
    EXPECT_EQ(index->Count(), 0);
    // An index without fields takes no part in later changes.
    store.AddRow({TNRowItem(3), TNRowItem(5)});
    EXPECT_EQ(store.FetchedCount(), 3);
    // The same index object stays usable after the failure. The ID values 1, 2 and 3 are distinct,
    // so all three rows are indexed.
    index->SetFieldNames(QStringLiteral("ID"));
    EXPECT_EQ(index->Count(), 3);
}

TEST_F(Definitions, ParameterTypeChangesReexpressTheValue) {
    TNParam* p = store.Params().AddParam(QStringLiteral("P"), dtString);
    p->SetAsNString(QStringLiteral("12"));
    // Changing the type converts the stored value instead of dropping it: the text "12" becomes
    // the number 12.
    p->SetDataType(dtLong);
    EXPECT_EQ(p->AsNString(), QStringLiteral("12"));
    EXPECT_EQ(p->AsLong(), 12);
    // A refused type must leave both the old type and the old value in place.
    EXPECT_EQ(MessageOf<ENError>([&] { p->SetDataType(dtBCD); }), QStringLiteral("Unknown Data type"));
    EXPECT_EQ(p->DataType(), dtLong);
    EXPECT_EQ(p->AsNString(), QStringLiteral("12"));
}

TEST_F(Definitions, NStringValuesAreCheckedForTheirType) {
    TNParam* p = store.Params().AddParam(QStringLiteral("N"), dtLong);
    EXPECT_THROW(p->SetAsNString(QStringLiteral("1x")), plat::EConvertError);
    // Empty text is accepted for a numeric parameter, unlike "1x", and the type change that
    // follows does not raise.
    p->SetAsNString(QString());
    p->SetDataType(dtCurrency);
    p->SetAsNString(QStringLiteral("1,5"));
    // The comma is the decimal separator here, and the raw currency value counts ten-thousandths:
    // 1.5 * 10000 = 15000.
    EXPECT_EQ(p->AsCurrency(), plat::Currency::FromRaw(15000));
    TNParam* b = store.Params().AddParam(QStringLiteral("B"), dtString);
    b->SetAsNString(QStringLiteral("x"));
    // Items are joined by commas, so an item that contains one is quoted as a whole, name
    // included: "N=1,5" in quotes, but plain B=x.
    EXPECT_EQ(store.Params().GetParamValues(), QStringLiteral("\"N=1,5\",B=x"));
    EXPECT_EQ(MessageOf<ENError>([&] { store.Params().GetParam(QStringLiteral("Z")); }),
              QStringLiteral("Параметр Z не найден в наборе данных"));
    EXPECT_EQ(MessageOf<ENError>([&] { store.Header().GetHeadValue(QStringLiteral("Z")); }),
              QStringLiteral("Заголовок Z не найден в наборе данных"));
}

// On an open store, adding a field, renaming it, changing its type or setting its number flag all
// raise. Two exception types are expected, so callers that catch only ENError should check which
// call they guard.
TEST_F(Definitions, OpenStoresRefuseStructuralChanges) {
    TNField* a = store.Fields().AddField(QStringLiteral("A"), dtLong);
    store.Params().AddParam(QStringLiteral("P"), dtString);
    store.Open();
    EXPECT_EQ(MessageOf<plat::Exception>([&] { store.Fields().Add(); }),
              QStringLiteral("Can not create fields when the datastore \"dsMain\" is active"));
    EXPECT_EQ(store.Fields().Count(), 1);
    store.AddRow({TNRowItem(1)});
    EXPECT_THROW(store.Fields().AddField(QStringLiteral("B"), dtLong), plat::Exception);
    EXPECT_EQ(store.FetchedCount(), 1); // the refused field did not reopen the store
    EXPECT_EQ(MessageOf<ENError>([&] { a->SetName(QStringLiteral("B")); }),
              QStringLiteral("DataStore \"dsMain\" should be closed"));
    EXPECT_THROW(a->SetDataType(dtString), ENError);
    EXPECT_EQ(MessageOf<plat::Exception>([&] { a->SetIsNumber(true); }),
              QStringLiteral("Can not change the isNumber property for active datastore \"dsMain\""));
    store.Params().Items(0)->SetName(QStringLiteral("Q")); // parameters may change at any time
    EXPECT_EQ(store.Params().Items(0)->Name(), QStringLiteral("Q"));
}

// The limit applies to the flag, not to adding fields: B can be added, but marking it fails while
// A is already marked.
TEST_F(Definitions, OneNumberFieldPerStore) {
    store.Fields().AddField(QStringLiteral("A"), dtLong)->SetIsNumber(true);
    EXPECT_EQ(MessageOf<plat::Exception>(
                  [&] { store.Fields().AddField(QStringLiteral("B"), dtLong)->SetIsNumber(true); }),
              QStringLiteral("The datastore \"dsMain\" has num field already"));
}

// Unlike a rename, switching a field's utilized flag is allowed on an open store. The store closes
// and reopens itself, which drops the fetched rows and renumbers the remaining fields: C moves
// from position 2 to 1.
TEST_F(Definitions, FieldChangeClosesAndReopensTheStore) {
    store.Fields().AddField(QStringLiteral("A"), dtLong);
    TNField* b = store.Fields().AddField(QStringLiteral("B"), dtString);
    store.Fields().AddField(QStringLiteral("C"), dtLong);
    TNIndexDef* index = store.IndexDefs().Add(QStringLiteral("C"));
    store.Open();
    store.AddRow({TNRowItem(1), TNRowItem(u"x"), TNRowItem(2)});
    std::vector<TEventCode> codes;
    TEventHandle* handle =
        store.AddEvent([&](TNDataStore&, TEventCode code, const TNChangeData&) { codes.push_back(code); }, 9);

    b->SetUtilized(false);
    EXPECT_TRUE(store.Active());
    EXPECT_EQ(store.FetchedCount(), 0);
    EXPECT_EQ(store.Fields().UtilizedCount(), 2);
    EXPECT_EQ(store.Fields().GetFieldIndex(QStringLiteral("C")), 1);
    // The index follows its field to the new position (and says so).
    EXPECT_EQ(index->Fields()[0].FieldIndex, 1);
    // The order matters to subscribers: they hear of the close before the data change, and of the
    // new index and field layout last.
    const std::vector<TEventCode> expected = {evClose, evData, evIndex, evFields};
    EXPECT_EQ(codes, expected);
    // Rows now carry two values, for A and C, since B no longer takes a place.
    store.AddRow({TNRowItem(1), TNRowItem(2)});
    int place;
    EXPECT_TRUE(index->FindByKey(QStringList{QStringLiteral("2")}, place));
    // The handler writes to the local vector, which is gone before the fixture destroys the store,
    // and a store notifies its subscribers while being destroyed. It therefore has to be removed
    // here.
    store.DeleteEvent(handle);
}

TEST_F(Definitions, AlwaysFetchedFieldsStayRequired) {
    store.Fields().AddField(QStringLiteral("VERSION"), dtLong);
    store.Fields().AddField(QStringLiteral("NAME"), dtString);
    store.SetFieldsFetchRequired(true);
    // Both names are listed as not required, but only NAME gives way; VERSION keeps its flag.
    store.SetUnRequiredFields(plat::VarArrayOf({QStringLiteral("VERSION"), QStringLiteral("NAME")}));
    EXPECT_TRUE(store.Fields()[0]->FetchRequired());
    EXPECT_FALSE(store.Fields()[1]->FetchRequired());
    EXPECT_FALSE(store.Fields()[1]->Demand());
    store.Fields()[1]->UpdateDemand(false);
    EXPECT_FALSE(store.Fields()[1]->Demand());
    // For a required field UpdateDemand(false) still ends with demand true, while for NAME it
    // stays false.
    store.Fields()[0]->UpdateDemand(false);
    EXPECT_TRUE(store.Fields()[0]->Demand());
}

TEST_F(Definitions, CollectionsCompareItemByItem) {
    TNDataStore other;
    for (TNDataStore* s : {&store, &other}) {
        s->Fields().AddField(QStringLiteral("A"), dtLong);
        s->Fields().AddField(QStringLiteral("B"), dtString, 5);
        s->IndexDefs().Add(QStringLiteral("A;-B"));
    }
    // One store has an owner and a name and the other has neither, so equality depends on the
    // items and not on the store holding them.
    EXPECT_TRUE(store.Fields().IsEqual(other.Fields()));
    EXPECT_TRUE(store.IndexDefs().IsEqual(other.IndexDefs()));
    EXPECT_TRUE(store.Header().IsEqual(other.Header()));
    other.Fields()[1]->SetLocalOnly(true);
    EXPECT_FALSE(store.Fields().IsEqual(other.Fields()));
    // The flag is put back first, so that the next inequality comes from the length alone, 6
    // against 5.
    other.Fields()[1]->SetLocalOnly(false);
    other.Fields()[1]->SetLength(6);
    EXPECT_FALSE(store.Fields().IsEqual(other.Fields()));
    other.IndexDefs()[0]->SetFieldNames(QStringLiteral("A;B"));
    EXPECT_FALSE(store.IndexDefs().IsEqual(other.IndexDefs()));
    // Comparing collections of different kinds gives false rather than raising.
    EXPECT_FALSE(store.Fields().IsEqual(store.Params()));
}

TEST_F(Definitions, AssignCopiesTheItem) {
    TNField* a = store.Fields().AddField(QStringLiteral("Amount"), dtCurrency, 19);
    a->SetLocalOnly(true);
    a->SetAltFields(QStringLiteral("G"));
    // Add() gives a blank field that Assign then fills, including its name. The store now has two
    // fields called Amount, and both count as utilized, so Assign does not refuse a duplicate
    // name.
    TNField* copy = store.Fields().Add();
    copy->Assign(*a);
    EXPECT_EQ(copy->XMLName(), QStringLiteral("Amount"));
    EXPECT_EQ(copy->DataType(), dtCurrency);
    EXPECT_EQ(copy->Length(), 19);
    EXPECT_TRUE(copy->LocalOnly());
    EXPECT_EQ(copy->AltFields(), QStringLiteral("G"));
    EXPECT_EQ(store.Fields().UtilizedCount(), 2);
    // FieldByName raises for an unknown name, where FindItem returns null. The text starts with
    // the class and store name, followed by a carriage return.
    EXPECT_EQ(MessageOf<plat::Exception>([&] { store.Fields().FieldByName(QStringLiteral("Z")); }),
              QStringLiteral("TNDataStore.dsMain\rПоле с именем \"Z\" не найдено."));
    EXPECT_THROW(store.FieldIndexByName(QStringLiteral("Z")), plat::Exception);
}

} // namespace
