#include "data/NDataSet.h"

#include "core/NError.h"
#include "core/NStringUtils.h"
#include "platform/Classes.h"
#include "platform/Exceptions.h"
#include "platform/SysConst.h"

#include <algorithm>
#include <cstring>

namespace nux {

using namespace plat;

namespace {

constexpr int ChangesApplyLimit = 300;
constexpr int RecInfoSize = 5; // the row id (4 bytes) and the bookmark flag, unaligned

} // namespace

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
    if (DataType == dtBinary)
        return TBinaryField::StaticClass();
    return DefaultFieldClass(MapNDataTypeToFieldType(DataType, Size));
}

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

TNDataSet::TNDataSet(TComponent* Owner) : TDataSet(Owner) {}

TNDataSet::~TNDataSet() {
    DestroyDataSet();
    SetDataStore(nullptr);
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
    if (Active())
        Close();
    if (FDataStore && FStoreEventHandle)
        FDataStore->DeleteEvent(FStoreEventHandle);
    FStoreEventHandle = nullptr;
    FStoreIndex = nullptr;
    FDataStore = Value;
    if (FDataStore)
        FStoreEventHandle = FDataStore->AddEvent(
            [this](TNDataStore& Store, TEventCode Code, const TNChangeData& Changes) {
                DataStoreEvent(Store, Code, Changes);
            },
            9);
    FieldDefs().SetUpdated(false);
}

void TNDataSet::SetIndexFields(const QString& Value) {
    QString value = Value;
    if (value.isEmpty() && FDataStore)
        value = FDataStore->IndexFields();
    if (value == FIndexFields)
        return;
    if (FDataStore && Active()) {
        if (value != FDataStore->IndexFields() && FetchAllOnFilter) {
            BeginUpdate();
            try {
                while (!FDataStore->AllFetched() && !FDataStore->FetchLocked() &&
                       FDataStore->FetchNextPacket(false)) {
                }
            } catch (...) {
                EndUpdate();
                throw;
            }
            EndUpdate();
        }
        FIndexFields = value;
        UpdateStoreIndex();
        First();
        return;
    }
    FIndexFields = value;
}

void TNDataSet::DataStoreEvent(TNDataStore&, TEventCode Code, const TNChangeData& Changes) {
    if (Code == evData && FCursorOpen) {
        if (Changes.empty() || int(Changes.size()) > ChangesApplyLimit) {
            UpdateStoreIndex();
        } else {
            for (const TNChangeRow& change : Changes) {
                int position = -1;
                if (change.Kind == crkClear) {
                    InitCache();
                    break;
                }
                if (change.Kind == crkInsert) {
                    FCalcFieldData.push_back({TNBinaryRow(), change.RowID});
                } else if (change.Kind == crkUpdate) {
                    PLAT_ASSERT(GetByRowID(change.RowID, position),
                                QStringLiteral("Внутренняя ошибка, запись изменяется в DataStore, но она "
                                               "отсутствует во внутреннем кеше DataSet-а."));
                    FCalcFieldData[size_t(position)].Row = TNBinaryRow();
                } else {
                    PLAT_ASSERT(GetByRowID(change.RowID, position),
                                QStringLiteral("Внутренняя ошибка. Удаляется строка из DataStore, но она "
                                               "отсутствует во внутреннем кеше DataSet-а."));
                    FCalcFieldData.erase(FCalcFieldData.begin() + position);
                }
            }
            PLAT_ASSERT(int(FCalcFieldData.size()) == FDataStore->FetchedCount(),
                        QStringLiteral("TNDataSet.DataStoreEvent: Length(FCalcFieldData) = "
                                       "FDataStore.FetchedCount"));
        }
    } else if (Code == evDestroy) {
        // The store is going whatever the data set is doing; its handle is gone already.
        FStoreEventHandle = nullptr;
        if (Active())
            Close();
        FDataStore = nullptr;
        FStoreIndex = nullptr;
        return;
    } else if (Code == evClose) {
        Close();
    }
    if (FUpdating != 0)
        return;
    if (Code == evData && Active()) {
        if (State() == dsEdit || State() == dsInsert)
            Cancel();
        UpdateCursorPos();
        int position = 0;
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
        FDataStore->SetActive(true);
        InternalInitFieldDefs();
        if (DefaultFields())
            CreateFields();
        BindFields(true);
        InitBufferPointers();
        UpdateStoreIndex();
        FCurIndexPos = TNBinaryRow();
        FBeforeBOF = true;
        FAfterEOF = false;
        FCursorOpen = true;
    } catch (const ENError& e) {
        ENError error(e.Message(), e.Info());
        error.SetParams(GetName());
        throw error;
    } catch (const std::exception& e) {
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
        FieldDefs().Add(field->Name(), type, type == ftWideString ? field->Length() : 0, false);
    }
}

