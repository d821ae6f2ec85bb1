/*
 * Presents the fetched rows of a TNDataStore as a platform data set with its own order, range,
 * filter and calculated fields. FCalcFieldData runs parallel to the store's fetched rows, and
 * FStoreIndex maps places in the order to positions there. DataStoreEvent patches or rebuilds both
 * when the store changes, then resynchronises the cursor. GetRecord finds the neighbour of
 * FCurIndexPos, fetching packets when needed, and RowToBuffer fills the buffer that GetFieldData
 * reads. The cache must be as long as the store's fetched rows, so GetRecord and the record-number
 * methods call CatchUpWithStore first.
 */
#include "data/NDataSet.h"

#include "core/NError.h"
#include "core/NStringUtils.h"
#include "platform/Classes.h"
#include "platform/Exceptions.h"
#include "platform/SysConst.h"
#include "platform/SysUtils.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace nux {

using namespace plat;

namespace {

// A batch of 300 changes is still applied row by row; 301 make DataStoreEvent rebuild the cache
// and the order.
constexpr int ChangesApplyLimit = 300;
constexpr int RecInfoSize = 5; // the row id (4 bytes) and the bookmark flag, unaligned

} // namespace

// For strings the size decides: 50 gives a wide string field, 0 a memo, whose text GetFieldData
// leaves to a blob stream.
TFieldType MapNDataTypeToFieldType(TNDataType DataType, int Size) {
    switch (DataType) {
    case dtString:
        return Size > 0 ? ftWideString : ftMemo;
    case dtDateTime:
        return ftDateTime;
    case dtLong:
        return ftLargeint;
    case dtCurrency:
        return ftBCD;
    case dtBCD:
        return ftFMTBcd;
    case dtBinary:
        return ftBytes;
    }
    throw ENError(QStringLiteral("Неизвестный тип данных"), -1);
}

TFieldClass MapNDataTypeToFieldClass(TNDataType DataType, int Size) {
    // Taken out first, because the class wanted here is TBinaryField whatever the platform's
    // default for ftBytes is.
    if (DataType == dtBinary)
        return TBinaryField::StaticClass();
    return DefaultFieldClass(MapNDataTypeToFieldType(DataType, Size));
}

// Classes are tested by inheritance, so a descendant counts as its base. For a calculated field
// the answer decides how its cached cell is stored and read, and an unsupported class raises with
// the names needed to find the field.
TNDataType GetFieldDataType(const TField& Field) {
    if (Field.InheritsFrom(TWideStringField::StaticClass()))
        return dtString;
    if (Field.InheritsFrom(TIntegerField::StaticClass()) ||
        Field.InheritsFrom(TLargeintField::StaticClass()) || Field.InheritsFrom(TBooleanField::StaticClass()))
        return dtLong;
    if (Field.InheritsFrom(TCurrencyField::StaticClass()) || Field.InheritsFrom(TBCDField::StaticClass()))
        return dtCurrency;
    if (Field.InheritsFrom(TFMTBCDField::StaticClass()))
        return dtBCD;
    if (Field.InheritsFrom(TDateTimeField::StaticClass()))
        return dtDateTime;
    const TDataSet* dataSet = Field.DataSet();
    const QString dataSetName = dataSet ? dataSet->Name() : QString();
    if (dataSet && dataSet->Owner())
        throw ENError(QStringLiteral("Unknown FieldType Field %1 in DataSet %2 in Form %3. FieldType is %4")
                          .arg(Field.Name(), dataSetName, dataSet->Owner()->Name(), Field.ClassName()),
                      -1);
    throw ENError(QStringLiteral("Unknown FieldType Field %1 in DataSet %2. FieldType is %3")
                      .arg(Field.Name(), dataSetName, Field.ClassName()),
                  -1);
}

TNDataSet::TNDataSet(TComponent* Owner)
    : TDataSet(Owner), FStoreIndex(std::make_unique<TNDataSetIndex>(*this)) {}

TNDataSet::~TNDataSet() {
    // The data set is torn down while the store is still attached; only then is the store let go
    // and its event handler removed.
    DestroyDataSet();
    SetDataStore(nullptr);
    DetachBlobStreams();
}

QString TNDataSet::GetName() const {
    if (Owner())
        return QStringLiteral("(dataset:%1, owner:%2)").arg(Name(), Owner()->Name());
    return QStringLiteral("(dataset:%1, owner:null)").arg(Name());
}

void TNDataSet::CheckActive() {
    if (State() != dsInactive)
        return;
    QString description;
    if (Owner())
        description =
            QStringLiteral("owner.name=%1, owner.class=%2, ").arg(Owner()->Name(), Owner()->ClassName());
    else
        description = QStringLiteral("owner=null, ");
    description += QStringLiteral("name=%1, class=%2").arg(Name(), ClassName());
    DatabaseError(SysConst::SDataSetClosed.toString() + QStringLiteral(".\r\nComponent: ") + description);
}

// --- the store ---------------------------------------------------------------------------------

void TNDataSet::SetDataStore(TNDataStore* Value) {
    if (Value == FDataStore)
        return;
    // Closed while the old store is still set, since the open cursor, its cache and its order are
    // built over that store.
    if (Active())
        Close();
    // The handler captures this data set, so it is removed before the pointer to the old store is
    // lost.
    if (FDataStore && FStoreEventHandle)
        FDataStore->DeleteEvent(FStoreEventHandle);
    FStoreEventHandle = nullptr;
    FStoreIndex->SetStoreIndex(nullptr);
    FDataStore = Value;
    if (FDataStore)
        FStoreEventHandle = FDataStore->AddEvent(
            [this](TNDataStore& Store, TEventCode Code, const TNChangeData& Changes) {
                DataStoreEvent(Store, Code, Changes);
            },
            9);
    // Field definitions are derived from the store's fields, so another store makes them stale.
    FieldDefs().SetUpdated(false);
}

void TNDataSet::SetIndexFields(const QString& Value) {
    QString value = Value;
    // An empty value stands for the store's own order. Without a store it stays empty, and
    // InternalOpen refuses to open with it.
    if (value.isEmpty() && FDataStore)
        value = FDataStore->IndexFields();
    if (value == FIndexFields)
        return;
    if (FDataStore && Active()) {
        // An unknown name raises the platform's field error before anything changes.
        for (QString name : UpperCase(value).split(QLatin1Char(';'), Qt::SkipEmptyParts))
            FieldByName(name.startsWith(QLatin1Char('-')) ? name.mid(1) : name);
        // An order other than the store's can place an unfetched row anywhere, so with
        // FetchAllOnFilter the remaining rows are loaded before the order is built.
        if (value != FDataStore->IndexFields() && FetchAllOnFilter && !FDataStore->AllFetched()) {
            InUpdateBracket([&] { FDataStore->FetchAll(-1); });
        }
        FIndexFields = value;
        UpdateStoreIndex();
        // The range goes with the old index fields and is dropped along with them.
        SetRange({}, {});
        return;
    }
    FIndexFields = value;
}

