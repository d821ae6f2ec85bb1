// The platform grid on its own, over a data set held in memory and a small record-access model:
// default columns, sort markers from title clicks, row check boxes and the corner box, the list
// of selected rows and plain footers.

#include "platform/DBGridEh.h"

#include "support/ArrayDataSet.h"
#include "support/UiTest.h"

#include <QAbstractTableModel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace plat;
using nux::test::TArrayDataSet;

namespace {

// One column per visible field, one row per held record, read without moving the cursor.
class TRecordModel : public QAbstractTableModel {
public:
    // The fields are collected once, here, so a field shown or hidden later takes effect only when
    // another model is made. FFields holds plain pointers to the data set's own field objects.
    // Reopening the data set makes new fields, so a model must not be read across a close and
    // open.
    explicit TRecordModel(TDataSet* dataSet) : FDataSet(dataSet), FBuffer(dataSet->NewRecordBuffer()) {
        for (int i = 0; i < dataSet->FieldCount(); ++i)
            if (dataSet->Fields()[i]->Visible())
                FFields.push_back(dataSet->Fields()[i]);
    }
    // A valid parent means a cell is being asked for children. A table has none, hence 0, and the
    // same goes for columnCount.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : FDataSet->HeldRecordCount();
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : int(FFields.size());
    }
    // Reads the wanted record into FBuffer and then lets the field format it from there. Each call
    // overwrites the same buffer, so nothing may keep pointing into it after the call returns.
    QVariant data(const QModelIndex& index, int role) const override {
        // The role is tested first, so requests for colours, fonts and the like cost no record
        // read. A row that cannot be read gives an empty QVariant.
        if (role != Qt::DisplayRole || !FDataSet->ReadHeldRecord(index.row(), FBuffer.get()))
            return {};
        // DisplayText takes no record argument, so the buffer has to be made the data set's active
        // one while it runs. The scope must therefore stay alive through the return expression.
        TActiveBufferScope scope(*FDataSet, FBuffer.get());
        return FFields[size_t(index.column())]->DisplayText();
    }

private:
    TDataSet* FDataSet;
    TRecordBufferPtr FBuffer;
    std::vector<TField*> FFields;
};

class TTestGrid : public TDBGridEh {
protected:
    // TRecordModel's constructor uses the data set at once, so a null one has to give no model at
    // all.
    std::unique_ptr<QAbstractItemModel> CreateModel(TDataSet* dataSet) override {
        return dataSet ? std::make_unique<TRecordModel>(dataSet) : nullptr;
    }
};

class PlatformGrid : public nux::test::TUiTest {
protected:
    // The order matters. HIDDEN is hidden before the grid gets its source, so two default columns
    // appear instead of three. First() puts the cursor on ID 1, where the tests expect to start.
    // The events are processed last so that the layout is settled before a test computes click
    // positions.
    PlatformGrid() {
        data.Open();
        data.AppendRows({{1, "один", "a"}, {2, "два", "b"}, {3, "три", "c"}, {4, "четыре", "d"}});
        data.FieldByName("HIDDEN")->SetVisible(false);
        data.First();
        source.SetDataSet(&data);
        grid.resize(400, 240);
        grid.SetDataSource(&source);
        grid.show();
        QCoreApplication::processEvents();
    }
    // Detaches the grid while the source and the data set are both still whole.
    ~PlatformGrid() override { grid.SetDataSource(nullptr); }

