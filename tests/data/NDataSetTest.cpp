/*
 * Checks how a data set reads, orders and follows the rows of a store. Env joins the two: a test
 * either fills the store by hand or lets a provider deliver packets, and then opens the data set,
 * which needs both a store and index fields by that time. From there rows are reached through the
 * cursor, while changes made straight in the store come back to the data set as announcements.
 * Tests compare the IDs of a full walk with expected lists, as well as the cursor's place, fetch
 * counts and error texts.
 */
#include "data/NDataSet.h"

#include "StoreChecks.h"

#include "core/NError.h"
#include "platform/Exceptions.h"
#include "support/PacketFetcher.h"
#include "support/Printers.h"

#include <gtest/gtest.h>

#include <functional>

using namespace nux;
using namespace nux::test;

namespace {

// The names given here turn up in error parameters such as (dataset:DS1, owner:Form1). Tests that
// need extra columns add them before the store opens.
struct Env {
    Env() {
        form.SetName(QStringLiteral("Form1"));
        ds.SetName(QStringLiteral("DS1"));
        store.SetName(QStringLiteral("store"));
        AddPacketColumns(store);
    }
    void fillLocal(int count) {
        store.Open();
        for (int i = 1; i <= count; ++i)
            store.AddRow(Row({i, QStringLiteral("n%1").arg(i)}));
    }
    std::shared_ptr<TPacketFetcher> provider() { return AttachPacketFetcher(store); }
    void open(const QString& indexFields = QStringLiteral("ID")) {
        ds.SetDataStore(&store);
        ds.SetIndexFields(indexFields);
        ds.Open();
    }
    qint64 id() { return ds.FieldByName(QStringLiteral("ID"))->AsLargeInt(); }
    // Leaves the cursor at the end, on the last row, so a field read afterwards still gives that
    // row's value.
    std::vector<qint64> forward() {
        std::vector<qint64> ids;
        for (ds.First(); !ds.Eof(); ds.Next())
            ids.push_back(id());
        return ids;
    }
    static std::vector<qint64> range(int from, int to) {
        std::vector<qint64> ids;
        for (int i = from; i <= to; ++i)
            ids.push_back(i);
        return ids;
    }

    plat::TComponent form;
    TNDataStore store;
    // Declared last and so destroyed first, while the store it reads and the form that owns it
    // still exist.
    TNDataSet ds{&form};
};

struct DataSetTest : testing::Test, Env {};

// Opening brings one packet of 10 rows, and stepping past row 10 and row 20 brings the next two:
// 10, 10 and 5 make 25.
TEST_F(DataSetTest, NavigationFetchesFurtherPacketsPastTheLastHeldRow) {
    auto fetcher = provider();
    open();
    EXPECT_EQ(store.FetchedCount(), 10);
    EXPECT_EQ(ds.RecordCount(), 25); // the server's total while not all is held
    EXPECT_EQ(forward(), range(1, 25));
    EXPECT_EQ(fetcher->Packets, 3);
    EXPECT_EQ(store.FetchedCount(), 25);
    EXPECT_EQ(ds.RecordCount(), 25);
    ds.Last();
    EXPECT_EQ(id(), 25);
    EXPECT_EQ(ds.RecNo(), 25);
}

TEST_F(DataSetTest, FetchLockGivesEndOfDataAtTheLastHeldRow) {
    auto fetcher = provider();
    open();
    store.SetFetchLocked(true);
    EXPECT_EQ(forward(), range(1, 10));
    EXPECT_EQ(fetcher->Packets, 1);
    ds.Last();
    EXPECT_EQ(id(), 10);
    store.SetFetchLocked(false);
    ds.Last(); // backwards from the end fetches everything first
    EXPECT_EQ(id(), 25);
}

// Row 15 is in the second packet, so 20 rows are held and the third packet is left alone. A number
// beyond the end is cut to the last row.
TEST_F(DataSetTest, SetRecNoFetchesUpToTheRowAndStopsAtTheLast) {
    auto fetcher = provider();
    open();
    ds.SetRecNo(15);
    EXPECT_EQ(id(), 15);
    EXPECT_EQ(ds.RecNo(), 15);
    EXPECT_EQ(store.FetchedCount(), 20);
    ds.SetRecNo(1000);
    EXPECT_EQ(id(), 25);
}

// A new order cannot be built from a part of the rows: ID 25, the first one in descending order,
// is not among the first 10 fetched.
TEST_F(DataSetTest, NewIndexFieldsOnAnOpenDataSetFetchEverythingAndGoToTheFirst) {
    provider();
    open();
    ds.SetRecNo(5);
    ds.SetIndexFields(QStringLiteral("-ID"));
    EXPECT_EQ(store.FetchedCount(), 25);
    EXPECT_EQ(id(), 25);
    EXPECT_EQ(ds.RecNo(), 1);
    ds.Close();
    ds.SetIndexFields(QStringLiteral("NAME")); // a closed data set only keeps the value
    EXPECT_EQ(ds.IndexFields(), QStringLiteral("NAME"));
}

TEST_F(DataSetTest, SetRecNoOnAnEmptyDataSetDoesNothing) {
    fillLocal(0);
    open();
    ds.SetRecNo(1);
    EXPECT_TRUE(ds.IsEmpty());
    EXPECT_EQ(ds.RecNo(), -1);
}

TEST_F(DataSetTest, DescendingIndexOrdersTheRows) {
    fillLocal(5);
    open(QStringLiteral("-ID"));
    EXPECT_EQ(forward(), (std::vector<qint64>{5, 4, 3, 2, 1}));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("n1"));
}

