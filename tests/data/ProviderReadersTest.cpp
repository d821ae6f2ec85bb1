// The two light readers of server providers, over HTTP to the application server double through
// NServer: the forward-only provider reader and the memory table's data driver.
#include "data/NDataDriver.h"
#include "data/NDataProv.h"

#include "support/ArrayDataSet.h"
#include "support/Raised.h"
#include "support/ServerFixture.h"

using namespace nux;
using namespace nux::test;
using plat::Variant;

namespace {

// ID, NAME, SUMMA, DOC_DATE, NOTE (a memo) and CODE; the ids run 1..rows.
ProviderTable documentsTable(int rows) {
    ProviderTable table;
    // NAME and NOTE are both dtString; the size tells them apart, 20 for a bounded string and 0
    // for a memo.
    table.Fields = {{"ID", dtLong},           {"NAME", dtString, 20}, {"SUMMA", dtCurrency},
                    {"DOC_DATE", dtDateTime}, {"NOTE", dtString, 0},  {"CODE", dtBCD, 20, 2}};
    // Amounts are written with a decimal comma, so row 2 gets SUMMA "2,25" and CODE "2,5". With
    // rows = 0 the loop adds nothing, which gives a provider that has fields but no data.
    for (int i = 1; i <= rows; ++i)
        table.Rows.push_back({{QString::number(i), QStringLiteral("Документ %1").arg(i),
                               QStringLiteral("%1,25").arg(i), QStringLiteral("2024-03-01T13:45:30.250"),
                               QStringLiteral("заметка %1").arg(i), QStringLiteral("%1,5").arg(i)},
                              1});
    // The version comes back to the server in the dataVersion of later requests.
    table.Version = 7;
    return table;
}

// Logs the shared NServer in before each test body and shuts it down afterwards. The readers and
// drivers below are never handed a connection; the tests inspect their traffic through App, the
// server double.
class ProviderReaders : public TServerTest {
protected:
    ProviderReaders() {
        InitServer(NServer);
        Login(NServer);
        LoginCalls = int(App.Calls().size());
    }
    ~ProviderReaders() override { NServer.Done(); }

    // Keeps only the fetch requests, in the order they were made. Each item is one packet asked
    // for, so the size of the result counts round trips.
    std::vector<XmlItem> fetches() const {
        std::vector<XmlItem> tasks;
        for (const AppCall& call : App.Tasks("DATASETFETCH", "fetch"))
            tasks.push_back(call.Task);
        return tasks;
    }
    // The driver reads the provider "DOCS" into the table.
    static void openOver(plat::TMemTableEh& table, TNDataDriver& driver, int fetchDelta = 500) {
        // Name and packet size are set before Open, because opening already reads from the
        // provider.
        driver.SetProviderName("DOCS");
        driver.SetFetchDelta(fetchDelta);
        table.SetDataDriver(&driver);
        table.Open();
    }
    // One value per fetch request in call order, so at(0) belongs to the first packet.
    QStringList requestsAttr(const QString& name) const {
        QStringList values;
        for (const XmlItem& task : fetches())
            values << task.Attr(name);
        return values;
    }
};

} // namespace

// --- the provider reader ------------------------------------------------------------------------

TEST_P(ProviderReaders, ReaderKeepsProviderOrderOfTheWantedFields) {
    App.SetProvider("DOCS", documentsTable(3));
    TNDataProvider reader;
    reader.SetProviderName("DOCS");
    // The names are given in the reverse of the provider's order to show that the list only
    // selects fields. FieldIndex then counts within the selection, not within the provider's six
    // fields.
    reader.SetDataFieldNames("NAME;ID");
    reader.Open();
    ASSERT_EQ(reader.Fields().Count(), 2);
    EXPECT_EQ(reader.Fields()[0].FieldName(), "ID");
    EXPECT_EQ(reader.Fields()[0].FieldIndex(), 0);
    EXPECT_EQ(reader.Fields()[1].FieldName(), "NAME");
    EXPECT_EQ(reader.Fields()[1].FieldIndex(), 1);
    EXPECT_EQ(reader.Fields()[1].FieldType(), plat::ftWideString);
    EXPECT_EQ(reader.Fields()[1].Size(), 20);
    EXPECT_EQ(fetches().at(0).Attr("fields"), "ID;NAME");
    EXPECT_EQ(reader.FieldValues("NAME"), Variant(QStringLiteral("Документ 1")));
    EXPECT_EQ(MessageOf<plat::EListError>([&] { reader.FieldValues("id"); }), "Item not found")
        << "names are exact";
}

