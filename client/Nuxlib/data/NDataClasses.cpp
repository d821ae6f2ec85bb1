/*
 * Keeps a data set's rows, whose cells come partly from a store and partly from calculated or
 * lookup fields, and the order in which they are shown. That order is either borrowed from an
 * index of the store or held here as a chunked list of row positions with precomputed sort keys.
 * When the store behind a lookup field changes, the affected cached rows are taken out of the
 * order, recalculated and placed again. Taking out needs the old cell values and the old
 * positions, placing needs the new ones, so Before_Update must run before the cache changes and
 * After_Update afterwards.
 */
#include "data/NDataClasses.h"

#include "data/NDataSet.h"

#include "core/NError.h"
#include "core/NStringUtils.h"
#include "platform/Exceptions.h"
#include "platform/SysUtils.h"

#include <algorithm>

namespace nux {

using namespace plat;

// --- TNCachedRow ---------------------------------------------------------------------------------

TNCachedRow::TNCachedRow(const TNDataSet& DataSet, bool OwnsData) {
    SetDataSet(DataSet, OwnsData);
}

// An owning row starts with a null cell for each utilized store field, so that it can be edited at
// once. A row that does not own its data starts empty and gets its cells through Assign.
void TNCachedRow::SetDataSet(const TNDataSet& DataSet, bool OwnsData) {
    FOwnsFData = OwnsData;
    FData = TNBinaryRow();
    if (OwnsData && DataSet.FDataStore) {
        TNBinaryRowBuilder builder;
        for (const TNField* field : DataSet.FDataStore->Fields().UtilizedFields())
            builder.AddNull(field->DataType());
        FData = builder.Build();
    }
    // Clearing before the resize drops the old calculated values even when the number of fields
    // stays the same.
    FCache.clear();
    FCache.resize(qsizetype(DataSet.FCalcFields.size()));
}

QString TNCachedRow::GetStringValue(int Index, TNDataType DataType) const {
    return GetString(GetValuePtr(Index), DataType, true);
}

// One index covers both kinds of cell: the store cells come first, the calculated ones follow.
// With 5 store cells, index 3 is a cell of FData and index 6 is FCache[1].
void TNCachedRow::SetStringValue(int Index, const QString& Value, TNDataType DataType) {
    // String cells hold the N-string itself, as the store's cells do.
    const auto store = [&](TNCell& cell) {
        if (DataType == dtString)
            SetStr(cell, StringToNString(Value));
        else
            SetString(cell, Value, DataType, false);
    };
    if (Index >= FData.CellCount()) {
        store(FCache[Index - FData.CellCount()]);
        return;
    }
    // The cells of a row that does not own its data belong to the store, so only its calculated
    // cells may be written.
    if (!FOwnsFData)
        throw ENError(SCannotChangeStoreData.toString(), -1);
    // A binary row is not changed in place: its cells are copied out, one is replaced and a new
    // row is built. Other rows sharing the old cells keep their values, but each call costs a pass
    // over the whole row.
    std::vector<TNCell> cells = FData.ToCells();
    store(cells[size_t(Index)]);
    FData = TNBinaryRow::FromCells(cells);
}

// FOwnsFData is not taken over: the target keeps its own right to change data. An empty FCache
// accepts a source with any number of calculated cells.
void TNCachedRow::Assign(const TNCachedRow& Row) {
    PLAT_ASSERT(Row.FCache.size() == FCache.size() || FCache.empty(),
                QStringLiteral("TNCachedRow.Assign: the counts differ"));
    // Stored rows never change, so sharing the other row's cells copies their values.
    FData = Row.FData;
    FCache = Row.FCache;
}

// --- TNCalcFieldInfo -----------------------------------------------------------------------------

TNCalcFieldInfo::~TNCalcFieldInfo() {
    // The subscribed handler captures this object, so it has to be unsubscribed before the object
    // goes away.
    SetDataStore(nullptr);
}

void TNCalcFieldInfo::SetDataStore(TNDataStore* Store) {
    if (Store == FDataStore)
        return;
    if (FDataStore && FStoreEventHandle)
        FDataStore->DeleteEvent(FStoreEventHandle);
    FStoreEventHandle = nullptr;
    FDataStore = Store;
    if (FDataStore)
        FStoreEventHandle = FDataStore->AddEvent(
            [this](TNDataStore& store, TEventCode code, const TNChangeData& changes) {
                DataStoreEvent(store, code, changes);
            },
            0);
}

// Recalculates the cached rows whose key field, read as text, equals Key. It walks the whole
// cache, so the cost grows with the row count for each changed lookup row. A key field without a
// positive field number has no store cell to compare, and nothing is done.
void TNCalcFieldInfo::DropRowsWithKey(const QString& Key) {
    TNDataSet& ds = *FDataSet;
    if (!FKeyField || FKeyField->FieldNo() <= 0)
        return;
    // Field numbers start at 1 and the map at 0; the map gives the cell's index among the utilized
    // store fields.
    const int keyIndex = ds.FFieldMap[size_t(FKeyField->FieldNo() - 1)];
    const TNDataType keyType = ds.FDataStore->Fields().UtilizedItem(keyIndex)->DataType();
    for (size_t position = 0; position < ds.FCalcFieldData.size(); ++position) {
        const auto& entry = ds.FCalcFieldData[position];
        // A row not computed yet holds no stale value and can be passed over.
        if (!entry.Row || entry.Row->GetStringValue(keyIndex, keyType) != Key)
            continue;
        const TNChangeData change{{crkUpdate, entry.RowID, {}}};
        // The old values find the row's place in the order; the new ones place it again.
        ds.FStoreIndex->Before_Update(change);
        // The reset must follow Before_Update, which searches with this very row: with the row
        // already gone it would skip the removal and leave the old item in the order.
        ds.FCalcFieldData[position].Row.reset();
        ++ds.FCacheEpoch;
        ds.CalcCacheRecord(int(position), true, false);
        ds.FStoreIndex->After_Update(change);
    }
}

void TNCalcFieldInfo::DataStoreEvent(TNDataStore& Store, TEventCode Code, const TNChangeData& Changes) {
    if (Code == evDestroy) {
        FStoreEventHandle = nullptr; // the store drops its subscriptions itself
        FDataStore = nullptr;
        FCalcKind = ckCalc;
        return;
    }
    TNDataSet& ds = *FDataSet;
    if (Code != evData || !ds.Active() || !ds.FCursorOpen)
        return;
    // The data set's own store holds changes it has not announced yet: the cache cannot be
    // trusted now, so the data set rebuilds it when those changes arrive.
    if (ds.FDataStore->UpdateCount() > 0 || int(ds.FCalcFieldData.size()) != ds.FDataStore->FetchedCount()) {
        ds.FRebuildPending = true;
        return;
    }
    // An index with its own order is rebuilt through InitIndex, which refreshes the cache on the
    // way. InitIndex throws for an index bound to the store, hence the check; in that case a
    // refresh of the cache is enough.
    const auto refreshAll = [&] {
        FNeedCalc = true;
        if (FUseInIndex && !ds.FStoreIndex->Bound())
            ds.FStoreIndex->InitIndex(); // the values the order is built on changed
        else
            ds.SoftRefreshCache(nullptr);
    };
    // An empty batch does not say what changed, so everything is refreshed. A batch with rows is
    // followed up only for direct lookups; for other kinds it goes straight on to the cursor.
    if (Changes.empty()) {
        refreshAll();
    } else if (FCalcKind == ckDirectLookup) {
        for (const TNChangeRow& change : Changes) {
            if (change.Kind == crkClear) {
                refreshAll();
                continue;
            }
            QString key;
            // A deleted row can no longer be read from the store, so its key comes from the old
            // cells carried by the change. For other changes the key is read from the row as it is
            // now.
            if (change.Kind == crkDelete) {
                if (FLookupKeyIndex >= 0 && size_t(FLookupKeyIndex) < change.Row.size())
                    key = change.Row[size_t(FLookupKeyIndex)].ToString();
            } else {
                int position = -1;
                if (!Store.GetByRowID(change.RowID, position))
                    continue;
                key = Store.GetRowFieldString(position, FLookupKeyIndex);
            }
            DropRowsWithKey(key);
        }
    }
    if (ds.FUpdating == 0 && ds.State() != dsEdit && ds.State() != dsInsert)
        ds.UpdateCursorPos();
}

// --- TNDataSetIndexList --------------------------------------------------------------------------

std::pair<size_t, size_t> TNDataSetIndexList::locate(int Index) const {
    // The number of whole chunks before the index, by descending the tree.
    size_t chunk = 0;
    // Sizes 3, 4, 2 give the tree nodes 3, 7, 2. For index 5, node 2 (7) is too large, node 1 (3)
    // fits and leaves 2: chunk 1, offset 2. An index equal to the count ends past the last chunk,
    // so callers must stay below it.
    int rest = Index;
    size_t step = 1;
    while (step * 2 <= FChunks.size())
        step *= 2;
    for (; step > 0; step /= 2)
        if (chunk + step <= FChunks.size() && FTree[chunk + step] <= rest) {
            chunk += step;
            rest -= FTree[chunk];
        }
    return {chunk, size_t(rest)};
}

// Clearing the lowest set bit steps through the nodes that together cover all earlier chunks: for
// chunk 3, node 3 holds the size of chunk 2 and node 2 the sizes of chunks 0 and 1.
int TNDataSetIndexList::startOf(size_t Chunk) const {
    int start = 0;
    for (size_t i = Chunk; i > 0; i &= i - 1)
        start += FTree[i];
    return start;
}

// Adding the lowest set bit leads to the next node that covers the chunk: with four chunks, a
// change in chunk 0 touches nodes 1, 2 and 4. FLast is left to the caller.
void TNDataSetIndexList::grow(size_t Chunk, int Delta) {
    for (size_t i = Chunk + 1; i < FTree.size(); i += i & (~i + 1))
        FTree[i] += Delta;
    FCount += Delta;
}

// Derives the tree, the last items and the count from the chunks alone, so it is the one step
// needed after chunks are added or removed. No chunk may be empty, since the last item of each is
// read.
void TNDataSetIndexList::rebuild() {
    FTree.assign(FChunks.size() + 1, 0);
    FLast.resize(FChunks.size());
    FCount = 0;
    for (size_t c = 0; c < FChunks.size(); ++c) {
        FLast[c] = FChunks[c].back();
        FCount += int(FChunks[c].size());
        FTree[c + 1] += int(FChunks[c].size());
        // A node's parent has a higher number, so each node is complete by the time it is added to
        // its parent, and one pass is enough.
        const size_t parent = (c + 1) + ((c + 1) & (~(c + 1) + 1));
        if (parent < FTree.size())
            FTree[parent] += FTree[c + 1];
    }
}

const TNOrderItem& TNDataSetIndexList::ItemAt(int Index) const {
    const auto [chunk, offset] = locate(Index);
    return FChunks[chunk][offset];
}

void TNDataSetIndexList::Insert(int Index, const TNOrderItem& Item) {
    if (FChunks.empty()) {
        FChunks.emplace_back().push_back(Item);
        rebuild();
        return;
    }
    size_t chunk = 0;
    size_t offset = 0;
    // An index at or past the end appends to the last chunk; locate would return a chunk that does
    // not exist.
    if (Index >= FCount) {
        chunk = FChunks.size() - 1;
        offset = FChunks[chunk].size();
    } else {
        std::tie(chunk, offset) = locate(Index);
    }
    std::vector<TNOrderItem>& items = FChunks[chunk];
    items.insert(items.begin() + qsizetype(offset), Item);
    // The chunk may exceed MaxChunk by one item for a moment, then its upper part becomes a new
    // chunk right behind it. The insertion into FChunks can move the chunks, so items must not be
    // used after it; rebuild also counts the new item.
    if (items.size() > MaxChunk) {
        std::vector<TNOrderItem> upper(items.begin() + qsizetype(MaxChunk / 2), items.end());
        items.resize(MaxChunk / 2);
        FChunks.insert(FChunks.begin() + qsizetype(chunk) + 1, std::move(upper));
        rebuild();
        return;
    }
    FLast[chunk] = items.back();
    grow(chunk, 1);
}

void TNDataSetIndexList::Erase(int Index) {
    const auto [chunk, offset] = locate(Index);
    std::vector<TNOrderItem>& items = FChunks[chunk];
    items.erase(items.begin() + qsizetype(offset));
    // An emptied chunk is removed at once, because FLast needs a last item from every chunk.
    if (items.empty()) {
        FChunks.erase(FChunks.begin() + qsizetype(chunk));
        rebuild();
        return;
    }
    FLast[chunk] = items.back();
    grow(chunk, -1);
}

void TNDataSetIndexList::Clear() {
    FChunks.clear();
    rebuild();
}

// The items must already be in order; nothing is sorted here. Chunks are filled to three quarters
// so that the first inserts do not split them.
void TNDataSetIndexList::Assign(const std::vector<TNOrderItem>& Items) {
    FChunks.clear();
    constexpr size_t fill = MaxChunk * 3 / 4;
    for (size_t i = 0; i < Items.size(); i += fill)
        FChunks.emplace_back(Items.begin() + qsizetype(i),
                             Items.begin() + qsizetype(std::min(Items.size(), i + fill)));
    rebuild();
}

// Rewrites positions without moving items, so Change must not alter how the items compare. FLast
// holds copies and has to be changed along with the chunks.
void TNDataSetIndexList::Transform(const std::function<int(int)>& Change) {
    for (std::vector<TNOrderItem>& items : FChunks)
        for (TNOrderItem& item : items)
            item.Position = Change(item.Position);
    for (TNOrderItem& item : FLast)
        item.Position = Change(item.Position);
}

// --- TNDataSetIndex ------------------------------------------------------------------------------

int TNDataSetIndex::CompareItemRow(const TNOrderItem& Item, const TNCachedRow& Key) const {
    return Compare(FDataSet->OrderRow(Item.Position), Key);
}

// Turns the leading integer and currency fields into unsigned keys that sort as the fields do. It
// stops at the first field of another type: that field must be compared before any later one may
// decide.
TNOrderKeys TNDataSetIndex::KeysOf(const TNCachedRow& Row) const {
    TNOrderKeys keys{};
    for (size_t i = 0; i < FFields.size() && i < keys.size(); ++i) {
        const TNDataSetIndexField& field = FFields[i];
        if (field.DataType != dtLong && field.DataType != dtCurrency)
            break;
        const TNCellView cell = Row.GetValuePtr(field.FieldIndex);
        TNOrderKey& key = keys[i];
        if (!cell.IsNull()) {
            const qint64 value = field.DataType == dtLong ? GetLong(cell) : GetCurrency(cell).Raw();
            // Flipping the sign bit makes signed values sort as unsigned ones: -1 becomes
            // 0x7FFFFFFFFFFFFFFF and 0 becomes 0x8000000000000000.
            key = {1, quint64(value) ^ (quint64(1) << 63)};
        }
        // Inverting both parts reverses the order, nulls included: they come first in an ascending
        // field and last in a descending one.
        if (!field.Ascending)
            key = {quint8(1 - key.Present), ~key.Value};
    }
    return keys;
}

// In the index's own order, Position is set even when the row is not found: it is then the place
// where the row would go. An empty row gives false and 0.
bool TNDataSetIndex::Find(const TNCachedRow& Row, int& Position) const {
    Position = 0;
    if (Row.IsEmpty())
        return false;
    if (FStoreIndex)
        return FStoreIndex->FindBinaryRow(Row.Data(), Position);
    const TNOrderKeys keys = KeysOf(Row);
    Position = FIndexList.LowerBound([&](const TNOrderItem& item) { return CompareItem(item, keys, Row); });
    return Position < FIndexList.Count() && CompareItem(FIndexList.ItemAt(Position), keys, Row) == 0;
}

// Compare returns a negative number for rows before the wanted place, and the rows must be
// partitioned by that. The result is the record count when all rows lie before it.
int TNDataSetIndex::LowerBound(const std::function<int(const TNCachedRow& Row)>& Compare) const {
    if (!FStoreIndex)
        return FIndexList.LowerBound(
            [&](const TNOrderItem& item) { return Compare(FDataSet->OrderRow(item.Position)); });
    // Rows before lo compare below zero, rows from hi on do not; the search ends when the two
    // meet.
    int lo = 0;
    int hi = FStoreIndex->Count();
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (Compare(FDataSet->GetCachedRow(FStoreIndex->Get(mid))) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

int TNDataSetIndex::Get(int Position) const {
    return FStoreIndex ? FStoreIndex->Get(Position) : FIndexList.At(Position);
}

int TNDataSetIndex::GetRecordCount() const {
    return FStoreIndex ? FStoreIndex->Count() : FIndexList.Count();
}

int TNDataSetIndex::GetFieldCount() const {
    return FStoreIndex ? FStoreIndex->FieldCount() : int(FFields.size());
}

TNDataSetIndexField TNDataSetIndex::GetIndexField(int Index) const {
    if (!FStoreIndex)
        return FFields.at(size_t(Index));
    const TNIndexField& field = FStoreIndex->Fields().at(size_t(Index));
    return {field.FieldName, field.Ascending, field.DataType, field.Length, field.FieldIndex};
}

int TNDataSetIndex::Compare(const TNCachedRow& A, const TNCachedRow& B) const {
    if (FStoreIndex)
        return FStoreIndex->CompareRows(A.Data(), B.Data());
    for (const TNDataSetIndexField& field : FFields) {
        const int result = CompareValue(A.GetValuePtr(field.FieldIndex), B.GetValuePtr(field.FieldIndex),
                                        field.Ascending, field.DataType, field.Length, true);
        if (result != 0)
            return result;
    }
    return 0;
}

// Binding to a store index discards the own order and its fields. Unbinding brings nothing back:
// the order stays empty until SetFieldNames sets it up again.
void TNDataSetIndex::SetStoreIndex(TNIndexDef* IndexDef) {
    FStoreIndex = IndexDef;
    if (FStoreIndex) {
        FIndexList.Clear();
        FFieldNames.clear();
        FFields.clear();
    }
}

// Names are separated by semicolons and a leading minus sorts descending: "-price;name" gives
// PRICE descending, then NAME ascending. Empty parts are skipped.
void TNDataSetIndex::SetFieldNames(const QString& Names) {
    if (FStoreIndex)
        throw ENError(SFieldNamesOnStoreIndex.toString(), -1);
    TNDataSet& ds = *FDataSet;
    const int dataCount = ds.FDataStore->Fields().UtilizedCount();
    std::vector<TNDataSetIndexField> fields;
    std::vector<bool> inIndex(ds.FCalcFields.size(), false);
    for (QString name : UpperCase(Names).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        TNDataSetIndexField field;
        if (name.startsWith(QLatin1Char('-'))) {
            field.Ascending = false;
            name.remove(0, 1);
        }
        TField* dsField = ds.FieldByName(name);
        field.FieldName = name;
        if (dsField->FieldNo() > 0) {
            const int utilized = ds.FFieldMap[size_t(dsField->FieldNo() - 1)];
            const TNField* storeField = ds.FDataStore->Fields().UtilizedItem(utilized);
            field.DataType = storeField->DataType();
            field.Length = storeField->Length();
            field.FieldIndex = utilized;
        } else {
            const auto it = std::find_if(ds.FCalcFields.begin(), ds.FCalcFields.end(),
                                         [&](const auto& info) { return info->FField == dsField; });
            PLAT_ASSERT(it != ds.FCalcFields.end(),
                        QStringLiteral("TNDataSetIndex: a sort field has no slot"));
            TNCalcFieldInfo& info = **it;
            field.DataType = GetFieldDataType(*dsField);
            field.Length = dsField->Size();
            // Calculated cells are numbered after the store cells: with 5 of those, the calculated
            // field with FIndex 2 gets index 7, the numbering SetStringValue also uses.
            field.FieldIndex = dataCount + info.FIndex;
            // Only a field that was not in the order before is marked for calculation; the mark
            // lasts until InitIndex below has finished.
            if (!info.FUseInIndex)
                info.FNeedCalc = true;
            info.FUseInIndex = true;
            inIndex[size_t(info.FIndex)] = true;
        }
        fields.push_back(field);
    }
    // Fields that have left the order lose their flag, so a later change of their lookup store
    // does not rebuild it.
    for (size_t i = 0; i < ds.FCalcFields.size(); ++i)
        if (!inIndex[i])
            ds.FCalcFields[i]->FUseInIndex = false;
    FFields = std::move(fields);
    FFieldNames = Names;
    // A destructor clears the marks, so they go away even when InitIndex throws.
    struct ClearNeedCalc {
        TNDataSet& ds;
        ~ClearNeedCalc() {
            for (const auto& info : ds.FCalcFields)
                info->FNeedCalc = false;
        }
    } clearNeedCalc{ds};
    InitIndex();
}

void TNDataSetIndex::InitIndex() {
    if (FStoreIndex)
        throw ENError(SInvalidInitIndex.toString(), -1);
    FIndexList.Clear();
    FDataSet->SoftRefreshCache(&FIndexList);
}

// Takes changed and deleted rows out of the own order while the cache still has their old values.
// A batch starting with a clear is left to After_Update, which rebuilds everything.
void TNDataSetIndex::Before_Update(const TNChangeData& Changes) {
    if (FStoreIndex || Changes.empty() || Changes.front().Kind == crkClear)
        return;
    TNDataSet& ds = *FDataSet;
    std::vector<int> deleted;
    for (const TNChangeRow& change : Changes) {
        if (change.Kind != crkUpdate && change.Kind != crkDelete)
            continue;
        int position = -1;
        PLAT_ASSERT(ds.GetByRowID(change.RowID, position),
                    QStringLiteral("TNDataSetIndex.Before_Update: the row is not in the cache"));
        const auto& entry = ds.FCalcFieldData[size_t(position)];
        // A row never computed was never put into the order.
        if (entry.Row) {
            const TNCachedRow& key = *entry.Row;
            const TNOrderKeys keys = KeysOf(key);
            const int place = FIndexList.IndexOf(
                position, [&](const TNOrderItem& item) { return CompareItem(item, keys, key); });
            // A row the filter rejected is cached but has no place in the order.
            if (place >= 0)
                FIndexList.Erase(place);
        }
        if (change.Kind == crkDelete)
            deleted.push_back(position);
    }
    if (deleted.empty())
        return;
    // Sorted, the list tells by a binary search how many deleted rows lie before a position: with
    // 2 and 5 deleted, position 7 becomes 5, 3 becomes 2 and 1 stays. This waits until the loop is
    // done, as the lookups there use the old positions.
    std::sort(deleted.begin(), deleted.end());
    // The store positions after a deleted row move down.
    FIndexList.Transform([&](int item) {
        return item - int(std::lower_bound(deleted.begin(), deleted.end(), item) - deleted.begin());
    });
}

void TNDataSetIndex::After_Update(const TNChangeData& Changes) {
    if (FStoreIndex || Changes.empty())
        return;
    if (Changes.front().Kind == crkClear) {
        InitIndex();
        return;
    }
    TNDataSet& ds = *FDataSet;
    for (const TNChangeRow& change : Changes) {
        if (change.Kind != crkInsert && change.Kind != crkUpdate)
            continue;
        int position = -1;
        // A row deleted later in the same batch is no longer there.
        if (!ds.GetByRowID(change.RowID, position))
            continue;
        const TNCachedRow& row = ds.GetCachedRow(position);
        // Rows that do not pass the filter stay out of the order.
        if (!ds.IsFiltered(row, ds.FCalcBuf.get(), true))
            continue;
        const TNOrderItem item{KeysOf(row), position};
        const auto compare = [&](const TNOrderItem& other) { return CompareItem(other, item.Keys, row); };
        const int place = FIndexList.LowerBound(compare);
        // The place found is that of the first item not below the row, so looking at this one item
        // is enough to detect an equal one. If it is the row itself, named twice in the batch,
        // there is nothing to do; another row that compares equal is an error.
        if (place < FIndexList.Count()) {
            const TNOrderItem& there = FIndexList.ItemAt(place);
            if (there.Position == position)
                continue;
            if (compare(there) == 0)
                throw ENError(SDataSetIndexDuplicates.toString().arg(ds.GetName(), FFieldNames), -1);
        }
        FIndexList.Insert(place, item);
    }
}

} // namespace nux