// Applies a batch of row changes to the cache and the order; false when it must be rebuilt.
bool TNDataSet::ApplyChanges(const TNChangeData& Changes) {
    // The whole batch is searched before anything is touched, so a false result leaves the cache
    // and the order as they were.
    for (const TNChangeRow& change : Changes)
        if (change.Kind == crkClear)
            return false;
    // The order is told twice: here, while the cache still holds the old rows, and in
    // After_Update, once it holds the new ones.
    FStoreIndex->Before_Update(Changes);
    // A new epoch tells GetRecord that a row reference taken earlier may no longer be good.
    ++FCacheEpoch;
    for (const TNChangeRow& change : Changes) {
        int position = -1;
        if (change.Kind == crkInsert) {
            // New rows go to the end, which keeps the ids ascending as the binary search in
            // GetByRowID needs.
            FCalcFieldData.push_back({nullptr, change.RowID});
        } else if (change.Kind == crkUpdate) {
            PLAT_ASSERT(GetByRowID(change.RowID, position),
                        QStringLiteral("Внутренняя ошибка, запись изменяется в DataStore, но она "
                                       "отсутствует во внутреннем кеше DataSet-а."));
            // Only the computed row is dropped; its place and id stay, and GetCachedRow fills it
            // again from the store when it is next asked for.
            FCalcFieldData[size_t(position)].Row.reset();
        } else {
            PLAT_ASSERT(GetByRowID(change.RowID, position),
                        QStringLiteral("Внутренняя ошибка. Удаляется строка из DataStore, но она "
                                       "отсутствует во внутреннем кеше DataSet-а."));
            // Later entries move down by one, which is why each change looks its row up by id and
            // not by a position worked out beforehand.
            FCalcFieldData.erase(FCalcFieldData.begin() + position);
        }
    }
    PLAT_ASSERT(int(FCalcFieldData.size()) == FDataStore->FetchedCount(),
                QStringLiteral("TNDataSet.DataStoreEvent: Length(FCalcFieldData) = FDataStore.FetchedCount"));
    FStoreIndex->After_Update(Changes);
    return true;
}

void TNDataSet::CatchUpWithStore() {
    if (!FCursorOpen || !FDataStore)
        return;
    // Outside a bracket the store announces every change at once. Inside one, row ids only
    // grow, so an added row shows in the last one; changed rows keep their places.
    const int count = FDataStore->FetchedCount();
    // The count alone is not enough: ten rows with one deleted and one added are still ten, but
    // the last id has changed.
    if (int(FCalcFieldData.size()) == count &&
        (FDataStore->UpdateCount() == 0 || count == 0 ||
         FCalcFieldData.back().RowID == FDataStore->GetRowID(count - 1)))
        return;
    // The event still to come describes changes that this rebuild already takes in. The flag makes
    // DataStoreEvent rebuild again, so they are not applied twice.
    FRebuildPending = true;
    // A remembered place belongs to the old order.
    FKnownPlace = -1;
    ResetCacheData();
    UpdateStoreIndex();
}

void TNDataSet::DataStoreEvent(TNDataStore&, TEventCode Code, const TNChangeData& Changes) {
    if (Code == evData && FCursorOpen) {
        // An empty batch names no rows, so it calls for a rebuild. ApplyChanges stands last
        // because it alters the cache, and must not run when one of the other tests already asks
        // for a rebuild.
        if (FRebuildPending || Changes.empty() || int(Changes.size()) > ChangesApplyLimit ||
            !ApplyChanges(Changes)) {
            FRebuildPending = false;
            ResetCacheData();
            UpdateStoreIndex();
        }
        // Inserts and deletes shift places in the order, so the range limits are found again after
        // either path.
        UpdateRangePos();
    } else if (Code == evDestroy) {
        // The store is going whatever the data set is doing; its handle is gone already.
        FStoreEventHandle = nullptr;
        if (Active())
            Close();
        FDataStore = nullptr;
        FStoreIndex->SetStoreIndex(nullptr);
        return;
    } else if (Code == evClose) {
        Close();
    }
    // While FUpdating is not zero the cache has been brought up to date, but the cursor, the
    // buffers and the host's callback are left alone.
    if (FUpdating != 0)
        return;
    if (Code == evData && Active()) {
        // The edit buffer was filled from a row that may have changed, so a pending edit or insert
        // is cancelled before the records are read again.
        if (State() == dsEdit || State() == dsInsert)
            Cancel();
        UpdateCursorPos();
        int position = 0;
        // With part of the rows still unfetched, a current row that is gone and whose place lies
        // past the fetched rows gives no usable position, so the cursor goes back to the start.
        if (FDataStore->RecordCount() != FDataStore->FetchedCount() && !FindKey(position) &&
            position >= FDataStore->FetchedCount())
            InternalFirst();
        Resync(0);
        DoDataStoreChange();
    } else if (Code == evFields) {
        FieldDefs().SetUpdated(false);
    }
}

void TNDataSet::DoDataStoreChange() {
    if (OnDataStoreChange)
        OnDataStoreChange(*this);
}

// --- opening -------------------------------------------------------------------------------------

void TNDataSet::InternalOpen() {
    try {
        if (FIndexFields.isEmpty())
            throw ENError(QStringLiteral("Index fields should be set"), -1);
        if (!FDataStore)
            throw ENError(QStringLiteral("DataStore should be assigned"), -1);
        // The store is activated first, since the definitions below are made from its fields.
        FDataStore->SetActive(true);
        InternalInitFieldDefs();
        if (DefaultFields())
            CreateFields();
        BindFields(true);
        // Memo bytes are UTF-8, so every text a string cell holds comes through unchanged.
        for (TField* field : Fields())
            if (auto* memo = dynamic_cast<TMemoField*>(field))
                memo->SetEncoding(TEncoding::UTF8());
        InitCalcFields();
        // Needs the calculated fields from the line above, whose cells take part in the buffers'
        // layout.
        InitBufferPointers();
        FRangeStartEmpty = true;
        FRangeEndEmpty = true;
        InitCache();
        FCursorOpen = true; // the order is built over an open cursor
        UpdateStoreIndex();
        // An empty row means no current position: FindKey answers false for it, and the flags
        // below put the cursor before the first row.
        FCurIndexPos = TNCachedRow();
        FBeforeBOF = true;
        FAfterEOF = false;
    } catch (const ENError& e) {
        // Cleared on failure, so later store events do not touch a half-built cache. The error is
        // raised anew with the data set's name as its parameter.
        FCursorOpen = false;
        ENError error(e.Msg(), e.Info());
        error.SetParams(GetName());
        throw error;
    } catch (const std::exception& e) {
        FCursorOpen = false;
        const auto* platError = dynamic_cast<const plat::Exception*>(&e);
        ENError error(platError ? platError->Message() : QString::fromUtf8(e.what()), -1);
        error.SetParams(GetName());
        throw error;
    }
}

void TNDataSet::InternalInitFieldDefs() {
    if (!FDataStore)
        throw ENError(QStringLiteral("DataStore should be assigned ") + GetName(), -1);
    FieldDefs().Clear();
    for (TNField* field : FDataStore->Fields().UtilizedFields()) {
        if (field->DataType() == dtBinary)
            throw ENError(QStringLiteral("Неизвестный тип данных"), -1);
        const TFieldType type = MapNDataTypeToFieldType(field->DataType(), field->Length());
        // Only a wide string carries a length; the other types are defined with size 0.
        FieldDefs().Add(field->Name(), type, type == ftWideString ? field->Length() : 0, false);
    }
}