TEST_P(ProviderReaders, ReaderOfAnEmptyProviderIsAtTheEndRightAfterOpen) {
    App.SetProvider("DOCS", documentsTable(0));
    TNDataProvider reader;
    reader.SetProviderName("DOCS");
    reader.Open();
    EXPECT_TRUE(reader.Active());
    EXPECT_TRUE(reader.Eof());
    // Moving on at the end is harmless and sends no further request.
    reader.Next();
    EXPECT_EQ(fetches().size(), 1u);
}

TEST_P(ProviderReaders, ReaderPagesByTheKeyOfTheLastRow) {
    // With the 500 rows per request seen in maxRows, 1200 rows arrive as 500 + 500 + 200.
    App.SetProvider("DOCS", documentsTable(1200));
    TNDataProvider reader;
    reader.SetProviderName("DOCS");
    reader.SetParamValue("P_YEAR", Variant(2024));
    reader.SetParamValue("P_DATE", Variant::FromDateTime(plat::EncodeDate(2024, 3, 1)));
    reader.Open();
    int rows = 0;
    qint64 lastId = 0;
    for (; !reader.Eof(); reader.Next()) {
        ++rows;
        const qint64 id = reader.FieldValues("ID").AsInt64();
        // Catches a row lost or repeated at a packet edge: the second request carries key 500 and
        // must continue with 501.
        EXPECT_EQ(id, lastId + 1);
        lastId = id;
    }
    EXPECT_EQ(rows, 1200);
    // No index field was set, so ID is used by default.
    EXPECT_EQ(requestsAttr("indexFieldNames"), QStringList({"ID", "ID", "ID"}));
    EXPECT_EQ(requestsAttr("indexFieldValues"), QStringList({"emptyArray", "500", "1000"}));
    EXPECT_EQ(requestsAttr("maxRows"), QStringList({"500", "500", "500"}));
    // The first request knows no version and sends 0; the following ones send the 7 received with
    // the first packet.
    EXPECT_EQ(requestsAttr("dataVersion"), QStringList({"0", "7", "7"}));
    EXPECT_EQ(requestsAttr("paramNames").at(0), "P_YEAR;P_DATE");
    // Values line up with the names by position, and a date without a time part is written as the
    // date alone.
    EXPECT_EQ(requestsAttr("paramValues").at(0), "2024;2024-03-01");
    EXPECT_EQ(requestsAttr("headFields").at(0), "emptyArray");
}

TEST_P(ProviderReaders, ReaderValuesByType) {
    ProviderTable table = documentsTable(2);
    // Row 2 has nothing but its key, to show what an empty text becomes for each type.
    table.Rows[1].Values = QStringList({"2", "", "", "", "", ""});
    App.SetProvider("DOCS", table);
    TNDataProvider reader;
    reader.SetProviderName("DOCS");
    reader.Open();
    EXPECT_EQ(reader.FieldValues("DOC_DATE"),
              Variant::FromDateTime(plat::EncodeDateTime(2024, 3, 1, 13, 45, 30, 250)));
    EXPECT_EQ(reader.FieldValues("SUMMA").Kind(), plat::VariantKind::String) << "left for the receiver";
    EXPECT_EQ(reader.FieldValues("SUMMA"), Variant(QStringLiteral("1,25")));
    reader.Next();
    // An empty text is null for amounts, dates and memos, but stays an empty string for NAME.
    EXPECT_TRUE(reader.FieldValues("SUMMA").IsNull());
    EXPECT_TRUE(reader.FieldValues("DOC_DATE").IsNull());
    EXPECT_TRUE(reader.FieldValues("NOTE").IsNull()) << "a memo is no string field";
    EXPECT_EQ(reader.FieldValues("NAME"), Variant(QString()));
    EXPECT_EQ(reader.FieldValues("NAME").Kind(), plat::VariantKind::String);
    reader.Next();
    EXPECT_TRUE(reader.Eof());
    EXPECT_EQ(fetches().size(), 1u) << "the first packet was the last";
}

