/*
 * Checks a Qt item model laid over a data set: the rows it shows, its fetching on demand, and the
 * two-way link between the data set's cursor and a selection's current row. ModelTest has a
 * provider store that delivers rows in packets, and its tests grow the model through fetchMore,
 * through Last, or by scrolling a real table view. The shared scroll counter and RecNo show that
 * reading rows leaves the cursor alone. One test uses an array data set instead, so that edits,
 * appends and deletes come through the data set itself.
 */
#include "data/NDataSetModel.h"

#include "StoreChecks.h"

#include "data/NDataSet.h"
#include "support/ArrayDataSet.h"
#include "support/PacketFetcher.h"
#include "support/Printers.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QTableView>
#include <gtest/gtest.h>

using namespace nux;
using namespace nux::test;

namespace {

struct ModelTest : testing::Test {
    // Columns and the fetcher have to be in place before the data set opens. The scroll handler is
    // added after Open, so the counter sees later cursor moves only.
    void open(int total, int packet) {
        AddPacketColumns(store);
        fetcher = AttachPacketFetcher(store, total, packet);
        ds.SetDataStore(&store);
        ds.SetIndexFields(QStringLiteral("ID"));
        ds.Open();
        ds.AfterScroll.Add([this](plat::TDataSet&) { ++scrolls; });
    }
    QString cell(const QAbstractItemModel& model, int row, int column) {
        return model.data(model.index(row, column)).toString();
    }

    std::shared_ptr<TPacketFetcher> fetcher;
    TNDataStore store;
    TNDataSet ds;
    int scrolls = 0;
};

TEST_F(ModelTest, TesterPassesWhileRowsAreFetchedOnDemandAndTheStoreChanges) {
    open(25, 10);
    TNDataSetModel model(&ds);
    EXPECT_EQ(model.rowCount(), 10);
    EXPECT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("NAME"));
    EXPECT_EQ(cell(model, 9, 1), QStringLiteral("n10"));
    ASSERT_TRUE(model.canFetchMore(QModelIndex()));
    model.fetchMore(QModelIndex());
    EXPECT_EQ(model.rowCount(), 20);
    // The tester fetches as well, and checks every change from here on.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Rows come in packets of 10, 10 and 5, hence three packets. The loop asks first because the
    // tester may have fetched the last one already.
    while (model.canFetchMore(QModelIndex()))
        model.fetchMore(QModelIndex());
    EXPECT_EQ(model.rowCount(), 25);
    EXPECT_EQ(fetcher->Packets, 3);
    EXPECT_FALSE(model.canFetchMore(QModelIndex()));
    EXPECT_EQ(cell(model, 24, 0), QStringLiteral("25"));
    EXPECT_EQ(ds.RecNo(), 1); // reading rows did not move the cursor
    EXPECT_EQ(scrolls, 0);

    store.DeleteRowUnchecked(0);
    EXPECT_EQ(model.rowCount(), 24);
    EXPECT_EQ(cell(model, 0, 0), QStringLiteral("2"));
    store.UpdateRowUnchecked(0, Row({2, QStringLiteral("changed")}));
    EXPECT_EQ(cell(model, 0, 1), QStringLiteral("changed"));
    // The model stays attached while the data set is closed and shows no rows meanwhile; the store
    // keeps its 24, so they are back after Open.
    ds.Close();
    EXPECT_EQ(model.rowCount(), 0);
    ds.Open();
    EXPECT_EQ(model.rowCount(), 24);
}

TEST_F(ModelTest, CurrentRowFollowsTheCursorAndTheSelection) {
    open(30, 10);
    TNDataSetModel model(&ds);
    QItemSelectionModel selection(&model);
    model.BindSelection(&selection);
    EXPECT_EQ(selection.currentIndex().row(), 0);
    ds.MoveBy(4);
    EXPECT_EQ(model.CurrentRow(), 4);
    EXPECT_EQ(selection.currentIndex().row(), 4);
    // The link works the other way too: choosing row 8, counted from 0, moves the data set to ID
    // 9.
    selection.setCurrentIndex(model.index(8, 1), QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("ID"))->AsLargeInt(), 9);
    ds.Last(); // fetches the rest; the model grows with it
    EXPECT_EQ(model.rowCount(), 30);
    EXPECT_EQ(selection.currentIndex().row(), 29);
}

// Any data set with record access: edits, inserts and deletes through the data set reach the model.
TEST(ModelOverArrayDataSet, FollowsEditingThroughTheDataSet) {
    nux::test::TArrayDataSet ds(
        {{QStringLiteral("ID"), plat::ftInteger}, {QStringLiteral("NAME"), plat::ftString, 10}});
    ds.Open();
    ds.AppendRows({{1, QStringLiteral("a")}, {2, QStringLiteral("b")}, {3, QStringLiteral("c")}});
    TNDataSetModel model(&ds);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(model.rowCount(), 3);
    ds.First();
    ds.Next();
    ds.Edit();
    ds.FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("changed"));
    ds.Post();
    EXPECT_EQ(model.data(model.index(1, 1)).toString(), QStringLiteral("changed"));
    ds.AppendRows({{4, QStringLiteral("d")}});
    EXPECT_EQ(model.rowCount(), 4);
    ds.First();
    ds.Delete();
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), QStringLiteral("2"));
    EXPECT_EQ(model.CurrentRow(), 0);
}

// Scrolling a view to the end fetches packet after packet; painting never moves the cursor.
TEST_F(ModelTest, TableViewScrollsThroughAllRowsFetchingPackets) {
    open(10000, 500);
    TNDataSetModel model(&ds);
    QTableView view;
    view.setModel(&model);
    view.resize(400, 300);
    view.show();
    // 10000 rows at 500 a packet take 20 fetches; the limit of 100 rounds ends the loop if
    // fetching stalls. Events have to be processed for the view to react to scrolling.
    for (int i = 0; i < 100 && model.canFetchMore(QModelIndex()); ++i) {
        view.scrollToBottom();
        QApplication::processEvents();
    }
    // The last packet made the view longer, so one more scroll is needed to reach the new end.
    view.scrollToBottom();
    QApplication::processEvents();
    EXPECT_EQ(model.rowCount(), 10000);
    EXPECT_EQ(store.FetchedCount(), 10000);
    EXPECT_EQ(fetcher->Packets, 20);
    EXPECT_EQ(ds.RecNo(), 1);
    EXPECT_EQ(scrolls, 0);
    EXPECT_EQ(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
    EXPECT_EQ(cell(model, 9999, 1), QStringLiteral("n10000"));
}

} // namespace
