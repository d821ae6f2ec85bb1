/*
 * Extends TDBGridEh with remembered default column states, selection by check boxes and Shift,
 * rows fetched on demand, guarded in-place editing and row colours shared by the module's grids.
 * LinkActive finds the store behind the data set and subscribes to it; the subscription ends when
 * the link closes or when the store or grid is destroyed. Operations over the whole data set call
 * FetchAll first, because rows not yet fetched cannot be walked. SelectionChanged translates the
 * base grid's selection type into the two selection events. Code that walks the data set does so
 * with controls disabled and returns to the starting row by bookmark.
 */
#include "controls/NDBGrid.h"

#include "data/NDataSetModel.h"
#include "data/NDataStore.h"
#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"
#include "platform/MemTableEh.h"
#include "platform/TextCompare.h"
#include "qo_lib_rt/Rvdbnumedit.h"
#include "qo_lib_rt/Rvnumedit.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>

namespace nux {

using namespace plat;

namespace {

// The in-place search key of every grid of the module.
const bool searchKeySet = [] {
    // Set during static initialization; KeyDown compares its keys with this same variable, so
    // changing it changes the key for these grids.
    DBGridEhInplaceSearchKey = QKeyCombination(Qt::ControlModifier, Qt::Key_I);
    return true;
}();

// Two font and background pairs, for the current row and for selected rows. With clNone in either
// half the pair is off, which is the initial state.
struct TRowColors {
    QColor CurrentFont = clNone;
    QColor CurrentBackground = clNone;
    QColor SelectedFont = clNone;
    QColor SelectedBackground = clNone;
};
TRowColors rowColors;

bool pairActive(const QColor& a, const QColor& b) {
    return !IsColorNone(a) && !IsColorNone(b);
}

// The default colour means "leave as it is": a pair of default font and yellow background is
// active, but changes the background alone.
void applyColor(QColor& target, const QColor& value) {
    if (!IsColorDefault(value))
        target = value;
}

// Sets a flag for the life of a scope, also when it is left by an exception.
class TFlagScope {
public:
    // Leaving the scope sets the flag to false, not to its former value, so scopes on one flag
    // must not be nested.
    explicit TFlagScope(bool& flag) : FFlag(flag) { FFlag = true; }
    ~TFlagScope() { FFlag = false; }
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;

private:
    bool& FFlag;
};

// DisableControls for the life of a scope.
class TControlsDisabled {
public:
    // The data set must outlive the scope. Enabling in the destructor keeps the calls paired when
    // a walk throws.
    explicit TControlsDisabled(TDataSet& dataSet) : FDataSet(dataSet) { FDataSet.DisableControls(); }
    ~TControlsDisabled() { FDataSet.EnableControls(); }
    TControlsDisabled(const TControlsDisabled&) = delete;
    TControlsDisabled& operator=(const TControlsDisabled&) = delete;

private:
    TDataSet& FDataSet;
};

// Decides which fields get the key filter of CanEditAcceptKey; a type not listed here accepts any
// key.
bool isNumericField(const TField* field) {
    switch (field->DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
    case ftBCD:
    case ftFMTBcd:
    case ftCurrency:
    case ftFloat:
        return true;
    default:
        return false;
    }
}

} // namespace

void SetGridSelectedRowColor(const QColor& CurrentRowFont, const QColor& CurrentRowBackground,
                             const QColor& SelectedRowFont, const QColor& SelectedRowBackground) {
    // Stored for the whole module and read when cells are painted; grids already on screen are not
    // repainted from here.
    rowColors = {CurrentRowFont, CurrentRowBackground, SelectedRowFont, SelectedRowBackground};
}

// --- TNColumn -----------------------------------------------------------------------------------

TNColumn::TNColumn(TDBGridColumnsEh* Collection) : TColumnEh(Collection) {}

// The column's lookup caching follows its field; when the field is set to null, the last setting
// stays.
void TNColumn::SetField(TField* Value) {
    TColumnEh::SetField(Value);
    if (Value)
        LookupParams().SetLookupCache(Value->LookupCache());
}

std::unique_ptr<TDBGridColumnLookupDataEh> TNColumn::CreateLookupData() {
    return std::make_unique<TNDBGridColumnLookupDataEh>(*this);
}

void TNColumn::SetIsSave(bool Value) {
    if (FIsSave == Value)
        return;
    FIsSave = Value;
    // A column that stops being saved takes its present index as its default, counted among all
    // columns, unlike the index StickState computes.
    if (!Value)
        FDefIndex = Index();
}

// Records the present state as the column's defaults. The default index leaves out unsaved columns
// in front: at index 4 with unsaved columns at 1 and 2, it is 4 - 2 = 2.
void TNColumn::StickState() {
    int notSaved = 0;
    for (int i = 0; i < Index(); ++i)
        if (!static_cast<TNColumn*>(Collection()->Items(i))->IsSave())
            ++notSaved;
    FDefIndex = Index() - notSaved;
    FDefWidth = Width();
    FDefSortMarker = Title().SortMarker;
    FDefSortIndex = Title().SortIndex;
    FDefVisible = Visible();
    FIsSticked = true;
}

void TNColumn::ResetSort() {
    Title().SortIndex = 0;
    Title().SortMarker = smNoneEh;
}

// Also true for a column without a field or a field without a data set, so DisplayText and
// GetBarType can ask before the base class reads any value.
bool TNColumn::hasNoData() const {
    return !Field() || !Field()->DataSet() || Field()->DataSet()->IsEmpty();
}

QString TNColumn::DisplayText() const {
    return hasNoData() ? QString() : TColumnEh::DisplayText();
}

// With no record to show, the cell is drawn as a plain one, not as a special kind chosen from
// field data.
TColumnEh::TColumnEhType TNColumn::GetBarType() const {
    return hasNoData() ? ctCommon : TColumnEh::GetBarType();
}

// --- lifecycle ----------------------------------------------------------------------------------

TNDBGrid::TNDBGrid(QWidget* Parent) : TDBGridEh(Parent) {
    SetAlternateSelection(false);
    SetDrawMemoText(true);
    SetOptionsEh({dghFixed3D, dghHighlightFocus, dghAutoSortMarking, dghMultiSortMarking, dghTraceColSizing,
                  dghIncSearch, dghPreferIncSearch, dghColumnResize, dghHotTrack});
    SetOptions({dgTitles, dgIndicator, dgColumnResize, dgColLines, dgRowLines, dgTabs, dgConfirmDelete,
                dgCancelOnExit});
    SetAllowedSelections({gstRecordBookmarks});
    // A grid made in code has its columns' title defaults at once; Loaded sets them again.
    ColumnDefValues().TitleButton = true;
    ColumnDefValues().TitleAlignment = Qt::AlignHCenter;
    ColumnDefValues().EndEllipsis = true;
}

TNDBGrid::~TNDBGrid() {
    // The store's event holds a callback that captures this grid, so it must be removed before the
    // grid is gone.
    unsubscribe();
}

void TNDBGrid::Loaded() {
    ColumnDefValues().TitleButton = true;
    ColumnDefValues().TitleAlignment = Qt::AlignHCenter;
    ColumnDefValues().EndEllipsis = true;
    // Whatever the columns look like at the end of loading becomes their default state.
    StickState();
}

std::unique_ptr<QAbstractItemModel> TNDBGrid::CreateModel(TDataSet* DataSet) {
    return DataSet ? std::make_unique<TNDataSetModel>(DataSet) : nullptr;
}

std::unique_ptr<TColumnEh> TNDBGrid::CreateColumn(TDBGridColumnsEh* Collection) {
    // Makes every column created through this hook a TNColumn, which the static casts from
    // TColumnEh in this class rely on.
    return std::make_unique<TNColumn>(Collection);
}

// --- columns ------------------------------------------------------------------------------------

TNColumn* TNDBGrid::FindColumnByName(const QString& Name) const {
    // Case does not matter, and the first match wins when several columns share a field name.
    for (int i = 0; i < Columns().Count(); ++i)
        if (AnsiSameText(Column(i)->FieldName(), Name))
            return Column(i);
    return nullptr;
}

bool TNDBGrid::ColumnByName(const QString& Name, TNColumn*& Column) const {
    Column = FindColumnByName(Name);
    return Column != nullptr;
}

// For callers that require the column: a missing one raises an exception naming grid and column,
// where FindColumnByName returns null and the two-argument form returns false.
TNColumn* TNDBGrid::ColumnByName(const QString& Name) const {
    TNColumn* column = FindColumnByName(Name);
    if (!column)
        throw Exception(SNDBGridColumnNotFound, {this->Name(), Name});
    return column;
}

bool TNDBGrid::SafeFreeColumn(const QString& Name) {
    TNColumn* column = FindColumnByName(Name);
    if (!column)
        return false;
    // Deleting shifts the later columns down by one, so indexes and pointers kept from before the
    // call must be looked up again.
    Columns().Delete(column->Index());
    return true;
}

void TNDBGrid::HideColumnEx(const QString& Name) {
    if (TNColumn* column = FindColumnByName(Name)) {
        column->SetVisible(false);
        // Clearing PropVisible as well keeps the column out of the settings dialog, so the user
        // cannot check it back on there.
        column->SetPropVisible(false);
    }
}

// Appends to the list without clearing it, and returns the number of the grid's columns, not the
// list's new length. A null list gives 0.
int TNDBGrid::GetColumnList(TNColumnList* List) const {
    if (!List || Columns().Count() == 0)
        return 0;
    for (int i = 0; i < Columns().Count(); ++i)
        List->push_back(Column(i));
    return Columns().Count();
}

TNColumn* TNDBGrid::SelectedColumn() const {
    const int index = SelectedIndex();
    return index >= 0 ? Column(index) : nullptr;
}

void TNDBGrid::UpdateColumnsVisibility() {
    TDataSet* dataSet = DataSet();
    if (!dataSet || dataSet->State() == dsInactive || dataSet->State() == dsOpening)
        return;
    for (int i = 0; i < Columns().Count(); ++i) {
        TNColumn* column = Column(i);
        if (column->FieldName().trimmed().isEmpty())
            continue;
        // The field's visibility drives all three settings. Order matters: Visible is read from
        // PropVisible and IsSave from Visible, so a column of a hidden field is neither listed in
        // the dialog nor saved.
        column->SetPropVisible(dataSet->FieldByName(column->FieldName())->Visible());
        column->SetVisible(column->PropVisible());
        column->SetIsSave(column->Visible());
    }
}

void TNDBGrid::StickState() {
    for (int i = 0; i < Columns().Count(); ++i)
        Column(i)->StickState();
}

// --- store --------------------------------------------------------------------------------------

TNDataSet* TNDBGrid::NDataSet() const {
    // Null also when the data set is of another class, so callers test the result before using the
    // store.
    return dynamic_cast<TNDataSet*>(DataSet());
}

// Count is the number of rows wanted, -1 for all. Without an active link or a store it returns
// false, which callers such as SelectAll take as a reason to stop.
bool TNDBGrid::FetchAll(int Count) {
    TNDataSet* dataSet = NDataSet();
    if (!DataLinkActive() || !dataSet || !dataSet->DataStore())
        return false;
    return dataSet->DataStore()->FetchAll(Count);
}

bool TNDBGrid::Refetch() {
    TNDataSet* dataSet = NDataSet();
    if (!DataLinkActive() || !dataSet || !dataSet->DataStore())
        return false;
    return dataSet->DataStore()->Refetch();
}

void TNDBGrid::LinkActive(bool Value) {
    TDBGridEh::LinkActive(Value);
    TDataSet* dataSet = DataSet();
    if (Value && FServerSort && dataSet) {
        // A calculated column the server cannot order by is not sorted by its title.
        for (int i = 0; i < Columns().Count(); ++i) {
            TField* field = dataSet->FindField(Column(i)->FieldName());
            // GetSortField returning the field itself means there is no other field to order by in
            // its place.
            if (field && field->Calculated() && GetSortField(field) == field)
                Column(i)->Title().TitleButton = false;
        }
    }
    // The handle test keeps a repeated activation from subscribing twice.
    if (Value && !FDataStoreEvent) {
        // A memory table shows the rows of the data set that feeds it.
        TDataSet* source = dataSet;
        if (auto* table = dynamic_cast<TMemTableEh*>(source))
            source = table->DataDriver() ? table->DataDriver()->ProviderDataSet() : nullptr;
        auto* nDataSet = dynamic_cast<TNDataSet*>(source);
        if (nDataSet && nDataSet->DataStore()) {
            FDataStore = nDataSet->DataStore();
            FDataStoreEvent = FDataStore->AddEvent(
                [this](TNDataStore& store, TEventCode code, const TNChangeData& changes) {
                    DataStoreEvent(store, code, changes);
                },
                5);
        }
    } else if (!Value) {
        unsubscribe();
    }
}

void TNDBGrid::unsubscribe() {
    if (!FDataStoreEvent)
        return;
    // The handle and the store are set and cleared together, so testing the handle alone above is
    // enough.
    FDataStore->DeleteEvent(FDataStoreEvent);
    FDataStore = nullptr;
    FDataStoreEvent = nullptr;
}

void TNDBGrid::DataStoreEvent(TNDataStore& Store, TEventCode Code, const TNChangeData&) {
    switch (Code) {
    case evData:
        // Selected bookmarks are checked against the new data in browse state only, not in the
        // middle of an edit or insert.
        if (DataLinkActive() && DataSet()->Active() && DataSet()->State() == dsBrowse)
            SelectedRows().Refresh();
        break;
    case evDestroy:
        PLAT_ASSERT(&Store == FDataStore, QStringLiteral("The grid was told of another store's destruction"));
        PLAT_ASSERT(FDataStoreEvent != nullptr, QStringLiteral("The grid is not subscribed to the store"));
        // Drops the pointer while the store can still be called, so the destructor will not touch
        // it later.
        unsubscribe();
        break;
    default:
        break;
    }
}

void TNDBGrid::VScrollAction(int Action, int TrackPosition) {
    if (Action == QAbstractSlider::SliderToMaximum) {
        // Jumping to the end needs the real last row, so everything is fetched first.
        FetchAll(-1);
        return;
    }
    TNDataSet* dataSet = NDataSet();
    if (Action != QAbstractSlider::SliderMove || !dataSet || !dataSet->DataStore())
        return;
    // The rows down to the bottom of the view at the thumb's place.
    const int bottomRow = TrackPosition + verticalScrollBar()->pageStep();
    if (dataSet->DataStore()->FetchedCount() <= bottomRow)
        FetchAll(bottomRow + 1);
}

// --- selection ----------------------------------------------------------------------------------

bool TNDBGrid::AlternateSelection() const {
    // There is no separate field for the mode; the indicator option is its sole record, so
    // changing that option directly changes the mode.
    return IndicatorOptions().Contains(gioShowRowselCheckboxesEh);
}

void TNDBGrid::SetAlternateSelection(bool Value) {
    if (Value == AlternateSelection())
        return;
    // Check boxes need multiple selection, and a selection that is not cleared as the user moves
    // about; turning the mode off reverses all three settings.
    if (Value) {
        SetIndicatorOptions({gioShowRowselCheckboxesEh});
        SetOptions(Options().With(dgMultiSelect));
        SetOptionsEh(OptionsEh().Without(dghClearSelection));
    } else {
        SetIndicatorOptions({gioShowRowIndicatorEh});
        SetOptions(Options().Without(dgMultiSelect));
        SetOptionsEh(OptionsEh().With(dghClearSelection));
    }
}

// Needs a non-null data set, which both callers have checked. The update bracket spans the whole
// walk, and EndUpdate runs on the exception path too, so the list is not left in update mode.
void TNDBGrid::markAllRows(bool invert) {
    TDataSet* dataSet = DataSet();
    if (dataSet->IsEmpty())
        return;
    const TBookmark bookmark = dataSet->GetBookmark();
    TBookmarkListEh& rows = SelectedRows();
    rows.BeginUpdate();
    try {
        // Declared inside the try block, so controls are enabled again before either EndUpdate.
        TControlsDisabled disabled(*dataSet);
        for (dataSet->First(); !dataSet->Eof(); dataSet->Next())
            rows.SetCurrentRowSelected(invert ? !rows.CurrentRowSelected() : true);
        dataSet->GotoBookmark(bookmark);
    } catch (...) {
        rows.EndUpdate();
        throw;
    }
    rows.EndUpdate();
}

void TNDBGrid::SelectAll() {
    // Rows not yet fetched would be missed by the walk, so if fetching is not possible nothing is
    // marked.
    if (!FetchAll(-1))
        return;
    markAllRows(false);
    InvalidateFooter();
}

void TNDBGrid::UnselectAll() {
    SelectedRows().Clear();
}

void TNDBGrid::InvertAll() {
    TNDataSet* dataSet = NDataSet();
    if (!dataSet || !dataSet->DataStore() || !dataSet->DataStore()->FetchAll(-1))
        return;
    markAllRows(true);
    InvalidateFooter();
}

bool TNDBGrid::IsMultiSelect() const {
    // The base accessor is not const although counting changes nothing, hence the cast, here and
    // in the other const queries below.
    return const_cast<TNDBGrid*>(this)->SelectedRows().Count() >= 2;
}

bool TNDBGrid::GetIsSelected() const {
    return const_cast<TNDBGrid*>(this)->Selection().SelectionType() != gstNon;
}

// Compares each selected row with the selected one before it and stops at the first difference: 5,
// 5, 7 gives false at the third. Fewer than two selected rows count as equal.
bool TNDBGrid::FieldSelectionRowsIsEqual(const QString& FieldName) {
    TBookmarkListEh& rows = SelectedRows();
    if (rows.Count() < 2)
        return true;
    TDataSet* dataSet = DataSet();
    const TField* field = dataSet->FieldByName(FieldName);
    const TBookmark bookmark = dataSet->GetBookmark();
    bool equal = true;
    {
        TControlsDisabled disabled(*dataSet);
        bool havePrevious = false;
        Variant previous;
        for (dataSet->First(); !dataSet->Eof() && equal; dataSet->Next()) {
            if (!rows.CurrentRowSelected())
                continue;
            const Variant value = field->Value();
            if (havePrevious && VarCompareValue(value, previous) != vrEqual)
                equal = false;
            previous = value;
            havePrevious = true;
        }
        // Done while controls are still disabled, so that the grid does not follow the cursor
        // through the walk.
        dataSet->GotoBookmark(bookmark);
    }
    return equal;
}

int TNDBGrid::SelectedCount() const {
    return const_cast<TNDBGrid*>(this)->SelectedRows().Count();
}

TBookmark TNDBGrid::SelectedBookmark(int Index) const {
    return const_cast<TNDBGrid*>(this)->SelectedRows()[Index];
}

// The plain event fires first, then the one that also tells how the selection changed.
void TNDBGrid::SelectionChange(TSelectCode SelCode) {
    if (OnSelectionChange)
        OnSelectionChange(*this);
    if (OnAdvancedSelectionChange)
        OnAdvancedSelectionChange(*this, SelCode);
}

void TNDBGrid::SelectionChanged() {
    TDBGridEh::SelectionChanged();
    // Marking rows or a handler below can change the selection again; the nested call then stops
    // here, so the events are raised once and without endless recursion.
    if (FOnSelectionChangedExecuting)
        return;
    TFlagScope executing(FOnSelectionChangedExecuting);
    InvalidateIndicatorTitle();
    const TDBGridEhSelectionType type = Selection().SelectionType();
    // The anchor of a Shift range is the row last selected without Shift. Keeping it during a
    // Shift click lets the next one extend from the same row.
    if (!FShiftSelection) {
        TDataSet* dataSet = DataSet();
        if (type == gstRecordBookmarksType && dataSet && dataSet->Active())
            FLastSelectedBM = dataSet->GetBookmark();
        else
            FLastSelectedBM.clear();
    }
    if (type == gstAllType) {
        // The base grid knows the state "all" as a type alone; this turns it into marks on the
        // individual rows.
        SelectAll();
        SelectionChange(scSelectAll);
    } else {
        SelectionChange(type == gstNon ? scUnselectAll : scClick);
    }
}

void TNDBGrid::IndicatorTitleMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift) {
    TFlagScope action(FSelectionParams.FUserTitleIndicatorAction);
    TDataSet* dataSet = DataSet();
    if (dataSet && dataSet->Active() && dataSet->RecordCount() >= 1)
        TDBGridEh::IndicatorTitleMouseDown(Button, Shift);
    // Reported here too, since with no rows the base class is not called and would tell nobody.
    if (Selection().SelectionType() == gstNon)
        SelectionChange(scUnselectAll);
}