// Row 3 goes and row 4 moves up into its place, so the record number stays 3 while the ID becomes
// 4.
TEST_F(DataSetTest, CurrentRowDeletedFromOutsideLeavesTheCursorOnTheNextRow) {
    fillLocal(5);
    open();
    int changes = 0;
    ds.OnDataStoreChange = [&](plat::TDataSet&) { ++changes; };
    ds.SetRecNo(3);
    int position = -1;
    // The row id is turned into a position just before the deletion, because a position shifts
    // when rows before it go and the id does not.
    ASSERT_TRUE(store.GetByRowID(ds.GetRowID(), position));
    store.DeleteRow(position);
    EXPECT_EQ(id(), 4);
    EXPECT_EQ(ds.RecNo(), 3);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(forward(), (std::vector<qint64>{1, 2, 4, 5}));
}

// Row 10 is the last one held, so there is no held row after it to take over. The check of
// FetchedCount matters: with a second packet in, the cursor would have row 11 to go to.
TEST_F(DataSetTest, CurrentRowDeletedBeyondTheFetchedRowsMovesToTheFirst) {
    provider();
    open();
    ds.SetRecNo(10);
    ASSERT_EQ(store.FetchedCount(), 10);
    int position = -1;
    ASSERT_TRUE(store.GetByRowID(ds.GetRowID(), position));
    store.DeleteRowUnchecked(position);
    EXPECT_EQ(id(), 1);
}

// Rows added and removed inside a bracket of the store are not announced until it closes; the
// data set navigated in the meantime shows the store's rows as they are, and takes the
// announcement without seeing its changes twice.
TEST_F(DataSetTest, NavigationInsideAStoreBracketSeesTheStoreAsItIs) {
    // The names n1 to n8 sort like their IDs, so one set of expected lists serves both orders.
    for (const QString& order : {QStringLiteral("ID"), QStringLiteral("NAME")}) {
        SCOPED_TRACE(order.toStdString());
        Env env;
        env.fillLocal(5);
        env.open(order);
        env.ds.SetRecNo(2);
        int position = -1;

        env.store.BeginUpdate();
        env.store.AddRow(Row({6, QStringLiteral("n6")}));
        ASSERT_TRUE(env.store.GetByRowID(env.store.GetRowID(0), position));
        env.store.DeleteRow(position);
        // Five rows, one more and one less: the count and the walk already include both changes
        // though neither has been announced.
        EXPECT_EQ(env.ds.RecordCount(), 5);
        EXPECT_EQ(env.forward(), range(2, 6));
        EXPECT_TRUE(env.ds.Locate(QStringLiteral("ID"), plat::Variant(qint64(6)), 0));
        // Now the addition and the deletion are announced. A data set that applied them a second
        // time would show row 6 twice or lose another row.
        env.store.EndUpdate();
        EXPECT_EQ(env.id(), 6) << "the cursor stays on its row";
        EXPECT_EQ(env.forward(), range(2, 6));

        env.store.BeginUpdate();
        // The last position in the store is row 6, so the cursor's own row is removed inside the
        // bracket, and Last has to settle on 5.
        env.store.DeleteRow(env.store.FetchedCount() - 1);
        env.ds.Last();
        EXPECT_EQ(env.id(), 5);
        env.store.EndUpdate();
        env.store.AddRow(Row({7, QStringLiteral("n7")}));
        EXPECT_EQ(env.forward(), (std::vector<qint64>{2, 3, 4, 5, 7})) << "later changes apply row by row";
        EXPECT_EQ(env.ds.RecordCount(), 5);

        env.store.BeginUpdate();
        env.ds.Append();
        env.ds.FieldByName(QStringLiteral("ID"))->SetAsLargeInt(8);
        env.ds.FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("n8"));
        env.ds.Post();
        EXPECT_EQ(env.id(), 8) << "posted inside the bracket";
        env.store.EndUpdate();
        EXPECT_EQ(env.id(), 8);
        EXPECT_EQ(env.forward(), (std::vector<qint64>{2, 3, 4, 5, 7, 8}));
    }
}

