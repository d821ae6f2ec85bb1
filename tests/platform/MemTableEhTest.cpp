// The memory table: records it holds itself, filled by a driver or by editing, values that come
// in as texts converted by the fields, hash indexes, and changes that reach the controls once.
#include "platform/MemTableEh.h"

#include "platform/Classes.h"
#include "platform/DataSetFixture.h"
#include "platform/FormatSettings.h"
#include "support/Raised.h"

#include <gtest/gtest.h>

using namespace plat;
using namespace nux::test;

namespace {

// Serves ID, NAME, SUMMA (BCD), WHEN and NOTE (a wide memo) rows 1..Total as texts, Portion at a
// time unless the table asks for fewer.
class TCountingDriver : public TDataDriverEh {
public:
    int Total = 5;
    int Portion = 2;
    int Reads = 0;
    int Refreshes = 0;
    // Number of the next row to serve; it carries over from one ReadData call to the next, so each
    // call continues where the last stopped.
    int Next = 1;

    // Adds at most Portion records, or fewer when count is not negative and smaller, and returns
    // how many were added. With Total 5 and Portion 2 the calls add 2, 2 and 1 rows, and the third
    // also reports the end, so no empty read is needed.
    int ReadData(TMemTableDataEh& data, int count) override {
        ++Reads;
        TRecordsListEh& records = data.RecordsList();
        int added = 0;
        while (Next <= Total && added < Portion && (count < 0 || added < count)) {
            TMemoryRecordPtr rec = records.NewRecord();
            records.SetValue(*rec, 0, QString::number(Next));
            records.SetValue(*rec, 1, QStringLiteral("имя %1").arg(Next));
            // The decimal comma fits the default settings; with another separator the conversion
            // fails, as a test below checks.
            records.SetValue(*rec, 2, QStringLiteral("%1,5").arg(Next));
            records.SetValue(*rec, 3, Variant::FromDateTime(EncodeDate(2024, 1, Next)));
            records.SetValue(*rec, 4, QStringLiteral("заметка\r\n%1").arg(Next));
            // Hands the record over to the list; rec must not be used after this.
            records.FetchRecord(std::move(rec));
            ++Next;
            ++added;
        }
        if (Next > Total)
            SetProviderEOF(data, true);
        return added;
    }
    void RefreshReader() override {
        ++Refreshes;
        Next = 1;
    }

protected:
    void DefaultBuildDataStruct(TMTDataStructEh& s) override {
        // The order matters: ReadData addresses these fields by the indexes 0 to 4.
        s.AddField("ID", ftLargeint);
        s.AddField("NAME", ftWideString, 10);
        s.AddField("SUMMA", ftBCD, 4);
        s.AddField("WHEN", ftDateTime);
        s.AddField("NOTE", ftWideMemo);
    }
};

// Walks the records the table shows, from first to last, and returns to the starting record by its
// bookmark, so a check in the middle of a test does not move the cursor.
std::vector<qint64> ids(TMemTableEh& table) {
    std::vector<qint64> result;
    const TBookmark mark = table.GetBookmark();
    for (table.First(); !table.Eof(); table.Next())
        result.push_back(table.FieldByName("ID")->AsLargeInt());
    table.GotoBookmark(mark);
    return result;
}

// Opens the caller's table without a driver and posts the records 10, 20 and 30, named n1 to n3.
// AMOUNT and DATA stay null, and the cursor is left on the last record, so tests that need another
// one move first.
TMemTableEh& localTable(TMemTableEh& table) {
    table.FieldDefs().Add("ID", ftLargeint);
    table.FieldDefs().Add("NAME", ftWideString, 10);
    table.FieldDefs().Add("AMOUNT", ftFMTBcd, 6).SetPrecision(20);
    table.FieldDefs().Add("DATA", ftBlob);
    table.Open();
    for (int i = 1; i <= 3; ++i) {
        table.Append();
        table.FieldByName("ID")->SetAsLargeInt(i * 10);
        table.FieldByName("NAME")->SetAsString(QStringLiteral("n%1").arg(i));
        table.Post();
    }
    return table;
}

} // namespace

