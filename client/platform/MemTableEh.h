#pragma once

// The grid library's memory table: a data set that holds its records itself, in a records list
// of its own, and gets its structure and its records from a data driver.
//
//   TMTDataStructEh   the fields of the records (name, type, size, precision)
//   TRecordsListEh    the records in their order, an id per record, hash indexes over single
//                     fields, and an update bracket after which the table shows the changes once
//   TMemTableDataEh   the structure and the records list of one table
//   TDataDriverEh     what fills a table: its structure and its records, a portion at a time
//   TMemTableEh       the data set over them
//
// A record keeps every field's value in the buffer form of its field class (see DBFields.h): a
// null byte, then the value's bytes; blobs apart, as bytes. Values that come in as variants (a
// driver's texts, numbers and dates) go through the table's fields, so that a text becomes a
// number, a currency or a date by the same rules as a field's own text, and any value reads
// back exactly as the field reads it.
//
// Opening a table with a driver builds the structure (unless PersistentStructure keeps the one
// it has), makes the fields and reads every record the driver has from its start (a table
// opened again reads them again, as closing empties it). Without a driver the
// structure comes from FieldDefs. Closing empties the records.

#include "platform/DB.h"

#include <QByteArray>
#include <QHash>

#include <memory>
#include <unordered_map>
#include <vector>

namespace plat {

class TDataDriverEh;
class TMemTableEh;
class TMemTableDataEh;

inline constexpr QStringView SMemTableUnsupportedType =
    u"Field '%s': a memory table cannot hold values of type %s";
inline constexpr QStringView SMemTableNoIndex = u"The records list has no index on the field '%s'";

struct TMTDataFieldEh {
    QString FieldName;
    TFieldType DataType = ftUnknown;
    int Size = 0;
    int Precision = 0;
};

class TMTDataStructEh {
public:
    // The types a memory table holds: wide strings, integers, large integers, booleans,
    // floats, BCD and FMT BCD numbers, date-times, and the blobs (binary, wide memo). Another
    // type, or a name already there, raises.
    TMTDataFieldEh& AddField(const QString& FieldName, TFieldType DataType, int Size = 0, int Precision = 0);
    int Count() const { return int(FFields.size()); }
    const TMTDataFieldEh& operator[](int Index) const { return FFields.at(size_t(Index)); }
    // Letter case ignored; -1 when none.
    int FieldIndex(const QString& FieldName) const;
    QStringList FieldNames() const;
    void Clear();

    // The record layout: the bytes of the values' area and each field's slot in it (a null
    // byte, then ValueSize bytes); blobs have a blob index instead.
    int DataSize() const { return FDataSize; }
    int Offset(int Index) const { return FSlots.at(size_t(Index)).Offset; }
    int ValueSize(int Index) const { return FSlots.at(size_t(Index)).Size; }
    int BlobIndex(int Index) const { return FSlots.at(size_t(Index)).Blob; }
    int BlobCount() const { return FBlobCount; }

private:
    struct TSlot {
        int Offset = 0;
        int Size = 0;
        int Blob = -1;
    };
    std::vector<TMTDataFieldEh> FFields;
    std::vector<TSlot> FSlots;
    int FDataSize = 0;
    int FBlobCount = 0;
};

class TMemoryRecordEh {
public:
    qint32 Id() const { return FId; }
    const QByteArray& Data() const { return FData; }
    const std::vector<QByteArray>& Blobs() const { return FBlobs; }

private:
    friend class TRecordsListEh;
    friend class TMemTableEh;
    qint32 FId = 0;
    QByteArray FData;
    std::vector<QByteArray> FBlobs;
};

using TMemoryRecordPtr = std::unique_ptr<TMemoryRecordEh>;

class TRecordsListEh {
public:
    explicit TRecordsListEh(TMemTableDataEh& Owner) : FOwner(Owner) {}
    TRecordsListEh(const TRecordsListEh&) = delete;
    TRecordsListEh& operator=(const TRecordsListEh&) = delete;

    int Count() const { return int(FRecords.size()); }
    const TMemoryRecordEh& Rec(int Index) const { return *FRecords.at(size_t(Index)); }
    // A record to change in place (RecordChanged afterwards).
    TMemoryRecordEh& Rec(int Index) { return *FRecords.at(size_t(Index)); }
    // The position of the record with the id, -1 when none.
    int IndexOfId(qint32 Id) const;