void TNDataSet::InitBufferPointers() {
    SetBookmarkSize(FDataStore->GetBookmarkSize());
    FFieldMap.clear();
    const std::vector<TNField*>& utilized = FDataStore->Fields().UtilizedFields();
    for (size_t i = 0; i < utilized.size(); ++i) {
        // Relies on the order of the enum: types after dtBCD have no support here.
        if (utilized[i]->DataType() > dtBCD)
            throw ENError(QStringLiteral("Unsupported type"), -1);
        // Field numbers start at 1, so field n finds its store slot at FFieldMap[n - 1].
        FFieldMap.push_back(int(i));
    }
    // The buffer holds the calculated area, the record info and the bookmark, in that order. With
    // 16 bytes of calculated area and an 8-byte bookmark, the info starts at 16, the bookmark at
    // 21, and the size is 29.
    FRecInfoOfs = CalcFieldsSize();
    FBookmarkOfs = FRecInfoOfs + RecInfoSize;
    FRecBufSize = FBookmarkOfs + BookmarkSize();
    // The side record is keyed by the buffer's address, so it goes before the buffer is replaced.
    if (FCalcBuf)
        FRecords.erase(FCalcBuf.get());
    FCalcRecord = nullptr;
    FCalcBuf = AllocRecordBuffer();
    // Kept as a direct pointer so that computing a row needs no lookup; it must be set again
    // whenever the scratch buffer changes.
    FCalcRecord = &FRecords[FCalcBuf.get()];
    FRangeStart.SetDataSet(*this, true);
    FRangeEnd.SetDataSet(*this, true);
}

void TNDataSet::InternalClose() {
    DetachBlobStreams();
    FreeOldRecord();
    BindFields(false);
    if (DefaultFields())
        DestroyFields();
    // The cached rows go while the calculated fields they were made for still exist.
    ResetCacheData();
    FStoreIndex->SetStoreIndex(nullptr);
    FStoreIndex->Clear();
    FCalcFields.clear();
    FCurIndexPos = TNCachedRow();
    FCursorOpen = false;
}

void TNDataSet::InitCache() {
    ++FCacheEpoch;
    FCalcFieldData.clear();
    const int count = FDataStore->FetchedCount();
    FCalcFieldData.resize(size_t(count));
    // Each entry starts with its id alone. The row itself is computed on first use, so a large
    // store costs little here.
    for (int i = 0; i < count; ++i)
        FCalcFieldData[size_t(i)].RowID = FDataStore->GetRowID(i);
}

void TNDataSet::ResetCacheData() {
    ++FCacheEpoch;
    // The entries go first: dropping them hands their rows back, and Release frees the memory only
    // when none is out.
    FCalcFieldData.clear();
    FRowPool.Release();
}

TNDataSet::TCachedRowPool::TRowPtr TNDataSet::TCachedRowPool::Take(const TNDataSet& DataSet) {
    TNCachedRow* row = nullptr;
    if (!FFree.empty()) {
        // A row given back keeps the bytes of its cached cells: they read null until computed.
        row = FFree.back();
        FFree.pop_back();
        TNCacheCells& cells = row->Cache();
        cells.resize(qsizetype(DataSet.FCalcFields.size()));
        for (qsizetype i = 0; i < cells.size(); ++i)
            ClearCell(cells[i], DataSet.FCalcFields[size_t(i)]->FDataType);
    } else {
        // Rows are cut from chunks, so one row costs no allocation of its own. A new chunk is made
        // once the last is used up.
        if (FUsed == ChunkSize) {
            FChunks.push_back(std::make_unique<TNCachedRow[]>(ChunkSize));
            FUsed = 0;
        }
        row = &FChunks.back()[FUsed++];
        row->SetDataSet(DataSet, false);
    }
    ++FOut;
    return TRowPtr(row, TGiveBack{this});
}

// Fixed-size values are set to null in place, so their bytes can be used again; a cell of any
// other type is replaced by an empty one. A cell never allocated already reads as null.
void TNDataSet::TCachedRowPool::ClearCell(TNCell& Cell, TNDataType Type) {
    if (!Cell.IsAllocated())
        return;
    switch (Type) {
    case dtLong:
        SetLong(Cell, true, 0);
        break;
    case dtCurrency:
        SetCurrency(Cell, true, Currency());
        break;
    case dtDateTime:
        SetDateTime(Cell, true, 0);
        break;
    default:
        Cell = TNCell();
        break;
    }
}

void TNDataSet::TCachedRowPool::Give(TNCachedRow* Row) {
    Row->ShareData(TNBinaryRow()); // the store row is not held on
    FFree.push_back(Row);
    --FOut;
}

void TNDataSet::TCachedRowPool::Release() {
    // A row still in use points into a chunk, so nothing is freed until all of them are back.
    if (FOut != 0)
        return;
    FChunks.clear();
    FFree = {};
    // Marks the missing last chunk as full, so the next Take allocates one.
    FUsed = ChunkSize;
}

void TNDataSet::UpdateStoreIndex() {
    InUpdateBracket([&] {
        InitCache();
        // An active filter rules out the store's index, which knows nothing of this data set's
        // filter. Without a matching index the data set keeps an order of its own over
        // FIndexFields.
        TNIndexDef* storeIndex =
            IsFilterActive() ? nullptr : FDataStore->IndexDefs().FindKey(FIndexFields, false, false);
        FStoreIndex->SetStoreIndex(storeIndex);
        if (!storeIndex)
            FStoreIndex->SetFieldNames(FIndexFields);
        // The range limits are places in the order, so they are worked out only after it is
        // settled.
        UpdateRangePos();
    });
}

bool TNDataSet::GetByRowID(qint32 RowID, int& Position) const {
    // A change is looked up several times while it is applied: the last answer is tried first.
    if (size_t(FLastRowPosition) < FCalcFieldData.size() &&
        FCalcFieldData[size_t(FLastRowPosition)].RowID == RowID) {
        Position = FLastRowPosition;
        return true;
    }
    // Row ids grow by one per row added, so without deletes a row's id tells its place, and
    // with them its place is never after that.
    auto end = FCalcFieldData.end();
    if (!FCalcFieldData.empty()) {
        // The guess is the distance from the first id. With ids 5, 7, 8, 10, looking for 8 guesses
        // 3, which holds 10, so the search covers the three entries before it and finds place 2.
        const qint64 guess = qint64(RowID) - FCalcFieldData.front().RowID;
        if (guess >= 0 && guess < qint64(FCalcFieldData.size())) {
            if (FCalcFieldData[size_t(guess)].RowID == RowID) {
                Position = FLastRowPosition = int(guess);
                return true;
            }
            end = FCalcFieldData.begin() + guess;
        }
    }
    const auto it = std::lower_bound(FCalcFieldData.begin(), end, RowID,
                                     [](const TCacheEntry& entry, qint32 id) { return entry.RowID < id; });
    // When the id is missing, Position still receives the place where the search stopped, though
    // the answer is false.
    Position = int(it - FCalcFieldData.begin());
    const bool found = it != FCalcFieldData.end() && it->RowID == RowID;
    if (found)
        FLastRowPosition = Position;
    return found;
}

// Rebuilds the cache and the order from rows already held, with no request for new ones, then puts
// the cursor back. Needs a cache that already matches the store.
void TNDataSet::SoftRefresh() {
    CheckBrowseMode();
    PLAT_ASSERT(int(FCalcFieldData.size()) == FDataStore->FetchedCount(),
                QStringLiteral("TNDataSet.SoftRefresh: Length(FCalcFieldData) = FDataStore.FetchedCount"));
    ResetCacheData();
    UpdateStoreIndex();
    UpdateCursorPos();
    Resync(0);
}

void TNDataSet::InternalRefresh() {
    // A local store has nothing to ask for, so its rows are only cached and ordered afresh;
    // otherwise the store is asked for a packet and its events do the rest.
    if (FDataStore->IsLocal()) {
        ResetCacheData();
        UpdateStoreIndex();
        return;
    }
    FDataStore->FetchNextPacket(true);
}

