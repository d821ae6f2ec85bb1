// Title-click sorting: the sort markers become index fields of the data set, and while the
// store does not hold every row, of the store too, which then fetches again in the new order.

#include "controls/NDBGrid.h"

#include "data/NDataStore.h"

namespace nux {

using namespace plat;

namespace {

bool isMemoField(const TField* field) {
    return field->DataType() == ftMemo || field->DataType() == ftWideMemo || field->DataType() == ftFmtMemo;
}

QStringList mainIndexItems(const QString& mainIndex) {
    return mainIndex.split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

} // namespace

// The handler may put another field in result or clear it, so callers must test for null. A lookup
// field with a single key field is replaced by that key; with several, such as "A;B", the lookup
// field itself stays.
TField* TNDBGrid::GetSortField(TField* Field) {
    TField* result = Field;
    if (OnGetSortField)
        OnGetSortField(*this, result);
    // The server orders a lookup column by its key.
    if (FServerSort && result && result->Lookup() && !result->KeyFields().contains(QLatin1Char(';')) &&
        result->DataSet())
        result = result->DataSet()->FindField(result->KeyFields());
    return result;
}

// An index set on the grid wins over the store's key fields; without either the result is empty.
QString TNDBGrid::GetMainIndex() const {
    if (!FMainIndex.isEmpty())
        return FMainIndex;
    const TNDataSet* dataSet = NDataSet();
    return dataSet && dataSet->DataStore() ? dataSet->DataStore()->KeyFields() : QString();
}

void TNDBGrid::SetMainIndex(const QString& Value) {
    if (Value == FMainIndex)
        return;
    QStringList items;
    // Minus signs and empty parts are dropped, because SortIndexFields compares bare names and
    // adds the direction itself: "-A;;--B" is kept as "A;B".
    for (QString item : Value.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        while (item.startsWith(QLatin1Char('-')))
            item.remove(0, 1);
        if (!item.isEmpty())
            items << item;
    }
    FMainIndex = items.join(QLatin1Char(';'));
}

QString TNDBGrid::SortIndexFields() {
    const std::vector<TColumnEh*> marked = SortMarkedColumns();
    if (marked.empty())
        return GetMainIndex();
    QStringList rest = mainIndexItems(GetMainIndex());
    QStringList items;
    // The first marked column also decides the direction of the main-index fields appended below.
    // With main index "ID;NAME" and NAME marked smUpEh the result is "-NAME;-ID".
    const bool descending = marked.front()->Title().SortMarker == smUpEh;
    for (TColumnEh* column : marked) {
        TField* field = column->Field();
        if (!field)
            continue;
        TField* sortField = GetSortField(field);
        if (!sortField || isMemoField(sortField))
            continue;
        // A main-index field that is already sorted by a marker must not appear a second time.
        rest.removeAll(sortField->FieldName());
        items << (column->Title().SortMarker == smUpEh ? QStringLiteral("-") : QString()) +
                     sortField->FieldName();
    }
    for (const QString& name : rest)
        items << (descending ? QStringLiteral("-") : QString()) + name;
    return items.join(QLatin1Char(';'));
}

void TNDBGrid::DoSortMarkingChanged() {
    TDBGridEh::DoSortMarkingChanged();
    TNDataSet* dataSet = NDataSet();
    if (!OptionsEh().Contains(dghAutoSortMarking) || !dataSet || !FAutoSort)
        return;
    // Taken before the index changes, as clientSort needs it to return to the current row.
    const TBookmark bookmark = dataSet->Active() ? dataSet->GetBookmark() : TBookmark();
    BeginLayout();
    dataSet->DisableControls();
    try {
        const QString indexFields = SortIndexFields();
        TNDataStore* store = dataSet->DataStore();
        // With every row already in the store a local sort is enough, even when FServerSort is
        // set.
        if (FServerSort && store && !(store->Active() && store->GetAllFetched()))
            serverSort(indexFields);
        else
            clientSort(indexFields, bookmark);
    } catch (...) {
        dataSet->EnableControls();
        EndLayout();
        throw;
    }
    dataSet->EnableControls();
    EndLayout();
    if (AfterSetIndexFields)
        AfterSetIndexFields(*this);
}

// The store fetches its first packet again in the new order; the grid comes back to the row
// that has the same main-index values.
void TNDBGrid::serverSort(QString IndexFields) {
    TNDataSet* dataSet = NDataSet();
    TNDataStore* store = dataSet->DataStore();
    const bool wasActive = dataSet->Active();
    const QString mainIndex = GetMainIndex();
    Variant keyValues;
    // Read before Close, while the current row can still be reached; after the new fetch the row
    // is found by these values.
    if (wasActive && !dataSet->IsEmpty())
        keyValues = dataSet->FieldValues(mainIndex);
    dataSet->Close();
    store->SetActive(false);
    // IndexFields is a copy, so the handler can change the order before both the store and the
    // data set receive it.
    if (OnSetIndexFields)
        OnSetIndexFields(*this, IndexFields);
    store->SetIndexFields(IndexFields);
    dataSet->SetIndexFields(IndexFields);
    dataSet->SetActive(wasActive);
    if (wasActive && !keyValues.IsEmpty()) {
        dataSet->Locate(mainIndex, keyValues, TLocateOptions());
        dataSet->SoftRefresh();
    }
    viewport()->update();
}

void TNDBGrid::clientSort(QString IndexFields, const TBookmark& Bookmark) {
    TNDataSet* dataSet = NDataSet();
    if (OnSetIndexFields)
        OnSetIndexFields(*this, IndexFields);
    dataSet->SetIndexFields(IndexFields);
    if (dataSet->Active() && !Bookmark.isEmpty() && dataSet->BookmarkValid(Bookmark))
        dataSet->GotoBookmark(Bookmark);
    // The selected bookmarks are sorted again after the index change, so that their order follows
    // the data set's comparison under the new index.
    SelectedRows().CustomSort(
        [dataSet](const TBookmark& a, const TBookmark& b) { return dataSet->CompareBookmarks(a, b); });
}

} // namespace nux
