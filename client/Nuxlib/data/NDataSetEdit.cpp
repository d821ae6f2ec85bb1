// Editing a data set: field writes into the record being edited, posting into the store, and the
// memo buffers that hold memo texts until they are posted.

#include "data/NDataSet.h"

#include "core/NError.h"
#include "core/NStringUtils.h"
#include "platform/Exceptions.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace nux {

using namespace plat;

namespace {

// Parts the field name from the row id in the name of a memo buffer: row 17 of a field NOTE gives
// NOTE, this character, 17. A record without a store row uses the field name alone, so the two
// kinds of key do not collide.
constexpr QChar FilerNameSeparator = QChar(0x0001);

// One null cell per utilized store field, in the store's order, so the result can be indexed with
// the numbers FFieldMap holds.
std::vector<TNCell> NullCells(const TNDataStore& Store) {
    TNBinaryRowBuilder builder;
    for (const TNField* field : Store.Fields().UtilizedFields())
        builder.AddNull(field->DataType());
    return builder.Build().ToCells();
}

// Copies at most sizeof(T) bytes; a shorter buffer leaves the rest of the value zero. The copy
// also spares the buffer from having to be aligned for T.
template <typename T> T readBuffer(TConstValueBuffer Buffer) {
    T value{};
    std::memcpy(&value, Buffer.data(), std::min(sizeof(T), Buffer.size()));
    return value;
}

// At most Length UTF-16 units, never half of a surrogate pair.
QString truncated(QString Text, int Length) {
    // A Length of zero or less means no limit.
    if (Length <= 0 || Text.size() <= Length)
        return Text;
    // With Length 5 and a high surrogate at index 4, the cut falls at 4, so the whole pair goes.
    qsizetype count = Length;
    if (Text.at(count - 1).isHighSurrogate())
        --count;
    Text.truncate(count);
    return Text;
}

} // namespace

// --- field writes --------------------------------------------------------------------------------

void TNDataSet::SetFieldData(TField* Field, TConstValueBuffer Buffer) {
    SetFieldData(Field, Buffer, true);
}

// A positive field number leads through FFieldMap to a store cell of the record, a negative one to
// its slot among the calculated values. In both cases WriteCell does the conversion and tells
// whether the field counts as changed.
void TNDataSet::SetFieldData(TField* Field, TConstValueBuffer Buffer, bool NativeFormat) {
    if (!NativeFormat)
        PLAT_ASSERT(Field->DataType() == ftBCD || Field->DataType() == ftDateTime ||
                        Field->DataType() == ftWideString || Field->DataType() == ftFMTBcd,
                    QStringLiteral("TNDataSet.SetFieldData: no stored form for the field type"));
    const TRecordBuffer buffer = ActiveRecBuf();
    if (!buffer)
        return;
    const TDataSetState state = State();
    if (state != dsBrowse && state != dsEdit && state != dsInsert && state != dsCalcFields &&
        state != dsNewValue)
        throw ENError(SNotInEditMode.toString(), -1);
    PLAT_ASSERT(Field->FieldNo() != 0, QStringLiteral("TNDataSet.SetFieldData: the field has no number"));
    TRecord& record = Record(buffer);
    bool changed = false;
    if (Field->FieldNo() > 0) {
        Field->Validate(Buffer);
        const int fieldIndex = FFieldMap[size_t(Field->FieldNo() - 1)];
        const TNField& storeField = *FDataStore->Fields().UtilizedItem(fieldIndex);
        // The store row is immutable, so the first write copies it into cells of the record's own.
        // From then on the record reads from those cells, and they must be complete before one of
        // them is written.
        if (!record.Edited())
            record.Cells = record.Row.IsNull() ? NullCells(*FDataStore) : record.Row.ToCells();
        changed = WriteCell(Field, storeField.DataType(), storeField.Length(), Buffer, NativeFormat,
                            record.Cells[size_t(fieldIndex)]);
    } else {
        const TNCalcFieldInfo* info = CalcInfoOf(Field);
        PLAT_ASSERT(info, QStringLiteral("TNDataSet.SetFieldData: no slot of the calculated field"));
        changed = WriteCell(Field, info->FDataType, info->FLength, Buffer, NativeFormat,
                            record.Calc[size_t(info->FIndex)]);
    }
    // Values written while fields are being calculated or a new value is being set raise no field
    // event.
    if (changed && state != dsCalcFields && state != dsFilter && state != dsNewValue)
        DataEvent(deFieldChange, reinterpret_cast<qintptr>(Field));
}