// --- calculated fields and the cache -------------------------------------------------------------

void TNDataSet::InitCalcFields() {
    FCalcFields.clear();
    for (TField* field : Fields()) {
        if (field->FieldKind() != fkCalculated && field->FieldKind() != fkLookup &&
            field->FieldKind() != fkInternalCalc)
            continue;
        auto info = std::make_unique<TNCalcFieldInfo>(*this);
        info->FField = field;
        info->FIndex = int(FCalcFields.size());
        info->FDataType = GetFieldDataType(*field);
        info->FLength = field->Size();
        // A lookup field may compute itself or read the other store's index directly. If neither
        // applies it keeps the kind it was created with, and CalcOneField uses the platform's
        // lookup for ckCalc.
        if (field->FieldKind() == fkLookup) {
            if (auto* external = dynamic_cast<INExternalCalcField*>(field)) {
                info->FCalcKind = ckExternalCalc;
                info->FExternalCalcField = external;
            } else if (SetupDirectLookup(*info)) {
                info->FCalcKind = ckDirectLookup;
            }
        }
        FCalcFields.push_back(std::move(info));
    }
    // Rows made for the former list of calculated fields would have cells of the wrong number and
    // types.
    ResetCacheData();
}

bool TNDataSet::SetupDirectLookup(TNCalcFieldInfo& Info) {
    TField& field = *Info.FField;
    auto* lookup = dynamic_cast<TNDataSet*>(field.LookupDataSet());
    // The shortcut reads the lookup store itself, so it must not bypass a filter or a range set on
    // the lookup data set. It also handles a single key field only.
    if (!lookup || !lookup->FDataStore || lookup->IsFilterActive() || lookup->RangeActive() ||
        field.KeyFields().contains(QLatin1Char(';')) || field.LookupKeyFields().contains(QLatin1Char(';')))
        return false;
    TNDataStore& store = *lookup->FDataStore;
    const int resultIndex = store.GetFieldIndex(field.LookupResultField());
    const int keyIndex = store.GetFieldIndex(field.LookupKeyFields());
    TField* keyField = FindField(field.KeyFields());
    // The key must be a field of the store: CalcDirectLookup uses its number to find the slot in
    // FFieldMap, and calculated fields have none.
    if (resultIndex < 0 || keyIndex < 0 || !keyField || keyField->FieldNo() <= 0)
        return false;
    QString list = field.LookupKeyFields();
    // A lookup by "CODE" asks for an index on "CODE;ID" when the store has an ID field, so rows
    // sharing a code still differ in the index.
    if (UpperCase(list) != QStringLiteral("ID") && store.Fields().FindItem(QStringLiteral("ID")))
        list += QStringLiteral(";ID");
    Info.FLookupIdx = store.IndexDefs().FindKey(list, true, true);
    PLAT_ASSERT(Info.FLookupIdx, QStringLiteral("TNDataSet.InitCalcFields: no index of the lookup store"));
    Info.FLookupResultIndex = resultIndex;
    Info.FLookupKeyIndex = keyIndex;
    Info.FKeyField = keyField;
    // Attaches the info to the store whose rows its result is taken from.
    Info.SetDataStore(&store);
    return true;
}

int TNDataSet::GetCalcFieldIndex(const QString& Name) const {
    for (const auto& info : FCalcFields)
        if (info->FField->FieldName() == Name)
            return info->FIndex;
    return -1;
}

const TNCalcFieldInfo* TNDataSet::CalcInfoOf(const TField* Field) const {
    for (const auto& info : FCalcFields)
        if (info->FField == Field)
            return info.get();
    return nullptr;
}

// Computes the row on first use. The reference holds until its entry is dropped or the cache is
// rebuilt, so callers that may run host code in between compare FCacheEpoch.
const TNCachedRow& TNDataSet::GetCachedRow(int Position) {
    if (Position < 0 || Position >= FDataStore->FetchedCount())
        throw ENError(QStringLiteral("Index out of range ") + GetName(), -1);
    PLAT_ASSERT(int(FCalcFieldData.size()) == FDataStore->FetchedCount(),
                QStringLiteral("TNDataSet.GetCachedRow: Length(FCalcFieldData) = FDataStore.FetchedCount"));
    if (!FCalcFieldData[size_t(Position)].Row)
        CalcCacheRecord(Position, true, false);
    return *FCalcFieldData[size_t(Position)].Row;
}

void TNDataSet::CalcCacheRecord(int Position, bool RecalcAll, bool RecalcNeeded) {
    TCacheEntry& entry = FCalcFieldData[size_t(Position)];
    if (entry.Row && !RecalcAll && !RecalcNeeded)
        return;
    if (!entry.Row) {
        entry.Row = FRowPool.Take(*this);
        entry.Row->ShareData(FDataStore->GetBinaryRow(Position));
        // A row fresh from the pool has no computed cells, so all of them are calculated whatever
        // the caller asked for.
        RecalcAll = true;
    }
    ComputeCacheCells(*entry.Row, RecalcAll);
}

// Computes calculated cells for row data that is not in the cache, and leaves the cache untouched.
TNCachedRow TNDataSet::ComputedRow(const TNBinaryRow& Data) {
    TNCachedRow row(*this, false);
    row.ShareData(Data);
    ComputeCacheCells(row, true);
    return row;
}

void TNDataSet::ComputeCacheCells(TNCachedRow& Row, bool RecalcAll) {
    if (FCalcFields.empty())
        return;
    // In this state ActiveRecBuf returns FCalcBuffer, so field reads during the calculation see
    // the row being computed.
    const TDataSetState saved = SetTempState(dsCalcFields);
    // The row's cells go into the scratch buffer and come back computed: a value written over
    // one of the same type reuses its bytes.
    TRecord& record = Record(FCalcBuf.get());
    record.Row = Row.Data();
    record.Cells.clear();
    const qint32 rowID = Row.RowID();
    // The row id goes into the buffer too, so GetRowID answers correctly while the fields are
    // calculated.
    std::memcpy(RecInfo(FCalcBuf.get()), &rowID, sizeof(rowID));
    // The two lists may differ in length, and only the cells both have are exchanged.
    const size_t count = std::min(record.Calc.size(), size_t(Row.Cache().size()));
    const auto exchange = [&] {
        for (size_t i = 0; i < count; ++i)
            std::swap(record.Calc[i], Row.Cache()[qsizetype(i)]);
    };
    exchange();
    try {
        CalculateCacheFields(FCalcBuf.get(), RecalcAll);
    } catch (...) {
        // The cells go back to their row on failure as well; otherwise the row would keep what the
        // scratch buffer held.
        exchange();
        RestoreState(saved);
        throw;
    }
    exchange();
    RestoreState(saved);
}

