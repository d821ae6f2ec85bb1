#include "support/ArrayDataSet.h"

#include "platform/Classes.h"
#include "platform/SysConst.h"
#include "platform/TextCompare.h"

#include <algorithm>
#include <cstring>

namespace nux::test {

using namespace plat;

namespace {

const char* modeName(TGetMode mode) {
    switch (mode) {
    case gmCurrent:
        return "gmCurrent";
    case gmNext:
        return "gmNext";
    default:
        return "gmPrior";
    }
}

const char* resultName(TGetResult result) {
    switch (result) {
    case grOK:
        return "grOK";
    case grBOF:
        return "grBOF";
    case grEOF:
        return "grEOF";
    default:
        return "grError";
    }
}

bool isText(TFieldType type) {
    return type == ftString || type == ftWideString || type == ftFixedChar || type == ftFixedWideChar;
}

} // namespace

// A stream over one blob of the record a buffer holds; a copy kept while the record is edited.
class TArrayBlobStream : public TStream {
public:
    TArrayBlobStream(TArrayDataSet& dataSet, TField* field, TBlobStreamMode mode)
        : FDataSet(dataSet), FField(field), FMode(mode),
          FBlob(dataSet.FBlobIndex[size_t(field->FieldNo() - 1)]) {
        TRecordBuffer buffer = dataSet.activeRecBuf();
        FEditing =
            IsEditMode(dataSet.State()) && buffer == dataSet.ActiveBuffer() && !dataSet.FEditBlobs.empty();
        if (FEditing) {
            FData = dataSet.FEditBlobs[size_t(FBlob)];
        } else if (buffer) {
            const int row = dataSet.indexOfId(dataSet.recordId(buffer));
            if (row >= 0)
                FData = dataSet.FRows[size_t(row)].Blobs[size_t(FBlob)];
        }
        if (mode == bmWrite) {
            FData.clear();
            FModified = true;
        }
    }

    ~TArrayBlobStream() override {
        if (!FModified || !FEditing)
            return;
        FDataSet.FEditBlobs[size_t(FBlob)] = FData;
        int size = 0;
        quint8* slot = FDataSet.slot(FDataSet.ActiveBuffer(), FField, size);
        slot[0] = FData.isEmpty() ? 0 : 1;
        if (auto* blob = dynamic_cast<TBlobField*>(FField))
            blob->SetModified(true);
        try {
            FDataSet.DataEvent(deFieldChange, reinterpret_cast<qintptr>(FField));
        } catch (...) {
        }
    }

    qint64 Read(void* buffer, qint64 count) override {
        const qint64 n = std::clamp<qint64>(FData.size() - FPosition, 0, count);
        std::memcpy(buffer, FData.constData() + FPosition, size_t(n));
        FPosition += n;
        return n;
    }

    qint64 Write(const void* buffer, qint64 count) override {
        if (FMode == bmRead || !FEditing)
            return 0;
        if (FPosition + count > FData.size())
            FData.resize(qsizetype(FPosition + count));
        std::memcpy(FData.data() + FPosition, buffer, size_t(count));
        FPosition += count;
        FModified = true;
        return count;
    }

    qint64 Seek(qint64 offset, TSeekOrigin origin) override {
        const qint64 base = origin == TSeekOrigin::soBeginning ? 0
                            : origin == TSeekOrigin::soCurrent ? FPosition
                                                               : FData.size();
        FPosition = std::max<qint64>(0, base + offset);
        return FPosition;
    }

    qint64 Size() override { return FData.size(); }