    // A new record of the structure, all null, not yet in the list.
    TMemoryRecordPtr NewRecord();
    // Sets a value of a record, in the list or not: null, or a value the field converts (a
    // text as the field reads its text). The table must be open.
    void SetValue(TMemoryRecordEh& Rec, int FieldIndex, const Variant& Value);
    // The value of a field as the table's field gives it.
    Variant Value(const TMemoryRecordEh& Rec, int FieldIndex) const;
    // Appends a record read from a driver; the result is its position.
    int FetchRecord(TMemoryRecordPtr Rec);
    int InsertRecord(int Index, TMemoryRecordPtr Rec);
    void DeleteRecord(int Index);
    // A record in the list whose values were set tells its indexes and the table.
    void RecordChanged(const TMemoryRecordEh& Rec);
    void Clear();

    // Hash indexes over one field each (its name, letter case ignored), kept while the table
    // stays open.
    bool HasIndex(const QString& FieldName) const;
    void AddIndex(const QString& FieldName);
    // The position of a record whose field holds Value, -1 when none; raises without the index.
    int FindByIndex(const QString& FieldName, const Variant& Value);

    // Changes inside the bracket reach the table's controls once, at its end.
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();
    int UpdateCount() const { return FUpdateCount; }

private:
    friend class TMemTableEh;
    struct TIndex {
        int Field;
        std::unordered_map<QByteArray, qint32> Ids; // the value's slot bytes -> record id
    };
    QByteArray slotKey(const TMemoryRecordEh& Rec, int Field) const;
    void indexAdd(const TMemoryRecordEh& Rec);
    void indexRemove(const TMemoryRecordEh& Rec);
    void positionsChanged() { FPositionsValid = false; }
    void changed();

    TMemTableDataEh& FOwner;
    std::vector<TMemoryRecordPtr> FRecords;
    mutable std::unordered_map<qint32, int> FPositions; // id -> position
    mutable bool FPositionsValid = true;
    std::vector<TIndex> FIndexes;
    qint32 FNextId = 1;
    int FUpdateCount = 0;
    bool FChangedInUpdate = false;
};

class TMemTableDataEh {
public:
    explicit TMemTableDataEh(TMemTableEh& Table) : FTable(Table), FRecordsList(*this) {}
    TMTDataStructEh& DataStruct() { return FDataStruct; }
    const TMTDataStructEh& DataStruct() const { return FDataStruct; }
    TRecordsListEh& RecordsList() { return FRecordsList; }
    TMemTableEh& Table() const { return FTable; }

private:
    TMemTableEh& FTable;
    TMTDataStructEh FDataStruct;
    TRecordsListEh FRecordsList;
};

class TDataDriverEh : public TComponent {
    PLAT_COMPONENT_CLASS(TDataDriverEh)
public:
    explicit TDataDriverEh(TComponent* Owner = nullptr) : TComponent(Owner) {}

    // Adds up to Count records (any number when negative) to the records list; the number added.
    virtual int ReadData(TMemTableDataEh& MemTableData, int Count);
    virtual void BuildDataStruct(TMTDataStructEh& DataStruct) { DefaultBuildDataStruct(DataStruct); }
    // Starts reading from the beginning again.
    virtual void RefreshReader() {}
    // The table the driver serves while one uses it.
    TMemTableEh* Consumer() const { return FConsumer; }
    // The data set the driver reads its records from, when it reads another data set's.
    virtual TDataSet* ProviderDataSet() const { return nullptr; }

protected:
    virtual void DefaultBuildDataStruct(TMTDataStructEh&) {}
    // Tells the table that the driver has no further records.
    void SetProviderEOF(TMemTableDataEh& MemTableData, bool Value);

private:
    friend class TMemTableEh;
    TMemTableEh* FConsumer = nullptr;
};

class TMemTableEh : public TDataSet {
    PLAT_COMPONENT_CLASS(TMemTableEh)
public:
    explicit TMemTableEh(TComponent* Owner = nullptr);
    ~TMemTableEh() override;

    TDataDriverEh* DataDriver() const { return FDataDriver; }
    // The table does not own this driver; SetOwnedDataDriver hands it one that it owns.
    void SetDataDriver(TDataDriverEh* Value);
    void SetOwnedDataDriver(std::unique_ptr<TDataDriverEh> Value);
    // The structure is kept as it is when the table opens.
    bool PersistentStructure() const { return FPersistentStructure; }
    void SetPersistentStructure(bool Value) { FPersistentStructure = Value; }
    TMemTableDataEh& MemTableData() { return FData; }
    TRecordsListEh& RecordsList() { return FData.RecordsList(); }
    TMTDataStructEh& DataStruct() { return FData.DataStruct(); }
    // The driver said it has no further records.
    bool ProviderEOF() const { return FProviderEOF; }
    // Reads up to Count further records (all with a negative count) through the driver.
    int FetchRecords(int Count);