void TNDataSet::SoftRefreshCache(TNDataSetIndexList* List) {
    const int count = FDataStore->FetchedCount();
    // Brings the entries to the store's length: surplus ones are cut from the end, and missing
    // ones are added with their ids only.
    if (int(FCalcFieldData.size()) > count)
        FCalcFieldData.resize(size_t(count));
    for (int i = int(FCalcFieldData.size()); i < count; ++i)
        FCalcFieldData.push_back({nullptr, FDataStore->GetRowID(i)});
    const bool recalcNeeded =
        std::any_of(FCalcFields.begin(), FCalcFields.end(), [](const auto& info) { return info->FNeedCalc; });
    std::vector<int> accepted;
    for (int position = 0; position < count; ++position) {
        const TCacheEntry& entry = FCalcFieldData[size_t(position)];
        bool passes = true;
        if (IsFilterActive()) {
            if (entry.Row) {
                // IsFiltered answers true for a row that passes the filter, here and elsewhere,
                // despite its name.
                passes = IsFiltered(*entry.Row, FCalcBuf.get(), true);
            } else {
                // A row not yet cached is tested through a temporary one, so rows the filter
                // rejects never have their calculated fields computed.
                TNCachedRow temporary(*this, false);
                temporary.ShareData(FDataStore->GetBinaryRow(position));
                passes = IsFiltered(temporary, FCalcBuf.get(), true);
            }
        }
        if (!passes)
            continue;
        CalcCacheRecord(position, false, recalcNeeded);
        if (List)
            accepted.push_back(position);
    }
    if (!List)
        return;
    // Sorting once is the same as adding the rows one by one, and far cheaper. Rows differ in
    // their leading keys mostly, and compare by their cells only where those agree; rows that
    // compare equal refuse the order, so their relative order never matters.
    std::vector<TNOrderItem> items;
    items.reserve(accepted.size());
    for (int position : accepted)
        items.push_back({FStoreIndex->KeysOf(*FCalcFieldData[size_t(position)].Row), position});
    const auto compare = [&](const TNOrderItem& a, const TNOrderItem& b) {
        if (const auto order = a.Keys <=> b.Keys; order != 0)
            return order < 0 ? -1 : 1;
        return FStoreIndex->Compare(*FCalcFieldData[size_t(a.Position)].Row,
                                    *FCalcFieldData[size_t(b.Position)].Row);
    };
    std::sort(items.begin(), items.end(),
              [&](const TNOrderItem& a, const TNOrderItem& b) { return compare(a, b) < 0; });
    // After sorting, equal rows stand side by side, so comparing neighbours finds every duplicate.
    // The list is emptied before the error so that no partial order stays behind.
    for (size_t i = 1; i < items.size(); ++i)
        if (compare(items[i - 1], items[i]) == 0) {
            List->Clear();
            throw ENError(SBuildIndexDuplicates.toString().arg(FStoreIndex->FieldNames()), -1);
        }
    List->Assign(items);
}

void TNDataSet::CalcDirectLookup(TNCalcFieldInfo& Info, bool BinaryForm) {
    TNDataStore& store = *Info.FDataStore;
    // The key as the lookup store holds it: an N-string, whatever the locale.
    const int keyIndex = FFieldMap[size_t(Info.FKeyField->FieldNo() - 1)];
    const TRecord& record = Record(FCalcBuffer);
    const QString key =
        GetString(record.Cell(keyIndex), FDataStore->Fields().UtilizedItem(keyIndex)->DataType(), true);
    int place = -1;
    // A key missing from the lookup store gives a null result, not an error.
    if (!Info.FLookupIdx->FindByKeyWithCheck(QStringList{key}, place)) {
        Info.FField->Clear();
        return;
    }
    // The index gives a place in its own order, which has to be turned into a position in the
    // store before the row is read.
    const int position = Info.FLookupIdx->Get(place);
    const TNDataType type = store.Fields().UtilizedItem(Info.FLookupResultIndex)->DataType();
    if (type == dtBCD)
        throw ENError((BinaryForm ? SUnsupportedDatatype : SUnsupportedDataType).toString(), -1);
    const TNBinaryRow row = store.GetBinaryRow(position);
    const TNCellView cell = row.Cell(Info.FLookupResultIndex);
    TRecord& target = Record(FCalcBuffer);
    // Equal types let the cell be copied as stored. Otherwise the value goes through a Variant and
    // the field's own conversion, with null handled apart.
    if (type == Info.FDataType) {
        CopyValue(cell, target.Calc[size_t(Info.FIndex)], type);
        return;
    }
    if (cell.IsNull()) {
        Info.FField->Clear();
        return;
    }
    Info.FField->SetValue(GetVariant(cell, type, false));
}

// The answer tells whether the field is done. False means it is a plain calculated field, which
// needs the OnCalcFields handler.
bool TNDataSet::CalcOneField(TNCalcFieldInfo& Info, bool BinaryForm) {
    switch (Info.FCalcKind) {
    case ckDirectLookup:
        CalcDirectLookup(Info, BinaryForm);
        return true;
    case ckExternalCalc:
        Info.FExternalCalcField->Calculate();
        return true;
    case ckCalc:
        if (Info.FField->FieldKind() != fkLookup)
            return false;
        Info.FField->CalcLookupValue();
        return true;
    }
    return true;
}

void TNDataSet::CalculateCacheFields(TRecordBuffer Buffer, bool RecalcAll) {
    FCalcBuffer = Buffer;
    if (State() == dsInternalCalc)
        return;
    bool runCalcFields = false;
    // CalcOneField stands on the left of the "or", so it runs for each field that needs it, even
    // after an earlier one has already asked for the handler. Fields used neither in the index nor
    // in calculations are left for CalculateFields.
    for (const auto& info : FCalcFields)
        if ((info->FUseInIndex || info->FUseInCalc) && (RecalcAll || info->FNeedCalc))
            runCalcFields = !CalcOneField(*info, false) || runCalcFields;
    if (runCalcFields)
        DoOnCalcFields();
}

void TNDataSet::CalculateFields(TRecordBuffer Buffer) {
    FCalcBuffer = Buffer;
    // In dsInternalCalc the cells are kept and only the handler runs; in other states they are
    // cleared and every field is computed again.
    if (State() != dsInternalCalc) {
        ClearCalcFields(Buffer);
        for (const auto& info : FCalcFields)
            CalcOneField(*info, true);
    }
    DoOnCalcFields();
}

void TNDataSet::ClearCalcFields(TRecordBuffer Buffer) {
    Record(Buffer).Calc.assign(FCalcFields.size(), TNCell());
}

// --- reading -------------------------------------------------------------------------------------

int TNDataSet::IndexCount() const {
    return FStoreIndex->GetRecordCount();
}

const TNCachedRow& TNDataSet::RowAt(int Position) {
    return GetCachedRow(FStoreIndex->Get(Position));
}

// False leaves in Position the place the search gave, or 0 without a current row. GetRecord goes
// on from that place.
bool TNDataSet::FindKey(int& Position) const {
    Position = 0;
    if (FCurIndexPos.IsEmpty())
        return false;
    return FStoreIndex->Find(FCurIndexPos, Position);
}

bool TNDataSet::EndReachable() const {
    // With an upper bound, or with all rows fetched, FRangeEndIndex can be trusted as the last
    // place. Otherwise more rows may follow, and the callers fetch as they go.
    return !FRangeEndEmpty || FDataStore->AllFetched();
}

bool TNDataSet::CanFetch() const {
    // A locked store must not be asked for more, even when its total exceeds what it holds.
    return !FDataStore->FetchLocked() && FDataStore->RecordCount() > FDataStore->FetchedCount();
}

void TNDataSet::FetchOnePacket() {
    if (!CanFetch())
        return;
    InUpdateBracket([&] { FDataStore->FetchNextPacket(false); });
}

TNDataSet::TRecord& TNDataSet::Record(TRecordBuffer Buffer) {
    // The scratch buffer of the calculations is asked for on every row computed.
    TRecord& record = Buffer == FCalcBuf.get() && FCalcRecord ? *FCalcRecord : FRecords[Buffer];
    // The number of calculated fields may have changed since the record was made, and later code
    // uses their index without a check.
    if (record.Calc.size() != FCalcFields.size())
        record.Calc.resize(FCalcFields.size());
    return record;
}