    void SetSize(qint64 newSize) override {
        if (FMode == bmRead || !FEditing)
            return;
        FData.resize(qsizetype(newSize));
        FModified = true;
    }

private:
    TArrayDataSet& FDataSet;
    TField* FField;
    TBlobStreamMode FMode;
    int FBlob;
    bool FEditing = false;
    bool FModified = false;
    QByteArray FData;
    qint64 FPosition = 0;
};

TArrayDataSet::TArrayDataSet(std::vector<TArrayColumn> columns, TComponent* owner)
    : TDataSet(owner), FColumns(std::move(columns)) {
    SetBookmarkSize(int(sizeof(qint32)));
    for (const TArrayColumn& column : FColumns) {
        std::unique_ptr<TField> probe = DefaultFieldClass(column.DataType)->Create();
        probe->SetSize(column.Size);
        FOffsets.push_back(FRecordSize);
        FSizes.push_back(probe->DataSize());
        FBlobIndex.push_back(probe->IsBlob() ? FBlobCount++ : -1);
        FRecordSize += 1 + probe->DataSize();
    }
}

TArrayDataSet::~TArrayDataSet() {
    DestroyDataSet();
}

void TArrayDataSet::AppendRows(const std::vector<std::vector<Variant>>& rows) {
    DisableControls();
    try {
        for (const std::vector<Variant>& values : rows) {
            Append();
            for (size_t i = 0; i < values.size(); ++i)
                FieldByName(FColumns[i].Name)->SetValue(values[i]);
            Post();
        }
    } catch (...) {
        EnableControls();
        throw;
    }
    EnableControls();
}

void TArrayDataSet::ExternalDelete(int row) {
    FRows.erase(FRows.begin() + row);
    if (row < FCursor)
        --FCursor;
    else if (row == FCursor && !FOnCrack)
        FOnCrack = true;
}

void TArrayDataSet::ExternalInsertCopy(int source, int target) {
    TRow row = FRows.at(size_t(source));
    row.Id = FNextId++;
    FRows.insert(FRows.begin() + target, row);
    if (target <= FCursor)
        ++FCursor;
}

TBookmark TArrayDataSet::BookmarkOf(int id) {
    const qint32 value = id;
    return TBookmark(reinterpret_cast<const char*>(&value), sizeof(value));
}

int TArrayDataSet::indexOfId(int id) const {
    for (size_t i = 0; i < FRows.size(); ++i)
        if (FRows[i].Id == id)
            return int(i);
    return -1;
}

quint8* TArrayDataSet::recInfo(TRecordBuffer buffer) const {
    return buffer + FRecordSize + CalcFieldsSize();
}

int TArrayDataSet::recordId(TRecordBuffer buffer) const {
    qint32 id = 0;
    std::memcpy(&id, recInfo(buffer), sizeof(id));
    return id;
}

void TArrayDataSet::setRecordId(TRecordBuffer buffer, int id) const {
    const qint32 value = id;
    std::memcpy(recInfo(buffer), &value, sizeof(value));
}

quint8* TArrayDataSet::slot(TRecordBuffer buffer, const TField* field, int& size) const {
    if (field->FieldNo() > 0) {
        const size_t column = size_t(field->FieldNo() - 1);
        size = FSizes.at(column);
        return buffer + FOffsets.at(column);
    }
    PLAT_ASSERT(field->FieldNo() < 0, "A field of a closed data set has no slot");
    size = field->DataSize();
    return buffer + FRecordSize + field->Offset();
}

TRecordBuffer TArrayDataSet::activeRecBuf() {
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
    case dsOldValue:
        return FOldBuffer ? FOldBuffer.get() : (IsEmpty() ? nullptr : ActiveBuffer());
    default:
        return nullptr;
    }
}

void TArrayDataSet::rowToBuffer(int row, TRecordBuffer buffer) {
    std::memcpy(buffer, FRows[size_t(row)].Data.constData(), size_t(FRecordSize));
    setRecordId(buffer, FRows[size_t(row)].Id);
    recInfo(buffer)[4] = bfCurrent;
}

bool TArrayDataSet::accepted(int row, TRecordBuffer buffer) {
    rowToBuffer(row, buffer);
    if (!Filtered() || !OnFilterRecord())
        return true;
    FFilterBuffer = buffer;
    const TDataSetState saved = SetTempState(dsFilter);
    bool accept = true;
    try {
        OnFilterRecord()(*this, accept);
    } catch (...) {
        RestoreState(saved);
        throw;
    }
    RestoreState(saved);
    return accept;
}