// Writes the value in the field's buffer form into the cell; True when it counts as changed.
bool TNDataSet::WriteCell(const TField* Field, TNDataType Type, int Length, TConstValueBuffer Buffer,
                          bool NativeFormat, TNCell& Cell) {
    // Texts and BCD values are not compared with the old cell: writing the same value again still
    // counts as a change and raises the field event. An empty buffer means null for every type.
    if (Type == dtString) {
        QString text;
        if (!Buffer.empty()) {
            const auto* units = reinterpret_cast<const char16_t*>(Buffer.data());
            // The text ends at the first zero unit or at the end of the buffer, whichever comes
            // first, so a buffer without a terminator is not overrun.
            const size_t capacity = Buffer.size() / 2;
            size_t count = 0;
            while (count < capacity && units[count] != 0)
                ++count;
            text = QString::fromUtf16(units, qsizetype(count));
        }
        // An empty text is stored as null.
        SetStr(Cell, truncated(StringToNString(text), Length));
        return true;
    }
    if (Type == dtBCD) {
        SetBCD(Cell, Buffer.empty() ? NullBcd : readBuffer<TBcd>(Buffer), Buffer.empty());
        return true;
    }
    // The old bits must be taken before the cell is overwritten below. The eight value bytes start
    // at offset 2 of the cell, and comparing them as bits makes the test exact: a date value going
    // from 0.0 to -0.0 counts as a change.
    const TNCellView before = Cell.View();
    const bool wasNull = before.IsNull();
    qint64 oldBits = 0;
    if (!wasNull)
        std::memcpy(&oldBits, before.Data + 2, sizeof(oldBits));
    const bool isNull = Buffer.empty();
    switch (Type) {
    case dtLong: {
        qint64 value = 0;
        if (!isNull) {
            // The most common class first: a boolean field is never a large integer one.
            if (Field->InheritsFrom(TLargeintField::StaticClass()))
                value = readBuffer<qint64>(Buffer);
            else if (Field->InheritsFrom(TBooleanField::StaticClass()))
                value = readBuffer<qint16>(Buffer) != 0 ? 1 : 0;
            else if (Field->DataSize() >= 8)
                value = readBuffer<qint64>(Buffer);
            else if (Field->DataSize() == 2)
                value = readBuffer<qint16>(Buffer);
            else
                value = readBuffer<qint32>(Buffer);
        }
        SetLong(Cell, isNull, value);
        break;
    }
    case dtDateTime: {
        double value = 0;
        // A native buffer is first turned by DataConvert into the stored form, a double; otherwise
        // the buffer already holds that double.
        if (!isNull && NativeFormat) {
            std::array<quint8, sizeof(double)> stored{};
            DataConvert(Field, Buffer, TValueBuffer(stored), false);
            value = readBuffer<double>(TConstValueBuffer(stored));
        } else if (!isNull) {
            value = readBuffer<double>(Buffer);
        }
        SetDateTime(Cell, isNull, value);
        break;
    }
    case dtCurrency: {
        Currency value;
        // A float field hands over a double whatever NativeFormat says, so it is tested first. The
        // value is rounded to four decimals: 12.34567 times 10000 is 123456.7, rounds to 123457
        // and is kept as 12.3457.
        if (!isNull && Field->InheritsFrom(TFloatField::StaticClass())) {
            value = Currency::FromRaw(qint64(std::llround(readBuffer<double>(Buffer) * 10000.0)));
        } else if (!isNull && NativeFormat) {
            std::array<quint8, sizeof(Currency)> stored{};
            DataConvert(Field, Buffer, TValueBuffer(stored), false);
            value = readBuffer<Currency>(TConstValueBuffer(stored));
        } else if (!isNull) {
            value = readBuffer<Currency>(Buffer);
        }
        SetCurrency(Cell, isNull, value);
        break;
    }
    default:
        throw ENError(SUnknownType.toString(), -1);
    }
    const TNCellView after = Cell.View();
    qint64 newBits = 0;
    if (!isNull)
        std::memcpy(&newBits, after.Data + 2, sizeof(newBits));
    // Null to null is no change, whatever bytes the cell holds; null to a value and back always
    // is.
    return wasNull != isNull || (!isNull && oldBits != newBits);
}