void TNDataSet::InitBufferPointers() {
    SetBookmarkSize(FDataStore->GetBookmarkSize());
    FFieldMap.clear();
    const std::vector<TNField*>& utilized = FDataStore->Fields().UtilizedFields();
    for (size_t i = 0; i < utilized.size(); ++i) {
        if (utilized[i]->DataType() > dtBCD)
            throw ENError(QStringLiteral("Unsupported type"), -1);
        FFieldMap.push_back(int(i));
    }
    FRecInfoOfs = CalcFieldsSize();
    FBookmarkOfs = FRecInfoOfs + RecInfoSize;
    FRecBufSize = FBookmarkOfs + BookmarkSize();
}

void TNDataSet::InternalClose() {
    BindFields(false);
    if (DefaultFields())
        DestroyFields();
    FCalcFieldData.clear();
    FCurIndexPos = TNBinaryRow();
    FCursorOpen = false;
}

void TNDataSet::InitCache() {
    FCalcFieldData.clear();
    const int count = FDataStore->FetchedCount();
    FCalcFieldData.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        FCalcFieldData.push_back({TNBinaryRow(), FDataStore->GetRowID(i)});
}

void TNDataSet::UpdateStoreIndex() {
    BeginUpdate();
    try {
        InitCache();
        // Without an index of its own over the fields the store is asked to keep one.
        FStoreIndex = FDataStore->IndexDefs().FindKey(FIndexFields, false, false);
        if (!FStoreIndex)
            FStoreIndex = FDataStore->IndexDefs().FindKey(FIndexFields, false, true);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

bool TNDataSet::GetByRowID(qint32 RowID, int& Position) const {
    const auto it = std::lower_bound(FCalcFieldData.begin(), FCalcFieldData.end(), RowID,
                                     [](const TCacheEntry& entry, qint32 id) { return entry.RowID < id; });
    Position = int(it - FCalcFieldData.begin());
    return it != FCalcFieldData.end() && it->RowID == RowID;
}

void TNDataSet::SoftRefresh() {
    CheckBrowseMode();
    PLAT_ASSERT(int(FCalcFieldData.size()) == FDataStore->FetchedCount(),
                QStringLiteral("TNDataSet.SoftRefresh: Length(FCalcFieldData) = FDataStore.FetchedCount"));
    UpdateStoreIndex();
    UpdateCursorPos();
    Resync(0);
}

void TNDataSet::InternalRefresh() {
    if (FDataStore->IsLocal()) {
        UpdateStoreIndex();
        return;
    }
    FDataStore->FetchNextPacket(true);
}

// --- reading -------------------------------------------------------------------------------------

int TNDataSet::IndexCount() const {
    return FStoreIndex ? FStoreIndex->Count() : 0;
}

const TNBinaryRow& TNDataSet::RowAt(int Position) {
    const int storePosition = FStoreIndex->Get(Position);
    PLAT_ASSERT(storePosition >= 0 && storePosition < int(FCalcFieldData.size()),
                QStringLiteral("TNDataSet: the row of the sort position is not held"));
    TCacheEntry& entry = FCalcFieldData[size_t(storePosition)];
    if (entry.Row.IsNull())
        entry.Row = FDataStore->GetBinaryRow(storePosition);
    return entry.Row;
}

bool TNDataSet::FindKey(int& Position) const {
    Position = 0;
    if (FCurIndexPos.IsNull() || !FStoreIndex)
        return false;
    return FStoreIndex->FindBinaryRow(FCurIndexPos, Position);
}

bool TNDataSet::EndReachable() const {
    return FDataStore->AllFetched();
}

bool TNDataSet::CanFetch() const {
    return !FDataStore->FetchLocked() && FDataStore->RecordCount() > FDataStore->FetchedCount();
}

void TNDataSet::FetchOnePacket() {
    if (!CanFetch())
        return;
    BeginUpdate();
    try {
        FDataStore->FetchNextPacket(false);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TNDataSet::RowToBuffer(int Position, TRecordBuffer Buffer) {
    const TNBinaryRow& row = RowAt(Position);
    std::memset(Buffer, 0, size_t(FRecBufSize));
    FBufferRows[Buffer] = row;
    const qint32 rowID = row.RowID();
    std::memcpy(RecInfo(Buffer), &rowID, sizeof(rowID));
    RecInfo(Buffer)[4] = quint8(bfCurrent);
    int storePosition = -1;
    PLAT_ASSERT(FDataStore->GetByRowID(rowID, storePosition),
                QStringLiteral("TNDataSet.GetRecord: the row is not in the store"));
    const TBookmark bookmark = FDataStore->GetBookmark(storePosition);
    std::memcpy(Buffer + FBookmarkOfs, bookmark.constData(),
                size_t(std::min<qsizetype>(bookmark.size(), BookmarkSize())));
    GetCalcFields(Buffer);
}

TGetResult TNDataSet::GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool) {
    int p = 0;
    const bool reachable = EndReachable();
    switch (GetMode) {
    case gmCurrent: {
        if (FBeforeBOF || FAfterEOF || !FindKey(p))
            return grError;
        break;
    }
    case gmNext: {
        if (FAfterEOF && !FBeforeBOF)
            return grError;
        if (reachable) {
            if (FBeforeBOF) {
                p = 0;
                if (p > IndexCount() - 1) {
                    FBeforeBOF = false;
                    FAfterEOF = true;
                    return grError;
                }
            } else {
                if (FindKey(p))
                    ++p;
                if (p > IndexCount() - 1) {
                    FAfterEOF = true;
                    return grError;
                }
            }
            break;
        }
        if (FBeforeBOF) {
            p = 0;
            while (p >= IndexCount()) {
                if (!CanFetch())
                    break;
                FetchOnePacket();
            }
        } else {
            for (;;) {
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
        break;
    }
    case gmPrior: {
        if (FBeforeBOF && !FAfterEOF)
            return grError;
        if (FAfterEOF) {
            if (!reachable)
                while (CanFetch())
                    FetchOnePacket();
            p = IndexCount() - 1;
        } else {
            FindKey(p);
            --p;
        }
        if (p < 0) {
            FBeforeBOF = true;
            return grError;
        }
        break;
    }
    }
    RowToBuffer(p, Buffer);
    FBeforeBOF = false;
    FAfterEOF = false;
    FCurIndexPos = FBufferRows[Buffer];
    return grOK;
}

int TNDataSet::GetRecordCount() {
    CheckActive();
    if (EndReachable())
        return IndexCount();
    return FDataStore->RecordCount();
}

int TNDataSet::GetRecNo() {
    CheckActive();
    const TRecordBuffer buffer = ActiveRecBuf();
    const TNBinaryRow* row = buffer ? BufferRow(buffer) : nullptr;
    if (!row)
        return -1;
    int position = 0;
    FStoreIndex->FindBinaryRow(*row, position);
    return std::min(position, IndexCount()) + 1;
}

void TNDataSet::SetRecNo(int Value) {
    CheckActive();
    if (GetRecordCount() < 1)
        return;
    int p = Value - 1;
    if (EndReachable()) {
        p = std::min(p, IndexCount() - 1);
    } else {
        while (FDataStore->FetchedCount() <= p && !FDataStore->AllFetched() && CanFetch())
            FetchOnePacket();
        p = std::min({p, FDataStore->RecordCount() - 1, IndexCount() - 1});
    }
    p = std::max(p, 0);
    if (IndexCount() == 0)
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
    return TRecordBufferPtr(new quint8[size_t(std::max(FRecBufSize, 1))]());
}

void TNDataSet::FreeRecordBuffer(TRecordBufferPtr& Buffer) {
    FBufferRows.erase(Buffer.get());
    Buffer.reset();
}

void TNDataSet::InternalInitRecord(TRecordBuffer Buffer) {
    std::memset(Buffer, 0, size_t(FRecBufSize));
    FBufferRows.erase(Buffer);
}

void TNDataSet::ClearCalcFields(TRecordBuffer Buffer) {
    std::memset(Buffer, 0, size_t(FRecInfoOfs));
}

qint32 TNDataSet::BufferRowID(TRecordBuffer Buffer) const {
    qint32 id = 0;
    std::memcpy(&id, RecInfo(Buffer), sizeof(id));
    return id;
}

const TNBinaryRow* TNDataSet::BufferRow(TRecordBuffer Buffer) const {
    const auto it = FBufferRows.find(Buffer);
    return it == FBufferRows.end() || it->second.IsNull() ? nullptr : &it->second;
}

TRecordBuffer TNDataSet::ActiveRecBuf() {
    if (ActiveBufferOverridden() && (State() == dsBrowse || State() == dsEdit || State() == dsInsert))
        return ActiveBuffer();
    switch (State()) {
    case dsBrowse:
    case dsInternalCalc:
        return IsEmpty() ? nullptr : ActiveBuffer();
    case dsEdit:
    case dsInsert:
        return ActiveBuffer();
    case dsCalcFields:
        return CalcBuffer();
    default:
        return nullptr;
    }
}

// --- bookmarks -----------------------------------------------------------------------------------

void TNDataSet::GetBookmarkData(TRecordBuffer Buffer, std::span<quint8> Data) {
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
    FBeforeBOF = true;
    FAfterEOF = false;
}

void TNDataSet::InternalLast() {
    FBeforeBOF = false;
    FAfterEOF = true;
}

void TNDataSet::InternalSetToRecord(TRecordBuffer Buffer) {
    InternalGotoBookmark(std::span<const quint8>(Buffer + FBookmarkOfs, size_t(BookmarkSize())));
}

void TNDataSet::InternalGotoBookmark(std::span<const quint8> Bookmark) {
    int position = -1;
    const TBookmark bookmark(reinterpret_cast<const char*>(Bookmark.data()), qsizetype(Bookmark.size()));
    if (!FDataStore->FindBookmark(bookmark, position))
        return;
    int cached = -1;
    FCurIndexPos =
        GetByRowID(FDataStore->GetRowID(position), cached) && !FCalcFieldData[size_t(cached)].Row.IsNull()
            ? FCalcFieldData[size_t(cached)].Row
            : FDataStore->GetBinaryRow(position);
    FBeforeBOF = false;
    FAfterEOF = false;
}

bool TNDataSet::BookmarkValid(const TBookmark& Bookmark) {
    CheckActive();
    int position = -1;
    return !Bookmark.isEmpty() && FDataStore->FindBookmark(Bookmark, position);
}

int TNDataSet::CompareBookmarks(const TBookmark& Bookmark1, const TBookmark& Bookmark2) {
    if (Bookmark1.isEmpty() && Bookmark2.isEmpty())
        return 0;
    if (Bookmark1.isEmpty())
        return 1;
    if (Bookmark2.isEmpty())
        return -1;
    return BookmarkToStr(Bookmark1).compare(BookmarkToStr(Bookmark2));
}

qint32 TNDataSet::GetRowID() {
    CheckActive();
    const TRecordBuffer buffer = ActiveRecBuf();
    return buffer && BufferRow(buffer) ? BufferRowID(buffer) : -1;
}

int TNDataSet::GetStoreRecordIndex() {
    const qint32 rowID = GetRowID();
    int position = -1;
    return rowID >= 0 && FDataStore->GetByRowID(rowID, position) ? position : -1;
}

qint32 TNDataSet::BookmarkToRowID(const TBookmark& Bookmark) {
    int position = -1;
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
    if (Field->FieldNo() <= 0) {
        const quint8* slot = buffer + Field->Offset();
        if (slot[0] == 0)
            return false;
        if (!Buffer.empty())
            std::memcpy(Buffer.data(), slot + 1, std::min(Buffer.size(), size_t(Field->DataSize())));
        return true;
    }
    const TNBinaryRow* row = BufferRow(buffer);
    PLAT_ASSERT(Field->FieldNo() - 1 < int(FFieldMap.size()),
                QStringLiteral("TNDataSet: no slot of the field"));
    if (!row)
        return false;
    const int fieldIndex = FFieldMap[size_t(Field->FieldNo() - 1)];
    const TNField& storeField = *FDataStore->Fields().UtilizedItem(fieldIndex);
    const TNCellView cell = row->Cell(fieldIndex);
    if (cell.IsNull())
        return false;
    if (Buffer.empty())
        return true;
    // The store holds dates and amounts in the second form; the native form is converted.
    const auto copyOut = [&](const auto& value, bool convert) {
        const TConstValueBuffer bytes(reinterpret_cast<const quint8*>(&value), sizeof(value));
        if (convert)
            DataConvert(Field, bytes, Buffer, true);
        else
            std::memcpy(Buffer.data(), bytes.data(), std::min(Buffer.size(), bytes.size()));
        return true;
    };
    switch (storeField.DataType()) {
    case dtString: {
        if (storeField.Length() == 0)
            return true; // a memo's text comes through a blob stream
        const QString text = NStringToString(GetStr(cell));
        const qsizetype count = std::min<qsizetype>(text.size(), qsizetype(Buffer.size() / 2) - 1);
        if (count < 0)
            return true;
        std::memcpy(Buffer.data(), text.utf16(), size_t(count) * 2);
        std::memset(Buffer.data() + count * 2, 0, 2);
        return true;
    }
    case dtLong:
        return copyOut(GetLong(cell), false);
    case dtDateTime:
        return copyOut(GetDateTime(cell), NativeFormat);
    case dtCurrency:
        return copyOut(GetCurrency(cell), NativeFormat);
    case dtBCD: {
        TBcd value;
        GetBCD(cell, value);
        return copyOut(value, false);
    }
    case dtBinary:
        break;
    }
    throw ENError(SUnknownType.toString(), -1);
}

void TNDataSet::SetFieldData(TField* Field, TConstValueBuffer Buffer) {
    if ((State() == dsCalcFields || State() == dsInternalCalc) && Field->FieldNo() <= 0) {
        quint8* slot = CalcBuffer() + Field->Offset();
        slot[0] = Buffer.empty() ? 0 : 1;
        if (!Buffer.empty())
            std::memcpy(slot + 1, Buffer.data(), std::min(Buffer.size(), size_t(Field->DataSize())));
        return;
    }
    CheckCanModify();
}

std::unique_ptr<TStream> TNDataSet::CreateBlobStream(TField* Field, TBlobStreamMode Mode) {
    if (Mode != bmRead)
        CheckCanModify();
    const TRecordBuffer buffer = ActiveRecBuf();
    const TNBinaryRow* row = buffer ? BufferRow(buffer) : nullptr;
    QByteArray bytes;
    if (row && Field->FieldNo() > 0 && Field->FieldNo() <= int(FFieldMap.size())) {
        const TNCellView cell = row->Cell(FFieldMap[size_t(Field->FieldNo() - 1)]);
        if (!cell.IsNull())
            bytes = TEncoding::ANSI().GetBytes(NStringToString(GetStr(cell)));
    }
    return std::make_unique<TBytesStream>(bytes);
}

// --- record access for views ---------------------------------------------------------------------

int TNDataSet::HeldRecordCount() {
    return Active() ? IndexCount() : 0;
}

bool TNDataSet::ReadHeldRecord(int Index, TRecordBuffer Buffer) {
    if (!Active() || Index < 0 || Index >= IndexCount())
        return false;
    RowToBuffer(Index, Buffer);
    return true;
}

int TNDataSet::HeldRecordIndex(TRecordBuffer Buffer) {
    const TNBinaryRow* row = BufferRow(Buffer);
    int position = -1;
    if (!row || !FStoreIndex || !FStoreIndex->FindBinaryRow(*row, position))
        return -1;
    // Equal keys: the row itself is the one with its row id.
    for (int p = position; p < IndexCount(); ++p) {
        const TNBinaryRow& candidate = RowAt(p);
        if (candidate.RowID() == row->RowID())
            return p;
        if (FStoreIndex->CompareRows(candidate, *row) != 0)
            break;
    }
    return -1;
}

bool TNDataSet::CanFetchMore() {
    return Active() && !EndReachable() && CanFetch();
}

void TNDataSet::FetchMore() {
    if (CanFetchMore())
        FetchOnePacket();
}

} // namespace nux