TEST_P(ProviderReaders, ReaderCopiesTheCurrentRowIntoADataSet) {
    App.SetProvider("DOCS", documentsTable(2));
    TNDataProvider reader;
    reader.SetProviderName("DOCS");
    reader.Open();
    reader.Next();
    // NAME and SUMMA exist on both sides, and OTHER only in the target. Fields are matched by
    // name: OTHER stays null, and reader fields without a counterpart are passed over.
    TArrayDataSet target(
        {{"NAME", plat::ftWideString, 30}, {"SUMMA", plat::ftBCD, 4}, {"OTHER", plat::ftInteger}});
    target.Open();
    // The copy only fills fields, so the caller opens the new record before it and posts it after.
    target.Append();
    reader.AssignTo(target);
    target.Post();
    EXPECT_EQ(target.FieldByName("NAME")->AsString(), QStringLiteral("Документ 2"));
    // Raw currency counts ten-thousandths: "2,25" becomes 22500.
    EXPECT_EQ(target.FieldByName("SUMMA")->AsCurrency(), plat::Currency::FromRaw(22500));
    EXPECT_TRUE(target.FieldByName("OTHER")->IsNull());
}

TEST_P(ProviderReaders, ReaderIndexFieldMustBeOneOfItsFields) {
    App.SetProvider("DOCS", documentsTable(2));
    TNDataProvider reader;
    reader.SetProviderName("DOCS");
    // Leaves out ID, which is still the default index field, so Open cannot find it among the
    // reader's fields. The failed Open leaves the reader closed and usable: once the index names a
    // selected field, the same object opens.
    reader.SetDataFieldNames("NAME");
    EXPECT_EQ(MessageOf<plat::EListError>([&] { reader.Open(); }), "Item not found");
    EXPECT_FALSE(reader.Active());
    reader.SetIndexFieldNames("NAME");
    reader.Open();
    EXPECT_EQ(fetches().back().Attr("indexFieldNames"), "NAME");
}

// --- the memory table's driver ------------------------------------------------------------------

TEST_P(ProviderReaders, DriverReadsInPacketsCarryingTheLastKey) {
    App.SetProvider("DOCS", documentsTable(1200));
    plat::TMemTableEh table;
    TNDataDriver driver;
    openOver(table, driver);
    // Opening alone has loaded all three packets; no navigation was needed to get them.
    EXPECT_EQ(table.RecordCount(), 1200);
    EXPECT_EQ(driver.FetchCount(), 1200);
    EXPECT_TRUE(table.ProviderEOF());
    EXPECT_FALSE(driver.FetchActive());
    EXPECT_EQ(requestsAttr("indexFieldValues"), QStringList({"emptyArray", "500", "1000"}));
    EXPECT_EQ(requestsAttr("maxRows"), QStringList({"500", "500", "500"}));
    EXPECT_EQ(requestsAttr("fields").at(0), "ID;NAME;SUMMA;DOC_DATE;NOTE;CODE");
    table.Last();
    EXPECT_EQ(table.FieldByName("ID")->AsLargeInt(), 1200);
    // With the provider's end already reached, asking for the rest returns 0 without a request.
    EXPECT_EQ(table.FetchRecords(-1), 0);
    EXPECT_EQ(fetches().size(), 3u) << "nothing is asked past the provider's end";
}

