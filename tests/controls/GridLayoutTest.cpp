// The grid's layout in the registry and the column settings dialog.
#include "GridFixture.h"

#include "controls/GridLayout.h"
#include "controls/GridProp_Form.h"
#include "core/FormParams.h"
#include "core/NSettings.h"
#include "platform/Application.h"
#include "platform/Exceptions.h"
#include "platform/Registry.h"

#include <QAction>
#include <QListWidget>

#include <algorithm>
#include <numeric>

using namespace nux;
using namespace nux::test;

namespace {

// Built when used: the grid root is set up by another unit's initialization.
QString gridKeyOf() {
    return RegGridsPath + QStringLiteral("Test\\Grid1");
}

// The class name matters: a form without an object name appears in the grid's key as DocForm, the
// class name without its T.
class TDocForm : public QWidget {};

class GridLayoutTest : public TGridTest {
protected:
    // Loaded() comes last because it records the current columns as the design that GlRestore
    // returns to. Everything a test changes afterwards is a deviation from that state.
    GridLayoutTest() {
        fillLocal(5);
        show();
        grid.Columns().SetDefaultState(false);
        grid.Loaded();
    }

    QStringList order() const {
        QStringList names;
        for (int i = 0; i < grid.Columns().Count(); ++i)
            names << grid.Column(i)->FieldName();
        return names;
    }
    // Going up from index 0 leaves the columns already placed where they are, since each move
    // takes a column from further right.
    void setOrder(const QStringList& names) {
        for (int i = 0; i < names.size(); ++i)
            grid.ColumnByName(names[i])->SetIndex(i);
    }
    void sortBy(const QString& name, plat::TSortMarkerEh marker, int index) {
        grid.ColumnByName(name)->Title().SortMarker = marker;
        grid.ColumnByName(name)->Title().SortIndex = index;
    }
    // Creates the key when it is missing, so even opening it for a check makes it exist. The check
    // is an EXPECT because a GoogleTest ASSERT cannot be used in a function that returns a value.
    static std::unique_ptr<plat::TRegistry> openKey(const QString& key) {
        auto registry = std::make_unique<plat::TRegistry>();
        EXPECT_TRUE(registry->OpenKey(key, true)) << key.toStdString();
        return registry;
    }