Qt::CheckState TNDBGrid::IndicatorTitleCheckState() const {
    auto* self = const_cast<TNDBGrid*>(this);
    TDataSet* dataSet = DataSet();
    const TDBGridEhSelectionType type = self->Selection().SelectionType();
    if (!dataSet || !dataSet->Active() || dataSet->RecordCount() == 0 || type == gstNon)
        return Qt::Unchecked;
    // Marking each row by hand counts as all selected too, so the title box shows checked when the
    // number of marks reaches the record count.
    if (type == gstAllType || self->SelectedRows().Count() == dataSet->RecordCount())
        return Qt::Checked;
    return Qt::PartiallyChecked;
}

// --- mouse --------------------------------------------------------------------------------------

void TNDBGrid::MouseDown(const TGridMouseInfo& Info) {
    TFlagScope action(FSelectionParams.FUserMouseAction);
    TDataSet* dataSet = DataSet();
    // Copied first, because moving the cursor or the base class's handling can change
    // FLastSelectedBM before the range is marked.
    const TBookmark anchor = FLastSelectedBM;
    try {
        if (Info.Modifiers.testFlag(Qt::ShiftModifier) && !anchor.isEmpty() && Info.InIndicator && dataSet &&
            dataSet->Active() && dataSet->BookmarkValid(anchor) && Info.Row >= 0) {
            // Goes to the clicked row by its distance from the current one: from row 3 to row 7 is
            // MoveBy(4).
            dataSet->MoveBy(Info.Row - CurrentDataRow());
            // Raised before the base class runs, so that SelectionChanged leaves the anchor alone
            // during this click.
            FShiftSelection = true;
        }
        TDBGridEh::MouseDown(Info);
        // A Shift click on the anchor itself has no range to mark, so the base class's handling is
        // enough.
        if (FShiftSelection && !TNDataSet::BookmarkEquals(dataSet->GetBookmark(), anchor))
            shiftSelect(anchor);
    } catch (...) {
        FShiftSelection = false;
        throw;
    }
    FShiftSelection = false;
}