// The same store changes, once as 300 change entries (applied one by one) and once with one
// entry more (the data set rebuilds): the order, the record number and the values agree.
TEST_F(DataSetTest, ChangeBatchesOnBothSidesOfTheLimitAgree) {
    struct Outcome {
        std::vector<qint64> ids;
        std::vector<QString> names;
        int recNo = 0;
        qint64 current = 0;
        size_t entries = 0;
    };
    auto run = [](bool extraEntry) {
        TNDataStore store;
        store.Fields().AddField(QStringLiteral("ID"), dtLong);
        store.Fields().AddField(QStringLiteral("NAME"), dtString, 10);
        store.Open();
        // Adding 1000 keeps all the names at four digits, so their text order is the number order.
        for (int i = 1; i <= 400; ++i)
            store.AddRow(Row({i, QStringLiteral("k%1").arg(1000 + i)}));
        TNDataSet ds;
        ds.SetDataStore(&store);
        ds.SetIndexFields(QStringLiteral("NAME"));
        ds.Open();
        Outcome outcome;
        // Counts the entries of the announcement. It writes into a local of this run and is
        // therefore removed before the function returns.
        TEventHandle* probe = store.AddEvent(
            [&](TNDataStore&, TEventCode code, const TNChangeData& data) {
                if (code == evData)
                    outcome.entries = data.size();
            },
            1);
        ds.SetRecNo(150); // k1150: renamed below, so the cursor finds the row after its old values
        store.BeginUpdate();
        for (int i = 0; i < 100; ++i) // renames reverse the order of rows 101..200
            store.UpdateRow(100 + i, Row({101 + i, QStringLiteral("a%1").arg(1000 - i)}));
        // Each deletion moves the following rows down by one, so position 300 meets IDs 301 to 400
        // in turn.
        for (int i = 0; i < 100; ++i) // rows 301..400
            store.DeleteRow(300);
        for (int i = 0; i < 100; ++i)
            store.AddRow(Row({500 + i, QStringLiteral("m%1").arg(1000 + i)}));
        // Writes the values the row already has: the data stays the same and only the entry count
        // rises to 301.
        if (extraEntry)
            store.UpdateRow(0, Row({1, QStringLiteral("k1001")}));
        store.EndUpdate();
        store.DeleteEvent(probe);
        outcome.recNo = ds.RecNo();
        outcome.current = ds.FieldByName(QStringLiteral("ID"))->AsLargeInt();
        for (ds.First(); !ds.Eof(); ds.Next()) {
            outcome.ids.push_back(ds.FieldByName(QStringLiteral("ID"))->AsLargeInt());
            outcome.names.push_back(ds.FieldByName(QStringLiteral("NAME"))->AsString());
        }
        return outcome;
    };
    const Outcome applied = run(false);
    const Outcome rebuilt = run(true);
    EXPECT_EQ(applied.entries, 300u);
    EXPECT_EQ(rebuilt.entries, 301u);
    // The names k1101 to k1200 are gone, k1150 among them, so the next name after it is k1201.
    // Before that stand 100 renamed rows and k1001 to k1100, which makes it row 201.
    EXPECT_EQ(applied.current, 201); // k1201, after the renamed rows and k1001..k1100
    EXPECT_EQ(applied.recNo, 201);
    EXPECT_EQ(applied.current, rebuilt.current);
    EXPECT_EQ(applied.recNo, rebuilt.recNo);
    EXPECT_EQ(applied.ids, rebuilt.ids);
    EXPECT_EQ(applied.names, rebuilt.names);
    ASSERT_EQ(applied.ids.size(), 400u);
    // As text, a1000 comes before a901, so the name given to ID 101 is first.
    EXPECT_EQ(applied.names.front(), QStringLiteral("a1000"));
}

