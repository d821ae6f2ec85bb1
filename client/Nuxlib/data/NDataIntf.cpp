/*
 * Reads store rows through a cursor and marks the store fields that a grid needs. Each move of the
 * cursor goes through SetRecIndex, which limits the position, sets the end flags and drops the
 * cached row; GetValue then loads the row when it is first needed. The number of rows is worked
 * out anew on each move, from the store or from the selection. The demand updater is separate: it
 * clears the marks of the store's fields, sets them again from several sources and can then have
 * the store refetch.
 */
#include "data/NDataIntf.h"

#include "data/NDataSet.h"

#include "platform/Exceptions.h"
#include "platform/SysConst.h"

namespace nux {

using namespace plat;

// Store is used without a null check throughout the cursor, while DataSet and BookmarkList may be
// null.
TDataStoreCursor::TDataStoreCursor(int Flags, TNDataStore* Store, TNDataSet* DataSet,
                                   const INSelectedBookmarks* BookmarkList)
    : FDataStore(Store), FDataSet(DataSet), FBookmarkList(BookmarkList), FFlags(Flags) {
    FEof = FBof = IsEmpty();
}

int TDataStoreCursor::Count() const {
    if (!SelectionMode())
        return FDataStore->FetchedCount(); // the rows it holds, whatever the server counts
    if (FBookmarkList && FBookmarkList->SelectedCount() > 0)
        return FBookmarkList->SelectedCount();
    // Selection mode with nothing selected stands for one row, the data set's current one. Without
    // an active data set that row reads as nulls.
    return FDataStore->FetchedCount() > 0 ? 1 : 0;
}

void TDataStoreCursor::SetRecIndex(int Value) {
    const int count = Count();
    // The flags come from the requested value, before it is limited. With 3 rows, a Next from
    // index 2 asks for 3: FEof becomes true and the index stays 2, so the last row remains
    // readable.
    FEof = Value >= count;
    FBof = Value < 0;
    // The outer max matters for an empty cursor, where count - 1 is -1 and the index must still be
    // 0.
    Value = std::max(0, std::min(Value, count - 1));
    if (Value != FRecIndex) {
        FRecIndex = Value;
        FRowFetched = false;
        FRow = TNBinaryRow();
    }
}

void TDataStoreCursor::First() {
    SetRecIndex(0);
    // On an empty cursor SetRecIndex(0) sets only FEof, and the SetRecIndex(-1) of Last sets only
    // FBof; this assignment makes both true. With rows present both end up false.
    FEof = FBof = IsEmpty();
}

void TDataStoreCursor::Last() {
    SetRecIndex(Count() - 1);
    FEof = FBof = IsEmpty();
}

void TDataStoreCursor::Next() {
    SetRecIndex(FRecIndex + 1);
}

void TDataStoreCursor::Prior() {
    SetRecIndex(FRecIndex - 1);
}

const TNBinaryRow& TDataStoreCursor::GetRow() {
    if (FRowFetched)
        return FRow;
    // Set before the search, so a row that cannot be found is remembered as empty and not looked
    // up again until the position changes.
    FRowFetched = true;
    FRow = TNBinaryRow();
    if (FRecIndex >= Count())
        return FRow;
    int position = -1;
    if (!SelectionMode()) {
        position = FRecIndex;
    } else if (FBookmarkList && FBookmarkList->SelectedCount() > 0) {
        if (!FDataStore->FindBookmark(FBookmarkList->SelectedBookmark(FRecIndex), position))
            position = -1; // a selected row the store no longer holds reads as nulls
    } else if (FDataSet && FDataSet->Active()) {
        if (!FDataStore->GetByRowID(FDataSet->GetRowID(), position))
            position = -1;
    }
    if (position >= 0 && position < FDataStore->FetchedCount())
        FRow = FDataStore->GetBinaryRow(position);
    return FRow;
}

int TDataStoreCursor::GetFieldCount() {
    return FDataStore->Fields().Count();
}

int TDataStoreCursor::IndexOfField(const QString& Name) {
    int index = -1;
    return FDataStore->Fields().FindItem(Name, index) ? index : -1;
}

Variant TDataStoreCursor::GetValue(int Index) {
    if (Index < 0 || Index >= GetFieldCount())
        throw EListError(SysConst::SListIndexError, {Index});
    // Two numberings meet here: Index counts all the store's fields, while FieldIndex is the
    // field's cell in the row and is negative for a field without one.
    const TNField* field = FDataStore->Fields().Items(Index);
    const TNBinaryRow& row = GetRow();
    if (field->FieldIndex() < 0 || row.IsNull())
        return Variant::Null();
    return GetVariant(row.Cell(field->FieldIndex()), field->DataType(), false);
}

// An unknown name becomes index -1 and so raises EListError; GetFieldValue is the way to ask
// without an exception.
Variant TDataStoreCursor::GetValueByName(const QString& Name) {
    return GetValue(IndexOfField(Name));
}

bool TDataStoreCursor::GetFieldIndex(const QString& Name, int& Index) {
    Index = IndexOfField(Name);
    return Index >= 0;
}

bool TDataStoreCursor::GetFieldValue(const QString& Name, Variant& Value) {
    // On a False result the value is left unassigned, which differs from the Null returned for a
    // field without a cell.
    Value = Variant();
    int index = -1;
    if (!GetFieldIndex(Name, index))
        return false;
    Value = GetValue(index);
    return true;
}

void GetDataStoreCursorIntf(int Flags, TNDataStore* Store, TNDataSet* DataSet,
                            const INSelectedBookmarks* BookmarkList, std::shared_ptr<IDataCursor>& Cursor) {
    // The caller's previous cursor is released before the new one is built.
    Cursor.reset();
    Cursor = std::make_shared<TDataStoreCursor>(Flags, Store, DataSet, BookmarkList);
}

bool TDataCursorEx::GetFieldIndex(IDataCursor& Cursor, const QString& Name, int& Index) {
    return Cursor.GetFieldIndex(Name, Index);
}

bool TDataCursorEx::GetFieldValue(IDataCursor& Cursor, const QString& Name, Variant& Value) {
    return Cursor.GetFieldValue(Name, Value);
}

Variant TDataCursorEx::GetFieldValues(IDataCursor& Cursor, const QString& Name) {
    return Cursor.GetValueByName(Name);
}

// --- the field-demand updater --------------------------------------------------------------------

TNDataStoreFields_DemandUpdater::TNDataStoreFields_DemandUpdater(
    INGridColumns* Grid, TNDataSet* DataSet, TNDataStoreFields_GetLinkedFields OnGetLinkedFields,
    TNDataStoreFields_GetDemandFields OnGetAlwaysDemandFields)
    : Grid(Grid), DataSet(DataSet), OnGetLinkedFields(std::move(OnGetLinkedFields)),
      OnGetAlwaysDemandFields(std::move(OnGetAlwaysDemandFields)) {}

bool TNDataStoreFields_DemandUpdater::DoGetLinkedFields(TField* Field, QStringList& Fields) {
    return OnGetLinkedFields && OnGetLinkedFields(Field, Fields);
}

bool TNDataStoreFields_DemandUpdater::DoGetAlwaysDemandFields(QStringList& Fields) {
    return OnGetAlwaysDemandFields && OnGetAlwaysDemandFields(Fields);
}

bool TNDataStoreFields_DemandUpdater::Update(bool Refetch) {
    if (!DataSet || !DataSet->DataStore())
        return false;
    TNDataStore& store = *DataSet->DataStore();
    // The marks are rebuilt on each call, so a field shown only by a column that has since been
    // hidden is no longer demanded.
    for (TNField* field : store.Fields())
        field->UpdateDemand(false);
    const auto demand = [&](const QStringList& names) {
        for (const QString& name : names) {
            TNField* field = nullptr;
            // Names the store does not know are skipped, so a column may show a field that exists
            // only in the data set.
            if (store.Fields().FieldByName(name, field))
                field->SetDemand(true);
        }
    };
    QStringList names;
    bool always = DoGetAlwaysDemandFields(names);
    const qsizetype given = names.size();
    // A leading minus is not part of the field name: "-Date;ID" yields Date and ID.
    for (QString name : store.IndexFields().split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (name.startsWith(QLatin1Char('-')))
            name.remove(0, 1);
        names << name;
    }
    names << store.KeyFields().split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // One index or key name is enough for the whole list to be demanded, including names the
    // callback filled in while returning False.
    always = always || names.size() > given;
    if (always)
        demand(names);
    // Without a grid the loop is skipped, and the index, key and always needed fields keep their
    // marks.
    for (int i = 0; Grid && i < Grid->ColumnCount(); ++i) {
        if (!Grid->ColumnVisible(i))
            continue;
        QStringList columnNames{Grid->ColumnFieldName(i)};
        if (TField* field = Grid->ColumnField(i)) {
            // A calculated column is replaced by the fields the callback links to it. If the
            // callback is absent or returns False, the column demands nothing, even if names were
            // filled in.
            if (field->FieldKind() == fkCalculated) {
                columnNames.clear();
                if (!DoGetLinkedFields(field, columnNames))
                    columnNames.clear();
            } else if (field->FieldKind() == fkLookup) {
                // A lookup column needs its key fields from this store, not its own name: key
                // fields "A;B" demand both A and B.
                columnNames = field->KeyFields().split(QLatin1Char(';'), Qt::SkipEmptyParts);
            }
        }
        demand(columnNames);
    }
    // Comes last, so that the store loads again with the complete set of marks.
    if (Refetch)
        store.Refetch();
    return true;
}

} // namespace nux