    // The column is an index into Columns(), which need not equal the header section, so it is
    // translated first. The click lands 5 pixels inside the section's left edge at half height,
    // and the position already allows for horizontal scrolling.
    void clickTitle(int column, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QHeaderView* header = grid.horizontalHeader();
        const int section = grid.SectionOfColumn(grid.Columns()[column]);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, modifiers,
                          QPoint(header->sectionViewportPosition(section) + 5, header->height() / 2));
    }
    // The point is 4 pixels in from the row's top left corner, which has to fall inside the check
    // box when the boxes are shown.
    void clickIndicator(int row) {
        QHeaderView* indicator = grid.verticalHeader();
        QTest::mouseClick(indicator->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(4, indicator->sectionViewportPosition(row) + 4));
    }
    // The corner is a child widget of the grid, so it is looked up by position and clicked in its
    // own coordinates. A failed ASSERT here leaves only this helper, and the calling test goes on.
    void clickCorner() {
        QWidget* corner = grid.childAt(grid.IndicatorTitleRect().center());
        ASSERT_NE(corner, nullptr);
        QTest::mouseClick(corner, Qt::LeftButton, Qt::NoModifier, corner->rect().center());
    }
    // Packs each column's marker into one signed number: 0 for none, otherwise the sort index,
    // positive for down and negative for up. {1, -2} reads as first column down and first in the
    // order, second column up and second in the order.
    std::vector<int> markers() const {
        std::vector<int> shown;
        for (int i = 0; i < grid.Columns().Count(); ++i) {
            const TColumnTitleEh& title = grid.Columns()[i]->Title();
            shown.push_back(
                title.SortMarker == smNoneEh ? 0 : (title.SortMarker == smDownEh ? 1 : -1) * title.SortIndex);
        }
        return shown;
    }

    // The members are destroyed in reverse order, grid, source, data, so keep each one declared
    // after what it refers to.
    TArrayDataSet data{{{"ID", ftInteger}, {"NAME", ftString, 20}, {"HIDDEN", ftString, 5}}};
    TDataSource source;
    TTestGrid grid;
};

TEST(FlagSets, IncludeExcludeAndCompare) {
    TGridOptions options{dgTitles, dgIndicator};
    EXPECT_TRUE(options.Contains(dgTitles));
    EXPECT_FALSE(options.Contains(dgEditing));
    EXPECT_TRUE(options.With(dgEditing).Contains(dgEditing));
    EXPECT_FALSE(options.Without(dgTitles).Contains(dgTitles));
    // Adding a flag that was absent and taking it out again must give a set equal to the start, so
    // equality goes by content.
    EXPECT_EQ(options.With(dgMultiSelect).Without(dgMultiSelect), options);
    EXPECT_TRUE(TGridOptions().Empty());
}

TEST_F(PlatformGrid, DefaultColumnsFollowTheVisibleFieldsAndSurviveAReopening) {
    ASSERT_EQ(grid.Columns().Count(), 2);
    EXPECT_EQ(grid.Columns()[0]->FieldName(), "ID");
    EXPECT_EQ(grid.Columns()[1]->Field(), data.FieldByName("NAME"));
    EXPECT_TRUE(grid.Columns().DefaultState());
    data.Close();
    data.Open(); // its fields are made again, all visible
    // HIDDEN was hidden on a field object that the close discarded. Its successor is visible, so
    // the set of fields goes from two to three.
    ASSERT_EQ(grid.Columns().Count(), 3) << "other visible fields: the default columns are made again";
    // The marker is a telltale: columns made afresh would have lost it, so finding it after the
    // next reopening shows that the same columns were kept.
    grid.Columns()[1]->Title().SortMarker = smUpEh;
    data.Close();
    data.Open();
    EXPECT_EQ(grid.Columns()[1]->Title().SortMarker, smUpEh) << "the same fields: the columns are kept";
    // A kept column must still be bound to the new field object, not to the one that went away
    // with the close.
    EXPECT_EQ(grid.Columns()[1]->Field(), data.FieldByName("NAME"));
    // Moving ID from index 0 to 1 pushes NAME down to index 0.
    grid.Columns()[0]->SetIndex(1);
    EXPECT_FALSE(grid.Columns().DefaultState()) << "changed by code: the program's columns now";
    EXPECT_EQ(grid.Columns()[0]->FieldName(), "NAME");
}