// Marks the rows from the anchor to the clicked (current) row, stepping from the anchor.
void TNDBGrid::shiftSelect(const TBookmark& anchor) {
    TDataSet* dataSet = DataSet();
    const TBookmark clicked = dataSet->GetBookmark();
    const int clickedRecNo = dataSet->RecNo();
    TBookmarkListEh& rows = SelectedRows();
    rows.BeginUpdate();
    try {
        TControlsDisabled disabled(*dataSet);
        dataSet->GotoBookmark(anchor);
        // Record numbers give the direction: with the anchor at 3 and the click at 6 it steps down
        // and marks 3, 4, 5, 6; the other way round it steps up.
        const int direction = clickedRecNo > dataSet->RecNo() ? 1 : -1;
        while (true) {
            // Marked before the end is tested, so both ends are included. A MoveBy of 0 means the
            // edge of the data, which ends the loop even if the clicked row was not met.
            rows.SetCurrentRowSelected(true);
            if (TNDataSet::BookmarkEquals(dataSet->GetBookmark(), clicked) || dataSet->MoveBy(direction) == 0)
                break;
        }
        rows.Select(clicked, true);
        dataSet->GotoBookmark(clicked);
    } catch (...) {
        rows.EndUpdate();
        throw;
    }
    rows.EndUpdate();
}