std::vector<int> TArrayDataSet::visibleRows() {
    std::vector<int> rows;
    TRecordBufferPtr scratch = AllocRecordBuffer();
    for (int i = 0; i < int(FRows.size()); ++i)
        if (accepted(i, scratch.get()))
            rows.push_back(i);
    return rows;
}

// --- the record-buffer protocol ----------------------------------------------------------------
TRecordBufferPtr TArrayDataSet::AllocRecordBuffer() {
    log(QStringLiteral("AllocRecordBuffer"));
    return std::make_unique<quint8[]>(size_t(std::max(FRecBufSize, 1)));
}

void TArrayDataSet::FreeRecordBuffer(TRecordBufferPtr& buffer) {
    log(QStringLiteral("FreeRecordBuffer"));
    buffer.reset();
}

TGetResult TArrayDataSet::GetRecord(TRecordBuffer buffer, TGetMode mode, bool) {
    const int count = int(FRows.size());
    TGetResult result = grError;
    switch (mode) {
    case gmCurrent:
        if (!FOnCrack && FCursor >= 0 && FCursor < count && accepted(FCursor, buffer))
            result = grOK;
        break;
    case gmNext: {
        result = grEOF;
        for (int i = std::max(FOnCrack ? FCursor : FCursor + 1, 0); i < count; ++i)
            if (accepted(i, buffer)) {
                FCursor = i;
                result = grOK;
                break;
            }
        if (result != grOK)
            FCursor = count;
        FOnCrack = false;
        break;
    }
    case gmPrior: {
        result = grBOF;
        for (int i = std::min(FCursor, count) - 1; i >= 0; --i)
            if (accepted(i, buffer)) {
                FCursor = i;
                result = grOK;
                break;
            }
        if (result != grOK)
            FCursor = -1;
        FOnCrack = false;
        break;
    }
    }
    if (result == grOK) {
        FOnCrack = false;
        GetCalcFields(buffer);
    }
    log(QStringLiteral("GetRecord(%1)=%2%3")
            .arg(QLatin1String(modeName(mode)), QLatin1String(resultName(result)),
                 result == grOK ? QStringLiteral(":%1").arg(FRows[size_t(FCursor)].Id) : QString()));
    return result;
}

void TArrayDataSet::InternalInitRecord(TRecordBuffer buffer) {
    std::memset(buffer, 0, size_t(FRecBufSize));
}

void TArrayDataSet::GetBookmarkData(TRecordBuffer buffer, std::span<quint8> data) {
    std::memcpy(data.data(), recInfo(buffer), std::min(data.size(), sizeof(qint32)));
}

TBookmarkFlag TArrayDataSet::GetBookmarkFlag(TRecordBuffer buffer) {
    return TBookmarkFlag(recInfo(buffer)[4]);
}

void TArrayDataSet::SetBookmarkData(TRecordBuffer buffer, std::span<const quint8> data) {
    qint32 id = 0;
    std::memcpy(&id, data.data(), std::min(data.size(), sizeof(qint32)));
    setRecordId(buffer, id);
}

void TArrayDataSet::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) {
    recInfo(buffer)[4] = flag;
}

void TArrayDataSet::InternalFirst() {
    log(QStringLiteral("InternalFirst"));
    FCursor = -1;
    FOnCrack = false;
}

void TArrayDataSet::InternalLast() {
    log(QStringLiteral("InternalLast"));
    FCursor = int(FRows.size());
    FOnCrack = false;
}

void TArrayDataSet::InternalSetToRecord(TRecordBuffer buffer) {
    const int id = recordId(buffer);
    log(QStringLiteral("InternalSetToRecord(%1)").arg(id));
    const int row = indexOfId(id);
    if (row >= 0) {
        FCursor = row;
        FOnCrack = false;
    }
}