const TNDataSet::TRecord* TNDataSet::FindRecord(TRecordBuffer Buffer) const {
    // Only looks: unlike Record it never creates an entry, so an unknown buffer gives null.
    if (Buffer == FCalcBuf.get() && FCalcRecord)
        return FCalcRecord;
    const auto it = FRecords.find(Buffer);
    return it == FRecords.end() ? nullptr : &it->second;
}

void TNDataSet::RecordToBuffer(const TNCachedRow& Row, TRecordBuffer Buffer) {
    TRecord& record = Record(Buffer);
    record.Row = Row.Data();
    record.Cells.clear();
    for (size_t i = 0; i < record.Calc.size() && i < size_t(Row.Cache().size()); ++i)
        record.Calc[i] = Row.Cache()[qsizetype(i)];
    const qint32 rowID = Row.RowID();
    std::memcpy(RecInfo(Buffer), &rowID, sizeof(rowID));
}

const TNCachedRow& TNDataSet::RowToBuffer(int Position, TRecordBuffer Buffer) {
    const int storePosition = FStoreIndex->Get(Position);
    const TNCachedRow& row = GetCachedRow(storePosition);
    // Wipes what an earlier record left in the buffer before the id, the flag and the bookmark are
    // written.
    std::memset(Buffer, 0, size_t(FRecBufSize));
    RecordToBuffer(row, Buffer);
    // Byte 4 follows the four bytes of the row id and holds the bookmark flag.
    RecInfo(Buffer)[4] = quint8(bfCurrent);
    PLAT_ASSERT(FDataStore->GetRowID(storePosition) == row.RowID(),
                QStringLiteral("TNDataSet.GetRecord: the row is not in the store"));
    const TBookmark bookmark = FDataStore->GetBookmark(storePosition);
    std::memcpy(Buffer + FBookmarkOfs, bookmark.constData(),
                size_t(std::min<qsizetype>(bookmark.size(), BookmarkSize())));
    // Comes last, as the handlers it may run read the row through this buffer. They may also
    // change the store, so the returned row has to be checked against the epoch.
    GetCalcFields(Buffer);
    return row;
}

TGetResult TNDataSet::GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool) {
    CatchUpWithStore();
    // The remembered place serves one call only, since any later change could make it wrong.
    const int known = std::exchange(FKnownPlace, -1);
    int p = 0;
    const TNCachedRow* current = nullptr;
    const quint64 epoch = FCacheEpoch;
    const bool reachable = EndReachable();
    switch (GetMode) {
    case gmCurrent: {
        // On either edge there is no current row, whatever FCurIndexPos still holds.
        if (FBeforeBOF || FAfterEOF)
            return grError;
        if (known >= 0)
            p = known;
        else if (!FindKey(p))
            return grError;
        // The row may have left the range since the cursor was put on it, so both limits are
        // checked.
        if (!CheckForRange(FCurIndexPos, true, true))
            return grError;
        current = &RowToBuffer(p, Buffer);
        if (!IsFiltered(*current, Buffer, false))
            return grError;
        break;
    }
    case gmNext: {
        if (FAfterEOF && !FBeforeBOF)
            return grError;
        if (reachable) {
            if (FBeforeBOF) {
                p = FRangeStartIndex;
                // An empty range has its end before its start, such as 3 and 2, and moves the
                // cursor straight to the end.
                if (p > FRangeEndIndex) {
                    FBeforeBOF = false;
                    FAfterEOF = true;
                    return grError;
                }
            } else {
                // A current row at 4 leads to 5. If it is no longer in the order, the place found
                // is taken as it is, so the row now standing there is not skipped.
                if (FindKey(p))
                    ++p;
                if (p > FRangeEndIndex) {
                    FAfterEOF = true;
                    return grError;
                }
            }
        } else {
            if (FBeforeBOF) {
                p = FRangeStartIndex;
                while (p >= IndexCount() && CanFetch())
                    FetchOnePacket();
            } else {
                for (;;) {
                    // Looked up again after each packet, since new rows may sort before the
                    // current one and move it.
                    if (FindKey(p))
                        ++p;
                    if (p < IndexCount() || !CanFetch())
                        break;
                    FetchOnePacket();
                }
            }
            if (p >= IndexCount()) {
                FAfterEOF = true;
                FBeforeBOF = false;
                return grError;
            }
            if (!CheckForRange(RowAt(p), true, false))
                return grError;
        }
        current = &RowToBuffer(p, Buffer);
        break;
    }
    case gmPrior: {
        if (FBeforeBOF && !FAfterEOF)
            return grError;
        if (FAfterEOF) {
            // The last row is unknown until everything is loaded, so going back from the end
            // fetches all remaining packets.
            if (!reachable)
                while (CanFetch())
                    FetchOnePacket();
            p = reachable ? FRangeEndIndex : IndexCount() - 1;
        } else {
            // The place is used whether or not the row was found: from 4 the step goes to 3, and
            // from 0 to -1, which the next test takes as the beginning.
            FindKey(p);
            --p;
        }
        if (p < FRangeStartIndex || p < 0) {
            FBeforeBOF = true;
            return grError;
        }
        if (!reachable && !CheckForRange(RowAt(p), false, true))
            return grError;
        // A step back from a row in the range cannot leave it at its end.
        PLAT_ASSERT(!reachable || FAfterEOF || CheckForRange(RowAt(p), true, false),
                    QStringLiteral("TNDataSet.GetRecord: Сюда заходить мы не должны в принципе"));
        current = &RowToBuffer(p, Buffer);
        break;
    }
    }
    // Both marks are cleared only once a row has been read; the failing paths above leave by
    // themselves.
    FBeforeBOF = false;
    FAfterEOF = false;
    // Cached rows stay where they are until the cache is rebuilt, which an event handler of the
    // host may have done on the way here.
    FCurIndexPos = epoch == FCacheEpoch ? *current : RowAt(p);
    return grOK;
}

int TNDataSet::GetRecordCount() {
    CheckActive();
    CatchUpWithStore();
    // Limits 2 and 5 count 4 rows, and 3 and 2 count none. When the end is not yet known, the
    // store's total is used, including rows not fetched so far.
    if (EndReachable())
        return FRangeEndIndex - FRangeStartIndex + 1;
    return FDataStore->RecordCount() - FRangeStartIndex;
}

int TNDataSet::GetRecNo() {
    CheckActive();
    CatchUpWithStore();
    const TRecordBuffer buffer = ActiveRecBuf();
    const TRecord* record = buffer ? FindRecord(buffer) : nullptr;
    if (!record || record->Row.IsNull())
        return -1;
    TNCachedRow row(*this, false);
    row.ShareData(record->Row);
    // The computed cells are copied as well, because the order may compare by calculated fields.
    row.Cache() = TNCacheCells(record->Calc.begin(), record->Calc.end());
    int position = 0;
    FStoreIndex->Find(row, position);
    // Place 5 in a range starting at 2 is record 5 + 1 - 2 = 4. A row missing from the order is
    // numbered by the place it would take, at most one past the last.
    return std::min(position, IndexCount()) + 1 - FRangeStartIndex;
}

