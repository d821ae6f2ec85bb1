#pragma once

// A small data set over rows held in memory, written on the data-set base the way a real one
// is: record buffers of fixed slots, a cursor that stands on a row or on a crack between rows,
// bookmarks (the row id), a filter through OnFilterRecord, calculated fields in the buffer's
// calculated area, blob streams with a copy per edit, Locate and Lookup, and record access for
// views. Every call of the record-buffer protocol is written to Log, so tests can check the
// base's call order.
//
// Rows outlive Close. Tests change rows behind the data set's back with the External*
// operations, as another user of the same storage would.

#include "platform/DB.h"

#include <QStringList>

#include <memory>
#include <vector>

namespace nux::test {

struct TArrayColumn {
    QString Name;
    plat::TFieldType DataType;
    int Size = 0;
    bool Required = false;
};

class TArrayDataSet : public plat::TDataSet {
    PLAT_COMPONENT_CLASS(TArrayDataSet)
public:
    explicit TArrayDataSet(std::vector<TArrayColumn> columns, plat::TComponent* owner = nullptr);
    ~TArrayDataSet() override;

    // Appends the rows through the fields (Append, values in column order, Post) with
    // controls disabled; the data set must be open. What the filling logs stays in Log.
    void AppendRows(const std::vector<std::vector<plat::Variant>>& rows);
    int RowCount() const { return int(FRows.size()); }
    int RowId(int row) const { return FRows.at(size_t(row)).Id; }
    // Removes a row without the data set knowing (the cursor behaves as the storage's would:
    // on the deleted row it stands on the crack before the next one).
    void ExternalDelete(int row);
    // Copies row source into a new row at position target, with a new id.
    void ExternalInsertCopy(int source, int target);
    // A bookmark for a row id (whether or not the row exists).
    static plat::TBookmark BookmarkOf(int id);

    void SetReadOnly(bool value) { FReadOnly = value; }
    // An error raised from InternalPost (once), for the error events.
    void FailNextPost(const QString& message) { FPostFailure = message; }

    QStringList Log;
    bool Logging = true;
    void ClearLog() { Log.clear(); }

    // The base's protocol, opened up for tests.
    using plat::TDataSet::ActiveBuffer;
    using plat::TDataSet::ActiveRecord;
    using plat::TDataSet::BufferCount;
    using plat::TDataSet::BufferedRecordCount;
    using plat::TDataSet::CalcFieldsSize;

    bool Locate(const QString& keyFields, const plat::Variant& keyValues,
                plat::TLocateOptions options) override;
    plat::Variant Lookup(const QString& keyFields, const plat::Variant& keyValues,
                         const QString& resultFields) override;
    bool BookmarkValid(const plat::TBookmark& bookmark) override;
    int CompareBookmarks(const plat::TBookmark& bookmark1, const plat::TBookmark& bookmark2) override;
    void SetRecNo(int value) override;

    bool GetFieldData(const plat::TField* field, plat::TValueBuffer buffer) override;
    using plat::TDataSet::GetFieldData;
    void SetFieldData(plat::TField* field, plat::TConstValueBuffer buffer) override;
    using plat::TDataSet::SetFieldData;
    std::unique_ptr<plat::TStream> CreateBlobStream(plat::TField* field, plat::TBlobStreamMode mode) override;

    bool HasRecordAccess() override { return true; }
    int HeldRecordCount() override;
    bool ReadHeldRecord(int index, plat::TRecordBuffer buffer) override;
    int HeldRecordIndex(plat::TRecordBuffer buffer) override;

protected:
    plat::TRecordBufferPtr AllocRecordBuffer() override;
    void FreeRecordBuffer(plat::TRecordBufferPtr& buffer) override;
    plat::TGetResult GetRecord(plat::TRecordBuffer buffer, plat::TGetMode mode, bool doCheck) override;
    int GetRecordSize() override { return FRecordSize; }
    void InternalInitRecord(plat::TRecordBuffer buffer) override;
    void GetBookmarkData(plat::TRecordBuffer buffer, std::span<quint8> data) override;
    plat::TBookmarkFlag GetBookmarkFlag(plat::TRecordBuffer buffer) override;
    void SetBookmarkData(plat::TRecordBuffer buffer, std::span<const quint8> data) override;
    void SetBookmarkFlag(plat::TRecordBuffer buffer, plat::TBookmarkFlag flag) override;
    void InternalFirst() override;
    void InternalLast() override;
    void InternalSetToRecord(plat::TRecordBuffer buffer) override;
    void InternalGotoBookmark(std::span<const quint8> bookmark) override;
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
    bool GetCanModify() override { return !FReadOnly; }
    void ClearCalcFields(plat::TRecordBuffer buffer) override;

private:
    friend class TArrayBlobStream;
    struct TRow {
        int Id = 0;
        QByteArray Data;
        std::vector<QByteArray> Blobs;
    };
    // After the data and calculated areas: the row id (4 bytes, also the bookmark) and the
    // bookmark flag (1 byte), unaligned.
    static constexpr int RecInfoSize = 5;

    void log(const QString& entry) {
        if (Logging)
            Log.append(entry);
    }
    int indexOfId(int id) const;
    bool accepted(int row, plat::TRecordBuffer buffer);
    void rowToBuffer(int row, plat::TRecordBuffer buffer);
    quint8* recInfo(plat::TRecordBuffer buffer) const;
    int recordId(plat::TRecordBuffer buffer) const;
    void setRecordId(plat::TRecordBuffer buffer, int id) const;
    plat::TRecordBuffer activeRecBuf();
    // Start of the field's slot (null byte, then the value) in a record buffer.
    quint8* slot(plat::TRecordBuffer buffer, const plat::TField* field, int& size) const;
    int locateRecord(const QString& keyFields, const plat::Variant& keyValues, plat::TLocateOptions options);
    std::vector<int> visibleRows();

    std::vector<TArrayColumn> FColumns;
    std::vector<int> FOffsets; // slot of each column in the data area
    std::vector<int> FSizes;   // value bytes of each column's slot
    std::vector<int> FBlobIndex;
    int FBlobCount = 0;
    int FRecordSize = 0;
    int FRecBufSize = 0;
    std::vector<TRow> FRows;
    int FNextId = 1;
    int FCursor = -1;
    bool FOnCrack = false;
    bool FCursorOpen = false;
    bool FReadOnly = false;
    QString FPostFailure;
    plat::TRecordBuffer FFilterBuffer = nullptr;
    plat::TRecordBufferPtr FOldBuffer;
    std::vector<QByteArray> FEditBlobs;
    std::vector<bool> FEditBlobsSet;
};

} // namespace nux::test