    // The registry that the tests write to, set up for one test at a time. As a member it is ready
    // before the constructor body runs.
    plat::TScopedRegistryHive hive;
    const QString gridKey = gridKeyOf();
};

TEST_F(GridLayoutTest, ARoundTripKeepsWidthsVisibilityOrderAndSort) {
    grid.ColumnByName("SUMMA")->SetWidth(150);
    grid.ColumnByName("CNT")->SetVisible(false);
    setOrder({"NAME", "SUMMA", "ID", "CNT"});
    sortBy("NAME", plat::smDownEh, 1);
    sortBy("SUMMA", plat::smUpEh, 2);
    grid.SetupWindowRect = {10, 20, 400, 300};
    grid.GlSaveEx(gridKey);

    auto registry = openKey(gridKey);
    // The smUpEh marker is written with a minus and smDownEh without, in the order of SortIndex
    // and not of the columns.
    EXPECT_EQ(registry->ReadString("Sort"), QStringLiteral("NAME,-SUMMA"));
    EXPECT_EQ(registry->ReadInteger("TextHeight"), FormTextHeight(&grid));
    EXPECT_EQ(registry->ReadInteger("SetupWindowHeight"), 300);
    auto summa = openKey(gridKey + "\\SUMMA");
    EXPECT_EQ(summa->ReadInteger("Width"), 150);
    // The stored index is the place after reordering: SUMMA is second in NAME, SUMMA, ID, CNT.
    EXPECT_EQ(summa->ReadInteger("Index"), 1);
    EXPECT_TRUE(openKey(gridKey + "\\SUMMA")->ReadBool("Visible"));
    EXPECT_FALSE(openKey(gridKey + "\\CNT")->ReadBool("Visible"));

    // The grid goes back to its design between saving and loading, and the order is checked, so
    // the expectations below can only be met by what GlLoadEx reads.
    grid.GlRestore();
    grid.SetupWindowRect = {};
    EXPECT_EQ(order(), QStringList({"ID", "NAME", "SUMMA", "CNT"}));
    EXPECT_EQ(grid.ColumnByName("NAME")->Title().SortMarker, plat::smNoneEh);

    grid.GlLoadEx(gridKey);
    EXPECT_EQ(order(), QStringList({"NAME", "SUMMA", "ID", "CNT"}));
    EXPECT_EQ(grid.ColumnByName("SUMMA")->Width(), 150);
    EXPECT_FALSE(grid.ColumnByName("CNT")->Visible());
    EXPECT_EQ(grid.ColumnByName("NAME")->Title().SortMarker, plat::smDownEh);
    EXPECT_EQ(grid.ColumnByName("NAME")->Title().SortIndex, 1);
    EXPECT_EQ(grid.ColumnByName("SUMMA")->Title().SortMarker, plat::smUpEh);
    EXPECT_EQ(grid.ColumnByName("SUMMA")->Title().SortIndex, 2);
    EXPECT_EQ(grid.SetupWindowRect.Left, 10);
    EXPECT_EQ(grid.SetupWindowRect.Width, 400);
    // Ascending names put "Имя 01" first, and that is the row with id 5.
    ds.First();
    EXPECT_EQ(currentId(), 5) << "the names sort against the ids: the data follow the loaded sort";
}

// Descending names put "Имя 05" first, the row with id 1. The markers are reset before loading, so
// the ones checked afterwards come from the registry string.
TEST_F(GridLayoutTest, ADescendingSortIsWrittenWithAMinusAndReadBack) {
    sortBy("NAME", plat::smUpEh, 1);
    sortBy("ID", plat::smDownEh, 2);
    grid.GlSaveEx(gridKey);
    EXPECT_EQ(openKey(gridKey)->ReadString("Sort"), QStringLiteral("-NAME,ID"));
    grid.ColumnByName("NAME")->ResetSort();
    grid.ColumnByName("ID")->ResetSort();
    grid.GlLoadEx(gridKey);
    EXPECT_EQ(grid.ColumnByName("NAME")->Title().SortMarker, plat::smUpEh);
    EXPECT_EQ(grid.ColumnByName("ID")->Title().SortIndex, 2);
    ds.First();
    EXPECT_EQ(currentId(), 1);
}

TEST_F(GridLayoutTest, ASortNameWithoutColumnIsSkippedAndAnEmptySortClearsTheMarkers) {
    openKey(gridKey)->WriteString("Sort", QStringLiteral("GONE,-CNT"));
    grid.GlLoadEx(gridKey);
    EXPECT_EQ(grid.ColumnByName("CNT")->Title().SortMarker, plat::smUpEh);
    EXPECT_EQ(grid.ColumnByName("CNT")->Title().SortIndex, 1) << "the counter does not advance for GONE";

    // An empty value differs from one that names columns: it removes the marker that the first
    // load set on CNT.
    openKey(gridKey)->WriteString("Sort", QString());
    grid.GlLoadEx(gridKey);
    for (int i = 0; i < grid.Columns().Count(); ++i)
        EXPECT_EQ(grid.Column(i)->Title().SortMarker, plat::smNoneEh);
}

// Saved width 160 at the saved text height; what loading at the current text height gives.
struct HeightCase {
    const char* name;
    // False leaves TextHeight out of the registry altogether, as opposed to storing a zero.
    bool written;
    // A multiple of the current height, because the real height depends on the font and cannot be
    // put in the table.
    int savedHeightTimesCurrent; // else rawSavedHeight is written
    int rawSavedHeight;
    int expected;
};

class TextHeightCases : public GridLayoutTest, public testing::WithParamInterface<HeightCase> {};

// The loaded width is the saved one times current height over saved height: saved at twice the
// current height, 160 becomes 80. A saved height that is missing, zero or negative gives no usable
// ratio, and the width is taken as it stands.
TEST_P(TextHeightCases, WidthsScaleByTheTextHeight) {
    const HeightCase& c = GetParam();
    const int current = FormTextHeight(&grid);
    auto registry = openKey(gridKey);
    if (c.written)
        registry->WriteInteger("TextHeight", c.savedHeightTimesCurrent > 0
                                                 ? current * c.savedHeightTimesCurrent
                                                 : c.rawSavedHeight);
    openKey(gridKey + "\\NAME")->WriteInteger("Width", 160);
    grid.GlLoadEx(gridKey);
    EXPECT_EQ(grid.ColumnByName("NAME")->Width(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, TextHeightCases,
                         testing::Values(HeightCase{"Same", true, 1, 0, 160},
                                         HeightCase{"Twice", true, 2, 0, 80},
                                         HeightCase{"Missing", false, 0, 0, 160},
                                         HeightCase{"Zero", true, 0, 0, 160},
                                         HeightCase{"Negative", true, 0, -7, 160}),
                         [](const testing::TestParamInfo<HeightCase>& info) { return info.param.name; });

// Checks just the arithmetic of the scaling, with numbers that do not depend on a font: 160 * 20 /
// 16 is 200, and 50 * 3 / 4 is 37.5, which becomes 38.
TEST_F(GridLayoutTest, AWidthSavedAt16LoadsScaledAtAnotherHeight) {
    EXPECT_EQ(MulDiv(160, 20, 16), 200);
    EXPECT_EQ(MulDiv(50, 3, 4), 38) << "halves round away from zero";
}

// The stored indexes 0 and 1 of SUMMA and CNT are the places that ID and NAME hold. Those two are
// excluded from saving, so they must keep their places all the same.
TEST_F(GridLayoutTest, AColumnWithoutSubkeyKeepsItsDesignAndUnsavedColumnsStayInFront) {
    grid.Column(0)->SetIsSave(false); // ID at 0
    grid.Column(1)->SetIsSave(false); // NAME at 1
    auto summa = openKey(gridKey + "\\SUMMA");
    summa->WriteInteger("Index", 0);
    openKey(gridKey + "\\CNT")->WriteInteger("Index", 1);
    const int cntWidth = grid.ColumnByName("CNT")->Width();
    // Set after the keys were written, so 91 exists only in the grid; a load that treated the
    // missing Width as zero would destroy it.
    grid.ColumnByName("SUMMA")->SetWidth(91);
    grid.GlLoadEx(gridKey);
    EXPECT_EQ(grid.Column(0)->FieldName(), "ID");
    EXPECT_EQ(grid.Column(1)->FieldName(), "NAME");
    EXPECT_EQ(grid.ColumnByName("SUMMA")->Width(), 91) << "no Width value: the width stays";
    EXPECT_EQ(grid.ColumnByName("CNT")->Width(), cntWidth);
}

// With four columns the valid indexes are 0 to 3, so 9 and -1 are both ignored and the order
// stays.
TEST_F(GridLayoutTest, AnIndexOutOfRangeIsIgnoredAndAMissingKeyChangesNothing) {
    openKey(gridKey + "\\NAME")->WriteInteger("Index", 9);
    openKey(gridKey + "\\ID")->WriteInteger("Index", -1);
    grid.SetupWindowRect = {1, 2, 3, 4};
    grid.GlLoadEx(gridKey);
    EXPECT_EQ(order(), QStringList({"ID", "NAME", "SUMMA", "CNT"}));
    // The grid's key exists here, as the parent of the two subkeys, so the dialog rectangle is
    // read and its absent values replace the old ones with zeros.
    EXPECT_EQ(grid.SetupWindowRect.Left, 0) << "missing dialog values read as 0";
    grid.SetupWindowRect = {1, 2, 3, 4};
    // The path is passed without openKey, which would create it. When the key itself is missing,
    // loading stops before it touches the rectangle.
    grid.GlLoadEx(gridKey + "\\Nowhere");
    EXPECT_EQ(grid.SetupWindowRect.Left, 1);
}

TEST_F(GridLayoutTest, EmptyKeysRaiseOrDoNothing) {
    // Both methods have the same signature, so one loop covers saving and loading with the same
    // expected message.
    for (auto operation : {&TNDBGrid::GlSaveEx, &TNDBGrid::GlLoadEx}) {
        try {
            (grid.*operation)(QString());
            ADD_FAILURE() << "no exception";
        } catch (const plat::Exception& e) {
            EXPECT_EQ(plat::ExceptionMessage(e),
                      QStringLiteral("Неверный путь к параметрам сетки в реестре"));
        }
    }
    grid.GlSave(); // no owner: nothing
    // Neither the refused calls above nor the GlSave without an owner may leave a key behind.
    EXPECT_FALSE(hive.Hive()->KeyExists({"Software", "Orlix", "QOR2", "Grids"}));
    // A given name replaces the path derived from the owner, so a grid without an owner can be
    // saved too, with a subkey for each saved column.
    grid.GlSave("Named");
    EXPECT_TRUE(plat::TRegistry().KeyExists(RegGridsPath + "Named\\ID"));
}

// The key is built from the form, the frames in between and the grid's name. A plain panel adds
// nothing, while a widget marked by SetIsFrame adds its object name. The child widgets belong to
// their Qt parents and are deleted with the form.
TEST_F(GridLayoutTest, TheKeyComesFromTheFormsAndFramesAboveTheGrid) {
    TDocForm form;
    auto* panel = new QWidget(&form);
    auto* inPanel = new TNDBGrid(panel);
    inPanel->SetName("Grid1");
    EXPECT_EQ(inPanel->GetRegistryKeyString(), RegGridsPath + "DocForm\\Grid1");
    auto* frame = new QWidget(panel);
    frame->setObjectName("Frame1");
    SetIsFrame(frame);
    auto* inFrame = new TNDBGrid(frame);
    inFrame->SetName("Grid2");
    EXPECT_EQ(inFrame->GetRegistryKeyString(), RegGridsPath + "DocForm\\Frame1\\Grid2");
    // A frame without a name would add an empty part and thus two backslashes in a row, which are
    // reduced to one.
    auto* unnamedFrame = new QWidget(&form);
    SetIsFrame(unnamedFrame);
    auto* collapsed = new TNDBGrid(unnamedFrame);
    collapsed->SetName("Grid3");
    EXPECT_EQ(collapsed->GetRegistryKeyString(), RegGridsPath + "DocForm\\Grid3")
        << "doubled backslashes collapse";
}

TEST_F(GridLayoutTest, OnRegSaveLoadCanGiveAKeyOfItsOwn) {
    TDocForm form;
    auto* owned = new TNDBGrid(&form);
    owned->SetName("Grid1");
    const QString own = QStringLiteral("\\Software\\Elsewhere\\Layout");
    int calls = 0;
    // Runs once for the save and once for the load, which makes two calls. The override holds for
    // a single operation, so the handler has to give its key each time.
    owned->OnRegSaveLoad = [&](TNDBGrid& sender) {
        ++calls;
        EXPECT_TRUE(sender.OverridenRegistryKeyString.isEmpty()) << "cleared before each call";
        sender.OverrideRegistryKeyString(own);
    };
    owned->SetupWindowRect = {5, 6, 7, 8};
    owned->GlSave();
    EXPECT_TRUE(plat::TRegistry().KeyExists(own));
    // The override replaces the usual key: nothing is written there as well.
    EXPECT_FALSE(plat::TRegistry().KeyExists(owned->GetRegistryKeyString()));
    // Emptied so that the value 6 below can only come from the handler's own key.
    owned->SetupWindowRect = {};
    owned->GlLoad();
    EXPECT_EQ(owned->SetupWindowRect.Top, 6);
    EXPECT_EQ(calls, 2);
}

// A second Loaded() takes the sort by CNT into the design, so GlRestore brings back that marker
// too, along with order, visibility and widths.
TEST_F(GridLayoutTest, GlRestoreBringsBackTheDesign) {
    sortBy("CNT", plat::smUpEh, 1);
    grid.Loaded(); // the design now sorts by CNT
    setOrder({"CNT", "SUMMA", "NAME", "ID"});
    grid.ColumnByName("NAME")->SetVisible(false);
    grid.ColumnByName("ID")->SetWidth(13);
    grid.ColumnByName("CNT")->ResetSort();
    grid.GlRestore();
    EXPECT_EQ(order(), QStringList({"ID", "NAME", "SUMMA", "CNT"}));
    EXPECT_TRUE(grid.ColumnByName("NAME")->Visible());
    EXPECT_EQ(grid.ColumnByName("ID")->Width(), grid.ColumnByName("ID")->DefWidth());
    EXPECT_EQ(grid.ColumnByName("CNT")->Title().SortMarker, plat::smUpEh);
    EXPECT_EQ(grid.ColumnByName("CNT")->Title().SortIndex, 1);
}

TEST_F(GridLayoutTest, AnExceptionWhileSortingIsShownNotRaised) {
    QStringList shown;
    // The handler refers to the local list, so the previous one is put back before this function
    // ends. EXPECT_NO_THROW lets the test run on to that line even if the load raises.
    const plat::TExceptionEvent previous =
        plat::SetOnException([&](const std::exception& e) { shown << plat::ExceptionMessage(e); });
    // Loading a sort ends in this event, which makes it a place to raise from in the middle of
    // GlLoadEx.
    grid.AfterSetIndexFields = [](TNDBGrid&) { throw plat::Exception(QStringLiteral("сортировка")); };
    openKey(gridKey)->WriteString("Sort", QStringLiteral("NAME"));
    EXPECT_NO_THROW(grid.GlLoadEx(gridKey));
    plat::SetOnException(previous);
    EXPECT_EQ(shown, QStringList({"сортировка"}));
}

// --- the column settings dialog -----------------------------------------------------------------

class GridPropTest : public GridLayoutTest {
protected:
    // Four more columns so that five are listed: A..E plus the store's four, two of them unlisted.
    GridPropTest() {
        // Two reasons for being unlisted are set up: CNT has a field but is barred by PropVisible,
        // and the added column has no field name. E1 and E2 are named after fields that the store
        // lacks, and a name is enough to be listed.
        grid.ColumnByName("CNT")->SetPropVisible(false);
        auto* noField = static_cast<TNColumn*>(grid.Columns().Add());
        noField->Title().Caption = QStringLiteral("Без поля");
        for (const char* name : {"E1", "E2"}) {
            auto* extra = static_cast<TNColumn*>(grid.Columns().Add());
            extra->SetFieldName(QString::fromLatin1(name));
        }
        // ID NAME SUMMA CNT(unlisted) <no field>(unlisted) E1 E2: listed ID NAME SUMMA E1 E2
    }
    QStringList listTexts(TGridPropForm& form) const {
        QStringList texts;
        for (int i = 0; i < form.FieldListBox->count(); ++i)
            texts << form.FieldListBox->item(i)->text();
        return texts;
    }
    // Clears the earlier selection first, so exactly the given rows are selected.
    static void select(TGridPropForm& form, std::initializer_list<int> rows) {
        form.FieldListBox->clearSelection();
        for (int row : rows)
            form.FieldListBox->item(row)->setSelected(true);
    }
    QStringList fieldOrder() const {
        QStringList names;
        // A column without a field appears as "-", so its place can be checked as well.
        for (int i = 0; i < grid.Columns().Count(); ++i)
            names << (grid.Column(i)->FieldName().isEmpty() ? QStringLiteral("-")
                                                            : grid.Column(i)->FieldName());
        return names;
    }
};

TEST_F(GridPropTest, TheDialogListsTheColumnsWithFieldsThatMayBeShown) {
    TGridPropForm form(&grid);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Настройка списка колонок"));
    const QStringList texts = WindowTexts(&form);
    for (const char* expected : {"Порядок следования и видимость колонок:", "OK", "Отмена", "Применить"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected;
    EXPECT_EQ(form.UpAction->toolTip(), QStringLiteral("Переместить запись вверх в списке"));
    EXPECT_EQ(form.DownAction->shortcut(), QKeySequence(Qt::ControlModifier | Qt::Key_Down));
    // The form is not shown in this test, so the list is filled by an explicit ReadProp.
    form.ReadProp();
    EXPECT_EQ(listTexts(form), QStringList({"ID", "NAME", "SUMMA", "E1", "E2"}));
    // Maps each line of the list to its column index. The jump from 2 to 5 is the two unlisted
    // columns at 3 and 4.
    EXPECT_EQ(form.IndexColumns(), std::vector<int>({0, 1, 2, 5, 6}));
    EXPECT_EQ(form.FieldListBox->currentRow(), 0);
}

// Two moves turn the list into E1, NAME, SUMMA, E2. Writing it back deals these names out to the
// listed places 1, 2, 5 and 6, so CNT and the column without a field stay at 3 and 4 and SUMMA
// lands at 5.
TEST_F(GridPropTest, MovingTheThirdListedToTheTopWithCtrlUpAndOkPutsItAtTheFirstListedIndex) {
    grid.ColumnByName("ID")->SetPropVisible(false); // listed: NAME SUMMA E1 E2 (indexes 1 2 5 6)
    // Registered before SetupColumns, which runs the dialog modally and returns only after this
    // answer has closed it.
    Answerer.Expect({"Настройка списка колонок"}, [](QWidget* window) {
        auto* form = static_cast<TGridPropForm*>(window);
        form->FieldListBox->setFocus();
        select(*form, {2});
        SendKey(form->FieldListBox, Qt::Key_Up, Qt::ControlModifier);
        SendKey(form->FieldListBox, Qt::Key_Up, Qt::ControlModifier);
        QTest::mouseClick(form->OKButton, Qt::LeftButton);
    });
    EXPECT_TRUE(grid.SetupColumns());
    Answerer.CheckAllAnswered();
    EXPECT_EQ(fieldOrder(), QStringList({"ID", "E1", "NAME", "CNT", "-", "SUMMA", "E2"}));
}

TEST_F(GridPropTest, GapsCloseFirstThenTheRunMovesAndTheEdgesDisableTheActions) {
    TGridPropForm form(&grid);
    form.ReadProp();
    // NAME and E1 are selected with SUMMA between them. The first move up only brings E1 next to
    // NAME; the second carries the pair past ID to the top.
    select(form, {1, 3});
    form.UpdateActions();
    EXPECT_FALSE(form.SelectedWithoutBreaks());
    ASSERT_TRUE(form.UpAction->isEnabled());
    form.MoveItems(true);
    EXPECT_EQ(listTexts(form), QStringList({"ID", "NAME", "E1", "SUMMA", "E2"}));
    EXPECT_TRUE(form.SelectedWithoutBreaks());
    form.MoveItems(true);
    EXPECT_EQ(listTexts(form), QStringList({"NAME", "E1", "ID", "SUMMA", "E2"}));
    EXPECT_FALSE(form.UpAction->isEnabled()) << "the run is at the top";
    EXPECT_TRUE(form.DownAction->isEnabled());

    // ID and E2 are selected. E2 is already last, so moving down brings ID next to it.
    select(form, {2, 4});
    form.MoveItems(false);
    EXPECT_EQ(listTexts(form), QStringList({"NAME", "E1", "SUMMA", "ID", "E2"}))
        << "down gathers toward the last";
    // The selection ends at the last row, so there is nowhere further down to go; an empty
    // selection disables moving up as well.
    select(form, {3, 4});
    form.UpdateActions();
    EXPECT_FALSE(form.DownAction->isEnabled());
    form.FieldListBox->clearSelection();
    form.UpdateActions();
    EXPECT_FALSE(form.UpAction->isEnabled());
}

// A read-only column may change its place but not its visibility, so the item loses only the flag
// that lets the user toggle it.
TEST_F(GridPropTest, AReadOnlyColumnIsShownDisabledAndKeepsItsCheckMark) {
    grid.ColumnByName("NAME")->SetPropReadOnly(true);
    TGridPropForm form(&grid);
    // The list has to be sized and shown before item rectangles can be used as click positions.
    form.resize(400, 300);
    form.show();
    QListWidgetItem* item = form.FieldListBox->item(1);
    EXPECT_FALSE(item->flags() & Qt::ItemIsUserCheckable);
    EXPECT_TRUE(item->flags() & Qt::ItemIsSelectable) << "it can still be moved";
    const QRect rect = form.FieldListBox->visualItemRect(item);
    // Ten pixels from the left edge is meant to hit the check mark, not the text.
    QTest::mouseClick(form.FieldListBox->viewport(), Qt::LeftButton, {},
                      QPoint(rect.left() + 10, rect.center().y()));
    EXPECT_EQ(item->checkState(), Qt::Checked);
    form.WriteProp();
    EXPECT_TRUE(grid.ColumnByName("NAME")->Visible());
}

// Apply writes the first set of changes at once: ID is hidden and E2 moves before E1. The later
// uncheck of NAME is dropped by Cancel. SetupColumns returns false because of the final Cancel,
// even though the grid has changed.
TEST_F(GridPropTest, ApplyChangesTheGridAndCancelKeepsIt) {
    Answerer.Expect({"Настройка списка колонок"}, [](QWidget* window) {
        auto* form = static_cast<TGridPropForm*>(window);
        form->FieldListBox->item(0)->setCheckState(Qt::Unchecked);
        select(*form, {4});
        form->MoveItems(true);
        QTest::mouseClick(form->ApplyButton, Qt::LeftButton);
        EXPECT_TRUE(form->isVisible()) << "Apply keeps the dialog open";
        form->FieldListBox->item(1)->setCheckState(Qt::Unchecked);
        QTest::mouseClick(form->CancelButton, Qt::LeftButton);
    });
    EXPECT_FALSE(grid.SetupColumns());
    Answerer.CheckAllAnswered();
    EXPECT_FALSE(grid.ColumnByName("ID")->Visible());
    EXPECT_TRUE(grid.ColumnByName("NAME")->Visible()) << "what Cancel dropped was not applied";
    EXPECT_EQ(fieldOrder(), QStringList({"ID", "NAME", "SUMMA", "CNT", "-", "E2", "E1"}));
}

// The rectangle passes through every stage: from the closed dialog to SetupWindowRect, into the
// registry, back after being emptied, and into the next dialog.
TEST_F(GridPropTest, TheDialogReopensWhereItWasClosedAlsoAfterTheLayoutWasSavedAndLoaded) {
    const QRect placed(60, 70, 420, 330);
    Answerer.Expect({"Настройка списка колонок"}, [&](QWidget* window) {
        window->move(placed.topLeft());
        window->resize(placed.size());
        QTest::mouseClick(static_cast<TGridPropForm*>(window)->OKButton, Qt::LeftButton);
    });
    EXPECT_TRUE(grid.SetupColumns());
    EXPECT_EQ(grid.SetupWindowRect.Left, 60);
    EXPECT_EQ(grid.SetupWindowRect.Height, 330);
    grid.GlSaveEx(gridKey);
    grid.SetupWindowRect = {};
    grid.GlLoadEx(gridKey);
    QRect seen;
    // The second dialog is only measured and cancelled, so what is compared is the place it opened
    // at.
    Answerer.Expect({"Настройка списка колонок"}, [&](QWidget* window) {
        seen = QRect(window->pos(), window->size());
        QTest::mouseClick(static_cast<TGridPropForm*>(window)->CancelButton, Qt::LeftButton);
    });
    EXPECT_FALSE(grid.SetupColumns());
    Answerer.CheckAllAnswered();
    EXPECT_EQ(seen, placed);
}

TEST_F(GridPropTest, ADroppedItemGoesWhereTheMouseIsAndBelowTheLastItemMeansTheEnd) {
    TGridPropForm form(&grid);
    form.resize(400, 300);
    form.show();
    QListWidget* list = form.FieldListBox;
    list->item(0)->setSelected(true);
    // Dropped on the third item, ID takes that item's position and the two before it move up.
    form.DropItem(0, list->visualItemRect(list->item(2)).center());
    EXPECT_EQ(listTexts(form), QStringList({"NAME", "SUMMA", "ID", "E1", "E2"}));
    EXPECT_EQ(list->currentRow(), 2);
    EXPECT_FALSE(list->item(2)->isSelected()) << "the selected state does not travel";
    // The form is tall enough to leave free space under five items, so a point just above the
    // lower edge lies below the last one.
    form.DropItem(1, QPoint(5, list->viewport()->height() - 2));
    EXPECT_EQ(listTexts(form), QStringList({"NAME", "ID", "E1", "E2", "SUMMA"}));
    // The x lies to the right of the list, so the drop is refused although the y matches the first
    // item.
    form.DropItem(0, QPoint(list->viewport()->width() + 20, 3));
    EXPECT_EQ(listTexts(form), QStringList({"NAME", "ID", "E1", "E2", "SUMMA"}))
        << "beside the items: nothing";
}

// Every order of every choice of listed columns among up to six: the unlisted columns keep their
// indexes and the listed ones follow the list.
TEST(GridPropOrder, MatchesTheReferenceForEveryOrderOfUpToSixColumns) {
    int cases = 0;
    // A bit set in mask means that the column with that number is listed, so the masks run through
    // every subset of n columns.
    for (int n = 1; n <= 6; ++n)
        for (int mask = 0; mask < (1 << n); ++mask) {
            TNDBGrid grid;
            for (int i = 0; i < n; ++i) {
                auto* column = static_cast<TNColumn*>(grid.Columns().Add());
                column->SetFieldName(QStringLiteral("C%1").arg(i));
                column->SetPropVisible((mask >> i) & 1);
            }
            std::vector<int> listed;
            for (int i = 0; i < n; ++i)
                if ((mask >> i) & 1)
                    listed.push_back(i);
            std::vector<int> permutation(listed.size());
            std::iota(permutation.begin(), permutation.end(), 0);
            // The body runs before the first next_permutation, so an empty list is tested once as
            // well.
            do {
                // The previous round has reordered the columns, so each round starts again from
                // C0, C1 and so on.
                for (int i = 0; i < n; ++i)
                    grid.ColumnByName(QStringLiteral("C%1").arg(i))->SetIndex(i);
                TGridPropForm form(&grid);
                form.ReadProp();
                std::vector<QListWidgetItem*> items;
                // takeItem passes ownership to the caller, and addItem gives it back. The
                // permutation names each position once, so no item is left over or added twice.
                while (form.FieldListBox->count() > 0)
                    items.push_back(form.FieldListBox->takeItem(0));
                for (int position : permutation)
                    form.FieldListBox->addItem(items[size_t(position)]);
                form.WriteProp();
                // The reference: slot by slot, an unlisted column where it was, else the next of
                // the list.
                QStringList expected;
                size_t next = 0;
                // With n=3, mask=5 and permutation {1, 0}, the listed columns are 0 and 2. Slot 0
                // takes C2, slot 1 keeps the unlisted C1, and slot 2 takes C0.
                for (int i = 0; i < n; ++i)
                    expected << QStringLiteral("C%1").arg(
                        ((mask >> i) & 1) ? listed[size_t(permutation[next++])] : i);
                QStringList actual;
                for (int i = 0; i < n; ++i)
                    actual << grid.Column(i)->FieldName();
                ASSERT_EQ(actual, expected) << "n=" << n << " mask=" << mask;
                ++cases;
            } while (std::next_permutation(permutation.begin(), permutation.end()));
        }
    // Each term counts the ordered choices from n columns; for n=3 that is 1 + 3 + 6 + 6 = 16. The
    // total makes sure that the loops have not skipped a combination.
    EXPECT_EQ(cases, 2 + 5 + 16 + 65 + 326 + 1957);
}

} // namespace
