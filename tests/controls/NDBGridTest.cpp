// TNDBGrid over a local store: columns and their lookups, the store subscription, title-click
// sorting, selection by keys and mouse, footers, in-place editing and search, driven by real key
// and mouse events on a shown grid.

#include "GridFixture.h"

#include "platform/Application.h"
#include "platform/Exceptions.h"
#include "platform/MemTableEh.h"
#include "support/ArrayDataSet.h"
#include "support/PacketFetcher.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace nux;
using namespace nux::test;
using plat::TColumnEh;

namespace {

// Records what reaches the application's exception handler while it lives.
class TScopedExceptionRecorder {
public:
    // Installs a handler that captures this object and keeps the one it replaces, so the recorder
    // must live through the code whose exceptions it collects.
    TScopedExceptionRecorder()
        : FPrevious(plat::SetOnException(
              [this](const std::exception& e) { Messages << plat::ExceptionMessage(e); })) {}
    // Puts the previous handler back, since the installed one points into this object.
    ~TScopedExceptionRecorder() { plat::SetOnException(FPrevious); }
    // Declared before FPrevious, so the list already exists when the initialiser of FPrevious
    // installs the handler that writes to it.
    QStringList Messages;

private:
    plat::TExceptionEvent FPrevious;
};

// Makes a footer in one expression, so tests can assign whole footers or a list of them.
plat::TColumnFooterEh footer(plat::TFooterValueType type, const QString& value = QString()) {
    plat::TColumnFooterEh made;
    made.ValueType = type;
    made.Value = value;
    return made;
}

// --- columns ------------------------------------------------------------------------------------

TEST_F(TGridTest, ColumnLookupsIgnoreLetterCaseAndNameTheGridInTheirError) {
    fillLocal(3);
    show();
    ASSERT_EQ(grid.Columns().Count(), 4);
    EXPECT_EQ(grid.FindColumnByName("id"), grid.Column(0));
    TNColumn* found = nullptr;
    EXPECT_TRUE(grid.ColumnByName("Summa", found));
    EXPECT_EQ(found->FieldName(), "SUMMA");
    // The lookups differ in how they report a missing column: this one returns null, while
    // ColumnByName throws and names the grid.
    EXPECT_EQ(grid.ColumnByNameWithoutException("NOPE"), nullptr);
    try {
        grid.ColumnByName(QStringLiteral("NOPE"));
        FAIL() << "no error";
    } catch (const plat::Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("В NDBGride \"Grid1\" не найдена колонка NOPE"));
    }
    grid.HideColumnEx("cnt");
    EXPECT_FALSE(grid.ColumnByName("CNT")->Visible());
    EXPECT_FALSE(grid.ColumnByName("CNT")->PropVisible());
    // The result tells whether a column was freed: the second call finds none and returns false
    // without an error.
    EXPECT_TRUE(grid.SafeFreeColumn("CNT"));
    EXPECT_FALSE(grid.SafeFreeColumn("CNT"));
    TNColumnList list;
    EXPECT_EQ(grid.GetColumnList(nullptr), 0);
    // Three of the four columns are left after CNT was freed. A null list is accepted above and
    // counts as 0.
    EXPECT_EQ(grid.GetColumnList(&list), 3);
    EXPECT_EQ(list.back()->FieldName(), "SUMMA");
}

TEST_F(TGridTest, SettingAColumnIndexMovesItAndTheTitles) {
    fillLocal(3);
    show();
    // SUMMA goes from place 2 to 0, and ID and NAME each shift by one.
    grid.ColumnByName("SUMMA")->SetIndex(0);
    EXPECT_EQ(grid.Column(0)->FieldName(), "SUMMA");
    EXPECT_EQ(grid.Column(1)->FieldName(), "ID");
    QHeaderView* header = grid.horizontalHeader();
    // A column move leaves the header's logical section number alone, so the position on screen
    // has to be read through visualIndex.
    EXPECT_EQ(header->visualIndex(grid.SectionOfColumn(grid.ColumnByName("SUMMA"))), 0);
    EXPECT_EQ(header->visualIndex(grid.SectionOfColumn(grid.ColumnByName("ID"))), 1);
}

TEST_F(TGridTest, ColumnDragsAskTheGridsEvents) {
    fillLocal(3);
    show();
    grid.SetOptionsEh(grid.OptionsEh().With(plat::dghColumnMove));
    QHeaderView* header = grid.horizontalHeader();
    std::vector<std::pair<int, int>> asked;
    bool allow = false;
    // The answer is read from a variable captured by reference, so the test can switch from
    // refusing to allowing without a new handler.
    grid.OnEndColumnDrag = [&](int& origin, int& destination, const QPoint&, bool& allowMove) {
        asked.push_back({origin, destination});
        allowMove = allow;
    };
    const int nameSection = grid.SectionOfColumn(grid.ColumnByName("NAME"));
    // Moving the section stands in for a finished drag. NAME goes from 1 to 3, and the event
    // reports 2 and 4 because it counts the indicator as column 0.
    header->moveSection(header->visualIndex(nameSection), 3);
    ASSERT_EQ(asked, (std::vector<std::pair<int, int>>{{2, 4}})) << "grid columns count the indicator";
    EXPECT_EQ(grid.Column(1)->FieldName(), "NAME") << "a refused drop puts the column back";
    EXPECT_EQ(header->visualIndex(nameSection), 1);
    allow = true;
    // The refused move put NAME back at 1, so the same move can be repeated, this time with
    // permission.
    header->moveSection(1, 3);
    EXPECT_EQ(grid.Column(3)->FieldName(), "NAME");

    int begun = 0;
    grid.OnBeginColumnDrag = [&](int&, int&, const QPoint&, bool& allowMove) {
        ++begun;
        allowMove = false;
    };
    const QPoint title(header->sectionViewportPosition(0) + 5, header->height() / 2);
    QTest::mousePress(header->viewport(), Qt::LeftButton, Qt::NoModifier, title);
    EXPECT_EQ(begun, 1);
    // Refusing in the begin event works by making the sections unmovable until the button is
    // released, so the release has to be sent as well.
    EXPECT_FALSE(header->sectionsMovable()) << "no drag while the press lasts";
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, Qt::NoModifier, title);
    EXPECT_TRUE(header->sectionsMovable());
}

TEST_F(TGridTest, UpdateColumnsVisibilityFollowsTheFieldsAndDropsHiddenColumnsFromTheLayout) {
    fillLocal(2);
    for (const char* name : {"ID", "NAME", "SUMMA", "CNT"})
        grid.Columns().Add()->SetFieldName(name); // the program's own columns
    show();
    // Hiding the field alone is not what the checks see; UpdateColumnsVisibility carries it over
    // to the column and also takes the column out of what is saved.
    ds.FieldByName("SUMMA")->SetVisible(false);
    grid.UpdateColumnsVisibility();
    TNColumn* summa = grid.ColumnByName("SUMMA");
    EXPECT_FALSE(summa->Visible());
    EXPECT_FALSE(summa->PropVisible());
    EXPECT_FALSE(summa->IsSave());
    EXPECT_EQ(summa->DefIndex(), 2) << "its absolute place, for the layout to restore";
    EXPECT_TRUE(grid.ColumnByName("NAME")->IsSave());
}