// --- opening ---------------------------------------------------------------------------------

TEST_F(DataSetTest, OpenFailuresKeepTheirTextsAndNameTheDataSet) {
    struct Case {
        const char* what;
        std::function<void(Env&)> arrange;
        QString message;
    };
    const Case cases[] = {
        {"no index fields", [](Env& t) { t.ds.SetDataStore(&t.store); },
         QStringLiteral("Index fields should be set")},
        {"no store", [](Env& t) { t.ds.SetIndexFields(QStringLiteral("ID")); },
         QStringLiteral("DataStore should be assigned")},
        {"binary field",
         [](Env& t) {
             t.store.Fields().AddField(QStringLiteral("DATA"), dtBinary);
             t.ds.SetDataStore(&t.store);
             t.ds.SetIndexFields(QStringLiteral("ID"));
         },
         QStringLiteral("Неизвестный тип данных")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new Env per case, since what one case arranges in the store or the data set would
        // otherwise carry over.
        Env t;
        c.arrange(t);
        try {
            t.ds.Open();
            ADD_FAILURE() << "opened";
        } catch (const ENError& e) {
            EXPECT_EQ(e.Message(), c.message);
            EXPECT_EQ(e.Params(), QStringLiteral("(dataset:DS1, owner:Form1)"));
            EXPECT_EQ(e.Code(), -1);
        }
        EXPECT_FALSE(t.ds.Active());
    }
}

// The error thrown by the provider arrives rewrapped: its main text and info are kept, while the
// code 42 gives way to -1 and the parameters name the data set.
TEST_F(DataSetTest, ServerErrorOfTheFirstPacketKeepsItsTexts) {
    auto fetcher = provider();
    const ENError raised(QStringLiteral("srv"), QStringLiteral("Отказ"), QStringLiteral("more"), 42);
    ASSERT_EQ(raised.Code(), 42);
    fetcher->FailFirst = [&] { throw raised; };
    ds.SetDataStore(&store);
    ds.SetIndexFields(QStringLiteral("ID"));
    try {
        ds.Open();
        ADD_FAILURE() << "opened";
    } catch (const ENError& e) {
        // The main text, not the whole reply the server error came from.
        EXPECT_EQ(e.Message(), raised.Msg());
        EXPECT_EQ(e.Msg(), QStringLiteral("Отказ"));
        EXPECT_EQ(e.Info(), raised.Info());
        EXPECT_FALSE(e.Info().isEmpty());
        EXPECT_EQ(e.Code(), -1);
        EXPECT_EQ(e.Params(), QStringLiteral("(dataset:DS1, owner:Form1)"));
    }
    EXPECT_FALSE(ds.Active());
}

// The second argument is the length and changes the result for strings: 5 gives a wide string
// field and 0 a memo.
TEST_F(DataSetTest, TypeMappingAndClosedDataSetMessage) {
    EXPECT_EQ(MapNDataTypeToFieldType(dtString, 5), plat::ftWideString);
    EXPECT_EQ(MapNDataTypeToFieldType(dtString, 0), plat::ftMemo);
    EXPECT_EQ(MapNDataTypeToFieldType(dtDateTime, 0), plat::ftDateTime);
    EXPECT_EQ(MapNDataTypeToFieldType(dtLong, 0), plat::ftLargeint);
    EXPECT_EQ(MapNDataTypeToFieldType(dtCurrency, 0), plat::ftBCD);
    EXPECT_EQ(MapNDataTypeToFieldType(dtBCD, 0), plat::ftFMTBcd);
    EXPECT_EQ(MapNDataTypeToFieldClass(dtBinary, 0), plat::TBinaryField::StaticClass());
    try {
        ds.GetRowID();
        ADD_FAILURE() << "no error";
    } catch (const plat::EDatabaseError& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Cannot perform this operation on a closed dataset.\r\nComponent: "
                                 "owner.name=Form1, owner.class=TComponent, name=DS1, class=TNDataSet"));
    }
}