TEST_F(PlatformGrid, TitleClicksSetNumberedMarkers) {
    grid.SetOptionsEh({dghAutoSortMarking, dghMultiSortMarking});
    int reported = 0;
    grid.OnSortMarkingChanged = [&](TDBGridEh&) { ++reported; };
    clickTitle(0);
    EXPECT_EQ(markers(), (std::vector<int>{0, 0})) << "titles are no buttons by default";
    // The default also reaches columns that already exist, since the very next click on the same
    // title works.
    grid.ColumnDefValues().TitleButton = true;
    clickTitle(0);
    EXPECT_EQ(markers(), (std::vector<int>{1, 0}));
    // The first Ctrl click adds NAME as the second key, down, giving 2. The second Ctrl click
    // keeps its place and turns it up, giving -2.
    clickTitle(1, Qt::ControlModifier);
    clickTitle(1, Qt::ControlModifier);
    EXPECT_EQ(markers(), (std::vector<int>{1, -2}));
    // NAME starts again as down with index 1; its earlier up direction is not carried over.
    clickTitle(1);
    EXPECT_EQ(markers(), (std::vector<int>{0, 1})) << "a plain click sorts by that column alone";
    // One report for each of the four clicks that changed a marker. The first click, made before
    // titles were buttons, does not count.
    EXPECT_EQ(reported, 4);
}

TEST_F(PlatformGrid, IndicatorBoxesToggleRowsAndTheCornerSelectsAllOrClears) {
    // With() keeps the options already set; passing a bare set would switch the others off.
    grid.SetOptions(grid.Options().With(dgMultiSelect));
    grid.SetIndicatorOptions({gioShowRowselCheckboxesEh});
    // Row 1 is the second record, so the click both selects it and moves the cursor to ID 2. One
    // row out of four leaves the corner box partly checked.
    clickIndicator(1);
    EXPECT_TRUE(grid.RowSelected(1));
    EXPECT_EQ(data.FieldByName("ID")->AsInteger(), 2);
    EXPECT_EQ(grid.IndicatorTitleCheckState(), Qt::PartiallyChecked);
    clickIndicator(1);
    EXPECT_FALSE(grid.RowSelected(1));
    // Unchecking the last selected row returns the selection type to none, not to an empty list of
    // rows.
    EXPECT_EQ(grid.Selection().SelectionType(), gstNon);
    clickCorner();
    EXPECT_EQ(grid.Selection().SelectionType(), gstAllType);
    EXPECT_EQ(grid.IndicatorTitleCheckState(), Qt::Checked);
    clickCorner();
    EXPECT_EQ(grid.Selection().SelectionType(), gstNon);
}

TEST_F(PlatformGrid, RefreshDropsTheRowsThatAreGone) {
    TBookmarkListEh& rows = grid.SelectedRows();
    rows.Select(TArrayDataSet::BookmarkOf(data.RowId(0)), true);
    rows.Select(TArrayDataSet::BookmarkOf(data.RowId(2)), true);
    // Selecting a row twice must not add it twice, so the count stays at 2.
    rows.Select(TArrayDataSet::BookmarkOf(data.RowId(2)), true);
    ASSERT_EQ(rows.Count(), 2);
    data.ExternalDelete(0);
    // Refresh reports whether it dropped anything. The bookmark of the deleted row goes and the
    // count falls from 2 to 1; a second call finds nothing to drop and returns false.
    EXPECT_TRUE(rows.Refresh());
    EXPECT_EQ(rows.Count(), 1);
    EXPECT_FALSE(rows.Refresh());
}