void TNDBGrid::DblClick(const TGridMouseInfo& Info) {
    FLastSizingIndex = Info.SizingColumn;
    TNDataSet* dataSet = NDataSet();
    if (Info.SizingColumn >= 0 && dataSet && dataSet->Active()) {
        TNColumn* column = Column(Info.SizingColumn);
        const QFontMetrics metrics = fontMetrics();
        // The texts are measured with the grid's font through the callback, and 10 pixels are
        // added to the result.
        column->SetWidth(dataSet->GetMaxColumnSize(column->FieldName(), [&](QStringView text) {
            return metrics.horizontalAdvance(text.toString());
        }) + 10);
    }
    if (CanStartInplaceEditing())
        SetEditorMode(true);
    else
        TDBGridEh::DblClick(Info);
}

void TNDBGrid::ColWidthsChanged() {
    TDBGridEh::ColWidthsChanged();
    if (OnColWidthsChanged)
        OnColWidthsChanged(*this);
}

bool TNDBGrid::CheckBeginColumnDrag(int& Origin, int& Destination, const QPoint& MousePt) {
    // The base class decides first; a handler may then overrule it or change origin and
    // destination, which are passed by reference. EndColumnDrag works the same way.
    bool allowMove = TDBGridEh::CheckBeginColumnDrag(Origin, Destination, MousePt);
    if (OnBeginColumnDrag)
        OnBeginColumnDrag(Origin, Destination, MousePt, allowMove);
    return allowMove;
}