TEST_P(ProviderReaders, DriverBuildsTheStructureAndConvertsTheTexts) {
    ProviderTable table = documentsTable(2);
    table.Rows[1].Values = QStringList({"2", "", "", "", "", ""});
    App.SetProvider("DOCS", table);
    plat::TMemTableEh memTable;
    TNDataDriver driver;
    openOver(memTable, driver);
    // The two dtString fields part here by size: NAME becomes ftWideString and NOTE, with size 0,
    // ftWideMemo. SUMMA and CODE also get different decimal types, ftBCD and ftFMTBcd.
    const std::vector<std::pair<const char*, plat::TFieldType>> expected = {
        {"ID", plat::ftLargeint},       {"NAME", plat::ftWideString}, {"SUMMA", plat::ftBCD},
        {"DOC_DATE", plat::ftDateTime}, {"NOTE", plat::ftWideMemo},   {"CODE", plat::ftFMTBcd}};
    ASSERT_EQ(memTable.FieldCount(), int(expected.size()));
    for (int i = 0; i < memTable.FieldCount(); ++i) {
        EXPECT_EQ(memTable.Fields()[i]->FieldName(), QString::fromLatin1(expected[size_t(i)].first));
        EXPECT_EQ(memTable.Fields()[i]->DataType(), expected[size_t(i)].second);
    }
    EXPECT_EQ(memTable.FieldByName("NAME")->Size(), 20);
    EXPECT_EQ(memTable.FieldByName("NAME")->AsString(), QStringLiteral("Документ 1"));
    EXPECT_EQ(memTable.FieldByName("SUMMA")->AsCurrency(), plat::Currency::FromRaw(12500));
    EXPECT_EQ(memTable.FieldByName("DOC_DATE")->AsDateTime(),
              plat::EncodeDateTime(2024, 3, 1, 13, 45, 30, 250));
    EXPECT_EQ(memTable.FieldByName("NOTE")->AsString(), QStringLiteral("заметка 1"));
    EXPECT_EQ(plat::BcdToStr(memTable.FieldByName("CODE")->AsBCD()), QStringLiteral("1,5"));
    memTable.Next();
    // NAME is in this list too: unlike the forward-only reader, the table holds an empty string
    // field as null, and AsString still gives an empty text.
    for (const char* name : {"SUMMA", "DOC_DATE", "NOTE", "CODE", "NAME"})
        EXPECT_TRUE(memTable.FieldByName(name)->IsNull()) << name;
    EXPECT_EQ(memTable.FieldByName("NAME")->AsString(), QString());
}

TEST_P(ProviderReaders, DriverRefreshAppliesChangesAndDeletionsWithoutCountingThem) {
    App.SetProvider("DOCS", documentsTable(5));
    plat::TMemTableEh table;
    TNDataDriver driver;
    openOver(table, driver);
    ASSERT_EQ(driver.FetchCount(), 5);
    // Puts the cursor on a record that the refresh neither changes nor removes.
    table.Locate("ID", Variant(qint64(4)), 0);
    // Rows[2] is the row with ID 3, as the ids start at 1.
    App.EditProvider("DOCS", [](ProviderTable& t) {
        QStringList row = t.Rows[2].Values;
        row[1] = QStringLiteral("Изменён");
        t.Put(row);
        t.Remove("5");
    });

    driver.RefreshFetched();
    const XmlItem refresh = fetches().back();
    // A refresh is not a page read: it sends maxRows 0 and the version held, 7, and gets back what
    // changed since.
    EXPECT_EQ(refresh.Attr("maxRows"), "0");
    EXPECT_EQ(refresh.Attr("dataVersion"), "7");
    EXPECT_EQ(table.RecordCount(), 4);
    // FetchCount stays at 5 although only four records remain, because updates and deletions do
    // not alter it.
    EXPECT_EQ(driver.FetchCount(), 5);
    ASSERT_TRUE(table.Locate("ID", Variant(qint64(3)), 0));
    EXPECT_EQ(table.FieldByName("NAME")->AsString(), QStringLiteral("Изменён"));
    EXPECT_FALSE(table.Locate("ID", Variant(qint64(5)), 0));
    // The version is kept as a currency, so raw 70000 is 7; the refresh must have moved it past
    // that.
    EXPECT_GT(driver.Version(), plat::Currency::FromRaw(70000));
}

