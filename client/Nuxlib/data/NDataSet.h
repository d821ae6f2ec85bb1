#pragma once

// TNDataSet shows one TNDataStore as a data set of the platform. It owns no rows: every record
// buffer keeps a reference to the immutable store row it was filled from, so a row the store
// deletes or replaces stays readable until the buffer is filled again; an edited record keeps
// cells of its own until it is posted. The order is a store index over IndexFields, or an order
// of the data set's own (with a filter, or by calculated and lookup fields); the current
// position is a copy of the current row's values, found again in that order after every change
// of the store.

#include "data/NDataClasses.h"
#include "data/NDataStore.h"
#include "platform/Classes.h"
#include "platform/DB.h"

#include <map>
#include <unordered_map>
#include <vector>

namespace nux {

// The field type, and the field class, a store value type is shown with.
plat::TFieldType MapNDataTypeToFieldType(TNDataType DataType, int Size);
plat::TFieldClass MapNDataTypeToFieldClass(TNDataType DataType, int Size);
// The store value type a field object of the platform keeps its value in.
TNDataType GetFieldDataType(const plat::TField& Field);

class TNDataSet;
class TNBlobStream;

using TFilterEvent = std::function<void(TNDataStore& DataStore, const TNRow& Row, bool& Accept)>;
using TNLookupNotFound = std::function<void(TNDataSet& DataSet, const QString& Columns, bool& TryAgain)>;
using IRowHandler = std::function<void(int Position, const TNRow& Row)>;

inline constexpr QStringView SNotInEditMode = u"DataSet is not in edit or insert mode";
inline constexpr QStringView SBlobNotInEditMode = u"NDataSet is not in edit or insert mode";
inline constexpr QStringView SNoCalculatedBlobs = u"No BLOB/MEMO calculated and lookup fields allowed";
inline constexpr QStringView SRecordDeletedWhileEditing = u"Запись была удалена во время редактирования";
inline constexpr QStringView SOnlyDataFieldsWhileFiltering =
    u"Only data fields are accessible during data filtering";
inline constexpr QStringView SFilterChangedWithoutSoftRefresh =
    u"Изменен фильтр DataSeta, без соответствующего вызова SoftRefresh. DataSet: ";
inline constexpr QStringView SLookupKeyNotFound = u"Lookup key field is not found in data store. FieldName :";
inline constexpr QStringView SLookupKeyNotUtilized =
    u"Lookup key field is not utilized in data store. FieldName :";
// The same two for a key field past the leading fields of the store index that the search walks.
inline constexpr QStringView SIndexLookupKeyNotFound = u"Lookup key field is not found in data store";
inline constexpr QStringView SIndexLookupKeyNotUtilized = u"Lookup key field is not utilized in data store";
inline constexpr QStringView SUnsupportedDatatype = u"Unsupported datatype";
inline constexpr QStringView SUnsupportedDataType = u"Unsupported data type";
inline constexpr QStringView SRangeTooManyValues =
    u"Значений диапазона (%1) больше, чем полей сортировки (%2), в наборе данных %3";
inline constexpr QStringView SBlobStreamDataSetClosed =
    u"The memo stream was left open when its data set closed";
inline constexpr QStringView SKeyValueCount =
    u"Количество значений ключа (%1) не совпадает с количеством ключевых полей (%2)";

// The pending text of one memo field of one row, shared by every stream open on it. The bytes
// are the memo's text in UTF-8, the encoding the data set's memo fields read and write.
class TNBlobFiler {
public:
    TNBlobFiler(TNDataSet& DataSet, plat::TField* Field, qint32 RowID);
    ~TNBlobFiler();
    TNBlobFiler(const TNBlobFiler&) = delete;
    TNBlobFiler& operator=(const TNBlobFiler&) = delete;