TEST(MemTableEh, OpensWithTheDriversStructureAndReadsEverything) {
    TMemTableEh table;
    TCountingDriver driver;
    table.SetDataDriver(&driver);
    table.Open();
    EXPECT_EQ(table.DataStruct().FieldNames(), QStringList({"ID", "NAME", "SUMMA", "WHEN", "NOTE"}));
    EXPECT_EQ(table.RecordCount(), 5);
    // Portions of 2, 2 and 1 rows take three reads; the third sets the end mark, so the later
    // FetchRecords(-1) does not call the driver again.
    EXPECT_EQ(driver.Reads, 3);
    EXPECT_TRUE(table.ProviderEOF());
    EXPECT_EQ(ids(table), (std::vector<qint64>{1, 2, 3, 4, 5}));
    EXPECT_EQ(table.FieldByName("NAME")->AsString(), QStringLiteral("имя 1"));
    // Currency keeps four decimal places as a whole number, so 1.5 is the raw value 15000.
    EXPECT_EQ(table.FieldByName("SUMMA")->AsCurrency(), Currency::FromRaw(15000))
        << "read as the field reads text";
    EXPECT_EQ(table.FieldByName("WHEN")->AsDateTime(), EncodeDate(2024, 1, 1));
    EXPECT_EQ(table.FieldByName("NOTE")->AsString(), QStringLiteral("заметка\r\n1"));
    EXPECT_EQ(table.FetchRecords(-1), 0);
    EXPECT_EQ(driver.Reads, 3);

    table.RecordsList().AddIndex("ID");
    table.Close();
    EXPECT_EQ(table.RecordsList().Count(), 0);
    table.Open();
    EXPECT_EQ(driver.Refreshes, 2) << "every open starts the reader over";
    EXPECT_EQ(table.RecordCount(), 5);
    EXPECT_FALSE(table.RecordsList().HasIndex("ID")) << "indexes belong to one opening";
}

TEST(MemTableEh, RefreshStartsTheReaderOver) {
    TMemTableEh table;
    TCountingDriver driver;
    table.SetDataDriver(&driver);
    table.Open();
    ASSERT_TRUE(table.Locate("ID", Variant(qint64(3)), 0));
    // Fewer rows are offered from now on, so a refresh that appended to the old records or kept
    // them would show in the ids.
    driver.Total = 4;
    table.Refresh();
    EXPECT_EQ(driver.Refreshes, 2);
    EXPECT_EQ(table.RecordCount(), 4);
    EXPECT_EQ(ids(table), (std::vector<qint64>{1, 2, 3, 4}));
}

TEST(MemTableEh, ChangesInTheBracketReachTheControlsOnce) {
    TMemTableEh table;
    TCountingDriver driver;
    table.SetDataDriver(&driver);
    table.Open();
    TDataSource source;
    source.SetDataSet(&table);
    QStringList log;
    TSpyLink link(log);
    link.SetDataSource(&source);
    ASSERT_TRUE(table.Locate("ID", Variant(qint64(3)), 0));
    log.clear();

    TRecordsListEh& records = table.RecordsList();
    records.AddIndex("id");
    records.BeginUpdate();
    // The index on a whole-number field is searched with a text here and with a number on the next
    // line; both must find their record.
    records.DeleteRecord(records.FindByIndex("ID", QStringLiteral("3")));
    TMemoryRecordEh& second = records.Rec(records.FindByIndex("ID", Variant(qint64(2))));
    records.SetValue(second, 1, QStringLiteral("новое"));
    // SetValue on a held record goes around Edit and Post, so the list is told of the change
    // explicitly.
    records.RecordChanged(second);
    TMemoryRecordPtr added = records.NewRecord();
    records.SetValue(*added, 0, QStringLiteral("7"));
    records.InsertRecord(0, std::move(added));
    // The bracket holds notices back until EndUpdate, which then sends one for the deletion, the
    // change and the insertion together.
    EXPECT_TRUE(log.isEmpty());
    records.EndUpdate();
    EXPECT_EQ(log, QStringList({"DataSetChanged"}));
    EXPECT_EQ(table.FieldByName("ID")->AsLargeInt(), 4) << "the deleted current record's successor";
    // From 1, 2, 3, 4, 5 the 3 is removed and 7 is put at index 0, so record 2 now stands at index
    // 2, where its new name is checked below.
    EXPECT_EQ(ids(table), (std::vector<qint64>{7, 1, 2, 4, 5}));
    EXPECT_EQ(records.FindByIndex("ID", QStringLiteral("3")), -1);
    EXPECT_EQ(records.FindByIndex("ID", QStringLiteral("7")), 0);
    EXPECT_EQ(records.Value(records.Rec(2), 1), Variant(QStringLiteral("новое")));
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { records.FindByIndex("NAME", QStringLiteral("x")); }),
              "The records list has no index on the field 'NAME'");
}

