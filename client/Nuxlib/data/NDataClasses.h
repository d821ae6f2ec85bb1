#pragma once

// The pieces of a data set's own order: a row as the data set sees it (the store's cells and
// the cached calculated values), the description of each calculated and lookup field, and the
// sort order, which walks a store index or keeps a sorted list of store positions of its own.

#include "data/NDataStore.h"

#include "platform/DBFields.h"

#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace nux {

class TNDataSet;

inline constexpr QStringView SCannotChangeStoreData = u"Нельзя менять данные в датасторе";
inline constexpr QStringView SFieldNamesOnStoreIndex =
    u"Нельзя задавать FieldNames при использовании индекса DataStore";
inline constexpr QStringView SInvalidInitIndex = u"Недопустимый вызов InitIndex";
inline constexpr QStringView SBuildIndexDuplicates =
    u"Ошибка при построении индекса по полям %1. Значения индекса в наборе данных дублируются";
inline constexpr QStringView SDataSetIndexDuplicates =
    u"Записи в индексе датасета: %1 дублируются. Индексные поля:%2";

// The cached values of a row: most data sets have a few calculated fields, held in the row.
using TNCacheCells = QVarLengthArray<TNCell, 2>;

// A row of a data set: one cell per utilized store field (shared with the store's row, or a
// copy of the data set's own for search and range rows), then one cell per calculated or lookup
// field. Positions address both in one space: 0 .. DataFieldCount - 1 the data, then the cache.
class TNCachedRow {
public:
    TNCachedRow() = default;
    // Shaped for the data set; owned data cells start null.
    TNCachedRow(const TNDataSet& DataSet, bool OwnsData);
    void SetDataSet(const TNDataSet& DataSet, bool OwnsData);

    bool IsEmpty() const { return FData.IsNull(); }
    const TNBinaryRow& Data() const { return FData; }
    // A row that shares the store's cells.
    void ShareData(TNBinaryRow Row) { FData = std::move(Row); }
    TNCacheCells& Cache() { return FCache; }
    const TNCacheCells& Cache() const { return FCache; }
    int DataFieldCount() const { return FData.CellCount(); }
    int CacheFieldCount() const { return int(FCache.size()); }
    bool OwnsData() const { return FOwnsFData; }
    qint32 RowID() const { return FData.RowID(); }

    TNCellView GetValuePtr(int Index) const {
        return Index < FData.CellCount() ? FData.Cell(Index) : FCache[Index - FData.CellCount()].View();
    }
    QString GetStringValue(int Index, TNDataType DataType) const;
    // An NString text; a data cell of a row that shares the store's cells raises.
    void SetStringValue(int Index, const QString& Value, TNDataType DataType);
    // Owned data are copied by value, shared data shared; the cache always by value.
    void Assign(const TNCachedRow& Row);

private:
    TNBinaryRow FData;
    TNCacheCells FCache;
    bool FOwnsFData = false;
};

inline constexpr QStringView IID_INExternalCalcField = u"{F14AEEC9-18E2-461B-956E-0034F1C29272}";

// A lookup field that computes its own value: a field class that also derives from this.
class INExternalCalcField {
public:
    virtual ~INExternalCalcField() = default;
    // Sets the field's value for the record being calculated.
    virtual void Calculate() = 0;
};

enum TNCalcKind { ckDirectLookup, ckCalc, ckExternalCalc };

// One calculated or lookup field of a data set.
class TNCalcFieldInfo {
public:
    explicit TNCalcFieldInfo(TNDataSet& DataSet) : FDataSet(&DataSet) {}
    ~TNCalcFieldInfo();
    TNCalcFieldInfo(const TNCalcFieldInfo&) = delete;
    TNCalcFieldInfo& operator=(const TNCalcFieldInfo&) = delete;

    // Moves the subscription (priority 0) to the lookup store.
    void SetDataStore(TNDataStore* Store);
    void DataStoreEvent(TNDataStore& Store, TEventCode Code, const TNChangeData& Changes);

    TNCalcKind FCalcKind = ckCalc;
    TNDataType FDataType = dtString;
    int FLength = 0;
    plat::TField* FField = nullptr;
    int FIndex = -1;
    TNIndexDef* FLookupIdx = nullptr;
    int FLookupResultIndex = -1;
    int FLookupKeyIndex = -1; // the utilized index of the key field in the lookup store
    plat::TField* FKeyField = nullptr;
    TNDataStore* FDataStore = nullptr;
    TEventHandle* FStoreEventHandle = nullptr;
    INExternalCalcField* FExternalCalcField = nullptr; // the field object itself
    bool FUseInIndex = false;
    bool FUseInCalc = false;
    bool FNeedCalc = false;

private:
    void DropRowsWithKey(const QString& Key);

    TNDataSet* FDataSet;
};

// The leading numbers and amounts of a row's sort key, taken out of the row so that most
// comparisons of the own order read only its list: each an order-preserving image of the value
// (with its direction applied; null below every value ascending). Rows that differ here are in
// this order; rows equal here compare by their cells.
struct TNOrderKey {
    quint8 Present = 0;
    quint64 Value = 0;
    auto operator<=>(const TNOrderKey&) const = default;
};
using TNOrderKeys = std::array<TNOrderKey, 2>;