// --- editing and posting -------------------------------------------------------------------------

void TNDataSet::FreeOldRecord() {
    if (!FOldRecord)
        return;
    // The record is keyed by the buffer's address, so its entry has to go while the address is
    // still known. Left behind, it could be taken for the record of a later buffer at the same
    // address.
    FRecords.erase(FOldRecord.get());
    FOldRecord.reset();
}

void TNDataSet::InternalEdit() {
    if (!FOldRecord)
        FOldRecord = AllocRecordBuffer();
    TRecord& active = Record(ActiveBuffer());
    // The copy is taken before the active record gets cells of its own, so it keeps the values
    // from before the edit. Adding the map entry may rehash, but references to elements of an
    // unordered_map survive that, so active stays valid.
    FRecords[FOldRecord.get()] = active;
    if (!active.Edited())
        active.Cells = active.Row.IsNull() ? NullCells(*FDataStore) : active.Row.ToCells();
}

void TNDataSet::InternalInsert() {
    const TRecordBuffer buffer = ActiveBuffer();
    // A zero bookmark marks a record that is not in the store yet, also for memo streams.
    std::memset(buffer + FBookmarkOfs, 0, size_t(BookmarkSize()));
    if (!FOldRecord)
        FOldRecord = AllocRecordBuffer();
    FRecords[FOldRecord.get()] = TRecord();
    Record(FOldRecord.get());
    TRecord& active = Record(buffer);
    // No store row stands behind an inserted record. The null cells make it count as edited from
    // the start.
    active.Row = TNBinaryRow();
    active.Cells = NullCells(*FDataStore);
}

TNBinaryRow TNDataSet::BufferToStoreRow(TRecordBuffer Buffer) {
    TRecord& record = Record(Buffer);
    // Works on a copy of the cells: the memo texts are flushed into the copy, so a refused post
    // leaves the record as it was.
    std::vector<TNCell> cells = record.Edited()
                                    ? record.Cells
                                    : (record.Row.IsNull() ? NullCells(*FDataStore) : record.Row.ToCells());
    FlushBlobs(cells);
    return TNBinaryRow::FromCells(cells);
}

void TNDataSet::TakePostedRow(int Position) {
    // Inside a bracket of the store the event comes later: the row is computed on the side.
    FCurIndexPos = int(FCalcFieldData.size()) == FDataStore->FetchedCount()
                       ? GetCachedRow(Position)
                       : ComputedRow(FDataStore->GetBinaryRow(Position));
    FBeforeBOF = false;
    FAfterEOF = false;
}