    int AttachStream(TNBlobStream& Stream);
    int DetachStream(TNBlobStream& Stream);
    // The stored text again; not a change.
    void LoadData();
    void SetSize(qint64 Size);
    qint64 Write(qint64 Position, const void* Buffer, qint64 Count);
    qint64 Read(qint64 Position, void* Buffer, qint64 Count) const;
    qint64 Size() const { return FData.size(); }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value) { FReadOnly = Value; }
    int StreamCount() const { return FStreamCount; }
    plat::TField* Field() const { return FField; }
    const QString& Name() const { return FFilerName; }
    qint32 RowID() const { return FRowID; }
    QString Text() const { return QString::fromUtf8(FData); }

private:
    void Changed();

    TNDataSet* FDataSet;
    plat::TField* FField;
    QString FFilerName;
    qint32 FRowID = -1;
    QByteArray FData;
    int FStreamCount = 0;
    bool FReadOnly = true;
};

// A stream over a memo filer at a position of its own. The data set cuts its streams off when
// it closes or goes: every use after that raises ENError, and destroying the stream is safe.
class TNBlobStream : public plat::TStream {
public:
    TNBlobStream(TNDataSet& DataSet, plat::TField* Field, plat::TBlobStreamMode Mode);
    ~TNBlobStream() override;

    qint64 Read(void* Buffer, qint64 Count) override;
    qint64 Write(const void* Buffer, qint64 Count) override;
    qint64 Seek(qint64 Offset, plat::TSeekOrigin Origin) override;
    qint64 Size() override { return Filer().Size(); }
    void SetSize(qint64 NewSize) override;
    plat::TBlobStreamMode OpenMode() const { return FOpenMode; }

private:
    friend class TNDataSet;
    TNBlobFiler& Filer() const;
    void Detach();

    TNDataSet* FDataSet;
    TNBlobFiler* FFiler;
    plat::TBlobStreamMode FOpenMode;
    qint64 FPosition = 0;
};

class TNDataSet : public plat::TDataSet {
    PLAT_COMPONENT_CLASS(TNDataSet)
public:
    explicit TNDataSet(plat::TComponent* Owner = nullptr);
    ~TNDataSet() override;