TEST_F(TGridTest, TheSortFieldMayBeReplacedByTheHandler) {
    fillLocal(4);
    show();
    // The handler receives the field pointer by reference and may point it at another field; the
    // click on NAME then sorts by CNT.
    grid.OnGetSortField = [&](TNDBGrid&, plat::TField*& field) {
        if (field->FieldName() == "NAME")
            field = ds.FieldByName("CNT");
    };
    QString applied;
    grid.AfterSetIndexFields = [&](TNDBGrid&) { applied = ds.IndexFields(); };
    clickTitle("NAME");
    EXPECT_EQ(applied, "CNT;ID");
}

TEST_F(TGridTest, EmptyDataSetShowsEmptyTextsAndPlainColumns) {
    // Opened without rows: reading a column's text or bar type must work although there is no
    // current record.
    store.Open();
    show();
    for (int i = 0; i < grid.Columns().Count(); ++i) {
        EXPECT_EQ(grid.Column(i)->DisplayText(), QString());
        EXPECT_EQ(grid.Column(i)->GetBarType(), TColumnEh::ctCommon);
    }
}

TEST_F(TGridTest, AddFieldToGridTwiceAddsOnceAndTheLastCaptionWins) {
    // KEPT exists in the store as a string of 30 before the calls ask for a dtLong of size 5, so
    // the two definitions compete.
    store.Fields().AddField("KEPT", dtString, 30);
    for (const char* caption : {"Первый", "Второй"}) {
        AddFieldToGrid(store, ds, grid, "EXTRA", QString::fromUtf8(caption), dtLong, 15, true);
        AddFieldToGrid(store, ds, grid, "KEPT", QString::fromUtf8(caption), dtLong, 5, false);
    }
    // Four columns of the fixture, KEPT and EXTRA make six; the second pass of the loop adds none.
    EXPECT_EQ(store.Fields().Count(), 6);
    EXPECT_EQ(store.FieldByName("EXTRA")->Length(), 0) << "a non-string size is dropped";
    EXPECT_EQ(store.FieldByName("KEPT")->DataType(), dtString);
    EXPECT_EQ(ds.FindField("KEPT")->Size(), 30) << "the store's type and size win";
    // The data set and the grid hold just the two fields passed to AddFieldToGrid.
    EXPECT_EQ(ds.FieldCount(), 2);
    EXPECT_EQ(grid.Columns().Count(), 2);
    EXPECT_EQ(grid.ColumnByName("EXTRA")->Title().Caption, QStringLiteral("Второй"));
    EXPECT_EQ(ds.FindField("EXTRA")->DisplayLabel(), QStringLiteral("Второй"));
    EXPECT_FALSE(grid.ColumnByName("KEPT")->Visible());
}

TEST_F(TGridTest, StickStateCountsOnlySavedColumnsBefore) {
    fillLocal(2);
    show();
    // Taking column 0 out of the saved ones changes the count for those behind it: column 2 has
    // one saved column before it and gets place 1.
    grid.Column(0)->SetIsSave(false);
    grid.Column(2)->SetWidth(77);
    grid.Loaded();
    EXPECT_EQ(grid.Column(0)->DefIndex(), 0) << "an unsaved column keeps its absolute place";
    EXPECT_EQ(grid.Column(2)->DefIndex(), 1);
    EXPECT_EQ(grid.Column(2)->DefWidth(), 77);
    EXPECT_TRUE(grid.Column(2)->IsSticked());
}

TEST_F(TGridTest, AColumnsLookupSettingsCacheOnlyWhenItsFieldDoes) {
    fillLocal(2);
    TNColumn* name = static_cast<TNColumn*>(grid.Columns().Add());
    name->SetFieldName(QStringLiteral("NAME"));
    TNColumn* summa = static_cast<TNColumn*>(grid.Columns().Add());
    summa->SetFieldName(QStringLiteral("SUMMA"));
    EXPECT_NE(dynamic_cast<TNDBGridColumnLookupDataEh*>(&name->LookupParams()), nullptr);
    // The column is not bound to an open field yet, so there is no cache setting to follow and the
    // answer is false.
    EXPECT_FALSE(name->LookupParams().LookupCache());
    ds.Open();
    // Set on one field, so the unchanged answer for SUMMA shows that the setting is read per
    // column.
    ds.FieldByName(QStringLiteral("NAME"))->SetLookupCache(true);
    show();
    ASSERT_EQ(name->Field(), ds.FieldByName(QStringLiteral("NAME")));
    EXPECT_TRUE(name->LookupParams().LookupCache());
    EXPECT_FALSE(summa->LookupParams().LookupCache());
}

// --- store subscription -------------------------------------------------------------------------

TEST_F(TGridTest, TheLinkSubscribesOnceAndARemovedRowLeavesTheSelection) {
    fillLocal(5);
    show();
    EXPECT_EQ(grid.DataStore(), &store);
    ds.Close();
    // The subscription lives as long as the data set is open: closing drops the store and
    // reopening finds it again.
    EXPECT_EQ(grid.DataStore(), nullptr);
    ds.Open();
    EXPECT_EQ(grid.DataStore(), &store);
    grid.SetAlternateSelection(true);
    key(Qt::Key_Space);
    key(Qt::Key_Down);
    key(Qt::Key_Space);
    ASSERT_EQ(selectedIds(), (std::vector<qint64>{1, 2}));
    int position = -1;
    // Translates ID 1 into a position in the store, which is what DeleteRow takes.
    ASSERT_TRUE(store.FindRecByIndex("ID", 1, position));
    store.DeleteRow(position);
    // The row was deleted in the store and not through the grid, so the selection can shrink from
    // 2 to 1 only by way of the store's event.
    EXPECT_EQ(grid.GetSelection().Count(), 1);
}

TEST(GridStore, AStoreDestroyedFirstEndsTheSubscription) {
    auto store = std::make_unique<TNDataStore>();
    AddGridColumns(*store);
    store->Open();
    store->AddRow(GridRow(1, 1));
    TNDataSet ds;
    ds.SetDataStore(store.get());
    ds.SetIndexFields("ID");
    plat::TDataSource source;
    source.SetDataSet(&ds);
    TNDBGrid grid;
    grid.SetDataSource(&source);
    ds.Open();
    ASSERT_EQ(grid.DataStore(), store.get());
    // The store goes while the data set and the grid still refer to it. The data set must close
    // and the grid must forget the pointer, or both would keep a dangling one.
    store.reset();
    EXPECT_EQ(grid.DataStore(), nullptr);
    EXPECT_FALSE(ds.Active());
    grid.SetDataSource(nullptr);
}