// The row is built first, then added or updated in the store, then made the current position; the
// editing state is dropped last. An exception at an earlier step leaves the edited cells and memo
// buffers in place, so the user can correct the record and post again.
void TNDataSet::InternalPost() {
    if (FValidateRequiredFields)
        TDataSet::InternalPost();
    InUpdateBracket([&] {
        const TNBinaryRow row = BufferToStoreRow(ActiveBuffer());
        int position = -1;
        if (State() != dsEdit) {
            PLAT_ASSERT(FDataStore->IsLocal(),
                        QStringLiteral("TNDataSet.InternalPost: FDataStore.ProviderName='") +
                            FDataStore->ProviderName() + QLatin1Char('\''));
            FDataStore->CheckLocalMode();
            position = FDataStore->AddBinaryRow(row);
        } else {
            int sortPosition = -1;
            // FCurIndexPos still holds the values the record had before the edit, and the row is
            // searched by those. Find gives a place in the sort order, which Get turns into the
            // store position the update needs.
            if (!FStoreIndex->Find(FCurIndexPos, sortPosition))
                throw ENError(SRecordDeletedWhileEditing.toString(), -1);
            position = FStoreIndex->Get(sortPosition);
            FDataStore->CheckLocalMode();
            FDataStore->UpdateBinaryRow(position, row);
        }
        TakePostedRow(position);
        // Only now is the post done: the old values stay readable after a refused one.
        CancelBlobs();
        FreeOldRecord();
    });
}

// Adds the buffer as a new row without the required-field check of InternalPost. The append flag
// is ignored: the row stands where AddBinaryRow reports it.
void TNDataSet::InternalAddRecord(TRecordBuffer Buffer, bool) {
    InUpdateBracket([&] {
        const TNBinaryRow row = BufferToStoreRow(Buffer);
        FDataStore->CheckLocalMode();
        TakePostedRow(FDataStore->AddBinaryRow(row));
        CancelBlobs();
    });
}

void TNDataSet::InternalDelete() {
    InUpdateBracket([&] {
        int sortPosition = -1;
        // A current row that is no longer found is passed over silently, whereas posting an edit
        // to such a row raises an error.
        if (FStoreIndex->Find(FCurIndexPos, sortPosition))
            FDataStore->DeleteRow(FStoreIndex->Get(sortPosition));
    });
}

void TNDataSet::InternalCancel() {
    CancelBlobs();
    FreeOldRecord();
}

// --- memo buffers --------------------------------------------------------------------------------

std::unique_ptr<TStream> TNDataSet::CreateBlobStream(TField* Field, TBlobStreamMode Mode) {
    if (Mode != bmRead && State() != dsEdit && State() != dsInsert)
        throw ENError(SBlobNotInEditMode.toString(), -1);
    UpdateCursorPos();
    return std::make_unique<TNBlobStream>(*this, Field, Mode);
}

// Builds the name by the same rule as the TNBlobFiler constructor. The two must agree, or a second
// stream on the same field and row would get a buffer of its own instead of the shared one.
TNBlobFiler* TNDataSet::GetBlobFiler(TField* Field, qint32 RowID) {
    int position = -1;
    const QString name = RowID >= 0 && FDataStore->GetByRowID(RowID, position)
                             ? Field->FieldName() + FilerNameSeparator + QString::number(RowID)
                             : Field->FieldName();
    const auto it = FBlobFilers.find(name);
    if (it != FBlobFilers.end())
        return it->second.get();
    auto filer = std::make_unique<TNBlobFiler>(*this, Field, RowID);
    TNBlobFiler* result = filer.get();
    FBlobFilers.emplace(result->Name(), std::move(filer));
    return result;
}

void TNDataSet::RemoveFiler(TNBlobFiler* Filer) {
    const auto it = FBlobFilers.find(Filer->Name());
    if (it != FBlobFilers.end() && it->second.get() == Filer)
        FBlobFilers.erase(it);
}

void TNDataSet::DetachBlobStreams() {
    // Streams are cut off before the buffers are destroyed. A detached stream has no filer, so its
    // destructor touches neither the list nor the data set.
    for (TNBlobStream* stream : FBlobStreams)
        stream->Detach();
    FBlobStreams.clear();
    FBlobFilers.clear();
}

