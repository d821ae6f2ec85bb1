// TNDBGrid over a store that fetches from the application server double: sorting by a new fetch
// from the server, and footers from the totals the server sends with its packets.

#include "GridFixture.h"

#include "data/NDataStoreFetcher.h"

#include "support/ServerFixture.h"

#include <QFont>
#include <gtest/gtest.h>

using namespace nux;
using namespace nux::test;

namespace {

// ID, NAME and SUMMA; names run against the ids, so a sort by name turns the order round.
ProviderTable accounts(int rows) {
    // With 7 rows, ID 1 gets "Счёт 07" and 1,5 while ID 7 gets "Счёт 01" and 7,5. The number is
    // padded to two digits so that text order agrees with numeric order.
    ProviderTable table;
    table.Fields = {{"ID", dtLong}, {"NAME", dtString, 20}, {"SUMMA", dtCurrency}};
    table.HeaderFields = {{"SUM_SUMMA", dtCurrency}, {"RECORD_COUNT", dtLong}};
    // The sum is deliberately not that of the rows: seven rows add up to 31,5, so a footer's text
    // tells whether it came from the server or from the client.
    table.Header = {{"SUM_SUMMA", "1234,5"}, {"RECORD_COUNT", QString::number(rows)}};
    for (int i = 1; i <= rows; ++i)
        table.Rows.push_back(
            {{QString::number(i), QStringLiteral("Счёт %1").arg(rows + 1 - i, 2, 10, QLatin1Char('0')),
              QStringLiteral("%1,5").arg(i)},
             1});
    return table;
}

class ServerGrid : public TServerTest {
protected:
    ServerGrid() {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(12);
        QApplication::setFont(font);
        // The server session is set up and logged in before the data set opens, because opening
        // already requests the first packet.
        InitServer(NServer);
        Login(NServer);
        App.SetProvider("ACCOUNTS", accounts(7));
        store.SetName("accounts");
        store.Fields().AddField("ID", dtLong);
        store.Fields().AddField("NAME", dtString, 20);
        store.Fields().AddField("SUMMA", dtCurrency);
        store.Header().AddHeadValue("SUM_SUMMA", dtCurrency);
        store.Header().AddHeadValue("RECORD_COUNT", dtLong);
        store.SetProviderName("ACCOUNTS");
        // What loading the module does for every store: packets come through NServer.
        store.SetFetcher(std::make_shared<TNServerDataStoreFetcher>());
        // Seven rows in packets of two: opening brings IDs 1 and 2, and the rest stays on the
        // server until asked for.
        store.SetPacketSize(2);
        store.SetIndexFields("ID");
        ds.SetDataStore(&store);
        ds.SetIndexFields("ID");
        source.SetDataSet(&ds);
        grid.SetName("Grid1");
        grid.resize(520, 320);
        grid.SetDataSource(&source);
        ds.Open();
        grid.show();
        grid.setFocus();
        QCoreApplication::processEvents();
    }
    // The grid lets go of the data first, then the data set and the store close, and the server
    // connection ends last, while nothing needs it any more.
    ~ServerGrid() override {
        grid.SetDataSource(nullptr);
        ds.Close();
        store.Close();
        NServer.Done();
    }

    // Returns the fetch requests in the order they were sent, so a count taken earlier serves as
    // the index of the first request after it.
    std::vector<XmlItem> fetches() const {
        std::vector<XmlItem> tasks;
        for (const AppCall& call : App.Tasks("DATASETFETCH", "fetch"))
            tasks.push_back(call.Task);
        return tasks;
    }
    qint64 currentId() { return ds.FieldByName("ID")->AsLargeInt(); }
    // Clicks the middle of the title, away from the borders where a press would size the column.
    // The section is looked up from the column, as the two numberings can differ.
    void clickTitle(const QString& fieldName) {
        QHeaderView* header = grid.horizontalHeader();
        const int section = grid.SectionOfColumn(grid.ColumnByName(fieldName));
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                                 header->height() / 2));
    }

    // Members are destroyed in reverse order, so the grid goes before the source, data set and
    // store it refers to.
    TNDataStore store;
    TNDataSet ds;
    plat::TDataSource source;
    TNDBGrid grid;
};