// The way back from field class to store type. TBCDField belongs to currency and only TFMTBCDField
// to BCD. Classes without a store type, here memo and float, raise.
TEST_F(DataSetTest, FieldDataTypesOfFieldClasses) {
    EXPECT_EQ(GetFieldDataType(plat::TWideStringField()), dtString);
    EXPECT_EQ(GetFieldDataType(plat::TIntegerField()), dtLong);
    EXPECT_EQ(GetFieldDataType(plat::TLargeintField()), dtLong);
    EXPECT_EQ(GetFieldDataType(plat::TBooleanField()), dtLong);
    EXPECT_EQ(GetFieldDataType(plat::TCurrencyField()), dtCurrency);
    EXPECT_EQ(GetFieldDataType(plat::TBCDField()), dtCurrency);
    EXPECT_EQ(GetFieldDataType(plat::TFMTBCDField()), dtBCD);
    EXPECT_EQ(GetFieldDataType(plat::TDateTimeField()), dtDateTime);
    EXPECT_EQ(GetFieldDataType(plat::TDateField()), dtDateTime);

    store.Fields().AddField(QStringLiteral("NOTE"), dtString, 0);
    fillLocal(0);
    open();
    plat::TField* note = ds.FieldByName(QStringLiteral("NOTE"));
    note->SetName(QStringLiteral("DS1NOTE"));
    try {
        GetFieldDataType(*note);
        ADD_FAILURE() << "no error";
    } catch (const ENError& e) {
        EXPECT_EQ(
            e.Message(),
            QStringLiteral(
                "Unknown FieldType Field DS1NOTE in DataSet DS1 in Form Form1. FieldType is TMemoField"));
    }
    // No owner here, so the message ends the place at the data set and leaves the form out.
    TNDataSet alone;
    alone.SetName(QStringLiteral("DS2"));
    plat::TFloatField* loose = alone.AddField<plat::TFloatField>(QStringLiteral("F"));
    loose->SetName(QStringLiteral("DS2F"));
    try {
        GetFieldDataType(*loose);
        ADD_FAILURE() << "no error";
    } catch (const ENError& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Unknown FieldType Field DS2F in DataSet DS2. FieldType is TFloatField"));
    }
}

// A memo (a string of Length 0) is null as its cell is; its text comes through a blob stream.
TEST_F(DataSetTest, MemoNullStateAndText) {
    store.Fields().AddField(QStringLiteral("NOTE"), dtString, 0);
    store.Open();
    store.AddRow(Row({1, QStringLiteral("a"), QStringLiteral("line one")}));
    store.AddRow(Row({2, QStringLiteral("b"), QString()}));
    open();
    plat::TField* note = ds.FieldByName(QStringLiteral("NOTE"));
    EXPECT_EQ(note->DataType(), plat::ftMemo);
    EXPECT_FALSE(note->IsNull());
    EXPECT_EQ(note->AsString(), QStringLiteral("line one"));
    ds.Next();
    EXPECT_TRUE(note->IsNull());
    EXPECT_EQ(note->AsString(), QString());
}

// --- bookmarks -------------------------------------------------------------------------------