// Read-only filers hold no pending text and stay. A writable one without streams is dropped; one
// with open streams must survive for them, so it takes the stored text again and turns read-only,
// after which their writes return 0.
void TNDataSet::CancelBlobs() {
    for (auto it = FBlobFilers.begin(); it != FBlobFilers.end();) {
        TNBlobFiler& filer = *it->second;
        if (filer.ReadOnly()) {
            ++it;
        } else if (filer.StreamCount() == 0) {
            it = FBlobFilers.erase(it);
        } else {
            filer.LoadData();
            filer.SetReadOnly(true);
            ++it;
        }
    }
}

void TNDataSet::FlushBlobs(std::vector<TNCell>& RowCells) {
    for (const auto& [name, filer] : FBlobFilers) {
        // Only writable filers carry text to post. They stay in the map after their stream is
        // destroyed, which is how a text written and closed long before the post still gets here.
        if (filer->ReadOnly() || filer->Field()->FieldNo() <= 0)
            continue;
        const int fieldIndex = FFieldMap[size_t(filer->Field()->FieldNo() - 1)];
        // Held with LF line breaks, as every string cell; the empty text is null.
        SetStr(RowCells[size_t(fieldIndex)], StringToNString(filer->Text()));
    }
}

TNBlobFiler::TNBlobFiler(TNDataSet& DataSet, TField* Field, qint32 RowID)
    : FDataSet(&DataSet), FField(Field) {
    if (Field->FieldNo() < 1)
        throw ENError(SNoCalculatedBlobs.toString(), -1);
    int position = -1;
    if (RowID >= 0 && DataSet.FDataStore->GetByRowID(RowID, position)) {
        FRowID = RowID;
        FFilerName = Field->FieldName() + FilerNameSeparator + QString::number(RowID);
    } else {
        FFilerName = Field->FieldName();
    }
    LoadData();
}

TNBlobFiler::~TNBlobFiler() = default;

// A filer without a row id, or whose row has left the store, ends up empty.
void TNBlobFiler::LoadData() {
    FData.clear();
    int position = -1;
    if (FRowID < 0 || !FDataSet->FDataStore->GetByRowID(FRowID, position))
        return;
    const int fieldIndex = FDataSet->FFieldMap[size_t(FField->FieldNo() - 1)];
    const TNBinaryRow row = FDataSet->FDataStore->GetBinaryRow(position);
    FData = NStringToString(GetStr(row.Cell(fieldIndex))).toUtf8();
}

int TNBlobFiler::AttachStream(TNBlobStream& Stream) {
    ++FStreamCount;
    // One writing stream makes the filer writable for good: detaching it does not bring the
    // read-only state back, only CancelBlobs does.
    FReadOnly = FReadOnly && Stream.OpenMode() == bmRead;
    // Opening for bmWrite empties the text at once and counts as a change even when nothing is
    // written afterwards. Other modes keep the text.
    if (Stream.OpenMode() == bmWrite) {
        FData.clear();
        Changed();
    }
    return FStreamCount;
}

int TNBlobFiler::DetachStream(TNBlobStream&) {
    return --FStreamCount;
}

void TNBlobFiler::Changed() {
    if (auto* blob = dynamic_cast<TBlobField*>(FField))
        blob->SetModified(true);
    FDataSet->SetModified(true);
}

void TNBlobFiler::SetSize(qint64 Size) {
    if (FReadOnly)
        return;
    FData.resize(qsizetype(Size), '\0');
    Changed();
}

qint64 TNBlobFiler::Write(qint64 Position, const void* Buffer, qint64 Count) {
    if (FReadOnly || Count <= 0)
        return 0;
    // A write past the end fills the gap with zero bytes: with 3 bytes held, writing 2 at position
    // 5 gives 7, of which bytes 3 and 4 are zero. A UTF-8 character may be split between two
    // writes, since the bytes are decoded only by Text.
    if (Position + Count > FData.size())
        FData.resize(qsizetype(Position + Count), '\0');
    std::memcpy(FData.data() + Position, Buffer, size_t(Count));
    Changed();
    return Count;
}