    TNDataStore* DataStore() const { return FDataStore; }
    // Closes the data set and moves the subscription (priority 9) to the new store.
    void SetDataStore(TNDataStore* Value);
    const QString& IndexFields() const { return FIndexFields; }
    void SetIndexFields(const QString& Value);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value) { FReadOnly = Value; }
    bool ValidateRequiredFields() const { return FValidateRequiredFields; }
    void SetValidateRequiredFields(bool Value) { FValidateRequiredFields = Value; }
    bool FetchAllOnFilter = true;
    bool BookmarkValidIgnoreFilter = false;

    // "(dataset:%s, owner:%s)".
    QString GetName() const;
    void CheckActive() override;
    qint32 GetRowID();
    int GetStoreRecordIndex();
    qint32 BookmarkToRowID(const plat::TBookmark& Bookmark);
    plat::TBookmark RowIDToBookmark(qint32 RowID);
    static bool BookmarkEquals(const plat::TBookmark& A, const plat::TBookmark& B);
    void BeginUpdate() { ++FUpdating; }
    void EndUpdate() { --FUpdating; }
    int UpdateCount() const { return FUpdating; }
    // The cache entry of a row id by binary search; Position is also the row's store position.
    bool GetByRowID(qint32 RowID, int& Position) const;
    // Rebuilds the order and the cache and finds the current record again by its values.
    void SoftRefresh();

    // --- sort order and cached values ---
    const TNDataSetIndex& StoreIndex() const { return *FStoreIndex; }
    // The position of the calculated-field description of that field name; -1 when none.
    int GetCalcFieldIndex(const QString& Name) const;
    int CalcFieldCount() const { return int(FCalcFields.size()); }
    const TNCalcFieldInfo& CalcField(int Index) const { return *FCalcFields.at(size_t(Index)); }
    // The cached row of a store position, computed on first use.
    const TNCachedRow& GetCachedRow(int Position);
    void CalcCacheRecord(int Position, bool RecalcAll, bool RecalcNeeded);
    void ResetCacheData();
    // Brings the cache to the store's rows and computes what is missing for the rows that pass
    // the filter; those rows go into List when one is given.
    void SoftRefreshCache(TNDataSetIndexList* List);

    // --- filter and range ---
    bool IsFilterActive() const;
    void SetFiltered(bool Value) override;
    const TFilterEvent& OnFilter() const { return FOnFilter; }
    // Takes effect at the next SoftRefresh.
    void SetOnFilter(TFilterEvent Value) { FOnFilter = std::move(Value); }
    bool Filter(const TNCachedRow& Row);
    bool IsFiltered(const TNCachedRow& Row, plat::TRecordBuffer Buffer, bool FillBuffer);
    void BeforeFilterUpdate(const TNChangeData& Changes);
    void AfterFilterUpdate(const TNChangeData& Changes);
    // One value per leading sort field for each bound; an empty list leaves that end open.
    void SetRange(const std::vector<plat::Variant>& StartValues, const std::vector<plat::Variant>& EndValues);
    void UpdateRangePos();
    bool CheckForRange(const TNCachedRow& Row, bool CheckEnd, bool CheckStart) const;
    bool RangeActive() const { return !FRangeStartEmpty || !FRangeEndEmpty; }
    int RangeStartIndex() const { return FRangeStartIndex; }
    int RangeEndIndex() const { return FRangeEndIndex; }

    // --- search, lookup and values ---
    int LocateRecord(const QString& KeyFields, const plat::Variant& KeyValues, plat::TLocateOptions Options);
    bool Locate(const QString& KeyFields, const plat::Variant& KeyValues,
                plat::TLocateOptions Options) override;
    bool Locate(const QString& KeyFields, const TNRow& Values, plat::TLocateOptions Options);
    plat::Variant Lookup(const QString& KeyFields, const plat::Variant& KeyValues,
                         const QString& ResultFields) override;
    // A row matches; the cursor does not move.
    bool HasRow(const QString& KeyFields, const plat::Variant& KeyValues, plat::TLocateOptions Options);
    // A matching row whose ID differs from ExceptID; the cursor does not move.
    bool HasRow(const QString& KeyFields, const plat::Variant& KeyValues, qint64 ExceptID,
                plat::TLocateOptions Options);
    bool LocateByRowID(qint32 RowID);
    bool LocateIndexValues(const plat::Variant& Values);
    plat::Variant GetIndexValues();
    int Compare(const QString& Bookmark1, const QString& Bookmark2);
    void RecordIterator(const IRowHandler& Handler);
    int GetFieldIndexByFieldName(const QString& Name) const;
    TNCellView GetBinaryData(const QString& FieldName, int Position);
    plat::Currency GetAsCurrency(const QString& FieldName, int Position);
    qint64 GetAsInt64(const QString& FieldName, int Position);
    plat::TBcd GetAsCurrencyBCD(const QString& FieldName, int Position);
    plat::Currency GetSumAmount(const QString& FieldName);
    plat::TBcd GetSumAmountBCD(const QString& FieldName);
    plat::Currency GetFilteredSumAmount(const QString& FieldName, const QString& FilterField,
                                        const QStringList& FilterValues);
    // The widest text of the field's values over the held rows, by TextWidth.
    int GetMaxColumnSize(const QString& FieldName, const std::function<int(QStringView)>& TextWidth);
    TNLookupNotFound OnLookupNotFoound;

    bool BookmarkValid(const plat::TBookmark& Bookmark) override;
    int CompareBookmarks(const plat::TBookmark& Bookmark1, const plat::TBookmark& Bookmark2) override;
    void SetRecNo(int Value) override;
    bool IsSequenced() override { return true; }

    bool GetFieldData(const plat::TField* Field, plat::TValueBuffer Buffer) override;
    bool GetFieldData(const plat::TField* Field, plat::TValueBuffer Buffer, bool NativeFormat) override;
    bool GetFieldData(int FieldNo, plat::TValueBuffer Buffer) override;
    void SetFieldData(plat::TField* Field, plat::TConstValueBuffer Buffer) override;
    void SetFieldData(plat::TField* Field, plat::TConstValueBuffer Buffer, bool NativeFormat) override;
    std::unique_ptr<plat::TStream> CreateBlobStream(plat::TField* Field, plat::TBlobStreamMode Mode) override;

    bool HasRecordAccess() override { return true; }
    int HeldRecordCount() override;
    bool ReadHeldRecord(int Index, plat::TRecordBuffer Buffer) override;
    int HeldRecordIndex(plat::TRecordBuffer Buffer) override;
    bool CanFetchMore() override;
    void FetchMore() override;

    plat::TDataSetHandler OnDataStoreChange;