void TNDataSet::SetRecNo(int Value) {
    CheckActive();
    CatchUpWithStore();
    if (GetRecordCount() < 1)
        return;
    // The reverse of GetRecNo: record 4 in a range starting at 2 is place 5. Values too large or
    // too small are moved to the nearest row.
    int p = Value - 1 + FRangeStartIndex;
    if (EndReachable()) {
        p = std::min(p, FRangeEndIndex);
    } else {
        // Rows up to the wanted place are fetched first. The loop also ends when the store cannot
        // fetch, and the limit below then takes the last row held.
        while (FDataStore->FetchedCount() <= p && !FDataStore->AllFetched() && CanFetch())
            FetchOnePacket();
        p = std::min({p, FDataStore->RecordCount() - 1, IndexCount() - 1});
    }
    p = std::max(p, 0);
    if (p >= IndexCount())
        return;
    DoBeforeScroll();
    FCurIndexPos = RowAt(p);
    FBeforeBOF = false;
    FAfterEOF = false;
    Resync(rmExact);
    DoAfterScroll();
}

// --- record buffers ------------------------------------------------------------------------------

TRecordBufferPtr TNDataSet::AllocRecordBuffer() {
    // The final brackets zero the memory. At least one byte is allocated, so each buffer has an
    // address that can serve as its key in FRecords.
    return TRecordBufferPtr(new quint8[size_t(std::max(FRecBufSize, 1))]());
}

void TNDataSet::FreeRecordBuffer(TRecordBufferPtr& Buffer) {
    // The entry goes before the memory: a later buffer at the same address would otherwise find
    // the old record.
    FRecords.erase(Buffer.get());
    Buffer.reset();
}

void TNDataSet::InternalInitRecord(TRecordBuffer Buffer) {
    std::memset(Buffer, 0, size_t(FRecBufSize));
    FRecords.erase(Buffer);
}

qint32 TNDataSet::BufferRowID(TRecordBuffer Buffer) const {
    qint32 id = 0;
    // The id lies unaligned in the buffer, so it is copied out and not read through a typed
    // pointer.
    std::memcpy(&id, RecInfo(Buffer), sizeof(id));
    return id;
}

const TNBinaryRow* TNDataSet::BufferRow(TRecordBuffer Buffer) const {
    const TRecord* record = FindRecord(Buffer);
    return !record || record->Row.IsNull() ? nullptr : &record->Row;
}

TRecordBuffer TNDataSet::ActiveRecBuf() {
    // A view may have put its own buffer in place; it is then used even when the data set counts
    // as empty.
    if (ActiveBufferOverridden() && (State() == dsBrowse || State() == dsEdit || State() == dsInsert))
        return ActiveBuffer();
    switch (State()) {
    case dsBrowse:
    case dsInternalCalc:
        return IsEmpty() ? nullptr : ActiveBuffer();
    case dsEdit:
    case dsInsert:
    case dsNewValue:
        return ActiveBuffer();
    // The next states read from buffers that are not the active one: the row being calculated, the
    // row being filtered, and the copy kept for old values.
    case dsCalcFields:
        return FCalcBuffer;
    case dsFilter:
        return FFilterBuffer;
    case dsOldValue:
        return FOldRecord.get();
    default:
        return nullptr;
    }
}

// --- bookmarks -----------------------------------------------------------------------------------

void TNDataSet::GetBookmarkData(TRecordBuffer Buffer, std::span<quint8> Data) {
    // Copies no more than the shorter of the two sizes, as SetBookmarkData does.
    std::memcpy(Data.data(), Buffer + FBookmarkOfs, std::min(Data.size(), size_t(BookmarkSize())));
}

TBookmarkFlag TNDataSet::GetBookmarkFlag(TRecordBuffer Buffer) {
    return TBookmarkFlag(RecInfo(Buffer)[4]);
}

void TNDataSet::SetBookmarkData(TRecordBuffer Buffer, std::span<const quint8> Data) {
    std::memcpy(Buffer + FBookmarkOfs, Data.data(), std::min(Data.size(), size_t(BookmarkSize())));
}

void TNDataSet::SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Flag) {
    RecInfo(Buffer)[4] = quint8(Flag);
}

void TNDataSet::InternalFirst() {
    // Only the marks are set. GetRecord finds the actual row when it is next asked to move.
    FBeforeBOF = true;
    FAfterEOF = false;
}

void TNDataSet::InternalLast() {
    FBeforeBOF = false;
    FAfterEOF = true;
}

void TNDataSet::InternalSetToRecord(TRecordBuffer Buffer) {
    // Goes by the bookmark stored in the buffer, so the buffer must have been filled by
    // RowToBuffer or SetBookmarkData.
    InternalGotoBookmark(std::span<const quint8>(Buffer + FBookmarkOfs, size_t(BookmarkSize())));
}

void TNDataSet::InternalGotoBookmark(std::span<const quint8> Bookmark) {
    CatchUpWithStore();
    int position = -1;
    const TBookmark bookmark(reinterpret_cast<const char*>(Bookmark.data()), qsizetype(Bookmark.size()));
    // An unknown bookmark leaves the cursor where it was, without an error.
    if (!FDataStore->FindBookmark(bookmark, position))
        return;
    FCurIndexPos = GetCachedRow(position);
    FBeforeBOF = false;
    FAfterEOF = false;
}

bool TNDataSet::BookmarkValid(const TBookmark& Bookmark) {
    CheckActive();
    CatchUpWithStore();
    int position = -1;
    if (Bookmark.isEmpty() || !FDataStore->FindBookmark(Bookmark, position))
        return false;
    const TNCachedRow& row = GetCachedRow(position);
    // A bookmark may name a row the store holds but this data set does not show, so the range is
    // tested and then the filter, unless BookmarkValidIgnoreFilter is set.
    if (!CheckForRange(row, true, true))
        return false;
    return !Filtered() || BookmarkValidIgnoreFilter || IsFiltered(row, TempBuffer(), true);
}

int TNDataSet::CompareBookmarks(const TBookmark& Bookmark1, const TBookmark& Bookmark2) {
    if (Bookmark1.isEmpty() && Bookmark2.isEmpty())
        return 0;
    // Empty bookmarks sort after all others, and two empty ones are equal. The rest compare by
    // their text form, which need not follow the order of the rows.
    if (Bookmark1.isEmpty())
        return 1;
    if (Bookmark2.isEmpty())
        return -1;
    return BookmarkToStr(Bookmark1).compare(BookmarkToStr(Bookmark2));
}

qint32 TNDataSet::GetRowID() {
    CheckActive();
    const TRecordBuffer buffer = ActiveRecBuf();
    // An inserted record has no store row yet, so the answer is -1 and not the zero its cleared
    // buffer would give.
    return buffer && BufferRow(buffer) ? BufferRowID(buffer) : -1;
}

int TNDataSet::GetStoreRecordIndex() {
    const qint32 rowID = GetRowID();
    int position = -1;
    return rowID >= 0 && FDataStore->GetByRowID(rowID, position) ? position : -1;
}

qint32 TNDataSet::BookmarkToRowID(const TBookmark& Bookmark) {
    int position = -1;
    // An unknown bookmark gives -1 here, while RowIDToBookmark raises for an unknown id.
    if (!FDataStore || Bookmark.isEmpty() || !FDataStore->FindBookmark(Bookmark, position))
        return -1;
    return FDataStore->GetRowID(position);
}

TBookmark TNDataSet::RowIDToBookmark(qint32 RowID) {
    int position = -1;
    if (!FDataStore || !FDataStore->GetByRowID(RowID, position))
        throw ENError(QStringLiteral("Запись с заданным RowID не найдена в DataStore:") + GetName(), -1);
    return FDataStore->GetBookmark(position);
}