TEST_F(PlatformGrid, FootersShowStaticTextsAndTheCurrentValue) {
    grid.SetFooterRowCount(2);
    // One entry for each footer row. The second names its own field, so the ID column can show the
    // value of NAME from the current record, here the first one.
    grid.Columns()[0]->Footers() = {TColumnFooterEh{fvtStaticText, {}, QStringLiteral("Итого"), {}},
                                    TColumnFooterEh{fvtFieldValue, QStringLiteral("NAME"), {}, {}}};
    EXPECT_EQ(grid.FooterCellText(0, 0), QStringLiteral("Итого"));
    EXPECT_EQ(grid.FooterCellText(0, 1), QStringLiteral("один"));
    EXPECT_EQ(grid.FooterCellText(1, 0), QString()) << "a column without footers";
    EXPECT_FALSE(grid.FooterRect().isEmpty());
    // QRect::bottom() is the last pixel row inside the rectangle, so the footer starts one below
    // it, outside the viewport.
    EXPECT_EQ(grid.FooterRect().top(), grid.viewport()->geometry().bottom() + 1) << "under the rows";
    grid.SetFooterRowCount(0);
    EXPECT_TRUE(grid.FooterRect().isEmpty());
}

TEST_F(PlatformGrid, ACellThatDoesNotFitShowsItsTextAsAToolTip) {
    TColumnEh* name = grid.Columns()[1];
    name->SetWidth(20);
    QCoreApplication::processEvents();
    // Row 3 holds the longest text, which cannot fit in 20 pixels.
    const QModelIndex fourth = grid.DataModel()->index(3, grid.SectionOfColumn(name));
    const QModelIndex first = grid.DataModel()->index(0, grid.SectionOfColumn(grid.Columns()[0]));
    const QPoint narrow = grid.visualRect(fourth).center();
    EXPECT_EQ(grid.CellToolTip(narrow), QString()) << "tool tips are off by default";
    name->SetToolTips(true);
    grid.Columns()[0]->SetToolTips(true);
    EXPECT_EQ(grid.CellToolTip(narrow), QStringLiteral("четыре"));
    EXPECT_EQ(grid.CellToolTip(grid.visualRect(first).center()), QString()) << "a text that fits";
    name->SetWidth(300);
    QCoreApplication::processEvents();
    // The cell's centre is computed again because widening the column to 300 has moved it.
    EXPECT_EQ(grid.CellToolTip(grid.visualRect(fourth).center()), QString());
}