TEST(MemTableEh, EditingPostingAndDeletingWithoutADriver) {
    TMemTableEh table;
    localTable(table);
    EXPECT_EQ(ids(table), (std::vector<qint64>{10, 20, 30}));
    table.RecordsList().AddIndex("ID");

    ASSERT_TRUE(table.Locate("NAME", Variant(QStringLiteral("N2")), loCaseInsensitive));
    table.Edit();
    table.FieldByName("ID")->SetAsLargeInt(25);
    // Fourteen digits before the comma and six after it make twenty, more than a double can hold
    // exactly, so a detour through floating point would show.
    table.FieldByName("AMOUNT")->SetAsString("12345678901234,123456");
    table.Post();
    EXPECT_EQ(table.RecordsList().FindByIndex("ID", Variant(qint64(25))), 1) << "the index follows a post";
    EXPECT_EQ(table.RecordsList().FindByIndex("ID", Variant(qint64(20))), -1);
    EXPECT_EQ(BcdToStr(table.FieldByName("AMOUNT")->AsBCD()), "12345678901234,123456");

    table.Insert();
    table.FieldByName("ID")->SetAsLargeInt(22);
    table.Post();
    EXPECT_EQ(ids(table), (std::vector<qint64>{10, 22, 25, 30})) << "inserted before the current record";
    EXPECT_EQ(table.RecNo(), 2);

    table.Edit();
    table.FieldByName("NAME")->SetAsString("x");
    table.Cancel();
    // The record 22 was posted without a name, so null is the value to which Cancel has to return.
    EXPECT_TRUE(table.FieldByName("NAME")->IsNull());

    const TBookmark mark = table.GetBookmark();
    table.Delete();
    EXPECT_EQ(table.FieldByName("ID")->AsLargeInt(), 25);
    EXPECT_FALSE(table.BookmarkValid(mark));
    EXPECT_EQ(table.Lookup("ID", Variant(qint64(30)), "NAME"), Variant(QStringLiteral("n3")));
    EXPECT_TRUE(table.Lookup("ID", Variant(qint64(99)), "NAME").IsNull());
}

TEST(MemTableEh, BlobsAreKeptPerRecordAndCopiedWhileEditing) {
    TMemTableEh table;
    localTable(table);
    table.First();
    table.Edit();
    table.FieldByName("DATA")->SetAsBytes(QByteArray("\x01\x02\x03", 3));
    EXPECT_EQ(table.FieldByName("DATA")->AsBytes(), QByteArray("\x01\x02\x03", 3));
    table.Post();
    table.Next();
    EXPECT_TRUE(table.FieldByName("DATA")->IsNull());
    table.Edit();
    table.FieldByName("DATA")->SetAsBytes("zz");
    table.Cancel();
    EXPECT_TRUE(table.FieldByName("DATA")->IsNull());
    table.First();
    EXPECT_EQ(table.FieldByName("DATA")->AsBytes(), QByteArray("\x01\x02\x03", 3));
    // The table is browsing after Cancel, and a stream for writing needs Edit or Insert first.
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { table.CreateBlobStream(table.FieldByName("DATA"), bmWrite); }),
              "Dataset not in edit or insert mode");
}

TEST(MemTableEh, FilterHidesRecordsFromCountsAndViews) {
    TMemTableEh table;
    localTable(table);
    table.SetOnFilterRecord(
        [](TDataSet& ds, bool& accept) { accept = ds.FieldByName("ID")->AsLargeInt() != 20; });
    table.SetFiltered(true);
    EXPECT_EQ(table.RecordCount(), 2);
    EXPECT_EQ(ids(table), (std::vector<qint64>{10, 30}));
    EXPECT_EQ(table.HeldRecordCount(), 2);
    TRecordBufferPtr buffer = table.NewRecordBuffer();
    // Indexes count visible records: with 20 hidden, index 1 is the record 30.
    ASSERT_TRUE(table.ReadHeldRecord(1, buffer.get()));
    EXPECT_EQ(table.HeldRecordIndex(buffer.get()), 1);
    EXPECT_FALSE(table.Locate("ID", Variant(qint64(20)), 0));
}

TEST(MemTableEh, TextsBecomeNumbersByTheProcessSeparator) {
    TMemTableEh table;
    TCountingDriver driver;
    driver.Total = 1;
    table.SetDataDriver(&driver);
    ChangeFormatSettings([](TFormatSettings& s) { s.DecimalSeparator = u'.'; });
    EXPECT_THROW(table.Open(), EVariantError) << "\"1,5\" is no number under \".\"";
    EXPECT_FALSE(table.Active());
    // The settings are process-wide, so the comma is put back before the second open and for tests
    // that run later.
    ChangeFormatSettings([](TFormatSettings& s) { s.DecimalSeparator = u','; });
    driver.Next = 1;
    table.Open();
    EXPECT_EQ(table.FieldByName("SUMMA")->AsCurrency(), Currency::FromRaw(15000));
}

TEST(MemTableEh, StructureRefusesWhatItCannotHold) {
    TMTDataStructEh s;
    s.AddField("A", ftWideString, 5);
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { s.AddField("a", ftLargeint); }), "Duplicate field name 'a'");
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { s.AddField("B", ftVariant); }),
              "Field 'B': a memory table cannot hold values of type Variant");
    // A refused field leaves the structure as it was, with A alone.
    EXPECT_EQ(s.Count(), 1);
    EXPECT_EQ(s.FieldIndex("a"), 0);
}