TEST_P(ServerGrid, AServerSortFetchesAgainAndComesBackToTheSameRow) {
    grid.SetServerSort(true);
    // Row 2 comes first by name, so the new first packet holds it.
    App.EditProvider("ACCOUNTS",
                     [](ProviderTable& table) { table.Rows[1].Values[1] = QStringLiteral("Счёт 00"); });
    ASSERT_EQ(store.FetchedCount(), 2);
    // Moves to ID 2, the last fetched row, so the sort has to bring the cursor back to something
    // other than the first row.
    QTest::keyClick(&grid, Qt::Key_Down);
    ASSERT_EQ(currentId(), 2);
    const size_t before = fetches().size();
    clickTitle("NAME");
    const std::vector<XmlItem> sent = fetches();
    ASSERT_GT(sent.size(), before);
    // The clicked field is followed by the main index ID, which keeps equal names in a definite
    // order.
    EXPECT_EQ(sent[before].Attr("indexFieldNames"), "NAME;ID");
    EXPECT_EQ(sent[before].Attr("indexFieldValues"), "emptyArray") << "a first packet in the new order";
    EXPECT_EQ(store.IndexFields(), "NAME;ID");
    EXPECT_EQ(currentId(), 2) << "found again by its main-index value";
    // The edit above renamed ID 2 from "Счёт 06" to "Счёт 00". Under its old name it would be
    // sixth and outside a first packet of two.
    EXPECT_EQ(grid.currentIndex().row(), 0);
    EXPECT_EQ(grid.GetCellText(0, grid.ColumnByName("ID")), "2");
    EXPECT_FALSE(store.AllFetched());
    EXPECT_EQ(grid.DataStore(), &store) << "subscribed again after the reopening";
}

TEST_P(ServerGrid, WithEveryRowFetchedTheServerSortStaysOnTheClient) {
    grid.SetServerSort(true);
    ASSERT_TRUE(grid.FetchAll(-1));
    ASSERT_TRUE(store.AllFetched());
    const size_t before = fetches().size();
    clickTitle("NAME");
    EXPECT_EQ(fetches().size(), before);
    // The store keeps its order and the data set alone is reordered; with no rows left on the
    // server a new request would bring nothing more.
    EXPECT_EQ(store.IndexFields(), "ID");
    EXPECT_EQ(ds.IndexFields(), "NAME;ID");
}

TEST_P(ServerGrid, FootersShowTheServerTotalsUntilRowsAreSelected) {
    grid.SetFooterRowCount(1);
    grid.ColumnByName("SUMMA")->Footer().ValueType = plat::fvtSum;
    grid.ColumnByName("ID")->Footer().ValueType = plat::fvtCount;
    QFont font;
    // The header's 1234,5 is shown with a no-break space between thousands and two decimals. Plain
    // type marks a total over the whole set, bold one over selected rows.
    EXPECT_EQ(grid.FooterCellText(grid.ColumnByName("SUMMA")->Index(), 0, &font),
              QStringLiteral("1\u00A0234,50"));
    EXPECT_FALSE(font.bold());
    EXPECT_EQ(grid.GetFooterText("ID", 0), "7");

    grid.SetAlternateSelection(true);
    // Insert selects the row and moves down, so three presses take IDs 1 to 3 and go past the
    // first packet. Their amounts are 1,5 + 2,5 + 3,5 = 7,5.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(&grid, Qt::Key_Insert);
    EXPECT_EQ(grid.FooterCellText(grid.ColumnByName("ID")->Index(), 0, &font), "3");
    EXPECT_TRUE(font.bold());
    EXPECT_EQ(grid.GetFooterText("SUMMA", 0), QStringLiteral("7,5"))
        << "the BCD text of the selected amounts";
    QTest::keyClick(&grid, Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_EQ(grid.GetFooterText("ID", 0), "7") << "the server's count again";
}

TEST_P(ServerGrid, UnderAFilterTotalsWaitForEveryRow) {
    grid.SetFooterRowCount(1);
    grid.ColumnByName("SUMMA")->Footer().ValueType = plat::fvtSum;
    grid.ColumnByName("ID")->Footer().ValueType = plat::fvtCount;
    // Keeps the filter from fetching all rows itself, so the state between a partial and a full
    // fetch can be checked.
    ds.FetchAllOnFilter = false;
    // The filter accepts every row. The question marks therefore come from filtering being active,
    // not from rows dropping out.
    ds.SetOnFilterRecord([](plat::TDataSet&, bool& accept) { accept = true; });
    ds.SetFiltered(true);
    EXPECT_EQ(grid.GetFooterText("SUMMA", 0), "?");
    EXPECT_EQ(grid.GetFooterText("ID", 0), "?");
    ASSERT_TRUE(grid.FetchAll(-1));
    EXPECT_EQ(grid.GetFooterText("SUMMA", 0), "31,5") << "1,5 + 2,5 + ... + 7,5 added on the client";
    // The count is now made on the client and agrees with the server's 7, as no row was filtered
    // away.
    EXPECT_EQ(grid.GetFooterText("ID", 0), "7");
}

INSTANTIATE_TEST_SUITE_P(Grid, ServerGrid, testing::Values("INDY"));

} // namespace