bool TNDBGrid::EndColumnDrag(int& Origin, int& Destination, const QPoint& MousePt) {
    bool allowMove = TDBGridEh::EndColumnDrag(Origin, Destination, MousePt);
    if (OnEndColumnDrag)
        OnEndColumnDrag(Origin, Destination, MousePt, allowMove);
    return allowMove;
}

// --- keys ---------------------------------------------------------------------------------------

bool TNDBGrid::keypadKey(int Key, Qt::KeyboardModifiers Shift) const {
    // The keypad flag tells these keys from the same characters on the main keyboard, which stay
    // available for typing and searching.
    return Shift.testFlag(Qt::KeypadModifier) && AlternateSelection() &&
           (Key == Qt::Key_Plus || Key == Qt::Key_Minus || Key == Qt::Key_Asterisk);
}

// Setting Key to 0 marks it as handled. A case whose conditions fail breaks out of the switch and
// falls through to the keypad keys, the search key and at last the base class.
void TNDBGrid::KeyDown(int& Key, Qt::KeyboardModifiers Shift) {
    TFlagScope action(FSelectionParams.FUserKeyAction);
    // The keypad flag is masked out, so a key on the keypad still counts as pressed without
    // modifiers.
    const Qt::KeyboardModifiers held = Shift & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier);
    const bool noModifier = held == Qt::NoModifier;
    switch (Key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (CanStartInplaceEditing()) {
            SetEditorMode(true);
            Key = 0;
            return;
        }
        break;
    case Qt::Key_Delete:
        if (noModifier && Options().Contains(dgEditing) && SelectedColumn() &&
            !SelectedColumn()->ReadOnly() && SelectedField()) {
            // The data set must be in edit state before the field can be cleared.
            DataSource()->Edit();
            SelectedField()->Clear();
            Key = 0;
            return;
        }
        break;
    case Qt::Key_F7:
    case Qt::Key_F:
        if (held == (Key == Qt::Key_F7 ? Qt::NoModifier : Qt::ControlModifier)) {
            Find(QString(), QString(QChar(0)));
            Key = 0;
            return;
        }
        break;
    case Qt::Key_End:
        // The last row is the true last one only after all are fetched; if FetchAll returns false,
        // the key is swallowed and the cursor stays.
        if ((held.testFlag(Qt::ControlModifier) || Options().Contains(dgRowSelect)) && !FetchAll(-1)) {
            Key = 0;
            return;
        }
        break;
    case Qt::Key_Insert:
    case Qt::Key_Space:
        if (AlternateSelection() && noModifier && DataLinkActive() && !DataSet()->IsEmpty()) {
            SelectedRows().SetCurrentRowSelected(!SelectedRows().CurrentRowSelected());
            // Both keys toggle the row, but Insert also steps on, so holding it marks one row
            // after another.
            if (Key == Qt::Key_Insert)
                DataSet()->Next();
            InvalidateFooter();
            Key = 0;
            return;
        }
        break;
    case Qt::Key_Home:
        if (FrozenCols() > 0 && !held.testAnyFlags(Qt::ShiftModifier | Qt::ControlModifier)) {
            // Frozen columns stay in view anyway, so Home goes to the first visible column after
            // them with a width above 0. With Shift or Ctrl the key keeps its usual meaning.
            for (int i = FrozenCols(); i < Columns().Count(); ++i)
                if (Column(i)->Visible() && Column(i)->Width() > 0) {
                    SetSelectedIndex(i);
                    break;
                }
            Key = 0;
            return;
        }
        break;
    default:
        break;
    }
    if (keypadKey(Key, Shift)) {
        if (Key == Qt::Key_Plus) {
            SelectAll();
            SelectionChange(scSelectAll);
        } else if (Key == Qt::Key_Minus) {
            UnselectAll();
            SelectionChange(scUnselectAll);
        } else {
            InvertAll();
            SelectionChange(scInvertAll);
        }
        Key = 0;
        return;
    }
    if (QKeyCombination(held, Qt::Key(Key)) == DBGridEhInplaceSearchKey) {
        StartInplaceSearch(QString(), -1, true);
        Key = 0;
        return;
    }
    TDBGridEh::KeyDown(Key, Shift);
}