TEST_F(DataSetTest, Bookmarks) {
    // In descending order, record 2 is ID 4, and the row after it is 3, where the cursor lands
    // once 4 is deleted.
    fillLocal(5);
    open(QStringLiteral("-ID"));
    ds.SetRecNo(2);
    const plat::TBookmark mark = ds.GetBookmark();
    EXPECT_EQ(ds.BookmarkToRowID(mark), ds.GetRowID());
    EXPECT_TRUE(TNDataSet::BookmarkEquals(ds.RowIDToBookmark(ds.GetRowID()), mark));
    ds.Last();
    ds.GotoBookmark(mark);
    EXPECT_EQ(id(), 4);
    EXPECT_TRUE(ds.BookmarkValid(mark));
    int position = -1;
    ASSERT_TRUE(store.GetByRowID(ds.GetRowID(), position));
    store.DeleteRow(position);
    EXPECT_FALSE(ds.BookmarkValid(mark));
    EXPECT_EQ(ds.BookmarkToRowID(mark), -1);
    EXPECT_EQ(id(), 3);
    try {
        ds.RowIDToBookmark(999);
        ADD_FAILURE() << "no error";
    } catch (const ENError& e) {
        EXPECT_EQ(
            e.Message(),
            QStringLiteral("Запись с заданным RowID не найдена в DataStore:(dataset:DS1, owner:Form1)"));
    }
    const plat::TBookmark other = store.GetBookmark(0);
    EXPECT_EQ(ds.CompareBookmarks({}, {}), 0);
    EXPECT_EQ(ds.CompareBookmarks({}, other), 1);
    EXPECT_EQ(ds.CompareBookmarks(other, {}), -1);
    EXPECT_EQ(ds.CompareBookmarks(other, other), 0);
    // Positions 0 and 1 hold IDs 1 and 2. The comparison puts 1 first although the data set sorts
    // descending, so it does not follow the sort order.
    EXPECT_LT(ds.CompareBookmarks(other, store.GetBookmark(1)), 0);
    EXPECT_FALSE(TNDataSet::BookmarkEquals({}, other));
}

// A record a view holds stays readable after the store dropped its row.
TEST_F(DataSetTest, HeldRecordOutlivesItsStoreRow) {
    // The buffer takes record 1, which is n2, and keeps its values when that row is deleted and
    // another changed. Its index turns to -1, since the record has no place in the data set any
    // more.
    fillLocal(3);
    open();
    plat::TRecordBufferPtr buffer = ds.NewRecordBuffer();
    ASSERT_TRUE(ds.ReadHeldRecord(1, buffer.get()));
    EXPECT_EQ(ds.HeldRecordIndex(buffer.get()), 1);
    store.DeleteRow(1);
    store.UpdateRow(0, Row({1, QStringLiteral("changed")}));
    // While scope lives, field reads come from the buffer and not from the cursor's row.
    plat::TActiveBufferScope scope(ds, buffer.get());
    EXPECT_EQ(ds.FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("n2"));
    EXPECT_EQ(ds.HeldRecordIndex(buffer.get()), -1);
}

TEST_F(DataSetTest, SoftRefreshKeepsTheCurrentRecord) {
    fillLocal(4);
    open();
    ds.SetRecNo(3);
    ds.SoftRefresh();
    EXPECT_EQ(id(), 3);
    EXPECT_EQ(forward(), range(1, 4));
}

// Closing the store closes the data set and leaves its index fields in place, so a second open
// needs just the new store. Destroying that store does more: it also clears the pointer to it.
TEST_F(DataSetTest, StoreCloseAndDestroyCloseTheDataSet) {
    fillLocal(2);
    open();
    store.Close();
    EXPECT_FALSE(ds.Active());
    {
        TNDataStore other;
        other.Fields().AddField(QStringLiteral("ID"), dtLong);
        other.Open();
        ds.SetDataStore(&other);
        ds.Open();
        EXPECT_TRUE(ds.Active());
    }
    EXPECT_FALSE(ds.Active());
    EXPECT_EQ(ds.DataStore(), nullptr);
}

} // namespace

namespace {

// A string key whose text is "<null>" is that text, not a null key.
TEST(DataSetBookmarks, AStringKeyReadingNullFindsItsOwnRow) {
    // NAME is the key, so bookmarks are made from it. Row 1 has a null name and row 2 a text that
    // only reads like null; if the two were written alike, going back would stop at row 1.
    TNDataStore store;
    store.Fields().AddField(QStringLiteral("ID"), dtLong);
    store.Fields().AddField(QStringLiteral("NAME"), dtString, 10);
    store.SetKeyFields(QStringLiteral("NAME"));
    store.Open();
    store.AddRow(Row({1, QString()}));
    store.AddRow(Row({2, QStringLiteral("<null>")}));
    TNDataSet ds;
    ds.SetDataStore(&store);
    ds.SetIndexFields(QStringLiteral("ID"));
    ds.Open();
    ds.Last();
    const plat::TBookmark bookmark = ds.GetBookmark();
    ds.First();
    ds.GotoBookmark(bookmark);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("ID"))->AsLargeInt(), 2);
    EXPECT_EQ(ds.BookmarkToRowID(bookmark), 2);
}

} // namespace