protected:
    plat::TRecordBufferPtr AllocRecordBuffer() override;
    void FreeRecordBuffer(plat::TRecordBufferPtr& Buffer) override;
    plat::TGetResult GetRecord(plat::TRecordBuffer Buffer, plat::TGetMode GetMode, bool DoCheck) override;
    int GetRecordSize() override { return 0; }
    void InternalInitRecord(plat::TRecordBuffer Buffer) override;
    void GetBookmarkData(plat::TRecordBuffer Buffer, std::span<quint8> Data) override;
    plat::TBookmarkFlag GetBookmarkFlag(plat::TRecordBuffer Buffer) override;
    void SetBookmarkData(plat::TRecordBuffer Buffer, std::span<const quint8> Data) override;
    void SetBookmarkFlag(plat::TRecordBuffer Buffer, plat::TBookmarkFlag Flag) override;
    void InternalFirst() override;
    void InternalLast() override;
    void InternalSetToRecord(plat::TRecordBuffer Buffer) override;
    void InternalGotoBookmark(std::span<const quint8> Bookmark) override;
    void InternalOpen() override;
    void InternalClose() override;
    bool IsCursorOpen() const override { return FCursorOpen; }
    void InternalInitFieldDefs() override;
    void InternalRefresh() override;
    int GetRecordCount() override;
    int GetRecNo() override;
    bool GetCanModify() override { return !FReadOnly; }
    void InternalEdit() override;
    void InternalInsert() override;
    void InternalPost() override;
    void InternalCancel() override;
    void InternalDelete() override;
    void InternalAddRecord(plat::TRecordBuffer Buffer, bool Append) override;
    void CalculateFields(plat::TRecordBuffer Buffer) override;
    void ClearCalcFields(plat::TRecordBuffer Buffer) override;
    virtual void DoDataStoreChange();