TEST_P(ProviderReaders, DriverRefreshOfNewRowsAddsThem) {
    App.SetProvider("DOCS", documentsTable(2));
    plat::TMemTableEh table;
    TNDataDriver driver;
    openOver(table, driver);
    App.EditProvider("DOCS", [](ProviderTable& t) { t.Put({"9", "Новый", "", "", "", ""}); });
    driver.RefreshFetched();
    EXPECT_EQ(table.RecordCount(), 3);
    // A row that the refresh adds does count, taking FetchCount from 2 to 3.
    EXPECT_EQ(driver.FetchCount(), 3);
}

TEST_P(ProviderReaders, DriverStopsWhenAPacketAddsNoRecord) {
    App.SetProvider("DOCS", documentsTable(5));
    plat::TMemTableEh table;
    TNDataDriver driver;
    openOver(table, driver, 2);
    ASSERT_EQ(table.RecordCount(), 5);
    // Packets of two bring the five rows as 2 + 2 + 1.
    ASSERT_EQ(fetches().size(), 3u);

    // The reader starts over while the records stay: the first packet brings rows already held.
    driver.RefreshReader();
    // Asks for all rows with -1, yet the first packet holds only rows 1 and 2, which the table
    // already has. Nothing is added, so reading ends with 0 after one request instead of going
    // through the rest, and no record is doubled.
    EXPECT_EQ(driver.ReadData(table.MemTableData(), -1), 0);
    EXPECT_EQ(fetches().size(), 4u);
    EXPECT_EQ(table.RecordCount(), 5);
}

TEST_P(ProviderReaders, DriverCursorKeepsTheNamedFieldsInProviderOrder) {
    App.SetProvider("DOCS", documentsTable(3));
    // Hands the caller ownership of a table that is already open. The names match regardless of
    // case here, whereas the forward-only reader's FieldValues wants them exact.
    std::unique_ptr<plat::TMemTableEh> cursor = TNDataDriver::GetDSCursor("DOCS", "name;Id");
    ASSERT_TRUE(cursor->Active());
    ASSERT_EQ(cursor->FieldCount(), 2);
    EXPECT_EQ(cursor->Fields()[0]->FieldName(), "ID");
    EXPECT_EQ(cursor->Fields()[1]->FieldName(), "NAME");
    EXPECT_EQ(cursor->RecordCount(), 3);
    EXPECT_EQ(fetches().back().Attr("fields"), "ID;NAME");
    EXPECT_TRUE(cursor->PersistentStructure());

    std::unique_ptr<plat::TMemTableEh> all = TNDataDriver::GetDSCursor("DOCS", "");
    EXPECT_EQ(all->FieldCount(), 6);
}

TEST_P(ProviderReaders, DriverWithoutAProviderNameRaises) {
    plat::TMemTableEh table;
    TNDataDriver driver;
    driver.SetName("docsDriver");
    table.SetDataDriver(&driver);
    // Attaching the driver without a provider name is accepted; the error comes at Open, before
    // any fetch is sent. The message carries the component name to tell drivers apart.
    EXPECT_EQ(MessageOf([&] { table.Open(); }), "TNDataDriver (docsDriver): provider name is empty");
    EXPECT_FALSE(table.Active());
    EXPECT_TRUE(fetches().empty());
}

// The TEST_P bodies above run only through this instantiation, once per listed value; a second
// value would repeat the whole suite.
INSTANTIATE_TEST_SUITE_P(Indy, ProviderReaders, testing::Values("INDY"));