// Copies the rows of a data set into the memory table it fills.
class TDataSetCopyDriver : public plat::TDataDriverEh {
public:
    // Keeps a reference, so the source data set must outlive the driver.
    explicit TDataSetCopyDriver(plat::TDataSet& source) : FSource(source) {}
    // Names the data set behind the memory table; this is the link that leads the grid from the
    // table to the store.
    plat::TDataSet* ProviderDataSet() const override { return &FSource; }
    // Ignores the requested count and copies all source rows at once. It walks the source with its
    // own cursor, which ends up at Eof.
    int ReadData(plat::TMemTableDataEh& data, int) override {
        int added = 0;
        for (FSource.First(); !FSource.Eof(); FSource.Next(), ++added) {
            plat::TMemoryRecordPtr rec = data.RecordsList().NewRecord();
            data.RecordsList().SetValue(*rec, 0, FSource.FieldByName(QStringLiteral("ID"))->Value());
            data.RecordsList().SetValue(*rec, 1, FSource.FieldByName(QStringLiteral("NAME"))->Value());
            data.RecordsList().FetchRecord(std::move(rec));
        }
        // Marks the source as exhausted, so the table does not ask again and receive the same rows
        // twice.
        SetProviderEOF(data, true);
        return added;
    }

protected:
    // The order of these fields must match the column numbers 0 and 1 that ReadData writes to.
    void DefaultBuildDataStruct(plat::TMTDataStructEh& s) override {
        s.AddField(QStringLiteral("ID"), plat::ftLargeint);
        s.AddField(QStringLiteral("NAME"), plat::ftWideString, 20);
    }

private:
    plat::TDataSet& FSource;
};

TEST_F(TGridTest, AGridOverAMemoryTableReceivesTheEventsOfTheStoreThatFeedsIt) {
    fillLocal(4);
    ds.Open();
    TDataSetCopyDriver driver(ds);
    plat::TMemTableEh table;
    table.SetDataDriver(&driver);
    plat::TDataSource tableSource;
    tableSource.SetDataSet(&table);
    grid.SetDataSource(&tableSource);
    table.Open();
    ASSERT_EQ(grid.DataRowCount(), 4);
    // The grid shows the memory table, yet its store is the one under ds, reached through the
    // driver.
    EXPECT_EQ(grid.DataStore(), &store);
    table.Close();
    EXPECT_EQ(grid.DataStore(), nullptr);

    // A table filled by no data set gives the grid no store.
    plat::TMemTableEh plain;
    plain.FieldDefs().Add(QStringLiteral("ID"), plat::ftLargeint);
    tableSource.SetDataSet(&plain);
    plain.Open();
    EXPECT_EQ(grid.DataStore(), nullptr);
    // The local data source is destroyed before the fixture's grid, so the grid has to let go of
    // it here.
    grid.SetDataSource(nullptr);
}

TEST_F(TGridTest, ScrollingToTheBottomFetchesEveryPacket) {
    // 95 rows in packets of 10, so reaching the end takes ten fetches, the last one of 5 rows.
    AttachPacketFetcher(store, 95, 10);
    store.Fields().Clear();
    AddPacketColumns(store);
    show();
    ASSERT_FALSE(store.AllFetched());
    grid.verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_TRUE(store.AllFetched());
    EXPECT_EQ(store.FetchedCount(), 95);
}

TEST_F(TGridTest, DraggingTheThumbToTheBottomFetchesTheRowsItShows) {
    store.Fields().Clear();
    AddPacketColumns(store);
    AttachPacketFetcher(store, 95, 20);
    show();
    const int before = store.FetchedCount();
    ASSERT_GT(grid.verticalScrollBar()->maximum(), 0);
    QScrollBar* bar = grid.verticalScrollBar();
    // Sets the position the way a dragged thumb does, unlike the scroll action of the test above
    // that goes to the end.
    bar->setSliderPosition(bar->maximum());
    EXPECT_GT(store.FetchedCount(), before);
    // The rows from the thumb's position down to the page's end must exist, but no more than that
    // is demanded: some of the 95 rows remain unfetched.
    EXPECT_GE(store.FetchedCount(), bar->sliderPosition() + bar->pageStep());
    EXPECT_FALSE(store.AllFetched());
}

TEST_F(TGridTest, CtrlEndFetchesEveryRowFirst) {
    store.Fields().Clear();
    AddPacketColumns(store);
    AttachPacketFetcher(store, 45, 10);
    show();
    // The last row is not known until all 45 have arrived, so the key has to fetch the remaining
    // packets before moving.
    key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_TRUE(store.AllFetched());
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 45) << "and the grid goes to the last row";
}

TEST_F(TGridTest, HomeStopsAfterTheFrozenColumns) {
    fillLocal(3);
    show();
    grid.SetFrozenCols(1);
    // Column 0 is frozen and column 1 has no width, so Home from column 3 passes over both and
    // stops at 2.
    grid.Column(1)->SetWidth(0);
    grid.SetSelectedIndex(3);
    key(Qt::Key_Home);
    EXPECT_EQ(grid.SelectedIndex(), 2) << "the first visible column of some width after the frozen one";
}

TEST_F(TGridTest, DoubleClickOnATitleBorderFitsTheColumnToItsWidestText) {
    store.Open();
    // The id comes from the number of rows already present, giving 1, 2 and 3.
    for (const char* name : {"ab", "широкое название", "c"})
        store.AddRow(
            TNRow({int(store.FetchedCount()) + 1, QString::fromUtf8(name), plat::Currency(), qint64(0)}));
    show();
    QHeaderView* header = grid.horizontalHeader();
    const int section = grid.SectionOfColumn(grid.ColumnByName("NAME"));
    // One pixel inside the right edge falls in the zone where the header sizes a column; the
    // middle of the title would sort instead.
    QTest::mouseDClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                       QPoint(header->sectionViewportPosition(section) + header->sectionSize(section) - 1,
                              header->height() / 2));
    EXPECT_EQ(grid.LastSizingIndex(), 1);
    // The expected width is the longest text in the grid's own font plus 10 pixels, so it holds
    // for whatever font is in use.
    EXPECT_EQ(grid.ColumnByName("NAME")->Width(),
              grid.fontMetrics().horizontalAdvance(QStringLiteral("широкое название")) + 10);
    EXPECT_EQ(header->sectionSize(section), grid.ColumnByName("NAME")->Width());
}

// --- sorting ------------------------------------------------------------------------------------

struct TSortCase {
    const char* Name;
    // Replayed in order on the titles; an empty list means that no title is clicked.
    std::vector<std::pair<const char*, bool>> Clicks; // field, with Ctrl
    const char* MainIndex;
    const char* IndexFields;
};

// GoogleTest finds this overload by argument type and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const TSortCase& c, std::ostream* os) {
    *os << c.Name;
}

class SortClicks : public TGridTest, public testing::WithParamInterface<TSortCase> {};

TEST_P(SortClicks, TitleClicksBecomeIndexFields) {
    fillLocal(6);
    show();
    grid.SetMainIndex(GetParam().MainIndex);
    QStringList applied;
    grid.AfterSetIndexFields = [&](TNDBGrid&) { applied << ds.IndexFields(); };
    for (const auto& [field, ctrl] : GetParam().Clicks)
        clickTitle(field, ctrl ? Qt::ControlModifier : Qt::NoModifier);
    // Without a click nothing would start a sort, so the marking is applied directly.
    if (GetParam().Clicks.empty())
        grid.ApplySortMarking();
    // Stops the test when no sort took place, because back() on an empty list is not allowed.
    ASSERT_FALSE(applied.isEmpty());
    EXPECT_EQ(applied.back(), GetParam().IndexFields);
}