bool TNDataSet::BookmarkEquals(const TBookmark& A, const TBookmark& B) {
    if (A.constData() == B.constData() && A.size() == B.size())
        return true;
    return !A.isEmpty() && !B.isEmpty() && A == B;
}

// --- field values --------------------------------------------------------------------------------

TNDataType TNDataSet::StoreFieldType(int FieldNo) const {
    // The field number counts from 1 and must belong to a store field; calculated fields have no
    // entry in the map.
    return FDataStore->Fields().UtilizedItem(FFieldMap[size_t(FieldNo - 1)])->DataType();
}

bool TNDataSet::GetFieldData(const TField* Field, TValueBuffer Buffer) {
    return GetFieldData(Field, Buffer, true);
}

bool TNDataSet::GetFieldData(int FieldNo, TValueBuffer Buffer) {
    const TField* field = FieldByNumber(FieldNo);
    return field ? GetFieldData(field, Buffer, true) : false;
}

bool TNDataSet::GetFieldData(const TField* Field, TValueBuffer Buffer, bool NativeFormat) {
    const TRecordBuffer buffer = ActiveRecBuf();
    if (!buffer)
        return false;
    // Filtering runs before calculated cells are computed, so a filter may read store fields only.
    if (State() == dsFilter && Field->FieldNo() <= 0)
        throw ENError(SOnlyDataFieldsWhileFiltering.toString(), -1);
    const TRecord* record = FindRecord(buffer);
    if (!record)
        return false;
    if (Field->FieldNo() > 0) {
        PLAT_ASSERT(Field->FieldNo() - 1 < int(FFieldMap.size()),
                    QStringLiteral("TNDataSet: no slot of the field"));
        const int fieldIndex = FFieldMap[size_t(Field->FieldNo() - 1)];
        const TNField& storeField = *FDataStore->Fields().UtilizedItem(fieldIndex);
        const TNCellView cell = record->Cell(fieldIndex);
        // For a memo the answer says only whether there is a text, and the buffer is left
        // untouched.
        if (storeField.DataType() == dtString && storeField.Length() == 0)
            return !cell.IsNull(); // a memo's text comes through a blob stream
        return ReadCell(Field, storeField.DataType(), cell, Buffer, NativeFormat);
    }
    const TNCalcFieldInfo* info = CalcInfoOf(Field);
    PLAT_ASSERT(info, QStringLiteral("TNDataSet.GetFieldData: no slot of the calculated field"));
    // A record made before this calculated field existed has no cell for it, which reads as null.
    if (size_t(info->FIndex) >= record->Calc.size())
        return false;
    return ReadCell(Field, info->FDataType, record->Calc[size_t(info->FIndex)].View(), Buffer, NativeFormat);
}

// The cell in the buffer form of the field's class; NativeFormat False asks for the stored form.
bool TNDataSet::ReadCell(const TField* Field, TNDataType Type, TNCellView Cell, TValueBuffer Buffer,
                         bool NativeFormat) {
    if (Cell.IsNull())
        return false;
    // An empty buffer asks only whether there is a value.
    if (Buffer.empty())
        return true;
    const auto copyOut = [&](const auto& value) {
        std::memcpy(Buffer.data(), &value, std::min(Buffer.size(), sizeof(value)));
        return true;
    };
    const auto convertOut = [&](const auto& value) {
        const TConstValueBuffer bytes(reinterpret_cast<const quint8*>(&value), sizeof(value));
        if (NativeFormat)
            DataConvert(Field, bytes, Buffer, true);
        else
            std::memcpy(Buffer.data(), bytes.data(), std::min(Buffer.size(), bytes.size()));
        return true;
    };
    switch (Type) {
    case dtString: {
        const QString text = NStringToString(GetStr(Cell));
        // Counts UTF-16 units and keeps room for the closing zero: a 10-byte buffer takes 4 units.
        // Below 2 bytes the count is -1 and nothing is written.
        const qsizetype count = std::min<qsizetype>(text.size(), qsizetype(Buffer.size() / 2) - 1);
        if (count < 0)
            return true;
        std::memcpy(Buffer.data(), text.utf16(), size_t(count) * 2);
        std::memset(Buffer.data() + count * 2, 0, 2);
        return true;
    }
    case dtLong: {
        const qint64 value = GetLong(Cell);
        // The most common class first: a boolean field is never a large integer one.
        if (Field->InheritsFrom(TLargeintField::StaticClass()))
            return copyOut(value);
        // True is written as -1, all bits set, in the 16-bit boolean form.
        if (Field->InheritsFrom(TBooleanField::StaticClass()))
            return copyOut(qint16(value != 0 ? -1 : 0));
        if (Field->DataSize() >= 8)
            return copyOut(value);
        // The other integer classes are written in their own width, so a 2-byte field does not
        // receive four bytes.
        if (Field->DataSize() == 2)
            return copyOut(qint16(value));
        return copyOut(qint32(value));
    }
    case dtDateTime:
        return convertOut(GetDateTime(Cell));
    case dtCurrency:
        // A currency field of the float family expects a double in its buffer, so the stored
        // currency is converted first.
        if (Field->InheritsFrom(TFloatField::StaticClass()))
            return copyOut(GetCurrency(Cell).ToDouble());
        return convertOut(GetCurrency(Cell));
    case dtBCD: {
        TBcd value;
        GetBCD(Cell, value);
        return copyOut(value);
    }
    case dtBinary:
        break;
    }
    throw ENError(SUnknownType.toString(), -1);
}

// --- record access for views ---------------------------------------------------------------------

int TNDataSet::HeldRecordCount() {
    if (!Active())
        return 0;
    CatchUpWithStore();
    // Counts rows already held and never fetches. While the end is not known, the last row in the
    // order stands in for it.
    const int last = EndReachable() ? FRangeEndIndex : IndexCount() - 1;
    return std::max(0, last - FRangeStartIndex + 1);
}

bool TNDataSet::ReadHeldRecord(int Index, TRecordBuffer Buffer) {
    // Index counts from the start of the range, so 0 is the row at FRangeStartIndex. Reading does
    // not move the cursor.
    if (!Active() || Index < 0 || Index >= HeldRecordCount())
        return false;
    RowToBuffer(FRangeStartIndex + Index, Buffer);
    return true;
}

int TNDataSet::HeldRecordIndex(TRecordBuffer Buffer) {
    CatchUpWithStore();
    const TNBinaryRow* row = BufferRow(Buffer);
    if (!row)
        return -1;
    int storePosition = -1;
    // The row goes from its id to the store position, then to its place in the order, then to an
    // index within the range. A failure at any step gives -1.
    if (!FDataStore->GetByRowID(row->RowID(), storePosition) || storePosition >= int(FCalcFieldData.size()))
        return -1;
    int position = -1;
    // The place found must lead back to the same store row; otherwise another row stands there, or
    // this one is filtered out.
    if (!FStoreIndex->Find(GetCachedRow(storePosition), position) ||
        FStoreIndex->Get(position) != storePosition)
        return -1;
    const int index = position - FRangeStartIndex;
    return index >= 0 && index < HeldRecordCount() ? index : -1;
}

bool TNDataSet::CanFetchMore() {
    // With a known end of the range more rows could not add to the view, even if the store has
    // some left.
    return Active() && !EndReachable() && CanFetch();
}

void TNDataSet::FetchMore() {
    // One packet per call, so a view can load rows as it scrolls.
    if (CanFetchMore())
        FetchOnePacket();
}

} // namespace nux