    bool Locate(const QString& KeyFields, const Variant& KeyValues, TLocateOptions Options) override;
    Variant Lookup(const QString& KeyFields, const Variant& KeyValues, const QString& ResultFields) override;
    bool BookmarkValid(const TBookmark& Bookmark) override;
    int CompareBookmarks(const TBookmark& Bookmark1, const TBookmark& Bookmark2) override;
    void SetRecNo(int Value) override;

    bool GetFieldData(const TField* Field, TValueBuffer Buffer) override;
    using TDataSet::GetFieldData;
    void SetFieldData(TField* Field, TConstValueBuffer Buffer) override;
    using TDataSet::SetFieldData;
    std::unique_ptr<TStream> CreateBlobStream(TField* Field, TBlobStreamMode Mode) override;

    bool HasRecordAccess() override { return true; }
    int HeldRecordCount() override;
    bool ReadHeldRecord(int Index, TRecordBuffer Buffer) override;
    int HeldRecordIndex(TRecordBuffer Buffer) override;
    bool CanFetchMore() override;
    void FetchMore() override;

protected:
    TRecordBufferPtr AllocRecordBuffer() override;
    TGetResult GetRecord(TRecordBuffer Buffer, TGetMode Mode, bool DoCheck) override;
    int GetRecordSize() override { return FData.DataStruct().DataSize(); }
    void InternalInitRecord(TRecordBuffer Buffer) override;
    void GetBookmarkData(TRecordBuffer Buffer, std::span<quint8> Data) override;
    TBookmarkFlag GetBookmarkFlag(TRecordBuffer Buffer) override;
    void SetBookmarkData(TRecordBuffer Buffer, std::span<const quint8> Data) override;
    void SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Flag) override;
    void InternalFirst() override;
    void InternalLast() override;
    void InternalSetToRecord(TRecordBuffer Buffer) override;
    void InternalGotoBookmark(std::span<const quint8> Bookmark) override;
    void InternalOpen() override;
    void InternalClose() override;
    bool IsCursorOpen() const override { return FCursorOpen; }
    void InternalInitFieldDefs() override;
    void InternalRefresh() override;
    void InternalEdit() override;
    void InternalInsert() override;
    void InternalPost() override;
    void InternalCancel() override;
    void InternalDelete() override;
    int GetRecordCount() override;
    int GetRecNo() override;
    void ClearCalcFields(TRecordBuffer Buffer) override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    friend class TRecordsListEh;
    friend class TDataDriverEh;
    friend class TMemBlobStream;
    class TValueAccess;
    // After the values and the calculated area: the record id (4 bytes, also the bookmark) and
    // the bookmark flag.
    static constexpr int RecInfoSize = 5;

    quint8* recInfo(TRecordBuffer Buffer) const;
    qint32 recordId(TRecordBuffer Buffer) const;
    void setRecordId(TRecordBuffer Buffer, qint32 Id) const;
    TRecordBuffer activeRecBuf();
    quint8* slot(TRecordBuffer Buffer, const TField* Field, int& Size) const;
    void recordToBuffer(int Position, TRecordBuffer Buffer);
    bool accepted(int Position, TRecordBuffer Buffer);
    std::vector<int> visiblePositions();
    int locateRecord(const QString& KeyFields, const Variant& KeyValues, TLocateOptions Options);
    void readAll();
    // Values written into Rec through the table's fields, or read from it.
    void writeValue(TMemoryRecordEh& Rec, int FieldIndex, const Variant& Value);
    Variant readValue(const TMemoryRecordEh& Rec, int FieldIndex);
    TField* structField(int FieldIndex) const;
    // The records list moved records: the cursor follows.
    void recordInserted(int Position);
    void recordDeleted(int Position);
    void recordsChanged();

    TMemTableDataEh FData;
    TDataDriverEh* FDataDriver = nullptr;
    std::unique_ptr<TDataDriverEh> FOwnedDataDriver;
    bool FPersistentStructure = false;
    bool FProviderEOF = false;
    bool FCursorOpen = false;
    int FRecBufSize = 0;
    int FCursor = -1;
    bool FOnCrack = false;
    TRecordBuffer FFilterBuffer = nullptr;
    std::vector<QByteArray> FEditBlobs;
    // While a value goes into or comes out of a record through a field: the record's bytes.
    TRecordBufferPtr FValueBuffer;
    std::vector<QByteArray>* FValueBlobs = nullptr;
    bool FValueAccess = false;
};

} // namespace plat