qint64 TNBlobFiler::Read(qint64 Position, void* Buffer, qint64 Count) const {
    // A position past the end gives 0 instead of a negative count. With 10 bytes held, asking for
    // 5 at position 8 gives 2.
    const qint64 count = std::max<qint64>(0, std::min<qint64>(Count, FData.size() - Position));
    if (count > 0)
        std::memcpy(Buffer, FData.constData() + Position, size_t(count));
    return count;
}

TNBlobStream::TNBlobStream(TNDataSet& DataSet, TField* Field, TBlobStreamMode Mode)
    : FDataSet(&DataSet), FFiler(nullptr), FOpenMode(Mode) {
    qint32 rowID = -1;
    const TRecordBuffer buffer = DataSet.ActiveRecBuf();
    // A bookmark starting with a zero byte belongs to a record not yet in the store; the row id
    // then stays -1 and the filer is named by the field alone.
    if (buffer && buffer[DataSet.FBookmarkOfs] != 0) {
        const TBookmark bookmark(reinterpret_cast<const char*>(buffer + DataSet.FBookmarkOfs),
                                 qsizetype(DataSet.BookmarkSize()));
        rowID = DataSet.BookmarkToRowID(bookmark);
    }
    // GetBlobFiler raises for a calculated field. The stream is registered only afterwards, so a
    // failed construction leaves no pointer to it in the data set.
    FFiler = DataSet.GetBlobFiler(Field, rowID);
    DataSet.FBlobStreams.push_back(this);
    FFiler->AttachStream(*this);
}

TNBlobStream::~TNBlobStream() {
    if (!FFiler)
        return;
    auto& streams = FDataSet->FBlobStreams;
    streams.erase(std::remove(streams.begin(), streams.end(), this), streams.end());
    // The last stream to go removes a read-only filer. A writable one is kept, because its text
    // still waits for the post or the cancel.
    if (FFiler->DetachStream(*this) == 0 && FFiler->ReadOnly())
        FDataSet->RemoveFiler(FFiler);
}

void TNBlobStream::Detach() {
    FFiler = nullptr;
    FDataSet = nullptr;
}

TNBlobFiler& TNBlobStream::Filer() const {
    if (!FFiler)
        throw ENError(SBlobStreamDataSetClosed.toString(), -1);
    return *FFiler;
}

qint64 TNBlobStream::Read(void* Buffer, qint64 Count) {
    const qint64 count = Filer().Read(FPosition, Buffer, Count);
    FPosition += count;
    return count;
}

qint64 TNBlobStream::Write(const void* Buffer, qint64 Count) {
    // Fetched before the mode is checked, so a stream that was cut off raises even when it was
    // opened for reading.
    TNBlobFiler& filer = Filer();
    if (FOpenMode == bmRead)
        return 0;
    const qint64 count = filer.Write(FPosition, Buffer, Count);
    FPosition += count;
    return count;
}

qint64 TNBlobStream::Seek(qint64 Offset, TSeekOrigin Origin) {
    TNBlobFiler& filer = Filer();
    switch (Origin) {
    case TSeekOrigin::soBeginning:
        FPosition = Offset;
        break;
    case TSeekOrigin::soCurrent:
        FPosition += Offset;
        break;
    case TSeekOrigin::soEnd:
        FPosition = filer.Size() + Offset;
        break;
    }
    // The position is held at zero or above but may lie past the end. With 10 bytes, soEnd and -4
    // give 6, and -15 gives 0.
    FPosition = std::max<qint64>(0, FPosition);
    return FPosition;
}

void TNBlobStream::SetSize(qint64 NewSize) {
    TNBlobFiler& filer = Filer();
    if (FOpenMode == bmRead)
        return;
    // The stream's position is not moved: after shrinking it may lie past the end, where reads
    // return 0.
    filer.SetSize(NewSize);
}

} // namespace nux
