#pragma once

// TNDataSet shows one TNDataStore as a data set of the platform. It owns no rows: every record
// buffer keeps a reference to the immutable store row it was filled from, so a row the store
// deletes or replaces stays readable until the buffer is filled again. The order is the one of
// the store's index over IndexFields; the current position is a copy of the current row's
// values, found again in that order after every change of the store.

#include "data/NDataStore.h"
#include "platform/DB.h"

#include <unordered_map>
#include <vector>

namespace nux {

// The field type, and the field class, a store value type is shown with.
plat::TFieldType MapNDataTypeToFieldType(TNDataType DataType, int Size);
plat::TFieldClass MapNDataTypeToFieldClass(TNDataType DataType, int Size);
// The store value type a field object of the platform keeps its value in.
TNDataType GetFieldDataType(const plat::TField& Field);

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
    bool FetchAllOnFilter = true;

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
    // The cache entry of a row id by binary search; Position is also the row's store position.
    bool GetByRowID(qint32 RowID, int& Position) const;
    // Rebuilds the order and the cache and finds the current record again by its values.
    void SoftRefresh();

    bool BookmarkValid(const plat::TBookmark& Bookmark) override;
    int CompareBookmarks(const plat::TBookmark& Bookmark1, const plat::TBookmark& Bookmark2) override;
    void SetRecNo(int Value) override;
    bool IsSequenced() override { return true; }

    bool GetFieldData(const plat::TField* Field, plat::TValueBuffer Buffer) override;
    bool GetFieldData(const plat::TField* Field, plat::TValueBuffer Buffer, bool NativeFormat) override;
    bool GetFieldData(int FieldNo, plat::TValueBuffer Buffer) override;
    void SetFieldData(plat::TField* Field, plat::TConstValueBuffer Buffer) override;
    // A memo's text, read-only until editing joins.
    std::unique_ptr<plat::TStream> CreateBlobStream(plat::TField* Field, plat::TBlobStreamMode Mode) override;
    using plat::TDataSet::SetFieldData;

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
    // Editing joins later; until then the data set only browses.
    bool GetCanModify() override { return false; }
    void ClearCalcFields(plat::TRecordBuffer Buffer) override;
    virtual void DoDataStoreChange();

private:
    struct TCacheEntry {
        TNBinaryRow Row; // held while the data set may show it
        qint32 RowID = -1;
    };

    void DataStoreEvent(TNDataStore& Store, TEventCode Code, const TNChangeData& Changes);
    void InitBufferPointers();
    void InitCache();
    void UpdateStoreIndex();
    int IndexCount() const;
    // The store row at sort position p, held by the cache.
    const TNBinaryRow& RowAt(int Position);
    bool FindKey(int& Position) const;
    void FetchOnePacket();
    bool CanFetch() const;
    bool EndReachable() const;
    void RowToBuffer(int Position, plat::TRecordBuffer Buffer);
    plat::TRecordBuffer ActiveRecBuf();
    quint8* RecInfo(plat::TRecordBuffer Buffer) const { return Buffer + FRecInfoOfs; }
    qint32 BufferRowID(plat::TRecordBuffer Buffer) const;
    const TNBinaryRow* BufferRow(plat::TRecordBuffer Buffer) const;

    TNDataStore* FDataStore = nullptr;
    TEventHandle* FStoreEventHandle = nullptr;
    QString FIndexFields;
    TNIndexDef* FStoreIndex = nullptr;
    std::vector<int> FFieldMap; // utilized store field of each data field
    std::vector<TCacheEntry> FCalcFieldData;
    std::unordered_map<const quint8*, TNBinaryRow> FBufferRows;
    TNBinaryRow FCurIndexPos;
    int FRecInfoOfs = 0;
    int FBookmarkOfs = 0;
    int FRecBufSize = 0;
    int FUpdating = 0;
    bool FBeforeBOF = true;
    bool FAfterEOF = false;
    bool FCursorOpen = false;
    bool FReadOnly = false;
};

} // namespace nux