void TArrayDataSet::InternalGotoBookmark(std::span<const quint8> bookmark) {
    qint32 id = 0;
    std::memcpy(&id, bookmark.data(), std::min(bookmark.size(), sizeof(qint32)));
    log(QStringLiteral("InternalGotoBookmark(%1)").arg(id));
    const int row = indexOfId(id);
    if (row >= 0) {
        FCursor = row;
        FOnCrack = false;
    }
}

void TArrayDataSet::InternalInitFieldDefs() {
    FieldDefs().Clear();
    for (const TArrayColumn& column : FColumns)
        FieldDefs().Add(column.Name, column.DataType, column.Size, column.Required);
}

void TArrayDataSet::InternalOpen() {
    log(QStringLiteral("InternalOpen"));
    InternalInitFieldDefs();
    if (DefaultFields())
        CreateFields();
    BindFields(true);
    FRecBufSize = FRecordSize + CalcFieldsSize() + RecInfoSize;
    FCursor = -1;
    FOnCrack = false;
    FCursorOpen = true;
}

void TArrayDataSet::InternalClose() {
    log(QStringLiteral("InternalClose"));
    FOldBuffer.reset();
    FEditBlobs.clear();
    BindFields(false);
    if (DefaultFields())
        DestroyFields();
    FCursorOpen = false;
}

void TArrayDataSet::InternalRefresh() {
    log(QStringLiteral("InternalRefresh"));
}

void TArrayDataSet::InternalEdit() {
    log(QStringLiteral("InternalEdit"));
    FOldBuffer = std::make_unique<quint8[]>(size_t(FRecBufSize));
    std::memcpy(FOldBuffer.get(), ActiveBuffer(), size_t(FRecBufSize));
    const int row = indexOfId(recordId(ActiveBuffer()));
    FEditBlobs = row >= 0 ? FRows[size_t(row)].Blobs : std::vector<QByteArray>(size_t(FBlobCount));
}

void TArrayDataSet::InternalInsert() {
    log(QStringLiteral("InternalInsert"));
    FOldBuffer = std::make_unique<quint8[]>(size_t(FRecBufSize));
    FEditBlobs.assign(size_t(FBlobCount), QByteArray());
}

void TArrayDataSet::InternalPost() {
    log(QStringLiteral("InternalPost"));
    if (!FPostFailure.isEmpty()) {
        const QString message = FPostFailure;
        FPostFailure.clear();
        DatabaseError(message, this);
    }
    TDataSet::InternalPost();
    TRecordBuffer buffer = ActiveBuffer();
    const QByteArray data(reinterpret_cast<const char*>(buffer), FRecordSize);
    std::vector<QByteArray> blobs =
        FEditBlobs.empty() ? std::vector<QByteArray>(size_t(FBlobCount)) : FEditBlobs;
    if (State() == dsEdit) {
        const int row = indexOfId(recordId(buffer));
        if (row < 0)
            DatabaseError(SysConst::SRecordNotFound.toString(), this);
        FRows[size_t(row)].Data = data;
        FRows[size_t(row)].Blobs = std::move(blobs);
        FCursor = row;
    } else {
        int position = int(FRows.size());
        if (GetBookmarkFlag(buffer) == bfInserted) {
            const int row = indexOfId(recordId(buffer));
            if (row >= 0)
                position = row;
        }
        FRows.insert(FRows.begin() + position, TRow{FNextId++, data, std::move(blobs)});
        FCursor = position;
    }
    FOnCrack = false;
    FOldBuffer.reset();
    FEditBlobs.clear();
}

void TArrayDataSet::InternalCancel() {
    log(QStringLiteral("InternalCancel"));
    FOldBuffer.reset();
    FEditBlobs.clear();
}

void TArrayDataSet::InternalDelete() {
    log(QStringLiteral("InternalDelete"));
    const int row = indexOfId(recordId(ActiveBuffer()));
    if (row < 0)
        DatabaseError(SysConst::SRecordNotFound.toString(), this);
    FRows.erase(FRows.begin() + row);
    FCursor = row;
    FOnCrack = true;
}

int TArrayDataSet::GetRecordCount() {
    CheckActive();
    return int(visibleRows().size());
}

