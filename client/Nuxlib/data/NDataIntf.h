#pragma once

// Read-only cursors over the rows of a store (all of them, or those a user selected in a grid)
// and the updater that decides which fields a provider store fetches from what a grid shows.
//
// The data layer knows grids only through the two small interfaces below, which a grid
// implements: the bookmarks of its selected rows, and its columns.

#include "data/NDataStore.h"

#include "platform/DBFields.h"
#include "platform/Variant.h"

#include <functional>
#include <memory>

namespace nux {

class TNDataSet;

// The rows a user selected in a grid, as store bookmarks in the order of selection.
class INSelectedBookmarks {
public:
    virtual ~INSelectedBookmarks() = default;
    virtual int SelectedCount() const = 0;
    virtual TBookmark SelectedBookmark(int Index) const = 0;
};

// The columns of a grid: what each shows and whether it is visible.
class INGridColumns {
public:
    virtual ~INGridColumns() = default;
    virtual int ColumnCount() const = 0;
    virtual bool ColumnVisible(int Index) const = 0;
    virtual QString ColumnFieldName(int Index) const = 0;
    // The field object the column is bound to; null when none.
    virtual plat::TField* ColumnField(int Index) const = 0;
};

inline constexpr QStringView IID_IDataCursor = u"{C22CBF77-6FE3-4971-BAC4-AB7E514BBB4C}";

// A cursor over store rows; positions never leave the rows it has.
class IDataCursor {
public:
    virtual ~IDataCursor() = default;
    // All the store's fields, utilized or not.
    virtual int GetFieldCount() = 0;
    virtual int IndexOfField(const QString& Name) = 0;
    // Null for a field the store does not hold; an index outside the fields raises EListError.
    virtual plat::Variant GetValue(int Index) = 0;
    virtual plat::Variant GetValueByName(const QString& Name) = 0;
    virtual bool IsEmpty() = 0;
    // True once a Next found no further row (or the cursor is empty), so that a loop of First,
    // then "while not IsEof: read, Next", visits every row once.
    virtual bool IsEof() = 0;
    // True once a Prior found no row before the current one (or the cursor is empty).
    virtual bool IsBof() = 0;
    virtual void First() = 0;
    virtual void Last() = 0;
    virtual void Next() = 0;
    virtual void Prior() = 0;
    virtual bool GetFieldIndex(const QString& Name, int& Index) = 0;
    virtual bool GetFieldValue(const QString& Name, plat::Variant& Value) = 0;
};

inline constexpr int DataCursorSelection = 1; // bit 0 of the flags: the grid's selected rows

class TDataStoreCursor : public IDataCursor {
public:
    TDataStoreCursor(int Flags, TNDataStore* Store, TNDataSet* DataSet,
                     const INSelectedBookmarks* BookmarkList);

    int GetFieldCount() override;
    int IndexOfField(const QString& Name) override;
    plat::Variant GetValue(int Index) override;
    plat::Variant GetValueByName(const QString& Name) override;
    bool IsEmpty() override { return Count() == 0; }
    bool IsEof() override { return FEof; }
    bool IsBof() override { return FBof; }
    void First() override;
    void Last() override;
    void Next() override;
    void Prior() override;
    bool GetFieldIndex(const QString& Name, int& Index) override;
    bool GetFieldValue(const QString& Name, plat::Variant& Value) override;

    int RecIndex() const { return FRecIndex; }
    void SetRecIndex(int Value);

private:
    bool SelectionMode() const { return (FFlags & DataCursorSelection) != 0; }
    int Count() const;
    // The current row's cells, fetched once per position; empty when there is no row.
    const TNBinaryRow& GetRow();

    TNDataStore* FDataStore;
    TNDataSet* FDataSet;
    const INSelectedBookmarks* FBookmarkList;
    int FFlags;
    int FRecIndex = 0;
    TNBinaryRow FRow;
    bool FRowFetched = false;
    bool FEof = false;
    bool FBof = false;
};

void GetDataStoreCursorIntf(int Flags, TNDataStore* Store, TNDataSet* DataSet,
                            const INSelectedBookmarks* BookmarkList, std::shared_ptr<IDataCursor>& Cursor);

struct TDataCursorEx {
    static bool GetFieldIndex(IDataCursor& Cursor, const QString& Name, int& Index);
    static bool GetFieldValue(IDataCursor& Cursor, const QString& Name, plat::Variant& Value);
    static plat::Variant GetFieldValues(IDataCursor& Cursor, const QString& Name);
};

using TNDataStoreFields_GetLinkedFields = std::function<bool(plat::TField* Field, QStringList& Fields)>;
using TNDataStoreFields_GetDemandFields = std::function<bool(QStringList& Fields)>;

// Marks as demanded the store fields a grid shows (and those its calculated and lookup columns
// are made from), the store's index and key fields, and those the form always needs.
class TNDataStoreFields_DemandUpdater {
public:
    TNDataStoreFields_DemandUpdater(INGridColumns* Grid, TNDataSet* DataSet,
                                    TNDataStoreFields_GetLinkedFields OnGetLinkedFields = {},
                                    TNDataStoreFields_GetDemandFields OnGetAlwaysDemandFields = {});

    // False without a data set and a store; Refetch loads the store again from its first packet.
    bool Update(bool Refetch);
    bool DoGetLinkedFields(plat::TField* Field, QStringList& Fields);
    bool DoGetAlwaysDemandFields(QStringList& Fields);

    INGridColumns* Grid = nullptr;
    TNDataSet* DataSet = nullptr;
    TNDataStoreFields_GetLinkedFields OnGetLinkedFields;
    TNDataStoreFields_GetDemandFields OnGetAlwaysDemandFields;
};

} // namespace nux