// A printable character starts the editor with itself as the text when editing is possible.
// Otherwise the base class sees it first, and the code is read afterwards because that call may
// have changed Key.
void TNDBGrid::KeyPress(QChar& Key) {
    if (Key.unicode() >= 0x20 && CanStartInplaceEditing()) {
        DataSource()->Edit();
        ShowEditorWithText(QString(Key));
        Key = QChar();
        return;
    }
    TDBGridEh::KeyPress(Key);
    const ushort code = Key.unicode();
    const bool findable = (code >= '0' && code <= '9') || (code >= 0x41 && code <= 0xFF);
    if (ShowFindIfCharPressed && findable && SelectedColumn() && OnFindInList) {
        OnFindInList(*this, SelectedColumn()->FieldName(), QString(Key));
        Key = QChar();
    }
}

// --- editing ------------------------------------------------------------------------------------

bool TNDBGrid::CanStartInplaceEditing() {
    if (EditorMode())
        return false;
    TDataSet* dataSet = DataSet();
    if (!DataSource() || !dataSet || !dataSet->Active())
        return false;
    // The constructor turns on neither of these options, so a grid must be given both before
    // typing, Enter or a double click opens the editor.
    if (!OptionsEh().Contains(dghEnterAsTab) || !Options().Contains(dgEditing))
        return false;
    TField* field = SelectedField();
    if (!field || field->ReadOnly())
        return false;
    TNColumn* column = ColumnByName(field->FieldName());
    if (column->ReadOnly())
        return false;
    const TDBGridEhAllowedOperations allowed = AllowedOperations();
    // In an empty data set typing would create a record, so insert or append must be allowed;
    // otherwise update must be. An empty grid that allows updates alone refuses.
    if (dataSet->IsEmpty() ? !(allowed.Contains(alopInsertEh) || allowed.Contains(alopAppendEh))
                           : !allowed.Contains(alopUpdateEh))
        return false;
    // The handler has the last word, but is asked only after all other conditions hold.
    bool canShow = true;
    DoCanEditShow(column, canShow);
    return canShow;
}