struct TNOrderItem {
    TNOrderKeys Keys;
    int Position = -1; // the store position
};

// Store positions in sort order, kept in chunks so that inserting and removing in the middle
// of a million entries moves one chunk; a position is reached in logarithmic time.
class TNDataSetIndexList {
public:
    int Count() const { return FCount; }
    int At(int Index) const { return ItemAt(Index).Position; }
    const TNOrderItem& ItemAt(int Index) const;
    void Insert(int Index, const TNOrderItem& Item);
    void Erase(int Index);
    void Clear();
    // Replaces the whole list.
    void Assign(const std::vector<TNOrderItem>& Items);
    // Every item's position through Change (the order stays).
    void Transform(const std::function<int(int)>& Change);
    // The first index whose item does not compare below the key: Compare(item) < 0 means the
    // item sorts before the key.
    template <class F> int LowerBound(const F& Compare) const;
    // The place of the item of a position found by its key; -1 when it is not there.
    template <class F> int IndexOf(int Position, const F& Compare) const;

private:
    // Chunks are filled to three quarters: small enough to move, with a counting tree over
    // their sizes so that a position is found in logarithmic time however many there are.
    static constexpr size_t MaxChunk = 128;
    std::pair<size_t, size_t> locate(int Index) const;
    int startOf(size_t Chunk) const;
    void grow(size_t Chunk, int Delta);
    // After chunks were added or removed.
    void rebuild();

    std::vector<std::vector<TNOrderItem>> FChunks;
    std::vector<int> FTree; // Fenwick tree of the chunk sizes, 1-based
    // The last item of every chunk again, side by side: a search reads chunks only at its end.
    std::vector<TNOrderItem> FLast;
    int FCount = 0;
};

template <class F> int TNDataSetIndexList::LowerBound(const F& Compare) const {
    // The chunk: the first whose last item does not sort before the key.
    size_t lo = 0;
    size_t hi = FChunks.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (Compare(FLast[mid]) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == FChunks.size())
        return FCount;
    const std::vector<TNOrderItem>& items = FChunks[lo];
    const auto it = std::partition_point(items.begin(), items.end(),
                                         [&](const TNOrderItem& item) { return Compare(item) < 0; });
    return startOf(lo) + int(it - items.begin());
}

template <class F> int TNDataSetIndexList::IndexOf(int Position, const F& Compare) const {
    const int place = LowerBound(Compare);
    if (place < FCount && At(place) == Position)
        return place;
    // Fall back to a walk: the item's key may no longer be the one it was sorted by.
    int index = 0;
    for (const std::vector<TNOrderItem>& items : FChunks)
        for (const TNOrderItem& item : items) {
            if (item.Position == Position)
                return index;
            ++index;
        }
    return -1;
}

// One field of a data set's own order.
struct TNDataSetIndexField {
    QString FieldName;
    bool Ascending = true;
    TNDataType DataType = dtString;
    int Length = 0;
    int FieldIndex = -1; // position in the combined cell space of a cached row
};

// The sort order of a data set: bound to a store index, or an order of its own.
class TNDataSetIndex {
public:
    explicit TNDataSetIndex(TNDataSet& DataSet) : FDataSet(&DataSet) {}

    bool Bound() const { return FStoreIndex != nullptr; }
    TNIndexDef* StoreIndex() const { return FStoreIndex; }
    const QString& FieldNames() const { return FFieldNames; }
    // The first sort position not below Row; True when the row there equals it.
    bool Find(const TNCachedRow& Row, int& Position) const;
    // The first sort position whose row does not compare below the key (Compare(row) < 0).
    int LowerBound(const std::function<int(const TNCachedRow& Row)>& Compare) const;
    // The store position at a sort position.
    int Get(int Position) const;
    int GetRecordCount() const;
    int GetFieldCount() const;
    TNDataSetIndexField GetIndexField(int Index) const;
    bool GetAscending(int Index) const { return GetIndexField(Index).Ascending; }
    int Compare(const TNCachedRow& A, const TNCachedRow& B) const;
    // The leading numeric keys of a row in the own order.
    TNOrderKeys KeysOf(const TNCachedRow& Row) const;

    void SetStoreIndex(TNIndexDef* IndexDef);
    void SetFieldNames(const QString& Names);
    void InitIndex();
    void Before_Update(const TNChangeData& Changes);
    void After_Update(const TNChangeData& Changes);
    void Update(const TNChangeData& Changes) {
        Before_Update(Changes);
        After_Update(Changes);
    }
    void Clear() { FIndexList.Clear(); }

private:
    // Most items differ from the key in their leading keys; only the others read their row.
    int CompareItem(const TNOrderItem& Item, const TNOrderKeys& Keys, const TNCachedRow& Key) const {
        if (const auto order = Item.Keys <=> Keys; order != 0)
            return order < 0 ? -1 : 1;
        return CompareItemRow(Item, Key);
    }
    int CompareItemRow(const TNOrderItem& Item, const TNCachedRow& Key) const;

    TNIndexDef* FStoreIndex = nullptr;
    QString FFieldNames;
    std::vector<TNDataSetIndexField> FFields;
    TNDataSetIndexList FIndexList;
    TNDataSet* FDataSet;
};

} // namespace nux