private:
    friend class TNCalcFieldInfo;
    friend class TNDataSetIndex;
    friend class TNCachedRow;
    friend class TNBlobFiler;
    friend class TNBlobStream;

    // Cached rows come from chunks of the data set's own and go back there when dropped: a
    // million rows cost a thousand allocations, not a million.
    class TCachedRowPool {
    public:
        struct TGiveBack {
            TGiveBack() noexcept : Pool(nullptr) {}
            explicit TGiveBack(TCachedRowPool* Owner) noexcept : Pool(Owner) {}
            TCachedRowPool* Pool;
            void operator()(TNCachedRow* Row) const { Pool->Give(Row); }
        };
        using TRowPtr = std::unique_ptr<TNCachedRow, TGiveBack>;
        // A row shaped for the data set, sharing no data.
        TRowPtr Take(const TNDataSet& DataSet);
        // Frees the chunks once every row has come back.
        void Release();

    private:
        void Give(TNCachedRow* Row);
        // Null, keeping the bytes of a fixed-size value.
        static void ClearCell(TNCell& Cell, TNDataType Type);
        static constexpr size_t ChunkSize = 1024;
        std::vector<std::unique_ptr<TNCachedRow[]>> FChunks;
        size_t FUsed = ChunkSize; // rows handed out of the last chunk
        std::vector<TNCachedRow*> FFree;
        int FOut = 0;
    };
    struct TCacheEntry {
        TCachedRowPool::TRowPtr Row;
        qint32 RowID = -1;
    };
    // What a record buffer holds: the store row it was filled from, the cells of a record
    // being edited or inserted (empty otherwise), and the calculated values.
    struct TRecord {
        TNBinaryRow Row;
        std::vector<TNCell> Cells;
        std::vector<TNCell> Calc;
        bool Edited() const { return !Cells.empty(); }
        TNCellView Cell(int Index) const {
            if (!Cells.empty())
                return Cells[size_t(Index)].View();
            return Row.IsNull() ? TNCellView() : Row.Cell(Index);
        }
    };

    // Work inside the data set's update bracket, closed also when the work fails.
    template <class F> void InUpdateBracket(F&& Work) {
        BeginUpdate();
        try {
            Work();
        } catch (...) {
            EndUpdate();
            throw;
        }
        EndUpdate();
    }
    // The current position on a row just posted.
    void TakePostedRow(int Position);
    void DataStoreEvent(TNDataStore& Store, TEventCode Code, const TNChangeData& Changes);
    // Before the data set reads rows by position: rows the store added or removed inside a
    // bracket of its own and has not announced yet leave the cache out of step with the store's
    // positions, so the cache and the order are built from the store's rows now, and once more
    // when the announcement comes.
    void CatchUpWithStore();
    bool ApplyChanges(const TNChangeData& Changes);
    void InitBufferPointers();
    void InitCache();
    void InitCalcFields();
    bool SetupDirectLookup(TNCalcFieldInfo& Info);
    void UpdateStoreIndex();
    int IndexCount() const;
    // The cached row at sort position p.
    const TNCachedRow& RowAt(int Position);
    bool FindKey(int& Position) const;
    void FetchOnePacket();
    bool CanFetch() const;
    bool EndReachable() const;
    // The row at sort position p into the buffer; the cached row it was filled from.
    const TNCachedRow& RowToBuffer(int Position, plat::TRecordBuffer Buffer);
    void RecordToBuffer(const TNCachedRow& Row, plat::TRecordBuffer Buffer);
    TRecord& Record(plat::TRecordBuffer Buffer);
    const TRecord* FindRecord(plat::TRecordBuffer Buffer) const;
    plat::TRecordBuffer ActiveRecBuf();
    quint8* RecInfo(plat::TRecordBuffer Buffer) const { return Buffer + FRecInfoOfs; }
    qint32 BufferRowID(plat::TRecordBuffer Buffer) const;
    const TNBinaryRow* BufferRow(plat::TRecordBuffer Buffer) const;
    // The cached row of an item of the own order; while a store event is being applied the
    // cache still describes the rows before the change, and so do the order's items.
    const TNCachedRow& OrderRow(int Position) {
        if (size_t(Position) < FCalcFieldData.size() && FCalcFieldData[size_t(Position)].Row)
            return *FCalcFieldData[size_t(Position)].Row;
        return GetCachedRow(Position);
    }
    // A row of the data set over a store row, its cached values computed.
    TNCachedRow ComputedRow(const TNBinaryRow& Data);
    void ComputeCacheCells(TNCachedRow& Row, bool RecalcAll);
    void CalculateCacheFields(plat::TRecordBuffer Buffer, bool RecalcAll);
    // One description's value into the calculated buffer; False for a calculated field, whose
    // value comes from OnCalcFields.
    bool CalcOneField(TNCalcFieldInfo& Info, bool BinaryForm);
    void CalcDirectLookup(TNCalcFieldInfo& Info, bool BinaryForm);
    const TNCalcFieldInfo* CalcInfoOf(const plat::TField* Field) const;
    TNDataType StoreFieldType(int FieldNo) const;
    // The cells of the active record turned into a store row, memo texts included.
    TNBinaryRow BufferToStoreRow(plat::TRecordBuffer Buffer);
    void FreeOldRecord();
    bool WriteCell(const plat::TField* Field, TNDataType Type, int Length, plat::TConstValueBuffer Buffer,
                   bool NativeFormat, TNCell& Cell);
    bool ReadCell(const plat::TField* Field, TNDataType Type, TNCellView Cell, plat::TValueBuffer Buffer,
                  bool NativeFormat);
    // Range and search rows.
    TNCachedRow BoundRow(const std::vector<plat::Variant>& Values, bool End, std::vector<bool>& Open) const;
    int CompareBound(const TNCachedRow& Bound, const std::vector<bool>& Open, bool End,
                     const TNCachedRow& Row) const;
    int BoundPosition(const TNCachedRow& Bound, const std::vector<bool>& Open, bool End, bool& Exact) const;
    bool CreateRow(const std::vector<TNDataSetIndexField>& Fields,
                   const std::vector<plat::Variant>& KeyValues, int Count, TNCachedRow& Row) const;
    // The first store position at or after From (in the order the way takes) whose row matches
    // and that Accept takes; -1 when none.
    int LocateRecordWhere(const QString& KeyFields, const plat::Variant& KeyValues,
                          plat::TLocateOptions Options, const std::function<bool(int Position)>& Accept);
    bool PassesRangeAndFilter(const TNCachedRow& Row);
    // Memo buffers.
    TNBlobFiler* GetBlobFiler(plat::TField* Field, qint32 RowID);
    void CancelBlobs();
    void FlushBlobs(std::vector<TNCell>& RowCells);
    void RemoveFiler(TNBlobFiler* Filer);
    // Cuts every open memo stream off and drops every memo buffer.
    void DetachBlobStreams();
    void SetSumFieldUsed(TNCalcFieldInfo& Info);
    struct TTotals;
    TTotals SumTotals(const QString& FieldName, const QString& FilterField, const QStringList& FilterValues);

    TNDataStore* FDataStore = nullptr;
    TEventHandle* FStoreEventHandle = nullptr;
    QString FIndexFields;
    std::unique_ptr<TNDataSetIndex> FStoreIndex;
    std::vector<int> FFieldMap; // utilized store field of each data field
    TCachedRowPool FRowPool;    // outlives the cache, whose rows go back to it
    std::vector<TCacheEntry> FCalcFieldData;
    quint64 FCacheEpoch = 0;           // counts the rebuilds of the cache
    mutable int FLastRowPosition = -1; // where GetByRowID found a row last
    std::vector<std::unique_ptr<TNCalcFieldInfo>> FCalcFields;
    std::unordered_map<const quint8*, TRecord> FRecords;
    TNCachedRow FCurIndexPos;
    TNCachedRow FRangeStart;
    TNCachedRow FRangeEnd;
    std::vector<bool> FRangeStartOpen; // per sort field: no bound from that field on
    std::vector<bool> FRangeEndOpen;
    bool FRangeStartEmpty = true;
    bool FRangeEndEmpty = true;
    int FRangeStartIndex = 0;
    int FRangeEndIndex = -1;
    plat::TRecordBufferPtr FCalcBuf;
    TRecord* FCalcRecord = nullptr; // FCalcBuf's record; the map's nodes stay where they are
    plat::TRecordBuffer FCalcBuffer = nullptr;
    plat::TRecordBuffer FFilterBuffer = nullptr;
    plat::TRecordBufferPtr FOldRecord;
    std::map<QString, std::unique_ptr<TNBlobFiler>> FBlobFilers;
    std::vector<TNBlobStream*> FBlobStreams; // open streams, cut off on close
    TFilterEvent FOnFilter;
    int FRecInfoOfs = 0;
    int FBookmarkOfs = 0;
    int FRecBufSize = 0;
    int FUpdating = 0;
    bool FBeforeBOF = true;
    bool FAfterEOF = false;
    bool FCursorOpen = false;
    bool FReadOnly = false;
    bool FValidateRequiredFields = true;
    bool FRebuildPending = false; // a lookup store changed while the cache was out of step
    QString FSearchKeyFields;     // the key fields of the last search, as given and parsed
    QString FSearchUpperKeyFields;
    QStringList FSearchNames;
    int FKnownPlace = -1; // the sort position of FCurIndexPos for the next GetRecord
};

// Bookmarks a host keeps, found by their bytes.
class TNBookmarksList : public std::vector<plat::TBookmark> {
public:
    bool Find(const plat::TBookmark& Bookmark, int& Index) const;
};

class TBookmarkObj {
public:
    explicit TBookmarkObj(plat::TBookmark Bookmark) : FBM(std::move(Bookmark)) {}
    const plat::TBookmark& Bookmark() const { return FBM; }

private:
    plat::TBookmark FBM;
};

} // namespace nux