bool TNDBGrid::CanEditShow() {
    TField* field = SelectedField();
    bool result = TDBGridEh::CanEditShow() && field && FindColumnByName(field->FieldName());
    // A handler can refuse an editor that is otherwise possible, but cannot force one where the
    // base class, field or column rules it out.
    if (result)
        DoCanEditShow(FindColumnByName(field->FieldName()), result);
    return result;
}

void TNDBGrid::DoCanEditShow(TColumnEh* Column, bool& CanShow) {
    if (OnCanEditShow)
        OnCanEditShow(*this, Column, CanShow);
}

bool TNDBGrid::CanEditAcceptKey(QChar& Key) {
    const TField* field = SelectedField();
    if (!field || !isNumericField(field))
        return true;
    // Codes 3, 8 and 22 are the control characters of Ctrl+C, Backspace and Ctrl+V, which would
    // otherwise be rejected with the letters.
    qo::TSysCharSet allowed{QChar(3), QChar(8), QChar(22), QLatin1Char('-'),
                            FormatSettings().DecimalSeparator};
    for (char digit = '0'; digit <= '9'; ++digit)
        allowed.insert(QLatin1Char(digit));
    const QLineEdit* editor = InplaceEditor();
    const QString text = editor ? editor->text() : EditText();
    // The selection start is -1 in a QLineEdit without a selection, so the cursor position stands
    // in for it. With no editor open, the key counts as typed at the end of the text.
    const int selStart =
        editor ? (editor->hasSelectedText() ? editor->selectionStart() : editor->cursorPosition())
               : int(text.size());
    const int selLength = editor ? int(editor->selectedText().size()) : 0;
    return qo::NumEditKeyPress2(Key, text, true, allowed, selStart, selLength,
                                qo::GetNumericFieldAccuracy(field), qo::GetNumericFieldDigitsCount(field),
                                true);
}

