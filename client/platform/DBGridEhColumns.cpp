// The grid's column collection, its columns, and the list of selected rows.

#include "platform/DBGridEh.h"

#include <algorithm>

namespace plat {

// --- columns ------------------------------------------------------------------------------------

TColumnEh::TColumnEh(TDBGridColumnsEh* collection) : FCollection(collection) {}

TColumnEh::~TColumnEh() = default;

TDBGridEh* TColumnEh::Grid() const {
    return FCollection ? FCollection->Grid() : nullptr;
}

int TColumnEh::Index() const {
    // A linear search by address; the result is -1 once the column is no longer in the collection,
    // and Move ignores such a source index.
    return FCollection->IndexOf(this);
}

void TColumnEh::SetIndex(int value) {
    FCollection->Move(Index(), value);
}

void TColumnEh::SetFieldName(const QString& value) {
    // Stored before SetField, which is virtual, so an override already reads the new name.
    FFieldName = value;
    TDBGridEh* grid = Grid();
    TDataSet* dataSet = grid ? grid->DataSet() : nullptr;
    // With no open data set or no such field the column is bound to null, but it keeps the name.
    SetField(dataSet && dataSet->Active() ? dataSet->FindField(value) : nullptr);
    // SetField replaced the name with the field's own FieldName; this puts back the spelling the
    // caller gave.
    FFieldName = value;
    FCollection->changed();
}

void TColumnEh::SetField(TField* value) {
    // Unbinding leaves FFieldName alone, so the column still knows which field it belongs to.
    FField = value;
    if (value)
        FFieldName = value->FieldName();
}

TDBGridColumnLookupDataEh& TColumnEh::LookupParams() {
    if (!FLookupParams)
        FLookupParams = CreateLookupData();
    return *FLookupParams;
}

std::unique_ptr<TDBGridColumnLookupDataEh> TColumnEh::CreateLookupData() {
    return std::make_unique<TDBGridColumnLookupDataEh>(*this);
}

QString TColumnEh::TitleCaption() const {
    if (!FTitle.Caption.isEmpty())
        return FTitle.Caption;
    return FField ? FField->DisplayLabel() : FFieldName;
}

bool TColumnEh::TitleButton() const {
    if (FTitle.TitleButton)
        return *FTitle.TitleButton;
    // The cast is needed because ColumnDefValues has only a non-const accessor; the value is just
    // read.
    const TDBGridEh* grid = Grid();
    return grid && const_cast<TDBGridEh*>(grid)->ColumnDefValues().TitleButton;
}

void TColumnEh::SetWidth(int value) {
    // A negative width becomes 0: SetWidth(-5) stores 0. Even an unchanged width marks the column
    // as stored and notifies the grid.
    FWidth = std::max(value, 0);
    FWidthStored = true;
    FCollection->changed();
}

void TColumnEh::SetVisible(bool value) {
    if (FVisible == value)
        return;
    FVisible = value;
    FCollection->changed();
}

Qt::Alignment TColumnEh::CellAlignment() const {
    // The column's own setting wins over the field's alignment; an unbound column falls back to
    // left.
    if (Alignment)
        return *Alignment;
    if (!FField)
        return Qt::AlignLeft;
    switch (FField->Alignment()) {
    case taRightJustify:
        return Qt::AlignRight;
    case taCenter:
        return Qt::AlignHCenter;
    default:
        return Qt::AlignLeft;
    }
}

QString TColumnEh::DisplayText() const {
    return FField ? FField->DisplayText() : QString();
}

TColumnEh::TColumnEhType TColumnEh::GetBarType() const {
    if (!FField)
        return ctCommon;
    switch (FField->DataType()) {
    case ftBoolean:
        return ctCheckboxes;
    case ftMemo:
    case ftWideMemo:
    case ftFmtMemo:
        return ctMemo;
    case ftGraphic:
    case ftBlob:
        return ctGraphicData;
    default:
        return ctCommon;
    }
}

TDBGridColumnsEh::TDBGridColumnsEh(TDBGridEh* grid, TFactory factory)
    : FGrid(grid), FFactory(std::move(factory)) {}

TDBGridColumnsEh::~TDBGridColumnsEh() = default;

int TDBGridColumnsEh::IndexOf(const TColumnEh* column) const {
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].get() == column)
            return int(i);
    return -1;
}

TColumnEh* TDBGridColumnsEh::Add() {
    FItems.push_back(FFactory(this));
    FDefault = false;
    changed();
    return FItems.back().get();
}

void TDBGridColumnsEh::Delete(int index) {
    FItems.erase(FItems.begin() + index);
    changed();
}

void TDBGridColumnsEh::Clear() {
    if (FItems.empty())
        return;
    FItems.clear();
    changed();
}

