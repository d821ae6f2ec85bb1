/*
 * Keeps a dataset's records in memory and serves them through the usual dataset operations of
 * opening, navigating, editing, filtering and searching. A structure object lays each record out
 * as consecutive slots, a null flag byte followed by the value, while blob contents sit in
 * separate arrays beside the bytes. A driver fills the records list on opening, refresh or further
 * fetching; posting copies the active buffer back into that list. Records are known by integer
 * ids, which also serve as bookmarks, and the cursor is a raw position in the list that filtering
 * does not renumber. Changes to the list are reported back to the table, which shifts its cursor
 * and resyncs, with update brackets holding the resync back during bulk work. Single values
 * outside the active record pass through the same field objects, redirected for the moment to a
 * private value buffer.
 */
#include "platform/MemTableEh.h"

#include "platform/Classes.h"
#include "platform/SysConst.h"

#include <algorithm>
#include <cstring>

namespace plat {

namespace {

// Wide text gets special treatment in two places: SetFieldData stores an empty string as null and
// ends it with a zero character, and locateRecord applies the locate options to it.
bool isWideText(TFieldType type) {
    return type == ftWideString || type == ftFixedWideChar;
}

bool isBlobType(TFieldType type) {
    return type == ftBlob || type == ftWideMemo;
}

// The bytes of a value of the type in its field class's buffer form; -1 for types the table
// does not hold.
int valueSize(TFieldType type, int size) {
    // Wide text needs two bytes per character plus a terminator, so a size of 10 gives (10 + 1) *
    // 2 = 22 bytes. Blobs give 0 because their slot is just the flag byte; their contents live in
    // the record's FBlobs.
    switch (type) {
    case ftWideString:
        return (size + 1) * 2;
    case ftSmallint:
    case ftBoolean:
        return 2;
    case ftInteger:
        return 4;
    case ftLargeint:
    case ftFloat:
    case ftDateTime:
        return 8;
    case ftBCD:
    case ftFMTBcd:
        return int(sizeof(TBcd));
    case ftBlob:
    case ftWideMemo:
        return 0;
    default:
        return -1;
    }
}

} // namespace

// --- the structure ------------------------------------------------------------------------------

TMTDataFieldEh& TMTDataStructEh::AddField(const QString& FieldName, TFieldType DataType, int Size,
                                          int Precision) {
    // Both checks come before anything is stored, so a refused field leaves the structure as it
    // was.
    const int bytes = valueSize(DataType, Size);
    if (bytes < 0)
        DatabaseErrorFmt(SMemTableUnsupportedType, {FieldName, FieldTypeName(DataType)});
    if (FieldIndex(FieldName) >= 0)
        DatabaseErrorFmt(SysConst::SDuplicateFieldName, {FieldName});
    FFields.push_back({FieldName, DataType, Size, Precision});
    TSlot slot;
    // Each slot takes its value size plus one byte for the null flag. With an ftInteger followed
    // by an ftWideString of size 10, the integer starts at 0, the string at 5, and the record is 5
    // + 23 = 28 bytes long.
    slot.Offset = FDataSize;
    slot.Size = bytes;
    // Blob fields are numbered on their own, apart from the field index; the number selects the
    // entry in FBlobs and FEditBlobs.
    if (isBlobType(DataType))
        slot.Blob = FBlobCount++;
    FSlots.push_back(slot);
    FDataSize += 1 + bytes;
    // The reference points into FFields, so adding another field may invalidate it.
    return FFields.back();
}

// Names are compared without regard to case, which also makes AddField refuse two names that
// differ in case alone.
int TMTDataStructEh::FieldIndex(const QString& FieldName) const {
    for (size_t i = 0; i < FFields.size(); ++i)
        if (FFields[i].FieldName.compare(FieldName, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

QStringList TMTDataStructEh::FieldNames() const {
    QStringList names;
    for (const TMTDataFieldEh& field : FFields)
        names << field.FieldName;
    return names;
}

void TMTDataStructEh::Clear() {
    FFields.clear();
    FSlots.clear();
    FDataSize = 0;
    FBlobCount = 0;
}

// --- the records list ---------------------------------------------------------------------------

int TRecordsListEh::IndexOfId(qint32 Id) const {
    // The id-to-position map is rebuilt on the first lookup after it was invalidated, so a run of
    // inserts or deletes in the middle costs one rebuild and not one each. An unknown id gives -1.
    if (!FPositionsValid) {
        FPositions.clear();
        for (size_t i = 0; i < FRecords.size(); ++i)
            FPositions.emplace(FRecords[i]->FId, int(i));
        FPositionsValid = true;
    }
    const auto found = FPositions.find(Id);
    return found == FPositions.end() ? -1 : found->second;
}

// The record is not in the list yet: it has an id, zeroed data in which every flag byte reads as
// null, and one empty blob per blob field. Its size comes from the current structure, so the
// structure must be complete first.
TMemoryRecordPtr TRecordsListEh::NewRecord() {
    auto rec = std::make_unique<TMemoryRecordEh>();
    const TMTDataStructEh& data = FOwner.DataStruct();
    rec->FId = FNextId++;
    rec->FData = QByteArray(data.DataSize(), '\0');
    rec->FBlobs.resize(size_t(data.BlobCount()));
    return rec;
}

void TRecordsListEh::SetValue(TMemoryRecordEh& Rec, int FieldIndex, const Variant& Value) {
    FOwner.Table().writeValue(Rec, FieldIndex, Value);
}

Variant TRecordsListEh::Value(const TMemoryRecordEh& Rec, int FieldIndex) const {
    return FOwner.Table().readValue(Rec, FieldIndex);
}

int TRecordsListEh::FetchRecord(TMemoryRecordPtr Rec) {
    return InsertRecord(Count(), std::move(Rec));
}

int TRecordsListEh::InsertRecord(int Index, TMemoryRecordPtr Rec) {
    // An index out of range is clamped: with 3 records, 10 becomes 3 and appends, while -1 becomes
    // 0. The return value tells the caller where the record really went.
    Index = std::clamp(Index, 0, Count());
    indexAdd(*Rec);
    const qint32 id = Rec->FId;
    FRecords.insert(FRecords.begin() + Index, std::move(Rec));
    // Appending moves no other record, so a valid map needs just one more entry. Inserting
    // anywhere else shifts the positions behind it and the map has to be rebuilt.
    if (Index == Count() - 1 && FPositionsValid)
        FPositions.emplace(id, Index);
    else
        positionsChanged();
    // The table adjusts its cursor before changed() can start a resync, which would otherwise read
    // from a stale position.
    FOwner.Table().recordInserted(Index);
    changed();
    return Index;
}

void TRecordsListEh::DeleteRecord(int Index) {
    // The index entries go first, while the record still exists; erasing it from FRecords destroys
    // it.
    indexRemove(*FRecords.at(size_t(Index)));
    FRecords.erase(FRecords.begin() + Index);
    positionsChanged();
    FOwner.Table().recordDeleted(Index);
    changed();
}

void TRecordsListEh::RecordChanged(const TMemoryRecordEh& Rec) {
    // The record's bytes may already differ from those it was indexed under. That is no obstacle,
    // because indexRemove searches by id and not by key.
    indexRemove(Rec);
    indexAdd(Rec);
    changed();
}

void TRecordsListEh::Clear() {
    FRecords.clear();
    FPositions.clear();
    // An empty map is correct for an empty list, so it counts as valid and the records appended
    // next extend it directly. FNextId is left alone, so ids of the dropped records are not handed
    // out again and old bookmarks do not match new records.
    FPositionsValid = true;
    for (TIndex& index : FIndexes)
        index.Ids.clear();
    changed();
}

bool TRecordsListEh::HasIndex(const QString& FieldName) const {
    // An unknown name gives -1, which no index carries because AddIndex refuses such fields, so
    // the answer is false.
    const int field = FOwner.DataStruct().FieldIndex(FieldName);
    return std::any_of(FIndexes.begin(), FIndexes.end(),
                       [field](const TIndex& index) { return index.Field == field; });
}

void TRecordsListEh::AddIndex(const QString& FieldName) {
    if (HasIndex(FieldName))
        return;
    const int field = FOwner.DataStruct().FieldIndex(FieldName);
    if (field < 0)
        DatabaseErrorFmt(SysConst::SFieldNotFound, {FieldName});
    FIndexes.push_back({field, {}});
    for (const TMemoryRecordPtr& rec : FRecords)
        FIndexes.back().Ids.emplace(slotKey(*rec, field), rec->FId);
}

int TRecordsListEh::FindByIndex(const QString& FieldName, const Variant& Value) {
    const int field = FOwner.DataStruct().FieldIndex(FieldName);
    const auto index = std::find_if(FIndexes.begin(), FIndexes.end(),
                                    [field](const TIndex& item) { return item.Field == field; });
    if (field < 0 || index == FIndexes.end())
        DatabaseErrorFmt(SMemTableNoIndex, {FieldName});
    // The value is written into a throwaway record so that the field converts it to the same bytes
    // as stored values, and the keys can then be compared byte for byte. The probe never joins the
    // list, so its id is given back at once, before SetValue has a chance to throw.
    TMemoryRecordPtr probe = NewRecord();
    --FNextId;
    SetValue(*probe, field, Value);
    const auto found = index->Ids.find(slotKey(*probe, field));
    return found == index->Ids.end() ? -1 : IndexOfId(found->second);
}

QByteArray TRecordsListEh::slotKey(const TMemoryRecordEh& Rec, int Field) const {
    const TMTDataStructEh& data = FOwner.DataStruct();
    if (data.BlobIndex(Field) >= 0)
        return Rec.FBlobs[size_t(data.BlobIndex(Field))];
    // The key includes the null flag, so null and a stored zero differ: a null integer is five
    // zero bytes, a zero has 1 in the first. Comparing raw bytes works because SetFieldData clears
    // the whole slot before writing, leaving no remains of an older, longer value behind a short
    // one.
    return Rec.FData.mid(data.Offset(Field), 1 + data.ValueSize(Field));
}

void TRecordsListEh::indexAdd(const TMemoryRecordEh& Rec) {
    for (TIndex& index : FIndexes)
        index.Ids[slotKey(Rec, index.Field)] = Rec.FId;
}

void TRecordsListEh::indexRemove(const TMemoryRecordEh& Rec) {
    // Each index is walked entry by entry for the record's id, since the key it was stored under
    // may no longer be derivable from the record. The cost grows with the number of entries.
    for (TIndex& index : FIndexes)
        for (auto it = index.Ids.begin(); it != index.Ids.end(); ++it)
            if (it->second == Rec.FId) {
                index.Ids.erase(it);
                break;
            }
}

void TRecordsListEh::EndUpdate() {
    // Brackets may nest; the outermost one sends a single notice, and sends none if nothing
    // changed in between.
    if (--FUpdateCount == 0 && FChangedInUpdate) {
        FChangedInUpdate = false;
        FOwner.Table().recordsChanged();
    }
}

void TRecordsListEh::changed() {
    if (FUpdateCount > 0)
        FChangedInUpdate = true;
    else
        FOwner.Table().recordsChanged();
}

// --- the driver ---------------------------------------------------------------------------------

int TDataDriverEh::ReadData(TMemTableDataEh& MemTableData, int) {
    // The base driver has no records to give, so it reports the end straight away and the table
    // stops asking.
    SetProviderEOF(MemTableData, true);
    return 0;
}

void TDataDriverEh::SetProviderEOF(TMemTableDataEh& MemTableData, bool Value) {
    MemTableData.Table().FProviderEOF = Value;
}

// --- blob streams -------------------------------------------------------------------------------

// A copy of one blob of a record; a stream that may write puts its bytes back when it goes.
class TMemBlobStream : public TBytesStream {
public:
    TMemBlobStream(TMemTableEh& Table, TField* Field, QByteArray* Target, bool Truncate)
        : TBytesStream(Truncate || !Target ? QByteArray() : *Target), FTable(Table), FField(Field),
          FTarget(Target) {}
    ~TMemBlobStream() override {
        if (!FTarget)
            return;
        *FTarget = Bytes();
        // During value access the blob belongs to a record being filled or read, not to an edit by
        // the user, so neither the modified mark nor the change event applies.
        if (FTable.FValueAccess)
            return;
        if (auto* blob = dynamic_cast<TBlobField*>(FField))
            blob->SetModified(true);
        try {
            FTable.DataEvent(deFieldChange, reinterpret_cast<qintptr>(FField));
        } catch (...) {
            // A destructor cannot pass on what a control did with the change.
        }
    }

private:
    TMemTableEh& FTable;
    TField* FField;
    QByteArray* FTarget;
};

// --- the table ----------------------------------------------------------------------------------

TMemTableEh::TMemTableEh(TComponent* Owner) : TDataSet(Owner), FData(*this) {
    SetBookmarkSize(int(sizeof(qint32)));
}

TMemTableEh::~TMemTableEh() {
    // The dataset is torn down here, while this class's members and overrides still exist, and
    // before SetDataDriver, which checks that the table is inactive.
    DestroyDataSet();
    SetDataDriver(nullptr);
}

void TMemTableEh::SetDataDriver(TDataDriverEh* Value) {
    if (Value == FDataDriver)
        return;
    // The check precedes any change, so when it throws, the old driver stays linked.
    CheckInactive();
    if (FDataDriver) {
        FDataDriver->FConsumer = nullptr;
        FDataDriver->RemoveFreeNotification(this);
    }
    FDataDriver = Value;
    if (FDataDriver) {
        FDataDriver->FConsumer = this;
        FDataDriver->FreeNotification(this);
    }
    // An owned driver is freed once another takes its place, and after it has been unlinked above,
    // because the unlinking still calls into it.
    if (FOwnedDataDriver && FOwnedDataDriver.get() != Value)
        FOwnedDataDriver.reset();
}

void TMemTableEh::SetOwnedDataDriver(std::unique_ptr<TDataDriverEh> Value) {
    TDataDriverEh* driver = Value.get();
    // Linking comes before taking ownership. SetDataDriver frees a previously owned driver, and if
    // it throws, Value still owns the new one and frees it.
    SetDataDriver(driver);
    FOwnedDataDriver = std::move(Value);
}

void TMemTableEh::Notification(TComponent* AComponent, TOperation Operation) {
    TDataSet::Notification(AComponent, Operation);
    // A driver destroyed elsewhere must not leave a dangling pointer behind; the free notification
    // requested in SetDataDriver leads here.
    if (Operation == opRemove && AComponent == FDataDriver)
        FDataDriver = nullptr;
}

int TMemTableEh::FetchRecords(int Count) {
    if (!FDataDriver || FProviderEOF)
        return 0;
    // However many records the driver adds, the table is told once, at the end. The bracket is
    // closed on the error path as well, since an unbalanced count would silence all later notices.
    RecordsList().BeginUpdate();
    int added = 0;
    try {
        added = FDataDriver->ReadData(FData, Count);
    } catch (...) {
        RecordsList().EndUpdate();
        throw;
    }
    RecordsList().EndUpdate();
    return added;
}

void TMemTableEh::readAll() {
    FProviderEOF = false;
    // A driver may hand its records over in portions; one that adds nothing has no more.
    while (!FProviderEOF && FetchRecords(-1) > 0) {
    }
}

// --- record buffers -----------------------------------------------------------------------------

quint8* TMemTableEh::recInfo(TRecordBuffer Buffer) const {
    // A record buffer consists of the data slots, then the calculated fields, then the info block.
    // The info block holds the record id in bytes 0 to 3 and the bookmark flag in byte 4.
    return Buffer + FData.DataStruct().DataSize() + CalcFieldsSize();
}

qint32 TMemTableEh::recordId(TRecordBuffer Buffer) const {
    qint32 id = 0;
    // The info block can start at any byte offset, so the id is copied as bytes and not read
    // through a possibly misaligned pointer.
    std::memcpy(&id, recInfo(Buffer), sizeof(id));
    return id;
}

void TMemTableEh::setRecordId(TRecordBuffer Buffer, qint32 Id) const {
    std::memcpy(recInfo(Buffer), &Id, sizeof(Id));
}

// Chooses the buffer that field reads and writes refer to. Value access comes first and overrides
// the state; calculation and filtering use their own buffers, which is how fields can show a
// record other than the active one. Null means there is no record to work on.
TRecordBuffer TMemTableEh::activeRecBuf() {
    if (FValueAccess)
        return FValueBuffer.get();
    if (ActiveBufferOverridden() && (State() == dsBrowse || State() == dsEdit || State() == dsInsert))
        return ActiveBuffer();
    switch (State()) {
    case dsBrowse:
        return IsEmpty() ? nullptr : ActiveBuffer();
    case dsEdit:
    case dsInsert:
        return ActiveBuffer();
    case dsCalcFields:
        return CalcBuffer();
    case dsFilter:
        return FFilterBuffer;
    default:
        return nullptr;
    }
}

quint8* TMemTableEh::slot(TRecordBuffer Buffer, const TField* Field, int& Size) const {
    const TMTDataStructEh& data = FData.DataStruct();
    // Data fields are numbered from 1 and map to structure index FieldNo - 1. The others lie in
    // the calculated area behind the data, at the field's own offset. Either way the returned
    // pointer is at the flag byte and Size leaves that byte out.
    if (Field->FieldNo() > 0) {
        const int index = Field->FieldNo() - 1;
        Size = data.ValueSize(index);
        return Buffer + data.Offset(index);
    }
    Size = Field->DataSize();
    return Buffer + data.DataSize() + Field->Offset();
}

void TMemTableEh::recordToBuffer(int Position, TRecordBuffer Buffer) {
    const TMemoryRecordEh& rec = RecordsList().Rec(Position);
    std::memcpy(Buffer, rec.FData.constData(), size_t(rec.FData.size()));
    setRecordId(Buffer, rec.FId);
    recInfo(Buffer)[4] = bfCurrent;
}

bool TMemTableEh::accepted(int Position, TRecordBuffer Buffer) {
    // The record is copied before the test because the filter handler reads it through the fields.
    // Buffer is therefore overwritten even when the record is rejected.
    recordToBuffer(Position, Buffer);
    if (!Filtered() || !OnFilterRecord())
        return true;
    FFilterBuffer = Buffer;
    bool accept = true;
    // In the dsFilter state activeRecBuf returns FFilterBuffer, so the handler sees the record
    // under test. The previous state has to come back on an exception too.
    const TDataSetState saved = SetTempState(dsFilter);
    try {
        OnFilterRecord()(*this, accept);
    } catch (...) {
        RestoreState(saved);
        throw;
    }
    RestoreState(saved);
    return accept;
}

// Lists the raw positions of the records that pass the filter, in ascending order. With a filter,
// each call runs the handler on every record, so loops should not call it repeatedly. A private
// buffer keeps the dataset's own buffers untouched.
std::vector<int> TMemTableEh::visiblePositions() {
    std::vector<int> positions;
    const int count = RecordsList().Count();
    positions.reserve(size_t(count));
    if (!Filtered() || !OnFilterRecord()) {
        for (int i = 0; i < count; ++i)
            positions.push_back(i);
        return positions;
    }
    TRecordBufferPtr scratch = AllocRecordBuffer();
    for (int i = 0; i < count; ++i)
        if (accepted(i, scratch.get()))
            positions.push_back(i);
    return positions;
}

TRecordBufferPtr TMemTableEh::AllocRecordBuffer() {
    // The bytes start out zeroed, and at least one is allocated even while the record size is
    // still 0.
    return std::make_unique<quint8[]>(size_t(std::max(FRecBufSize, 1)));
}

TGetResult TMemTableEh::GetRecord(TRecordBuffer Buffer, TGetMode Mode, bool) {
    const int count = RecordsList().Count();
    TGetResult result = grError;
    switch (Mode) {
    case gmCurrent:
        if (!FOnCrack && FCursor >= 0 && FCursor < count && accepted(FCursor, Buffer))
            result = grOK;
        break;
    case gmNext:
        result = grEOF;
        // On a crack the cursor already stands on the record that moved into the gap, so that one
        // is tried first. After deleting position 2 of 0 to 4, gmNext tries 2, while gmPrior below
        // tries 1. Without a crack, gmNext from 2 tries 3, and from the start at -1 it tries 0.
        for (int i = std::max(FOnCrack ? FCursor : FCursor + 1, 0); i < count && result != grOK; ++i)
            if (accepted(i, Buffer)) {
                FCursor = i;
                result = grOK;
            }
        // Running off either end parks the cursor at count or -1, from where the opposite
        // direction finds the last or first accepted record.
        if (result != grOK)
            FCursor = count;
        break;
    case gmPrior:
        result = grBOF;
        for (int i = std::min(FCursor, count) - 1; i >= 0 && result != grOK; --i)
            if (accepted(i, Buffer)) {
                FCursor = i;
                result = grOK;
            }
        if (result != grOK)
            FCursor = -1;
        break;
    }
    // A failed gmCurrent keeps the crack, so that the next gmNext still tries the record in the
    // gap and does not skip it.
    if (Mode != gmCurrent || result == grOK)
        FOnCrack = false;
    if (result == grOK)
        GetCalcFields(Buffer);
    return result;
}

void TMemTableEh::InternalInitRecord(TRecordBuffer Buffer) {
    std::memset(Buffer, 0, size_t(FRecBufSize));
}

void TMemTableEh::GetBookmarkData(TRecordBuffer Buffer, std::span<quint8> Data) {
    std::memcpy(Data.data(), recInfo(Buffer), std::min(Data.size(), sizeof(qint32)));
}

TBookmarkFlag TMemTableEh::GetBookmarkFlag(TRecordBuffer Buffer) {
    return TBookmarkFlag(recInfo(Buffer)[4]);
}

void TMemTableEh::SetBookmarkData(TRecordBuffer Buffer, std::span<const quint8> Data) {
    qint32 id = 0;
    std::memcpy(&id, Data.data(), std::min(Data.size(), sizeof(qint32)));
    setRecordId(Buffer, id);
}

void TMemTableEh::SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Flag) {
    recInfo(Buffer)[4] = Flag;
}

void TMemTableEh::InternalFirst() {
    FCursor = -1;
    FOnCrack = false;
}

void TMemTableEh::InternalLast() {
    FCursor = RecordsList().Count();
    FOnCrack = false;
}

void TMemTableEh::InternalSetToRecord(TRecordBuffer Buffer) {
    // If the record has gone, the cursor stays where it was.
    const int position = RecordsList().IndexOfId(recordId(Buffer));
    if (position >= 0) {
        FCursor = position;
        FOnCrack = false;
    }
}

void TMemTableEh::InternalGotoBookmark(std::span<const quint8> Bookmark) {
    qint32 id = 0;
    std::memcpy(&id, Bookmark.data(), std::min(Bookmark.size(), sizeof(qint32)));
    const int position = RecordsList().IndexOfId(id);
    if (position >= 0) {
        FCursor = position;
        FOnCrack = false;
    }
}

// --- opening and closing ------------------------------------------------------------------------

void TMemTableEh::InternalInitFieldDefs() {
    TMTDataStructEh& data = DataStruct();
    // The definitions flow in whichever direction is possible: an empty structure is built from
    // the field definitions, and a filled one replaces them.
    if (data.Count() == 0) {
        for (int i = 0; i < FieldDefs().Count(); ++i) {
            const TFieldDef& def = FieldDefs()[i];
            data.AddField(def.Name(), def.DataType(), def.Size(), def.Precision());
        }
        return;
    }
    FieldDefs().Clear();
    for (int i = 0; i < data.Count(); ++i)
        FieldDefs().Add(data[i].FieldName, data[i].DataType, data[i].Size).SetPrecision(data[i].Precision);
}

void TMemTableEh::InternalOpen() {
    if (FDataDriver && !FPersistentStructure) {
        DataStruct().Clear();
        FDataDriver->BuildDataStruct(DataStruct());
    }
    InternalInitFieldDefs();
    FieldDefs().SetUpdated(true);
    if (DefaultFields())
        CreateFields();
    BindFields(true);
    // The size depends on the structure and on the calculated fields, so it is taken after the
    // fields are created and bound. The value buffer must exist before reading, because writeValue
    // goes through it.
    FRecBufSize = DataStruct().DataSize() + CalcFieldsSize() + RecInfoSize;
    FValueBuffer = AllocRecordBuffer();
    FCursor = -1;
    FOnCrack = false;
    // The indexes were made over the structure of the last opening.
    RecordsList().FIndexes.clear();
    RecordsList().Clear();
    // Set before reading so that the driver can write values while the dataset is not yet active.
    // From here on a failure has to pass through InternalClose.
    FCursorOpen = true;
    try {
        // Closing dropped the records: the reader starts from the beginning again.
        if (FDataDriver)
            FDataDriver->RefreshReader();
        readAll();
    } catch (...) {
        InternalClose();
        throw;
    }
}

void TMemTableEh::InternalClose() {
    RecordsList().Clear();
    FEditBlobs.clear();
    BindFields(false);
    if (DefaultFields())
        DestroyFields();
    FCursorOpen = false;
}

void TMemTableEh::InternalRefresh() {
    if (!FDataDriver)
        return;
    FDataDriver->RefreshReader();
    // This bracket encloses those of FetchRecords, so controls are not resynced against the
    // emptied or half-filled list. The records read again get new ids, and bookmarks taken before
    // the refresh no longer find a record.
    RecordsList().BeginUpdate();
    try {
        RecordsList().Clear();
        readAll();
    } catch (...) {
        RecordsList().EndUpdate();
        throw;
    }
    RecordsList().EndUpdate();
}

// --- editing ------------------------------------------------------------------------------------

void TMemTableEh::InternalEdit() {
    const int position = RecordsList().IndexOfId(recordId(ActiveBuffer()));
    // The edit works on copies of the blobs, so cancelling just drops them. Ordinary values need
    // no copy here, as they are edited in the active buffer.
    FEditBlobs = position >= 0 ? RecordsList().Rec(position).FBlobs
                               : std::vector<QByteArray>(size_t(DataStruct().BlobCount()));
}

void TMemTableEh::InternalInsert() {
    FEditBlobs.assign(size_t(DataStruct().BlobCount()), QByteArray());
}

void TMemTableEh::InternalPost() {
    TDataSet::InternalPost();
    TRecordBuffer buffer = ActiveBuffer();
    TRecordsListEh& records = RecordsList();
    // Just the data slots are taken over; calculated fields and the info block stay out of the
    // stored record.
    const QByteArray data(reinterpret_cast<const char*>(buffer), DataStruct().DataSize());
    FEditBlobs.resize(size_t(DataStruct().BlobCount()));
    if (State() == dsEdit) {
        const int position = records.IndexOfId(recordId(buffer));
        if (position < 0)
            DatabaseError(SysConst::SRecordNotFound.toString(), this);
        TMemoryRecordEh& rec = *records.FRecords[size_t(position)];
        // Index entries are removed before and added after the change, so that the indexes hold
        // the new keys. The record keeps its id, and with it its bookmarks.
        records.indexRemove(rec);
        rec.FData = data;
        rec.FBlobs = std::move(FEditBlobs);
        records.indexAdd(rec);
        FCursor = position;
    } else {
        int position = records.Count();
        // An inserted buffer carries the id of the record it is to stand before. If that record is
        // not found, or the buffer is not marked bfInserted, the new record goes to the end.
        if (GetBookmarkFlag(buffer) == bfInserted) {
            const int before = records.IndexOfId(recordId(buffer));
            if (before >= 0)
                position = before;
        }
        TMemoryRecordPtr rec = records.NewRecord();
        rec->FData = data;
        rec->FBlobs = std::move(FEditBlobs);
        records.BeginUpdate();
        position = records.InsertRecord(position, std::move(rec));
        // Clearing the mark inside the bracket suppresses the list's notice, so no resync starts
        // in the middle of posting. Afterwards the cursor is set outright, overriding any shift
        // made by recordInserted.
        records.FChangedInUpdate = false;
        records.EndUpdate();
        FCursor = position;
    }
    FOnCrack = false;
    FEditBlobs.clear();
}

void TMemTableEh::InternalCancel() {
    FEditBlobs.clear();
}

void TMemTableEh::InternalDelete() {
    TRecordsListEh& records = RecordsList();
    const int position = records.IndexOfId(recordId(ActiveBuffer()));
    if (position < 0)
        DatabaseError(SysConst::SRecordNotFound.toString(), this);
    // The base resyncs after the delete; the list's own notice would come too early.
    records.BeginUpdate();
    records.DeleteRecord(position);
    records.FChangedInUpdate = false;
    records.EndUpdate();
    // The cursor stays at the deleted position, now taken by the following record, and the crack
    // tells GetRecord that this one has not been visited yet.
    FCursor = position;
    FOnCrack = true;
}

void TMemTableEh::recordInserted(int Position) {
    // Keeps the cursor on the same record: with the cursor at 3, an insert at 3 or before pushes
    // that record to 4.
    if (Position <= FCursor)
        ++FCursor;
}

void TMemTableEh::recordDeleted(int Position) {
    if (Position < FCursor)
        --FCursor;
    else if (Position == FCursor)
        FOnCrack = true;
}

void TMemTableEh::recordsChanged() {
    // A resync is limited to browsing, so changes to the list do not disturb a pending edit, nor
    // an opening that is still under way.
    if (Active() && State() == dsBrowse)
        Resync(0);
}

// --- counts and positions -----------------------------------------------------------------------

int TMemTableEh::GetRecordCount() {
    CheckActive();
    if (!Filtered() || !OnFilterRecord())
        return RecordsList().Count();
    return int(visiblePositions().size());
}

int TMemTableEh::GetRecNo() {
    CheckActive();
    if (IsEmpty())
        return -1;
    // The number is derived from the active buffer's id and not from FCursor, which may stand
    // elsewhere. It counts from 1 among the visible records: if the filter passes positions 1, 4
    // and 6, the record at 4 is number 2. No record gives -1.
    const int position = RecordsList().IndexOfId(recordId(ActiveBuffer()));
    if (position < 0)
        return -1;
    if (!Filtered() || !OnFilterRecord())
        return position + 1;
    const std::vector<int> positions = visiblePositions();
    const auto it = std::find(positions.begin(), positions.end(), position);
    return it == positions.end() ? -1 : int(it - positions.begin()) + 1;
}

void TMemTableEh::SetRecNo(int Value) {
    CheckBrowseMode();
    const std::vector<int> positions = visiblePositions();
    if (positions.empty())
        return;
    DoBeforeScroll();
    // Numbers out of range go to the nearest end: with 5 visible records, 0 selects the first and
    // 99 the last. The cursor receives the raw position behind that number.
    FCursor = positions[size_t(std::clamp(Value - 1, 0, int(positions.size()) - 1))];
    FOnCrack = false;
    Resync(rmExact);
    DoAfterScroll();
}

void TMemTableEh::ClearCalcFields(TRecordBuffer Buffer) {
    std::memset(Buffer + DataStruct().DataSize(), 0, size_t(CalcFieldsSize()));
}

// --- field data ---------------------------------------------------------------------------------

bool TMemTableEh::GetFieldData(const TField* Field, TValueBuffer Buffer) {
    TRecordBuffer record = activeRecBuf();
    if (!record || Field->FieldNo() == 0)
        return false;
    if (Field->FieldNo() > 0) {
        // For a blob the result just says whether it has contents; the bytes themselves are read
        // through CreateBlobStream. The sources are tried in order: the value being accessed, the
        // copies of a running edit, then the stored record.
        const int blob = DataStruct().BlobIndex(Field->FieldNo() - 1);
        if (blob >= 0) {
            if (FValueAccess)
                return !(*FValueBlobs)[size_t(blob)].isEmpty();
            if (IsEditMode(State()) && record == ActiveBuffer() && !FEditBlobs.empty())
                return !FEditBlobs[size_t(blob)].isEmpty();
            const int position = RecordsList().IndexOfId(recordId(record));
            return position >= 0 && !RecordsList().Rec(position).FBlobs[size_t(blob)].isEmpty();
        }
    }
    int size = 0;
    const quint8* data = slot(record, Field, size);
    if (data[0] == 0)
        return false;
    // An empty buffer asks whether the field has a value, without copying it.
    if (!Buffer.empty())
        std::memcpy(Buffer.data(), data + 1, std::min(size_t(size), Buffer.size()));
    return true;
}

void TMemTableEh::SetFieldData(TField* Field, TConstValueBuffer Buffer) {
    if (!FValueAccess && !IsWriteMode(State()))
        DatabaseError(SysConst::SNotEditing.toString(), this);
    TRecordBuffer record = activeRecBuf();
    if (!record)
        return;
    // Value access skips the read-only check and validation, so drivers can fill fields the user
    // may not change.
    if (!FValueAccess && Field->FieldNo() > 0) {
        if (Field->ReadOnly() && State() != dsSetKey && State() != dsFilter)
            DatabaseErrorFmt(SysConst::SFieldReadOnly, {Field->DisplayName()});
        Field->Validate(Buffer);
    }
    int size = 0;
    quint8* data = slot(record, Field, size);
    const bool wide = isWideText(Field->DataType());
    // A wide string whose first character is zero counts as null, so empty text is stored as null.
    const bool isNull = Buffer.empty() || (wide && (Buffer.size() < 2 || (Buffer[0] == 0 && Buffer[1] == 0)));
    std::memset(data, 0, size_t(size) + 1);
    if (!isNull) {
        data[0] = 1;
        std::memcpy(data + 1, Buffer.data(), std::min(size_t(size), Buffer.size()));
        // Text that is too long is cut, and the last two bytes are kept for the terminator. A size
        // of 3 gives an 8-byte slot: of ten characters four are copied, and the fourth is then
        // overwritten with zero.
        if (wide && size >= 2)
            std::memset(data + 1 + size - 2, 0, 2);
    }
    if (!FValueAccess && State() != dsCalcFields && State() != dsFilter && State() != dsNewValue)
        DataEvent(deFieldChange, reinterpret_cast<qintptr>(Field));
}

std::unique_ptr<TStream> TMemTableEh::CreateBlobStream(TField* Field, TBlobStreamMode Mode) {
    const int column = Field->FieldNo() - 1;
    // Calculated fields have a FieldNo below 1 and, like fields that are not blobs here, get no
    // stream.
    if (column < 0 || DataStruct().BlobIndex(column) < 0)
        return nullptr;
    const size_t blob = size_t(DataStruct().BlobIndex(column));
    if (FValueAccess)
        return std::make_unique<TMemBlobStream>(*this, Field, &(*FValueBlobs)[blob], Mode == bmWrite);
    TRecordBuffer record = activeRecBuf();
    if (Mode != bmRead) {
        if (!IsEditMode(State()))
            DatabaseError(SysConst::SNotEditing.toString(), this);
        FEditBlobs.resize(size_t(DataStruct().BlobCount()));
        // The stream writes into the edit copy when it is destroyed, so it must be gone before the
        // record is posted or cancelled, as both clear FEditBlobs. bmWrite starts empty; other
        // writing modes start with the current contents.
        return std::make_unique<TMemBlobStream>(*this, Field, &FEditBlobs[blob], Mode == bmWrite);
    }
    QByteArray bytes;
    // While editing, the active record shows its unposted blob; any other record shows the stored
    // one.
    if (IsEditMode(State()) && record == ActiveBuffer() && !FEditBlobs.empty())
        bytes = FEditBlobs[blob];
    else if (record) {
        const int position = RecordsList().IndexOfId(recordId(record));
        if (position >= 0)
            bytes = RecordsList().Rec(position).FBlobs[blob];
    }
    return std::make_unique<TBytesStream>(bytes);
}

// While it lives the table's fields read and write the value buffer and the blobs given.
class TMemTableEh::TValueAccess {
public:
    TValueAccess(TMemTableEh& Table, std::vector<QByteArray>& Blobs) : FTable(Table) {
        FTable.FValueBlobs = &Blobs;
        FTable.FValueAccess = true;
    }
    ~TValueAccess() {
        FTable.FValueAccess = false;
        FTable.FValueBlobs = nullptr;
    }
    TValueAccess(const TValueAccess&) = delete;
    TValueAccess& operator=(const TValueAccess&) = delete;

private:
    TMemTableEh& FTable;
};

TField* TMemTableEh::structField(int FieldIndex) const {
    TField* field = FieldByName(FData.DataStruct()[FieldIndex].FieldName);
    // The slot functions derive the structure index from FieldNo, so a field bound to a different
    // place would read or write another field's bytes.
    PLAT_ASSERT(field->FieldNo() == FieldIndex + 1,
                "A memory table's data field stands in its structure's place");
    return field;
}

void TMemTableEh::writeValue(TMemoryRecordEh& Rec, int FieldIndex, const Variant& Value) {
    // Records are filled while the table opens, once its fields are there.
    if (!IsCursorOpen())
        CheckActive();
    TField* field = structField(FieldIndex);
    const TMTDataStructEh& data = DataStruct();
    const int offset = data.Offset(FieldIndex);
    const int bytes = 1 + data.ValueSize(FieldIndex);
    // The old slot is loaded first so that the copy back is right even if the field writes nothing
    // there, as with blobs, which go straight to Rec.FBlobs. If SetValue throws, the record's data
    // bytes stay unchanged.
    std::memcpy(FValueBuffer.get() + offset, Rec.FData.constData() + offset, size_t(bytes));
    const TValueAccess access(*this, Rec.FBlobs);
    field->SetValue(Value);
    std::memcpy(Rec.FData.data() + offset, FValueBuffer.get() + offset, size_t(bytes));
}

Variant TMemTableEh::readValue(const TMemoryRecordEh& Rec, int FieldIndex) {
    // Records are filled while the table opens, once its fields are there.
    if (!IsCursorOpen())
        CheckActive();
    TField* field = structField(FieldIndex);
    const TMTDataStructEh& data = DataStruct();
    const int offset = data.Offset(FieldIndex);
    std::memcpy(FValueBuffer.get() + offset, Rec.FData.constData() + offset,
                size_t(1 + data.ValueSize(FieldIndex)));
    // The record is const while value access needs blobs it could write to, hence the copy. It is
    // declared before the access object, so it outlives it.
    std::vector<QByteArray> blobs = Rec.FBlobs;
    const TValueAccess access(*this, blobs);
    return field->Value();
}

// --- bookmarks and search -----------------------------------------------------------------------

bool TMemTableEh::BookmarkValid(const TBookmark& Bookmark) {
    if (Bookmark.size() < int(sizeof(qint32)) || !IsCursorOpen())
        return false;
    qint32 id = 0;
    std::memcpy(&id, Bookmark.constData(), sizeof(id));
    const int position = RecordsList().IndexOfId(id);
    if (position < 0)
        return false;
    TRecordBufferPtr scratch = AllocRecordBuffer();
    // A record hidden by the filter has no valid bookmark, even though it is still in the list.
    return accepted(position, scratch.get());
}

int TMemTableEh::CompareBookmarks(const TBookmark& Bookmark1, const TBookmark& Bookmark2) {
    // An empty bookmark sorts after a filled one, and two empty ones are equal. Otherwise the
    // current positions decide and not the ids, since an inserted record can have a higher id and
    // yet stand earlier.
    if (Bookmark1.isEmpty() || Bookmark2.isEmpty())
        return Bookmark1.isEmpty() == Bookmark2.isEmpty() ? 0 : Bookmark1.isEmpty() ? 1 : -1;
    qint32 id1 = 0;
    qint32 id2 = 0;
    std::memcpy(&id1, Bookmark1.constData(), sizeof(id1));
    std::memcpy(&id2, Bookmark2.constData(), sizeof(id2));
    const int position1 = RecordsList().IndexOfId(id1);
    const int position2 = RecordsList().IndexOfId(id2);
    return position1 < position2 ? -1 : position1 > position2 ? 1 : 0;
}

int TMemTableEh::locateRecord(const QString& KeyFields, const Variant& KeyValues, TLocateOptions Options) {
    const std::vector<TField*> fields = GetFieldList(KeyFields);
    const auto keyOf = [&](size_t i) {
        // With one key field KeyValues is the value itself; with several it is an array holding
        // one element per field, in the order of KeyFields.
        return fields.size() == 1 ? KeyValues : VarArrayElements(KeyValues)[i];
    };
    const auto matches = [&](const TField& field, const Variant& key) {
        const Variant value = field.Value();
        // Null matches null and nothing else, whatever the options.
        if (VarIsNull(key) || VarIsNull(value))
            return VarIsNull(key) && VarIsNull(value);
        // Options affect wide text alone. With loPartialKey the key "Ber" finds "Berlin", and with
        // loCaseInsensitive added "ber" does too.
        if (Options != 0 && (isWideText(field.DataType()) || field.DataType() == ftWideMemo)) {
            const Qt::CaseSensitivity cs =
                Options & loCaseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
            return Options & loPartialKey ? field.AsString().startsWith(VarToStr(key), cs)
                                          : field.AsString().compare(VarToStr(key), cs) == 0;
        }
        try {
            return VarCompareValue(value, key) == vrEqual;
        } catch (const EVariantError&) {
            // Values that cannot be compared, such as text against a number, count as a mismatch
            // and do not abort the search.
            return false;
        }
    };
    TRecordBuffer buffer = TempBuffer();
    // The scan runs in list order without using the indexes, and returns the raw position of the
    // first visible match.
    for (int position = 0; position < RecordsList().Count(); ++position) {
        if (!accepted(position, buffer))
            continue;
        // In this state the fields read the calculation buffer, so keys are compared against the
        // record under test, calculated fields included, and the active record stays as it is.
        const TDataSetState saved = SetTempState(dsCalcFields);
        bool match = true;
        try {
            CalculateFields(buffer);
            for (size_t i = 0; i < fields.size() && match; ++i)
                match = matches(*fields[i], keyOf(i));
        } catch (...) {
            RestoreState(saved);
            throw;
        }
        RestoreState(saved);
        if (match)
            return position;
    }
    return -1;
}

bool TMemTableEh::Locate(const QString& KeyFields, const Variant& KeyValues, TLocateOptions Options) {
    CheckBrowseMode();
    const int position = locateRecord(KeyFields, KeyValues, Options);
    if (position < 0)
        return false;
    DoBeforeScroll();
    FCursor = position;
    FOnCrack = false;
    Resync(rmExact | rmCenter);
    DoAfterScroll();
    return true;
}

Variant TMemTableEh::Lookup(const QString& KeyFields, const Variant& KeyValues, const QString& ResultFields) {
    CheckBrowseMode();
    const int position = locateRecord(KeyFields, KeyValues, 0);
    if (position < 0)
        return Variant::Null();
    TRecordBuffer buffer = TempBuffer();
    recordToBuffer(position, buffer);
    // The result fields are read through the calculation buffer, so neither the cursor nor the
    // active record moves and no scroll events occur.
    const TDataSetState saved = SetTempState(dsCalcFields);
    Variant result;
    try {
        CalculateFields(buffer);
        result = FieldValues(ResultFields);
    } catch (...) {
        RestoreState(saved);
        throw;
    }
    RestoreState(saved);
    return result;
}

// --- record access for views --------------------------------------------------------------------

int TMemTableEh::HeldRecordCount() {
    return IsCursorOpen() ? GetRecordCount() : 0;
}

bool TMemTableEh::ReadHeldRecord(int Index, TRecordBuffer Buffer) {
    if (!IsCursorOpen())
        return false;
    int position = Index;
    // Index counts visible records, so it is translated to a raw position first; an index outside
    // the list gives -1 and is refused below. The cursor takes no part in this.
    if (Filtered() && OnFilterRecord()) {
        const std::vector<int> positions = visiblePositions();
        position = Index >= 0 && Index < int(positions.size()) ? positions[size_t(Index)] : -1;
    }
    if (position < 0 || position >= RecordsList().Count())
        return false;
    recordToBuffer(position, Buffer);
    GetCalcFields(Buffer);
    return true;
}

// The counterpart of ReadHeldRecord: it gives the 0-based index among the visible records, or -1
// if the buffer's record is gone or filtered out.
int TMemTableEh::HeldRecordIndex(TRecordBuffer Buffer) {
    const int position = RecordsList().IndexOfId(recordId(Buffer));
    if (position < 0 || !Filtered() || !OnFilterRecord())
        return position;
    const std::vector<int> positions = visiblePositions();
    const auto it = std::find(positions.begin(), positions.end(), position);
    return it == positions.end() ? -1 : int(it - positions.begin());
}

bool TMemTableEh::CanFetchMore() {
    return Active() && FDataDriver && !FProviderEOF;
}

void TMemTableEh::FetchMore() {
    if (CanFetchMore())
        FetchRecords(-1);
}

} // namespace plat