// --- painting -----------------------------------------------------------------------------------

void TNDBGrid::GetCellParams(TColumnEh* Column, QFont& AFont, QColor& Background, QColor& TextColor,
                             TGridDrawState State) {
    // Such a cell keeps its focus highlight; the colour for selected rows would hide where the
    // cursor is.
    const bool focusedSelected =
        State.Contains(gdSelected) && (hasFocus() || Options().Contains(dgAlwaysShowSelection));
    if (pairActive(rowColors.SelectedFont, rowColors.SelectedBackground) && !focusedSelected &&
        AlternateSelection() && State.Contains(gdRowSelected)) {
        applyColor(TextColor, rowColors.SelectedFont);
        applyColor(Background, rowColors.SelectedBackground);
    }
    // Comes second, so a row both current and selected ends up in the current row's colours.
    if (pairActive(rowColors.CurrentFont, rowColors.CurrentBackground) && !State.Contains(gdSelected) &&
        State.Contains(gdCurrent)) {
        applyColor(TextColor, rowColors.CurrentFont);
        applyColor(Background, rowColors.CurrentBackground);
    }
    // Called last with the colours already replaced, so what the base class does to them has the
    // final say.
    TDBGridEh::GetCellParams(Column, AFont, Background, TextColor, State);
}

void TNDBGrid::DrawColumnCell(QPainter& Painter, const QRect& Rect, int DataCol, TColumnEh* Column,
                              TGridDrawState State, const QString& Text, const QFont& Font,
                              const QColor& Background, const QColor& TextColor) {
    // Inactive means the focus is elsewhere, in the window or outside it. The selected cell is
    // then drawn in the palette's button colours, with OnGetCellAltParams free to change font and
    // background.
    const bool inactive = !hasFocus() || !window()->isActiveWindow() || !QApplication::activeWindow();
    if (State.Contains(gdSelected) && Options().Contains(dgAlwaysShowSelection) && inactive) {
        QFont font = Font;
        QColor background = palette().color(QPalette::Button);
        QColor textColor = palette().color(QPalette::WindowText);
        DoGetCellAltParams(Column, font, background, State);
        DefaultDrawColumnCell(Painter, Rect, Column, State, Text, font, background, textColor);
        return;
    }
    TDBGridEh::DrawColumnCell(Painter, Rect, DataCol, Column, State, Text, Font, Background, TextColor);
}

void TNDBGrid::DoGetCellAltParams(TColumnEh* Column, QFont& AFont, QColor& ABackground,
                                  TGridDrawState State) {
    if (OnGetCellAltParams)
        OnGetCellAltParams(*this, Column, AFont, ABackground, State);
}

// --- AddFieldToGrid -----------------------------------------------------------------------------

void AddFieldToGrid(TNDataStore& Store, TDataSet& DataSet, TNDBGrid& Grid, const QString& FieldName,
                    const QString& Caption, TNDataType DataType, int Size, bool Visible) {
    TNField* storeField = nullptr;
    if (Store.Fields().FieldByName(FieldName, storeField)) {
        // The store's definition beats the arguments: a field kept there with length 50 stays at
        // 50 though the caller passes 20.
        DataType = storeField->DataType();
        Size = storeField->Length();
    } else {
        // Size has a meaning for strings only; other types are created with 0.
        if (DataType != dtString)
            Size = 0;
        storeField = Store.Fields().AddField(FieldName, DataType, Size);
    }
    storeField->SetUtilized(true);
    TField* field = DataSet.FindField(FieldName);
    if (!field) {
        // Set up completely before it is handed over, since the data set takes ownership and
        // returns the pointer used from here on.
        std::unique_ptr<TField> created = MapNDataTypeToFieldClass(DataType, Size)->Create();
        created->SetFieldName(FieldName);
        created->SetFieldKind(fkData);
        created->SetSize(Size);
        field = DataSet.AddField(std::move(created));
    }
    field->SetDisplayLabel(Caption);
    // Visible applies to a new column alone; one that exists keeps its visibility and gets just
    // the new caption, so repeated calls do not undo the user's choice.
    TNColumn* column = Grid.FindColumnByName(FieldName);
    if (!column) {
        column = static_cast<TNColumn*>(Grid.Columns().Add());
        column->SetFieldName(FieldName);
        column->SetVisible(Visible);
    }
    column->Title().Caption = Caption;
    Store.SetUnRequiredFields(VarArrayOf({Variant(FieldName)}));
}

} // namespace nux