TEST_F(PlatformGrid, FrozenColumnsStayAtTheLeftWhileTheOthersScroll) {
    grid.SetFooterRowCount(1);
    // Together the columns take 760 pixels in a grid 400 wide, which leaves a scroll range well
    // over the 60 pixels of the frozen column.
    grid.Columns()[0]->SetWidth(60);
    grid.Columns()[1]->SetWidth(700);
    grid.SetFrozenCols(1);
    QCoreApplication::processEvents();
    QScrollBar* bar = grid.horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 100);
    const int idSection = grid.SectionOfColumn(grid.Columns()[0]);
    const int nameSection = grid.SectionOfColumn(grid.Columns()[1]);
    // A point 5 pixels from the left in the row of ID 3. Horizontal scrolling does not change its
    // height, so it serves for all the hit tests below.
    const QPoint leftEdge(5, grid.visualRect(grid.DataModel()->index(2, idSection)).center().y());
    EXPECT_EQ(grid.indexAt(leftEdge).column(), idSection) << "not scrolled: the column in its place";

    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    EXPECT_EQ(grid.FrozenWidth(), 60);
    // By its plain position the ID column would now be scrolled out to the left. Hit testing, cell
    // rectangles and footers must all still place it at the left edge.
    EXPECT_EQ(grid.indexAt(leftEdge), grid.DataModel()->index(2, idSection));
    EXPECT_EQ(grid.visualRect(grid.DataModel()->index(2, idSection)).left(), 0);
    EXPECT_EQ(grid.FooterCellRect(0, 0).left(), grid.viewport()->geometry().left());
    const QImage shown = grid.viewport()->grab().toImage();
    const QRect frozenCell = grid.visualRect(grid.DataModel()->index(2, idSection));
    // One pixel unlike the base colour is enough, and finding it ends both loops.
    bool painted = false;
    for (int x = frozenCell.left(); x < frozenCell.right() && !painted; ++x)
        for (int y = frozenCell.top(); y < frozenCell.bottom() && !painted; ++y)
            painted = shown.pixelColor(x, y) != grid.palette().color(QPalette::Base);
    EXPECT_TRUE(painted) << "the frozen cell's text is drawn over the scrolled column";

    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, leftEdge);
    EXPECT_EQ(grid.SelectedIndex(), 0);
    EXPECT_EQ(data.FieldByName("ID")->AsInteger(), 3);
    EXPECT_EQ(bar->value(), bar->maximum()) << "a click on a frozen cell does not scroll";
    QTest::keyClick(&grid, Qt::Key_Up);
    EXPECT_EQ(data.FieldByName("ID")->AsInteger(), 2);
    EXPECT_EQ(bar->value(), bar->maximum()) << "nor does moving along the frozen column";

    // An editor of a frozen cell opens over it, on top of the frozen cells.
    grid.SetEditorMode(true);
    ASSERT_NE(grid.InplaceEditor(), nullptr);
    EXPECT_EQ(grid.InplaceEditor()->geometry().left(), 1);
    // Scrolling one pixel with the editor open checks that the frozen cells do not end up above
    // it; childAt returns the topmost child at the point.
    bar->setValue(bar->maximum() - 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(grid.viewport()->childAt(grid.InplaceEditor()->geometry().center()), grid.InplaceEditor());
    ASSERT_TRUE(grid.InplaceEditor()->hasFocus());
    grid.SetEditorMode(false);
    EXPECT_EQ(bar->value(), bar->maximum() - 1) << "editing a frozen cell does not scroll";
    EXPECT_EQ(grid.SelectedIndex(), 0) << "closing the editor keeps the current cell";
    EXPECT_TRUE(grid.hasFocus());

    // A title click on the frozen title sorts its column.
    grid.SetOptionsEh({dghAutoSortMarking});
    grid.ColumnDefValues().TitleButton = true;
    QHeaderView* header = grid.horizontalHeader();
    // clickTitle would aim at the scrolled position, left of the visible header. The frozen title
    // is a child widget of the header's viewport, so that widget is clicked instead.
    QTest::mouseClick(header->viewport()->childAt(QPoint(5, header->height() / 2)), Qt::LeftButton,
                      Qt::NoModifier, QPoint(5, header->height() / 2));
    EXPECT_EQ(grid.Columns()[0]->Title().SortMarker, smDownEh);

    // A cell of a scrolled column is brought out from under the frozen one.
    bar->setValue(70);
    grid.SetSelectedIndex(1);
    grid.scrollTo(grid.currentIndex());
    EXPECT_GE(grid.visualRect(grid.DataModel()->index(2, nameSection)).left(), grid.FrozenWidth());

    grid.SetFrozenCols(0);
    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    // With nothing frozen, the same point now hits NAME, because ID has scrolled away.
    EXPECT_EQ(grid.indexAt(leftEdge).column(), nameSection);
}

TEST_F(PlatformGrid, ClosingTheEditorKeepsTheCurrentCell) {
    // The grid has focus before the editor takes it, so the last check can tell that closing hands
    // it back. Neither the column nor the record may move on.
    grid.setFocus();
    grid.SetSelectedIndex(0);
    grid.SetEditorMode(true);
    ASSERT_TRUE(grid.InplaceEditor() && grid.InplaceEditor()->hasFocus());
    grid.SetEditorMode(false);
    EXPECT_EQ(grid.SelectedIndex(), 0);
    EXPECT_EQ(data.FieldByName("ID")->AsInteger(), 1);
    EXPECT_TRUE(grid.hasFocus());
}

TEST(ColumnLookupData, CachesLookedUpValuesByDefault) {
    // This grid has no data source, so the column comes from Add() and not from a field.
    TTestGrid grid;
    EXPECT_TRUE(grid.Columns().Add()->LookupParams().LookupCache());
}

} // namespace