int TArrayDataSet::GetRecNo() {
    CheckActive();
    if (IsEmpty())
        return -1;
    const std::vector<int> rows = visibleRows();
    const int row = indexOfId(recordId(ActiveBuffer()));
    const auto it = std::find(rows.begin(), rows.end(), row);
    return row < 0 || it == rows.end() ? -1 : int(it - rows.begin()) + 1;
}

void TArrayDataSet::SetRecNo(int value) {
    CheckBrowseMode();
    const std::vector<int> rows = visibleRows();
    if (rows.empty())
        return;
    const int index = std::clamp(value - 1, 0, int(rows.size()) - 1);
    DoBeforeScroll();
    FCursor = rows[size_t(index)];
    FOnCrack = false;
    Resync(rmExact);
    DoAfterScroll();
}

void TArrayDataSet::ClearCalcFields(TRecordBuffer buffer) {
    std::memset(buffer + FRecordSize, 0, size_t(CalcFieldsSize()));
}

// --- field data --------------------------------------------------------------------------------
bool TArrayDataSet::GetFieldData(const TField* field, TValueBuffer buffer) {
    TRecordBuffer record = activeRecBuf();
    if (!record || field->FieldNo() == 0)
        return false;
    int size = 0;
    const quint8* data = slot(record, field, size);
    if (data[0] == 0)
        return false;
    if (!buffer.empty())
        std::memcpy(buffer.data(), data + 1, std::min(size_t(size), buffer.size()));
    return true;
}

void TArrayDataSet::SetFieldData(TField* field, TConstValueBuffer buffer) {
    if (!IsWriteMode(State()))
        DatabaseError(SysConst::SNotEditing.toString(), this);
    TRecordBuffer record = activeRecBuf();
    if (!record)
        return;
    if (field->FieldNo() > 0) {
        if (field->ReadOnly() && State() != dsSetKey && State() != dsFilter)
            DatabaseErrorFmt(SysConst::SFieldReadOnly, {field->DisplayName()});
        field->Validate(buffer);
    }
    int size = 0;
    quint8* data = slot(record, field, size);
    const bool text = isText(field->DataType());
    const bool isNull = buffer.empty() || (text && buffer[0] == 0 &&
                                           (buffer.size() < 2 || field->DataType() == ftString ||
                                            field->DataType() == ftFixedChar || buffer[1] == 0));
    std::memset(data + 1, 0, size_t(size));
    data[0] = isNull ? 0 : 1;
    if (!isNull) {
        std::memcpy(data + 1, buffer.data(), std::min(size_t(size), buffer.size()));
        const int unit = field->DataType() == ftWideString || field->DataType() == ftFixedWideChar ? 2 : 1;
        if (text && size >= unit)
            std::memset(data + 1 + size - unit, 0, size_t(unit));
    }
    if (State() != dsCalcFields && State() != dsFilter && State() != dsNewValue)
        DataEvent(deFieldChange, reinterpret_cast<qintptr>(field));
}

std::unique_ptr<TStream> TArrayDataSet::CreateBlobStream(TField* field, TBlobStreamMode mode) {
    const int column = field->FieldNo() - 1;
    if (column < 0 || FBlobIndex.at(size_t(column)) < 0)
        return nullptr;
    if (mode != bmRead && !IsEditMode(State()))
        DatabaseError(SysConst::SNotEditing.toString(), this);
    return std::make_unique<TArrayBlobStream>(*this, field, mode);
}

// --- bookmarks and search ----------------------------------------------------------------------
bool TArrayDataSet::BookmarkValid(const TBookmark& bookmark) {
    if (bookmark.size() < int(sizeof(qint32)) || !IsCursorOpen())
        return false;
    qint32 id = 0;
    std::memcpy(&id, bookmark.constData(), sizeof(id));
    const int row = indexOfId(id);
    if (row < 0)
        return false;
    TRecordBufferPtr scratch = AllocRecordBuffer();
    return accepted(row, scratch.get());
}