void TDBGridColumnsEh::Move(int from, int to) {
    const int count = Count();
    // A target past the end means the last place: with four columns, 9 becomes 3.
    to = std::clamp(to, 0, count - 1);
    if (from < 0 || from >= count || from == to)
        return;
    auto item = std::move(FItems[size_t(from)]);
    // The target is the index in the finished order, so it needs no correction after the erase.
    // Moving 0 to 2 in A, B, C, D leaves B, C, D and then gives B, C, A, D.
    FItems.erase(FItems.begin() + from);
    FItems.insert(FItems.begin() + to, std::move(item));
    changed();
}

void TDBGridColumnsEh::EndUpdate() {
    // Only the outermost bracket notifies, and only if something changed meanwhile; ten Add calls
    // inside one bracket cause a single columnsChanged.
    if (--FUpdating == 0 && FPending) {
        FPending = false;
        FGrid->columnsChanged();
    }
}

void TDBGridColumnsEh::changed() {
    // This happens at once, even inside a bracket, so SetDefaultState(true) has to follow the
    // changes it is meant to cover.
    FDefault = false; // changed by code: the columns are the program's now
    if (FUpdating > 0) {
        FPending = true;
        return;
    }
    FGrid->columnsChanged();
}

// --- selection ----------------------------------------------------------------------------------

bool TBookmarkListEh::CurrentRowSelected() const {
    TDataSet* dataSet = FGrid->DataSet();
    if (!dataSet || !dataSet->Active() || dataSet->IsEmpty() || FItems.empty())
        return false;
    return Contains(dataSet->GetBookmark());
}

void TBookmarkListEh::SetCurrentRowSelected(bool value) {
    TDataSet* dataSet = FGrid->DataSet();
    if (!dataSet || !dataSet->Active() || dataSet->IsEmpty())
        return;
    Select(dataSet->GetBookmark(), value);
}

void TBookmarkListEh::Select(const TBookmark& bookmark, bool value) {
    // Empty bookmarks and repeats stop here, which keeps FItems free of duplicates and in step
    // with FSet.
    if (bookmark.isEmpty() || Contains(bookmark) == value)
        return;
    if (value) {
        FItems.push_back(bookmark);
        FSet.insert(bookmark);
    } else {
        FItems.erase(std::find(FItems.begin(), FItems.end(), bookmark));
        FSet.remove(bookmark);
    }
    changed();
}

void TBookmarkListEh::Clear() {
    // After SelectAll the list may be empty while everything counts as selected, so an empty list
    // alone is no reason to return.
    const bool wasAll = FGrid->FSelection.FAll;
    if (FItems.empty() && !wasAll)
        return;
    FItems.clear();
    FSet.clear();
    changed();
}

bool TBookmarkListEh::Refresh() {
    TDataSet* dataSet = FGrid->DataSet();
    if (!dataSet || FItems.empty())
        return false;
    const auto gone = std::remove_if(FItems.begin(), FItems.end(), [&](const TBookmark& bookmark) {
        if (dataSet->BookmarkValid(bookmark))
            return false;
        // The set is updated inside the predicate because remove_if leaves unspecified values in
        // the tail, too late to read the dropped bookmarks there.
        FSet.remove(bookmark);
        return true;
    });
    if (gone == FItems.end())
        return false;
    FItems.erase(gone, FItems.end());
    changed();
    return true;
}

void TBookmarkListEh::CustomSort(const std::function<int(const TBookmark&, const TBookmark&)>& compare) {
    // Rows that compare equal keep their selection order. Membership is unchanged, so FSet stays
    // as it is and the grid is not notified.
    std::stable_sort(FItems.begin(), FItems.end(),
                     [&](const TBookmark& a, const TBookmark& b) { return compare(a, b) < 0; });
}

void TBookmarkListEh::EndUpdate() {
    if (--FUpdating == 0 && FPending) {
        FPending = false;
        FGrid->selectionListChanged();
    }
}

void TBookmarkListEh::changed() {
    // Any change to the rows ends the "all" state immediately, without waiting for EndUpdate.
    FGrid->FSelection.FAll = false;
    if (FUpdating > 0) {
        FPending = true;
        return;
    }
    FGrid->selectionListChanged();
}

TDBGridEhSelectionType TDBGridEhSelection::SelectionType() const {
    // Tested first because SelectAll leaves the listed rows in place, so both can hold at once.
    if (FAll)
        return gstAllType;
    return FRows.Count() > 0 ? gstRecordBookmarksType : gstNon;
}

void TDBGridEhSelection::SelectAll() {
    FAll = true;
    // Calls the grid directly, since TBookmarkListEh::changed would reset FAll; an open update
    // bracket therefore does not delay this notification.
    FGrid->selectionListChanged();
}

void TDBGridEhSelection::Clear() {
    // This also resets FAll, through the list's changed().
    FRows.Clear();
}

} // namespace plat