// The direction of the first marked field carries over to the main index: two clicks on NAME give
// -NAME;-ID. With NAME ascending and SUMMA descending, ID stays ascending. A main index field that
// was clicked itself keeps its place and direction and is not appended again, as in NAME;-ID.
INSTANTIATE_TEST_SUITE_P(
    Grid, SortClicks,
    testing::Values(
        TSortCase{"NothingMarked", {}, "ID", "ID"},
        TSortCase{"OneAscending", {{"NAME", false}}, "ID", "NAME;ID"},
        TSortCase{"SecondClickTurnsItAndTheMainIndex", {{"NAME", false}, {"NAME", false}}, "ID", "-NAME;-ID"},
        TSortCase{
            "CtrlAddsColumns", {{"NAME", false}, {"SUMMA", true}, {"SUMMA", true}}, "ID", "NAME;-SUMMA;ID"},
        TSortCase{"PlainClickStartsOver", {{"NAME", false}, {"SUMMA", true}, {"CNT", false}}, "ID", "CNT;ID"},
        TSortCase{"FirstDescendingTurnsTheWholeMainIndex",
                  {{"SUMMA", false}, {"SUMMA", false}},
                  "ID;CNT",
                  "-SUMMA;-ID;-CNT"},
        TSortCase{"MainIndexFieldStandsOnceInItsOwnPlace",
                  {{"NAME", false}, {"ID", true}, {"ID", true}},
                  "ID",
                  "NAME;-ID"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(TGridTest, UnderServerSortACalculatedColumnIsNoTitleButtonUnlessItSortsByAnotherField) {
    ds.AddField<plat::TLargeintField>("ID");
    ds.AddField<plat::TWideStringField>("NAME")->SetSize(20);
    // A calculated field exists on the client alone, so the server has nothing to sort by and the
    // title is no button.
    auto* calculated = ds.AddField<plat::TWideStringField>("CALC");
    calculated->SetSize(20);
    calculated->SetFieldKind(plat::fkCalculated);
    auto* mapped = ds.AddField<plat::TWideStringField>("MAPPED");
    mapped->SetSize(20);
    mapped->SetFieldKind(plat::fkCalculated);
    fillLocal(2);
    grid.SetServerSort(true);
    // MAPPED is calculated too, but the handler replaces it with NAME, which makes its title
    // clickable again.
    grid.OnGetSortField = [&](TNDBGrid&, plat::TField*& field) {
        if (field->FieldName() == "MAPPED")
            field = ds.FieldByName("NAME");
    };
    show();
    EXPECT_FALSE(grid.ColumnByName("CALC")->TitleButton());
    EXPECT_TRUE(grid.ColumnByName("MAPPED")->TitleButton());
    EXPECT_TRUE(grid.ColumnByName("NAME")->TitleButton());
}

TEST_F(TGridTest, MainIndexDropsEmptyItemsAndDirections) {
    // Pairs of the given and the kept text. In ";-ID;;NAME" the empty items and the minus go, and
    // "--DOC" loses both signs.
    const std::pair<const char*, const char*> cases[] = {
        {";-ID;;NAME", "ID;NAME"}, {"--DOC", "DOC"}, {"", ""}, {"ID", "ID"}};
    for (const auto& [given, kept] : cases) {
        grid.SetMainIndex(given);
        EXPECT_EQ(grid.GetMainIndex(), kept) << given;
    }
    // With key fields in the store the same empty main index, which gave an empty text in the
    // loop, now yields ID.
    store.SetKeyFields("ID");
    show();
    grid.SetMainIndex("");
    EXPECT_EQ(grid.GetMainIndex(), "ID") << "the store's key fields stand in for an empty main index";
}

TEST_F(TGridTest, ClientSortStaysOnTheRowAndReordersTheSelection) {
    fillLocal(6);
    show();
    grid.SetAlternateSelection(true);
    for (int id : {5, 1, 2}) {
        clickCell(row(id), "NAME");
        key(Qt::Key_Space);
    }
    clickCell(row(2), "NAME");
    ASSERT_EQ(currentId(), 2);
    QString handed;
    // Takes a copy of the order handed to the event, which must already include the main index.
    grid.OnSetIndexFields = [&](TNDBGrid&, QString& indexFields) { handed = indexFields; };
    clickTitle("NAME");
    EXPECT_EQ(handed, "NAME;ID");
    EXPECT_EQ(store.IndexFields(), "") << "the client sort leaves the store alone";
    EXPECT_EQ(currentId(), 2);
    // row(2) is worked out again after the sort, so this compares the cursor with the new place of
    // ID 2 and not with the old one.
    EXPECT_EQ(grid.currentIndex().row(), row(2));
    // Selected as 5, 1, 2, which is in neither the ids' nor the names' order: the list is put in
    // the data set's bookmark order.
    const std::vector<plat::TBookmark>& items = grid.GetSelection().Items();
    // The order can be checked by neighbours alone: if no item stands after its successor, the
    // whole list is sorted.
    ASSERT_EQ(items.size(), 3u);
    for (size_t i = 1; i < items.size(); ++i)
        EXPECT_LE(ds.CompareBookmarks(items[i - 1], items[i]), 0);
}

TEST_F(TGridTest, ExceptionWhileSortingIsShownAndAfterSetIndexFieldsNotCalled) {
    fillLocal(3);
    show();
    TScopedExceptionRecorder shown;
    bool after = false;
    grid.AfterSetIndexFields = [&](TNDBGrid&) { after = true; };
    // The event is raised in the middle of the sort, so throwing here tests that the sort is
    // unwound correctly.
    grid.OnSetIndexFields = [](TNDBGrid&, QString&) { throw plat::Exception(QStringLiteral("нельзя")); };
    clickTitle("NAME");
    EXPECT_EQ(shown.Messages, QStringList{QStringLiteral("нельзя")});
    EXPECT_FALSE(after);
    // Both switches must be back on after the exception, otherwise the grid would stay frozen.
    EXPECT_FALSE(ds.ControlsDisabled());
    EXPECT_TRUE(grid.updatesEnabled());
}

// --- selection ----------------------------------------------------------------------------------

TEST_F(TGridTest, SpaceAndInsertToggleRowsAndTheFootersFollow) {
    fillLocal(5);
    show();
    grid.SetAlternateSelection(true);
    grid.SetFooterRowCount(1);
    grid.ColumnByName("ID")->Footer().ValueType = plat::fvtCount;
    grid.ColumnByName("CNT")->Footer().ValueType = plat::fvtSum;
    QFont font;
    // Nothing is selected yet, so the footer counts all five rows.
    EXPECT_EQ(grid.GetFooterText("ID", 0), "5");
    // From here on the footers cover the selection: one row, shown in bold.
    key(Qt::Key_Space);
    EXPECT_EQ(grid.GetFooterText("ID", 0), "1");
    EXPECT_EQ(grid.FooterCellText(0, 0, &font), "1");
    EXPECT_TRUE(font.bold());
    // The current row was selected by Space, so Insert switches it off and still goes on to row 2.
    key(Qt::Key_Insert);
    EXPECT_EQ(selectedIds(), std::vector<qint64>{}) << "Insert turns the row off again";
    EXPECT_EQ(currentId(), 2) << "and moves down";
    key(Qt::Key_Insert);
    key(Qt::Key_Insert);
    EXPECT_EQ(selectedIds(), (std::vector<qint64>{2, 3}));
    EXPECT_EQ(grid.GetFooterText("ID", 0), "2");
    // The sum runs over rows 2 and 3 only and comes with two decimals.
    EXPECT_EQ(grid.GetFooterText("CNT", 0), QStringLiteral("5,00"));
    key(Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(selectedIds(), (std::vector<qint64>{2, 3})) << "Space with a modifier toggles nothing";
}

struct TShiftCase {
    const char* Name;
    // The row clicked first, without Shift, from which the range is counted.
    int Anchor;
    int Clicked;
    // Expected ids in ascending order, also when the click goes upwards from the anchor.
    std::vector<qint64> Selected;
};

void PrintTo(const TShiftCase& c, std::ostream* os) {
    *os << c.Name;
}

class ShiftRanges : public TGridTest, public testing::WithParamInterface<TShiftCase> {};

TEST_P(ShiftRanges, ShiftClickInTheIndicatorSelectsFromTheAnchor) {
    fillLocal(9);
    show();
    grid.SetAlternateSelection(true);
    clickIndicator(row(GetParam().Anchor));
    // The plain click must select the anchor row alone, or the range below would start from a
    // wrong state.
    ASSERT_EQ(selectedIds(), std::vector<qint64>{GetParam().Anchor});
    bool userAction = false;
    // Reads the flag while the event runs, since it is already cleared when the click returns.
    grid.OnSelectionChange = [&](TNDBGrid& sender) { userAction = sender.SelectionParams().GetUserAction(); };
    clickIndicator(row(GetParam().Clicked), Qt::ShiftModifier);
    EXPECT_EQ(selectedIds(), GetParam().Selected);
    // The cursor ends on the clicked row at the far end of the range, not on the anchor.
    EXPECT_EQ(currentId(), GetParam().Clicked);
    EXPECT_TRUE(userAction);
    EXPECT_FALSE(grid.SelectionParams().GetUserAction()) << "the flag is set only while the click runs";
}

INSTANTIATE_TEST_SUITE_P(Grid, ShiftRanges,
                         testing::Values(TShiftCase{"Down", 3, 8, {3, 4, 5, 6, 7, 8}},
                                         TShiftCase{"Up", 3, 1, {1, 2, 3}}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(TGridTest, KeypadKeysFetchEveryRowBeforeSelecting) {
    store.Fields().Clear();
    AddPacketColumns(store);
    // 25 rows in packets of 10, so a selection limited to what is loaded would count 10 and not
    // 25.
    auto fetcher = AttachPacketFetcher(store, 25, 10);
    show();
    grid.SetAlternateSelection(true);
    std::vector<TSelectCode> codes;
    grid.OnAdvancedSelectionChange = [&](TNDBGrid&, TSelectCode code) { codes.push_back(code); };
    ASSERT_EQ(store.FetchedCount(), 10);
    // The numeric keypad modifier is part of the key: plus selects all rows, minus clears them and
    // the asterisk inverts.
    key(Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_TRUE(store.AllFetched());
    EXPECT_EQ(grid.GetSelection().Count(), 25);
    EXPECT_EQ(codes.back(), scSelectAll);
    EXPECT_EQ(grid.IndicatorTitleCheckState(), Qt::Checked);
    key(Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_EQ(grid.GetSelection().Count(), 0);
    EXPECT_EQ(codes.back(), scUnselectAll);
    key(Qt::Key_Space);
    // One row was selected by Space, so inverting leaves 25 - 1 = 24 and the current row is the
    // one left out.
    key(Qt::Key_Asterisk, Qt::KeypadModifier);
    EXPECT_EQ(grid.GetSelection().Count(), 24);
    EXPECT_EQ(codes.back(), scInvertAll);
    EXPECT_FALSE(grid.GetSelection().CurrentRowSelected());
}

TEST_F(TGridTest, IndicatorTitleBoxShowsNonePartOrAllAndSelectsWhenClicked) {
    fillLocal(5);
    show();
    grid.SetAlternateSelection(true);
    EXPECT_EQ(grid.IndicatorTitleCheckState(), Qt::Unchecked);
    // Two of five rows are selected, which the title box shows as the partial state.
    key(Qt::Key_Insert);
    key(Qt::Key_Insert);
    EXPECT_EQ(grid.IndicatorTitleCheckState(), Qt::PartiallyChecked);
    const QPoint corner = grid.IndicatorTitleRect().center();
    // A widget other than the grid may cover the corner, so the click goes to the child found
    // there, with the point converted to its coordinates.
    QTest::mouseClick(grid.childAt(corner), Qt::LeftButton, Qt::NoModifier,
                      grid.childAt(corner)->mapFrom(&grid, corner));
    EXPECT_EQ(grid.GetSelection().Count(), 0) << "a click clears a selection";
    std::vector<TSelectCode> codes;
    grid.OnAdvancedSelectionChange = [&](TNDBGrid&, TSelectCode code) { codes.push_back(code); };
    // The same click now meets an empty selection and selects all five rows.
    QTest::mouseClick(grid.childAt(corner), Qt::LeftButton, Qt::NoModifier,
                      grid.childAt(corner)->mapFrom(&grid, corner));
    EXPECT_EQ(grid.GetSelection().Count(), 5);
    EXPECT_EQ(grid.IndicatorTitleCheckState(), Qt::Checked);
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.back(), scSelectAll);
    EXPECT_TRUE(grid.FieldSelectionRowsIsEqual("ID") == false);
}

TEST_F(TGridTest, FieldSelectionRowsIsEqualComparesSelectedRowsOnly) {
    store.Open();
    // ID 3 gets a different amount from the other three, while NAME is the same in all rows.
    for (int id = 1; id <= 4; ++id)
        store.AddRow(
            TNRow({id, QStringLiteral("x"), plat::Currency::FromRaw(id == 3 ? 10000 : 20000), qint64(1)}));
    show();
    grid.SetAlternateSelection(true);
    // Insert twice selects 1 and 2 and stops on 3, Down skips it, and the third Insert takes 4.
    key(Qt::Key_Insert);
    key(Qt::Key_Insert);
    key(Qt::Key_Down);
    key(Qt::Key_Insert);
    EXPECT_TRUE(grid.FieldSelectionRowsIsEqual("SUMMA")) << "rows 1, 2 and 4 agree";
    // Back on row 3, Space adds the differing amount, so SUMMA no longer agrees while NAME still
    // does.
    key(Qt::Key_Up);
    key(Qt::Key_Space);
    EXPECT_FALSE(grid.FieldSelectionRowsIsEqual("SUMMA"));
    EXPECT_TRUE(grid.FieldSelectionRowsIsEqual("NAME"));
    EXPECT_EQ(currentId(), 3) << "the cursor comes back";
}

TEST_F(TGridTest, AnExceptionOfAHandlerGoesToTheApplicationNotThroughTheEventLoop) {
    fillLocal(3);
    show();
    grid.SetAlternateSelection(true);
    TScopedExceptionRecorder shown;
    grid.OnSelectionChange = [](TNDBGrid&) { throw plat::Exception(QStringLiteral("Ошибка обработчика")); };
    key(Qt::Key_Space);
    // The exception must arrive at the application's handler, because Qt does not support
    // exceptions passing through its event delivery.
    EXPECT_EQ(shown.Messages, QStringList{QStringLiteral("Ошибка обработчика")});
    // The flag for a running key action must be cleared even when the handler throws, or later
    // changes would pass for the user's.
    EXPECT_FALSE(grid.SelectionParams().UserKeyAction());
}

TEST_F(TGridTest, SelectedRowColoursApplyOnlyWhenSetAndOnlyToCheckedRows) {
    fillLocal(4);
    show();
    grid.SetAlternateSelection(true);
    // Selects row 0 and moves on, so the sampled row is selected but no longer current.
    key(Qt::Key_Insert);
    grid.clearFocus();
    const int section = grid.SectionOfColumn(grid.ColumnByName("NAME"));
    // Samples one pixel near the right edge at half height, where the short text does not reach,
    // so it shows the background.
    const auto pixel = [&](int row) {
        const QRect cell = grid.visualRect(grid.DataModel()->index(row, section));
        return grid.viewport()->grab().toImage().pixelColor(cell.right() - 2, cell.center().y());
    };
    const QColor platformSelected = pixel(0);
    EXPECT_EQ(platformSelected, grid.palette().color(QPalette::Highlight)) << "the default changes nothing";
    // clNone leaves a colour unset. Only the last two are given, and the sampled background is the
    // fourth argument.
    SetGridSelectedRowColor(plat::clNone, plat::clNone, Qt::white, QColor(200, 30, 30));
    EXPECT_EQ(pixel(0), QColor(200, 30, 30));
    EXPECT_EQ(pixel(2), grid.palette().color(QPalette::Base)) << "an unselected row keeps its colour";
    // The colours are set for all grids and not for this one, so they are reset to keep later
    // tests unaffected.
    SetGridSelectedRowColor(plat::clNone, plat::clNone, plat::clNone, plat::clNone);
}

TEST_F(TGridTest, AnUnfocusedSelectionIsPaintedInTheButtonFaceOrTheHandlersColour) {
    fillLocal(3);
    show();
    // This option keeps the current cell marked after the focus is lost, which is the state
    // painted below.
    grid.SetOptions(grid.Options().With(plat::dgAlwaysShowSelection));
    grid.clearFocus();
    const auto pixel = [&] {
        const QRect cell = grid.visualRect(grid.currentIndex());
        return grid.viewport()->grab().toImage().pixelColor(cell.right() - 2, cell.center().y());
    };
    EXPECT_EQ(pixel(), grid.palette().color(QPalette::Button));
    grid.OnGetCellAltParams = [](TNDBGrid&, plat::TColumnEh*, QFont&, QColor& background,
                                 plat::TGridDrawState) { background = QColor(10, 120, 10); };
    // With a handler in place its background wins over the button colour.
    EXPECT_EQ(pixel(), QColor(10, 120, 10));
}

// --- footers ------------------------------------------------------------------------------------

TEST_F(TGridTest, FooterTotalsOfTheClientAndTheirLabels) {
    fillLocal(4);
    show();
    grid.SetFooterRowCount(2);
    TNColumn* summa = grid.ColumnByName("SUMMA");
    // Row 0 adds its value in front of the sum as a label, row 1 shows a fixed text.
    summa->Footers() = {footer(plat::fvtSum, QStringLiteral("Итого: ")), footer(plat::fvtStaticText, "100")};
    grid.ColumnByName("ID")->Footer() = footer(plat::fvtCount);
    EXPECT_EQ(grid.GetFooterText("SUMMA", 0), QStringLiteral("Итого: 15")) << "1,5 + 3 + 4,5 + 6 as a BCD";
    EXPECT_EQ(grid.GetFooterText("SUMMA", 1), "100");
    EXPECT_EQ(grid.GetFooterText("ID", 0), "4");
    grid.SetAlternateSelection(true);
    key(Qt::Key_Space);
    // Only the first row is selected, so the label stays and the sum falls from 15 to 1,5.
    EXPECT_EQ(grid.GetFooterText("SUMMA", 0), QStringLiteral("Итого: 1,5"));
    // The same text read 100 before a row was selected; the selection is what brings the two
    // decimals.
    EXPECT_EQ(grid.GetFooterText("SUMMA", 1), QStringLiteral("100,00")) << "a static text over a BCD field";
    EXPECT_THROW(grid.GetFooterText("NOPE", 0), plat::Exception);
}

TEST_F(TGridTest, AStaticTextOverAFormattedBcdFieldStaysAsItIs) {
    store.Fields().AddField(QStringLiteral("AMOUNT"), dtBCD);
    store.Open();
    // The fifth value fills the AMOUNT field added above.
    store.AddRow(TNRow({1, QStringLiteral("x"), plat::Currency(), qint64(1), QStringLiteral("2,5")}));
    show();
    grid.SetFooterRowCount(1);
    grid.ColumnByName("AMOUNT")->Footer() = footer(plat::fvtStaticText, "100");
    grid.SetAlternateSelection(true);
    key(Qt::Key_Space);
    // A selection must be present, as it is the condition under which the fixed text over SUMMA
    // turned into 100,00 in the test before.
    ASSERT_EQ(grid.GetSelection().Count(), 1);
    EXPECT_EQ(grid.GetFooterText("AMOUNT", 0), "100") << "only a BCD field reformats the value";
}

TEST_F(TGridTest, ATotalThatDoesNotFitShowsAQuestionMark) {
    store.Open();
    // Each amount is large enough that one fits the footer's total and two together, 1 000 000 000
    // 000 000, do not.
    for (int id = 1; id <= 3; ++id)
        store.AddRow(TNRow({id, QStringLiteral("x"), plat::Currency(), qint64(500'000'000'000'000)}));
    show();
    grid.SetFooterRowCount(1);
    grid.ColumnByName("CNT")->Footer().ValueType = plat::fvtSum;
    grid.SetAlternateSelection(true);
    key(Qt::Key_Insert);
    EXPECT_EQ(grid.GetFooterText("CNT", 0), QStringLiteral("500\u00A0000\u00A0000\u00A0000\u00A0000,00"));
    key(Qt::Key_Insert);
    EXPECT_EQ(grid.GetFooterText("CNT", 0), "?");
}

TEST_F(TGridTest, EnterAndEscapeTheGridHasNoUseForReachTheWindow) {
    fillLocal(3);
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    // The layout makes the dialog the parent of the grid.
    layout->addWidget(&grid);
    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    ok->setDefault(true);
    layout->addWidget(ok);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    show();
    dialog.show();
    grid.setFocus();
    key(Qt::Key_Return);
    // Outside editing the grid passes Return on, so the default button closes the dialog as
    // accepted.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The grid is a member of the fixture. It must leave the dialog first, because the dialog
    // deletes its children when it goes out of scope.
    layout->removeWidget(&grid);
    grid.setParent(nullptr);
}

// --- editing ------------------------------------------------------------------------------------

class ArrayGrid : public TUiTest {
public:
    // Sets up what in-place editing requires: an open data set, dgEditing, dghEnterAsTab and a
    // selected NAME column. The data is an array data set and not a TNDataSet, so no store is
    // involved.
    ArrayGrid() {
        data.Open();
        data.AppendRows({{1, "один"}, {2, "два"}, {3, "три"}});
        data.First();
        source.SetDataSet(&data);
        grid.SetDataSource(&source);
        grid.SetOptions(grid.Options().With(plat::dgEditing));
        grid.SetOptionsEh(grid.OptionsEh().With(plat::dghEnterAsTab));
        grid.resize(400, 200);
        grid.show();
        grid.setFocus();
        grid.SetSelectedIndex(1);
        QCoreApplication::processEvents();
    }
    ~ArrayGrid() override { grid.SetDataSource(nullptr); }
    // Keys go to the widget with the focus, which is the in-place editor while one is open and
    // otherwise the grid.
    void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &grid, Qt::Key(k),
                        modifiers);
    }
    // Sends a press that carries text but no key code, so Cyrillic letters can be typed without a
    // matching Qt key.
    void type(QChar c) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : &grid, &press);
    }

    TArrayDataSet data{{{"ID", plat::ftInteger}, {"NAME", plat::ftString, 20}}};
    plat::TDataSource source;
    TNDBGrid grid;
};

TEST_F(ArrayGrid, CanStartInplaceEditingTruthTable) {
    // Each case after the first breaks one condition and expects false.
    const struct {
        const char* Name;
        std::function<void(ArrayGrid&)> Change;
        bool Expected;
    } cases[] = {
        {"everything allows it", [](ArrayGrid&) {}, true},
        {"already editing", [](ArrayGrid& t) { t.grid.SetEditorMode(true); }, false},
        {"data set closed", [](ArrayGrid& t) { t.data.Close(); }, false},
        {"no Enter-as-Tab",
         [](ArrayGrid& t) { t.grid.SetOptionsEh(t.grid.OptionsEh().Without(plat::dghEnterAsTab)); }, false},
        {"no editing option",
         [](ArrayGrid& t) { t.grid.SetOptions(t.grid.Options().Without(plat::dgEditing)); }, false},
        {"field read-only", [](ArrayGrid& t) { t.data.FieldByName("NAME")->SetReadOnly(true); }, false},
        {"column read-only", [](ArrayGrid& t) { t.grid.ColumnByName("NAME")->SetReadOnly(true); }, false},
        {"no update allowed",
         [](ArrayGrid& t) {
             t.grid.SetAllowedOperations({plat::alopInsertEh, plat::alopAppendEh});
         },
         false},
        {"vetoed",
         [](ArrayGrid& t) { t.grid.OnCanEditShow = [](TNDBGrid&, TColumnEh*, bool& can) { can = false; }; },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Change(*this);
        EXPECT_EQ(grid.CanStartInplaceEditing(), c.Expected);
        // The cases share one grid, so every change is undone here. A leftover one would let the
        // following cases, which expect false, pass for the wrong reason.
        grid.SetEditorMode(false);
        grid.OnCanEditShow = nullptr;
        grid.SetAllowedOperations(
            {plat::alopInsertEh, plat::alopUpdateEh, plat::alopDeleteEh, plat::alopAppendEh});
        grid.SetOptions(grid.Options().With(plat::dgEditing));
        grid.SetOptionsEh(grid.OptionsEh().With(plat::dghEnterAsTab));
        grid.ColumnByName("NAME")->SetReadOnly(false);
        // The case that closes the data set leaves it closed, and the remaining cases need it
        // open.
        if (!data.Active())
            data.Open();
        data.FieldByName("NAME")->SetReadOnly(false);
        grid.SetSelectedIndex(1);
    }
}

TEST_F(ArrayGrid, EmptyDataSetNeedsInsertOrAppend) {
    TArrayDataSet empty{{{"ID", plat::ftInteger}, {"NAME", plat::ftString, 20}}};
    empty.Open();
    source.SetDataSet(&empty);
    grid.SetSelectedIndex(1);
    // With no rows there is nothing to update, so the update right alone does not allow editing;
    // appending a row does.
    grid.SetAllowedOperations({plat::alopUpdateEh});
    EXPECT_FALSE(grid.CanStartInplaceEditing());
    grid.SetAllowedOperations({plat::alopAppendEh});
    EXPECT_TRUE(grid.CanStartInplaceEditing());
    // The local data set ends with this test, so the source is pointed back at the fixture's data
    // first.
    source.SetDataSet(&data);
}

TEST_F(ArrayGrid, ATypedCharacterReplacesTheTextAndThePostWritesIt) {
    // The first character opens the editor and replaces "один" instead of being added to it.
    type(QLatin1Char('A'));
    QLineEdit* editor = grid.InplaceEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "A");
    // The caret must stand behind the character, with nothing selected over it, so that the next
    // one follows it.
    EXPECT_EQ(editor->cursorPosition(), 1);
    EXPECT_EQ(data.State(), plat::dsEdit);
    type(QChar(0x0431)); // б
    // Return closes the editor; leaving the row with Down is what posts the record.
    key(Qt::Key_Return);
    EXPECT_EQ(grid.InplaceEditor(), nullptr);
    key(Qt::Key_Down);
    EXPECT_EQ(data.State(), plat::dsBrowse);
    // Goes back to the edited row, since the posting moved the cursor to the next one.
    data.First();
    EXPECT_EQ(data.FieldByName("NAME")->AsString(), QStringLiteral("Aб"));
}

TEST_F(ArrayGrid, NumericCellsTakeOnlyNumberKeys) {
    // Column 0 is the integer ID, where the letter and the comma are refused and 7 and 2 are
    // taken.
    grid.SetSelectedIndex(0);
    type(QLatin1Char('7'));
    ASSERT_NE(grid.InplaceEditor(), nullptr);
    type(QLatin1Char('x'));
    type(QLatin1Char(','));
    type(QLatin1Char('2'));
    EXPECT_EQ(grid.InplaceEditor()->text(), "72") << "an integer field takes no separator";
    // Backspace removes the 2, Home goes before the 7 and Delete removes it, which leaves the text
    // empty.
    key(Qt::Key_Backspace);
    key(Qt::Key_Home);
    key(Qt::Key_Delete);
    EXPECT_EQ(grid.InplaceEditor()->text(), "") << "Backspace and Delete edit a number too";
    key(Qt::Key_Escape);
    EXPECT_EQ(grid.InplaceEditor(), nullptr);
}

TEST_F(ArrayGrid, DeleteClearsTheCellButNotWithCtrl) {
    TScopedMessageBoxRecorder boxes;
    // Ctrl+Delete asks whether to delete the row; answering Cancel leaves record and cell as they
    // were.
    boxes.Answer(plat::IDCANCEL);
    key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(data.FieldByName("NAME")->AsString(), QStringLiteral("один"));
    EXPECT_EQ(data.State(), plat::dsBrowse);
    key(Qt::Key_Delete);
    EXPECT_EQ(data.State(), plat::dsEdit);
    // The cell becomes null, not an empty text, and the record is left in the edit state.
    EXPECT_TRUE(data.FieldByName("NAME")->IsNull());
}

TEST_F(ArrayGrid, CtrlDeleteDeletesTheRowOnceConfirmed) {
    const struct {
        const char* Name;
        std::function<void(ArrayGrid&)> Change;
        int Answer; // 0: no question is asked
        bool Deleted;
    } cases[] = {
        {"confirmed", [](ArrayGrid&) {}, plat::IDOK, true},
        {"cancelled", [](ArrayGrid&) {}, plat::IDCANCEL, false},
        {"no confirmation asked without dgConfirmDelete",
         [](ArrayGrid& t) { t.grid.SetOptions(t.grid.Options().Without(plat::dgConfirmDelete)); }, 0, true},
        {"deleting not allowed",
         [](ArrayGrid& t) {
             t.grid.SetAllowedOperations(t.grid.AllowedOperations().Without(plat::alopDeleteEh));
         },
         0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Earlier cases may have deleted rows, so count and first ID are read afresh: 3 rows
        // before the first case, 2 before the second and third, 1 before the fourth.
        data.First();
        const int rows = data.RecordCount();
        const int firstId = data.FieldByName("ID")->AsInteger();
        // Restored before the change, so each case differs from the defaults by its own change
        // alone.
        grid.SetOptions(grid.Options().With(plat::dgConfirmDelete));
        grid.SetAllowedOperations(
            {plat::alopInsertEh, plat::alopUpdateEh, plat::alopDeleteEh, plat::alopAppendEh});
        c.Change(*this);
        grid.setFocus();
        // A new recorder for each case, so Calls() holds just the boxes of that case.
        TScopedMessageBoxRecorder boxes;
        if (c.Answer)
            boxes.Answer(c.Answer);
        key(Qt::Key_Delete, Qt::ControlModifier);
        ASSERT_EQ(boxes.Calls().size(), c.Answer ? 1 : 0);
        if (c.Answer) {
            EXPECT_EQ(boxes.Calls()[0].Text, QStringLiteral("Удалить запись?"));
            EXPECT_EQ(boxes.Calls()[0].Caption, QStringLiteral("Подтверждение"));
            EXPECT_EQ(boxes.Calls()[0].Flags, plat::MB_OKCANCEL | plat::MB_ICONQUESTION);
        }
        EXPECT_EQ(data.RecordCount(), c.Deleted ? rows - 1 : rows);
        // The ID shows that the current row was the one deleted; the count alone would not tell.
        EXPECT_EQ(data.FieldByName("ID")->AsInteger() == firstId, !c.Deleted);
    }
}

TEST_F(ArrayGrid, TypedCharactersOpenFindOnlyForDigitsAndLatinOne) {
    // Editing is switched off, otherwise the typed character would open the in-place editor
    // instead of the search.
    grid.SetOptionsEh(grid.OptionsEh().Without(plat::dghEnterAsTab));
    grid.SetOptions(grid.Options().Without(plat::dgEditing));
    grid.ShowFindIfCharPressed = true;
    QStringList asked;
    grid.OnFindInList = [&](TNDBGrid&, const QString& field, const QString& text) {
        asked << field + ":" + text;
    };
    type(QChar(0x0411)); // Б
    type(QLatin1Char('7'));
    // The Cyrillic letter raised no event; the digit did, with the current column's field and the
    // typed text.
    EXPECT_EQ(asked, QStringList{"NAME:7"});
}

TEST_F(ArrayGrid, CtrlIFindsRowsByTheLeadingText) {
    key(Qt::Key_I, Qt::ControlModifier);
    ASSERT_TRUE(grid.InplaceSearching());
    type(QChar(0x0442)); // т
    // "три" is the one name that starts with this letter, so the cursor jumps from row 1 to row 3.
    EXPECT_EQ(data.FieldByName("ID")->AsInteger(), 3);
    type(QChar(0x0445)); // х: no name starts with "тх"
    // A character without a match is not kept, so one Backspace is enough to empty the search
    // text.
    EXPECT_EQ(grid.InplaceSearchText(), QStringLiteral("т"));
    key(Qt::Key_Backspace);
    type(QChar(0x0434)); // д
    // The search starts over with the new letter and finds "два", although that row lies above the
    // current one.
    EXPECT_EQ(data.FieldByName("ID")->AsInteger(), 2);
    key(Qt::Key_Escape);
    EXPECT_FALSE(grid.InplaceSearching());
}

TEST_F(ArrayGrid, DoubleClickOnATitleBorderFitsTheColumn) {
    QHeaderView* header = grid.horizontalHeader();
    const int section = grid.SectionOfColumn(grid.ColumnByName("NAME"));
    // The same point as in the test over a store: one pixel inside the title's right edge.
    const QPoint border(header->sectionViewportPosition(section) + header->sectionSize(section) - 1,
                        header->height() / 2);
    grid.SetOptionsEh(grid.OptionsEh().Without(plat::dghEnterAsTab));
    QTest::mouseDClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, border);
    // Not a TNDataSet: the width stays, but the sizing column is reported.
    EXPECT_EQ(grid.LastSizingIndex(), 1);
}

} // namespace

namespace {

TEST_F(TGridTest, DataCursorsWalkTheGridsSelectionAndTheUpdaterReadsItsColumns) {
    fillLocal(5);
    show();
    grid.SetAlternateSelection(true);
    // Down and Space select the second row, two more Downs and Space the fourth, so the selection
    // has a gap.
    key(Qt::Key_Down);
    key(Qt::Key_Space);
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    key(Qt::Key_Space);
    std::shared_ptr<IDataCursor> cursor;
    // Fills the shared pointer with a cursor over the grid's selected rows, not over the whole
    // data set.
    GetDataStoreCursorIntf(DataCursorSelection, &store, &ds, &grid, cursor);
    QStringList names;
    // The cursor is walked like a data set, and two names in the result mean that it skipped the
    // unselected rows.
    for (cursor->First(); !cursor->IsEof(); cursor->Next())
        names << cursor->GetValueByName("NAME").AsString();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Имя 04"), QStringLiteral("Имя 02")}));
    // The columns are read through the interface alone, so code that uses it needs no knowledge of
    // the grid class.
    const INGridColumns& columns = grid;
    ASSERT_EQ(columns.ColumnCount(), 4);
    EXPECT_EQ(columns.ColumnFieldName(2), "SUMMA");
    EXPECT_EQ(columns.ColumnField(2), ds.FieldByName("SUMMA"));
    EXPECT_TRUE(columns.ColumnVisible(2));
}

} // namespace