int TArrayDataSet::CompareBookmarks(const TBookmark& bookmark1, const TBookmark& bookmark2) {
    if (bookmark1.isEmpty() || bookmark2.isEmpty())
        return bookmark1.isEmpty() == bookmark2.isEmpty() ? 0 : bookmark1.isEmpty() ? 1 : -1;
    qint32 id1 = 0;
    qint32 id2 = 0;
    std::memcpy(&id1, bookmark1.constData(), sizeof(id1));
    std::memcpy(&id2, bookmark2.constData(), sizeof(id2));
    const int row1 = indexOfId(id1);
    const int row2 = indexOfId(id2);
    return row1 < row2 ? -1 : row1 > row2 ? 1 : 0;
}

int TArrayDataSet::locateRecord(const QString& keyFields, const Variant& keyValues, TLocateOptions options) {
    const std::vector<TField*> fields = GetFieldList(keyFields);
    TRecordBuffer buffer = TempBuffer();
    for (int row = 0; row < int(FRows.size()); ++row) {
        if (!accepted(row, buffer))
            continue;
        const TDataSetState saved = SetTempState(dsCalcFields);
        bool match = true;
        try {
            CalculateFields(buffer);
            for (size_t i = 0; i < fields.size() && match; ++i) {
                const Variant key = fields.size() == 1 ? keyValues : VarArrayElements(keyValues)[i];
                const Variant value = fields[i]->Value();
                if (VarIsNull(key) || VarIsNull(value)) {
                    match = VarIsNull(key) && VarIsNull(value);
                } else if (options != 0 && isText(fields[i]->DataType())) {
                    const Qt::CaseSensitivity cs =
                        options & loCaseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
                    const QString text = fields[i]->AsString();
                    match = options & loPartialKey ? text.startsWith(VarToStr(key), cs)
                                                   : text.compare(VarToStr(key), cs) == 0;
                } else {
                    try {
                        match = VarCompareValue(value, key) == vrEqual;
                    } catch (const EVariantError&) {
                        match = false;
                    }
                }
            }
        } catch (...) {
            RestoreState(saved);
            throw;
        }
        RestoreState(saved);
        if (match)
            return row;
    }
    return -1;
}

bool TArrayDataSet::Locate(const QString& keyFields, const Variant& keyValues, TLocateOptions options) {
    CheckBrowseMode();
    const int row = locateRecord(keyFields, keyValues, options);
    if (row < 0)
        return false;
    DoBeforeScroll();
    FCursor = row;
    FOnCrack = false;
    Resync(rmExact | rmCenter);
    DoAfterScroll();
    return true;
}

Variant TArrayDataSet::Lookup(const QString& keyFields, const Variant& keyValues,
                              const QString& resultFields) {
    CheckBrowseMode();
    const int row = locateRecord(keyFields, keyValues, 0);
    if (row < 0)
        return Variant::Null();
    TRecordBuffer buffer = TempBuffer();
    rowToBuffer(row, buffer);
    const TDataSetState saved = SetTempState(dsCalcFields);
    Variant result;
    try {
        CalculateFields(buffer);
        result = FieldValues(resultFields);
    } catch (...) {
        RestoreState(saved);
        throw;
    }
    RestoreState(saved);
    return result;
}

// --- record access -----------------------------------------------------------------------------
int TArrayDataSet::HeldRecordCount() {
    return IsCursorOpen() ? int(visibleRows().size()) : 0;
}

bool TArrayDataSet::ReadHeldRecord(int index, TRecordBuffer buffer) {
    const std::vector<int> rows = visibleRows();
    if (index < 0 || index >= int(rows.size()))
        return false;
    rowToBuffer(rows[size_t(index)], buffer);
    GetCalcFields(buffer);
    return true;
}

int TArrayDataSet::HeldRecordIndex(TRecordBuffer buffer) {
    const std::vector<int> rows = visibleRows();
    const auto it = std::find(rows.begin(), rows.end(), indexOfId(recordId(buffer)));
    return it == rows.end() ? -1 : int(it - rows.begin());
}

} // namespace nux::test
