#pragma once

// The platform's data-set base: TDataSet with its state machine, its ring of record buffers
// and the record-buffer protocol a concrete data set implements; TDataSource and TDataLink,
// through which controls follow a data set; TFieldDataLink for controls bound to one field.
//
// The base reproduces the platform's call order, which data sets and controls depend on:
//
//   Open      BeforeOpen; InternalOpen (fields created and bound there); buffers allocated and
//             filled with GetRecord(gmNext); state dsBrowse (deUpdateState); AfterOpen;
//             AfterScroll unless empty. A failure closes the cursor again (InternalClose).
//   Close     BeforeClose; state dsInactive; buffers freed; InternalClose; AfterClose.
//   First     CheckBrowseMode; BeforeScroll; InternalFirst; GetRecord(gmNext) while buffers
//             remain; deDataSetChange; AfterScroll. Last likewise backwards from InternalLast.
//   MoveBy    CheckBrowseMode; BeforeScroll; GetRecord(gmNext/gmPrior) past the window;
//             deDataSetScroll; AfterScroll.
//   Edit      CheckBrowseMode; BeforeEdit; InternalEdit; calculated fields; dsEdit;
//             deRecordChange; AfterEdit (Insert when the data set is empty).
//   Insert    CheckBrowseMode; BeforeInsert; BeforeScroll; InitRecord; InternalInsert; dsInsert;
//             OnNewRecord; deDataSetChange; AfterInsert; AfterScroll.
//   Post      UpdateRecord; BeforePost; InternalPost (the base's checks required fields);
//             dsBrowse; Resync([]); AfterPost.
//   Cancel    BeforeCancel; InternalCancel; dsBrowse; Resync([]); AfterCancel (with the scroll
//             events around it when an insert is cancelled).
//   Delete    BeforeDelete; BeforeScroll; InternalDelete; dsBrowse; Resync([]); AfterDelete;
//             AfterScroll.
//   Resync    rmExact: GetRecord(gmCurrent) or "Record not found"; otherwise gmCurrent, then
//             gmNext, then gmPrior, and with none of them the buffers are emptied.
//
// Calculated fields are computed by GetCalcFields (state dsCalcFields): CalculateFields clears
// them, resolves lookup fields and runs OnCalcFields. Data events reach the data sources and
// their links unless controls are disabled; DisableControls/EnableControls nest, and the last
// EnableControls tells the links what they missed.

#include "platform/Bcd.h"
#include "platform/Component.h"
#include "platform/DBFields.h"
#include "platform/DBTypes.h"
#include "platform/MulticastEvent.h"
#include "platform/Variant.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace plat {

class TDataLink;
class TDataSource;
class TStream;

using TRecordBufferPtr = std::unique_ptr<quint8[]>;

using TDataSetNotifyEvent = TMulticastEvent<TDataSet&>;
using TDataSetHandler = std::function<void(TDataSet& dataSet)>;
using TDataSetErrorEvent = std::function<void(TDataSet& dataSet, EDatabaseError& error, TDataAction& action)>;
using TFilterRecordEvent = std::function<void(TDataSet& dataSet, bool& accept)>;

class TDataSet : public TComponent {
    PLAT_COMPONENT_CLASS(TDataSet)
public:
    explicit TDataSet(TComponent* owner = nullptr);
    ~TDataSet() override;

    // --- state -------------------------------------------------------------------------------
    bool Active() const { return FState != dsInactive; }
    // While loading, the value is kept and applied in Loaded.
    void SetActive(bool value);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    TDataSetState State() const { return FState; }
    bool Modified() const { return FModified; }
    // Also for the data set's blob streams, which change a record outside SetFieldData.
    void SetModified(bool value) { FModified = value; }
    // The platform's closed-data-set error when inactive.
    virtual void CheckActive();
    // The open-data-set error when active.
    void CheckInactive();

    // --- navigation --------------------------------------------------------------------------
    void First();
    void Last();
    void Next() { MoveBy(1); }
    void Prior() { MoveBy(-1); }
    // The number of records actually moved (negative backwards).
    int MoveBy(int distance);
    bool Bof() const { return FBOF; }
    bool Eof() const { return FEOF; }
    bool IsEmpty() const { return FActiveRecord >= FRecordCount; }
    int RecordCount() { return GetRecordCount(); }
    // 1-based; -1 when the data set does not number its records.
    int RecNo() { return GetRecNo(); }
    virtual void SetRecNo(int value);
    virtual bool IsSequenced() { return true; }

    // --- editing -----------------------------------------------------------------------------
    void Edit();
    void Insert();
    void Append();
    void Post();
    void Cancel();
    void Delete();
    void Refresh();
    // Posts a modified edit, cancels an unmodified one.
    void CheckBrowseMode();
    // Lets the controls write their pending input (deUpdateRecord); raises when not editing.
    void UpdateRecord();
    bool CanModify() { return GetCanModify(); }

    // --- cursor and buffers ------------------------------------------------------------------
    void Resync(TResyncMode mode);
    // Positions the cursor on the active record when it stands elsewhere.
    void UpdateCursorPos();
    // Forgets where the cursor stands, so the next UpdateCursorPos positions it again.
    void CursorPosChanged();

    // --- bookmarks ---------------------------------------------------------------------------
    // The active record's bookmark; null when there is none (empty, or an inserted record).
    TBookmark GetBookmark();
    TBookmark Bookmark() { return GetBookmark(); }
    void SetBookmark(const TBookmark& bookmark) { GotoBookmark(bookmark); }
    // A null bookmark does nothing.
    void GotoBookmark(const TBookmark& bookmark);
    bool BookmarkAvailable();
    virtual bool BookmarkValid(const TBookmark& bookmark);
    virtual int CompareBookmarks(const TBookmark& bookmark1, const TBookmark& bookmark2);

    // --- search ------------------------------------------------------------------------------
    // keyValues: one value for one key field, else an array in the order of keyFields.
    virtual bool Locate(const QString& keyFields, const Variant& keyValues, TLocateOptions options);
    virtual Variant Lookup(const QString& keyFields, const Variant& keyValues, const QString& resultFields);

    // --- fields ------------------------------------------------------------------------------
    TFields& Fields() { return FFields; }
    const TFields& Fields() const { return FFields; }
    int FieldCount() const { return FFields.Count(); }
    // The definitions as read last; FieldDefs().Update() reads them when out of date.
    TFieldDefs& FieldDefs() { return FFieldDefs; }
    TField* FindField(const QString& fieldName) const { return FFields.FindField(fieldName); }
    TField* FieldByName(const QString& fieldName) const { return FFields.FieldByName(fieldName); }
    TField* FieldByNumber(int fieldNo) const { return FFields.FieldByNumber(fieldNo); }
    // The fields of a ';'-separated list, in its order (FieldByName errors for unknown ones).
    std::vector<TField*> GetFieldList(const QString& fieldNames) const;
    // One name: that field's value; several: an array of their values.
    Variant FieldValues(const QString& fieldNames) const;
    void SetFieldValues(const QString& fieldNames, const Variant& values);
    // The data set takes the field and attaches it (the data set must be closed).
    TField* AddField(std::unique_ptr<TField> field);
    template <typename T> T* AddField(const QString& fieldName) {
        auto field = std::make_unique<T>();
        field->SetFieldName(fieldName);
        return static_cast<T*>(AddField(std::move(field)));
    }
    // Detaches a field from the closed data set; the caller gets it when the data set owned it.
    std::unique_ptr<TField> RemoveField(TField* field);
    // True while the open data set's fields were made from its field definitions.
    bool DefaultFields() const { return FDefaultFields; }
    bool AutoCalcFields() const { return FAutoCalcFields; }
    void SetAutoCalcFields(bool value) { FAutoCalcFields = value; }
    // Bytes of the calculated area the base lays out (each calculated or lookup field's slot is
    // a null byte and DataSize bytes at its Offset).
    int CalcFieldsSize() const { return FCalcFieldsSize; }

    // --- filter ------------------------------------------------------------------------------
    bool Filtered() const { return FFiltered; }
    virtual void SetFiltered(bool value);
    const TFilterRecordEvent& OnFilterRecord() const { return FOnFilterRecord; }
    virtual void SetOnFilterRecord(TFilterRecordEvent handler);

    // --- controls ----------------------------------------------------------------------------
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return FDisableCount != 0; }
    // Tells the data sources (and through them the links) of an event, unless controls are
    // disabled; deFieldChange also marks the record modified and recalculates.
    virtual void DataEvent(TDataEvent event, qintptr info);

    // --- field data (the fields' side of the protocol) ---------------------------------------
    // The value of field in the record the state selects, in the field's native buffer form
    // into buffer (when not empty); False when the value is null or there is no record.
    virtual bool GetFieldData(const TField* field, TValueBuffer buffer);
    // nativeFormat False asks for the field class's second form (see DBFields.h); the base
    // reads the native form and converts (DataConvert).
    virtual bool GetFieldData(const TField* field, TValueBuffer buffer, bool nativeFormat);
    virtual bool GetFieldData(int fieldNo, TValueBuffer buffer);
    // Writes a value (an empty buffer writes null).
    virtual void SetFieldData(TField* field, TConstValueBuffer buffer);
    virtual void SetFieldData(TField* field, TConstValueBuffer buffer, bool nativeFormat);
    // A stream over a blob field of the active record; null when the data set has none.
    virtual std::unique_ptr<TStream> CreateBlobStream(TField* field, TBlobStreamMode mode);

    // --- record access for views -------------------------------------------------------------
    // Data sets that can read any held record by its position in their order, without moving
    // the cursor, say so here; views then paint from their own buffers.
    virtual bool HasRecordAccess() { return false; }
    // Records that can be read now (fetched), -1 without record access.
    virtual int HeldRecordCount() { return -1; }
    // Fills a buffer of this data set (NewRecordBuffer) with the held record at index
    // (0-based), calculated fields included; False when there is none.
    virtual bool ReadHeldRecord(int index, TRecordBuffer buffer);
    // The held position of the record a buffer holds, -1 when it is none of them.
    virtual int HeldRecordIndex(TRecordBuffer buffer);
    virtual bool CanFetchMore() { return false; }
    virtual void FetchMore() {}
    // A record buffer of this data set for the caller to keep.
    TRecordBufferPtr NewRecordBuffer() { return AllocRecordBuffer(); }

    // --- events ------------------------------------------------------------------------------
    TDataSetNotifyEvent BeforeOpen;
    TDataSetNotifyEvent AfterOpen;
    TDataSetNotifyEvent BeforeClose;
    TDataSetNotifyEvent AfterClose;
    TDataSetNotifyEvent BeforeInsert;
    TDataSetNotifyEvent AfterInsert;
    TDataSetNotifyEvent BeforeEdit;
    TDataSetNotifyEvent AfterEdit;
    TDataSetNotifyEvent BeforePost;
    TDataSetNotifyEvent AfterPost;
    TDataSetNotifyEvent BeforeCancel;
    TDataSetNotifyEvent AfterCancel;
    TDataSetNotifyEvent BeforeDelete;
    TDataSetNotifyEvent AfterDelete;
    TDataSetNotifyEvent BeforeScroll;
    TDataSetNotifyEvent AfterScroll;
    TDataSetNotifyEvent BeforeRefresh;
    TDataSetNotifyEvent AfterRefresh;
    TDataSetHandler OnNewRecord;
    TDataSetHandler OnCalcFields;
    // Only EDatabaseError reaches these; the action decides: fail (raise), abort, retry.
    TDataSetErrorEvent OnPostError;
    TDataSetErrorEvent OnEditError;
    TDataSetErrorEvent OnDeleteError;

protected:
    // --- the record-buffer protocol ----------------------------------------------------------
    virtual TRecordBufferPtr AllocRecordBuffer() = 0;
    virtual void FreeRecordBuffer(TRecordBufferPtr& buffer) { buffer.reset(); }
    // Fills buffer with the record the mode names, moving the cursor to it. grOK, or any other
    // result when there is none (the cursor then stays on its crack).
    virtual TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) = 0;
    virtual int GetRecordSize() { return 0; }
    virtual void InternalInitRecord(TRecordBuffer) {}
    virtual void GetBookmarkData(TRecordBuffer, std::span<quint8>) {}
    virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer) { return bfCurrent; }
    virtual void SetBookmarkData(TRecordBuffer, std::span<const quint8>) {}
    virtual void SetBookmarkFlag(TRecordBuffer, TBookmarkFlag) {}
    // Before the first record / after the last.
    virtual void InternalFirst() {}
    virtual void InternalLast() {}
    // On the record a buffer holds.
    virtual void InternalSetToRecord(TRecordBuffer) {}
    virtual void InternalGotoBookmark(std::span<const quint8>) {}
    virtual void InternalOpen() = 0;
    virtual void InternalClose() = 0;
    virtual bool IsCursorOpen() const = 0;
    virtual void InternalInitFieldDefs() {}
    virtual void InternalHandleException() {}
    virtual void InternalRefresh() {}
    virtual void InternalEdit() {}
    virtual void InternalInsert() {}
    // The base checks the required fields.
    virtual void InternalPost();
    virtual void InternalCancel() {}
    virtual void InternalDelete() {}
    virtual void InternalAddRecord(TRecordBuffer, bool) {}
    virtual int GetRecordCount() { return -1; }
    virtual int GetRecNo() { return -1; }
    virtual bool GetCanModify() { return true; }
    // Clears the calculated fields, resolves lookup fields and runs OnCalcFields.
    virtual void CalculateFields(TRecordBuffer buffer);
    virtual void ClearCalcFields(TRecordBuffer) {}
    // Converts between a field's native buffer form and its second form (toNative: from the
    // second form to the native one).
    virtual void DataConvert(const TField* field, TConstValueBuffer source, TValueBuffer dest, bool toNative);

    // --- helpers for data sets ---------------------------------------------------------------
    // The calculated fields of buffer, in state dsCalcFields, when the data set has any.
    void GetCalcFields(TRecordBuffer buffer);
    TDataSetState SetTempState(TDataSetState state);
    void RestoreState(TDataSetState state);
    void SetState(TDataSetState state);
    void InitFieldDefs();
    virtual void CreateFields();
    virtual void DestroyFields();
    // Gives fields their numbers and slots (and checks lookup fields), or takes them back.
    void BindFields(bool binding);
    void CheckRequiredFields();
    void CheckCanModify();
    // Checks the field name is not taken by another field.
    void CheckFieldName(const QString& fieldName, const TField* except) const;
    void FreeFieldBuffers();
    void ClearBuffers();
    void ActivateBuffers();
    void SetBOF(bool value) { FBOF = value; }
    void SetEOF(bool value) { FEOF = value; }

    virtual void DoBeforeOpen() { BeforeOpen(*this); }
    virtual void DoAfterOpen() { AfterOpen(*this); }
    virtual void DoBeforeClose() { BeforeClose(*this); }
    virtual void DoAfterClose() { AfterClose(*this); }
    virtual void DoBeforeInsert() { BeforeInsert(*this); }
    virtual void DoAfterInsert() { AfterInsert(*this); }
    virtual void DoBeforeEdit() { BeforeEdit(*this); }
    virtual void DoAfterEdit() { AfterEdit(*this); }
    virtual void DoBeforePost() { BeforePost(*this); }
    virtual void DoAfterPost() { AfterPost(*this); }
    virtual void DoBeforeCancel() { BeforeCancel(*this); }
    virtual void DoAfterCancel() { AfterCancel(*this); }
    virtual void DoBeforeDelete() { BeforeDelete(*this); }
    virtual void DoAfterDelete() { AfterDelete(*this); }
    virtual void DoBeforeScroll() { BeforeScroll(*this); }
    virtual void DoAfterScroll() { AfterScroll(*this); }
    virtual void DoBeforeRefresh() { BeforeRefresh(*this); }
    virtual void DoAfterRefresh() { AfterRefresh(*this); }
    virtual void DoOnNewRecord();
    virtual void DoOnCalcFields();

    // The buffer of the active record (or the one a view reads through TActiveBufferScope).
    TRecordBuffer ActiveBuffer() const;
    // True while a TActiveBufferScope puts another buffer in the active one's place; a data
    // set that picks its buffer by state reads that buffer in browse, edit and insert even
    // when its own window is empty.
    bool ActiveBufferOverridden() const { return FActiveBufferOverride != nullptr; }
    // The spare buffer after the window, for a record read on the side.
    TRecordBuffer TempBuffer() const { return FBuffers.empty() ? nullptr : FBuffers.back().get(); }
    // The buffer whose calculated fields are being computed.
    TRecordBuffer CalcBuffer() const { return FCalcBuffer; }
    TRecordBuffer Buffers(int index) const { return FBuffers.at(index).get(); }
    int BufferCount() const { return FBufferCount; }
    // Records held in the window.
    int BufferedRecordCount() const { return FRecordCount; }
    int ActiveRecord() const { return FActiveRecord; }
    int CurrentRecord() const { return FCurrentRecord; }
    int BookmarkSize() const { return FBookmarkSize; }
    void SetBookmarkSize(int size) { FBookmarkSize = size; }

    void Loaded() override;
    // Derived destructors call this first: the data set closes while the derived part still
    // exists (so InternalClose runs) and its data sources and fields are let go.
    void DestroyDataSet();

private:
    friend class TActiveBufferScope;
    friend class TDataLink;
    friend class TDataSource;
    friend class TField;
    friend class TFieldDefs;

    void openCursor();
    void openCursorComplete();
    void doInternalOpen();
    void closeCursor();
    void setBufListSize(int size);
    void setBufferCount(int count);
    void updateBufferCount();
    bool getNextRecord();
    bool getPriorRecord();
    int getNextRecords();
    int getPriorRecords();
    void moveBuffer(int curIndex, int newIndex);
    void setCurrentRecord(int index);
    void initRecord(TRecordBuffer buffer);
    void beginInsertAppend();
    void endInsertAppend();
    void updateCalcFields();
    void checkOperation(void (TDataSet::*operation)(), const TDataSetErrorEvent& errorEvent);
    void addDataSource(TDataSource* dataSource);
    void removeDataSource(TDataSource* dataSource);
    std::vector<TDataLink*> activeDataLinks() const;
    Variant stateFieldValue(TDataSetState state, const TField* field);

    TDataSetState FState = dsInactive;
    bool FModified = false;
    bool FBOF = true;
    bool FEOF = true;
    bool FFiltered = false;
    bool FAutoCalcFields = true;
    bool FDefaultFields = false;
    bool FInternalOpenComplete = false;
    bool FStreamedActive = false;
    bool FInternalCalcFields = false;
    TFilterRecordEvent FOnFilterRecord;
    TFields FFields;
    TFieldDefs FFieldDefs;
    int FCalcFieldsSize = 0;
    int FBookmarkSize = 0;

    std::vector<TRecordBufferPtr> FBuffers; // FBufferCount buffers of the window, then the spare
    int FBufferCount = 0;
    int FRecordCount = 0;
    int FActiveRecord = 0;
    int FCurrentRecord = -1;
    TRecordBuffer FCalcBuffer = nullptr;
    TRecordBuffer FActiveBufferOverride = nullptr;

    int FDisableCount = 0;
    TDataSetState FDisableState = dsInactive;
    TDataEvent FEnableEvent = deDataSetChange;
    bool FInactiveWhileDisabled = false;
    std::vector<TDataSource*> FDataSources;
};

// Makes ActiveBuffer() answer buffer while it lives, so that the fields of a data set read a
// record a view holds in its own buffer; nests.
class TActiveBufferScope {
public:
    TActiveBufferScope(TDataSet& dataSet, TRecordBuffer buffer);
    ~TActiveBufferScope();
    TActiveBufferScope(const TActiveBufferScope&) = delete;
    TActiveBufferScope& operator=(const TActiveBufferScope&) = delete;

private:
    TDataSet& FDataSet;
    TRecordBuffer FPrevious;
};

// --- data sources and links -------------------------------------------------------------------
using TDataSourceNotifyEvent = std::function<void(TDataSource& sender)>;
using TDataChangeEvent = std::function<void(TDataSource& sender, TField* field)>;

class TDataSource : public TComponent {
    PLAT_COMPONENT_CLASS(TDataSource)
public:
    explicit TDataSource(TComponent* owner = nullptr);
    ~TDataSource() override;

    TDataSet* DataSet() const { return FDataSet; }
    void SetDataSet(TDataSet* dataSet);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value);
    // Edit of a browsed data set when a control starts changing a value.
    bool AutoEdit() const { return FAutoEdit; }
    void SetAutoEdit(bool value) { FAutoEdit = value; }
    // The data set's state as the links know it (dsInactive when disabled or without one).
    TDataSetState State() const { return FState; }
    void Edit();
    int DataLinkCount() const { return int(FDataLinks.size()); }

    TDataSourceNotifyEvent OnStateChange;
    TDataChangeEvent OnDataChange;
    TDataSourceNotifyEvent OnUpdateData;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    friend class TDataSet;
    friend class TDataLink;
    void dataEvent(TDataEvent event, qintptr info);
    void notifyDataLinks(TDataEvent event, qintptr info);
    void setState(TDataSetState state);
    void updateState();
    void addDataLink(TDataLink* link);
    void removeDataLink(TDataLink* link);

    TDataSet* FDataSet = nullptr;
    std::vector<TDataLink*> FDataLinks;
    bool FEnabled = true;
    bool FAutoEdit = true;
    TDataSetState FState = dsInactive;
};

class TDataLink {
public:
    TDataLink() = default;
    virtual ~TDataLink();
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;

    TDataSource* DataSource() const { return FDataSource; }
    // Raises "DataSource cannot be changed" while DataSourceFixed.
    void SetDataSource(TDataSource* dataSource);
    TDataSet* DataSet() const;
    bool DataSourceFixed() const { return FDataSourceFixed; }
    void SetDataSourceFixed(bool value) { FDataSourceFixed = value; }
    bool Active() const { return FActive; }
    bool Editing() const { return FEditing; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value);
    // How many records the control shows; the data set keeps as many buffers as its largest
    // link asks for.
    int BufferCount() const { return FBufferCount; }
    void SetBufferCount(int count);
    // The active record's place in the link's window; setting it makes another buffer of the
    // window active (the platform's grids paint so), which the caller puts back.
    int ActiveRecord() const;
    void SetActiveRecord(int value);
    // Records of the window the link sees.
    int RecordCount() const;
    // Non-visual links hear of events before visual controls.
    bool VisualControl() const { return FVisualControl; }
    void SetVisualControl(bool value) { FVisualControl = value; }

    // The data source's Edit when the link may edit; True when editing afterwards.
    bool Edit();
    // Lets the control write its pending value (UpdateData).
    void UpdateRecord();
    int MoveBy(int distance);
    bool Bof() const;
    bool Eof() const;

protected:
    virtual void ActiveChanged() {}
    virtual void CheckBrowseMode() {}
    virtual void DataSetChanged() { RecordChanged(nullptr); }
    virtual void DataSetScrolled(int) { DataSetChanged(); }
    virtual void FocusControl(TField**) {}
    virtual void EditingChanged() {}
    virtual void LayoutChanged() { DataSetChanged(); }
    virtual void RecordChanged(TField*) {}
    virtual void UpdateData() {}

private:
    friend class TDataSource;
    friend class TDataSet;
    void dataEvent(TDataEvent event, qintptr info);
    void updateState();
    void setActive(bool value);
    void setEditing(bool value);
    void updateRange();

    TDataSource* FDataSource = nullptr;
    bool FDataSourceFixed = false;
    bool FActive = false;
    bool FEditing = false;
    bool FReadOnly = false;
    bool FUpdating = false;
    bool FVisualControl = false;
    int FBufferCount = 1;
    int FFirstRecord = 0;
};

// The link of a control that shows and edits one field.
class TFieldDataLink : public TDataLink {
public:
    using TNotify = std::function<void(TFieldDataLink& sender)>;

    TFieldDataLink() = default;
    TField* Field() const { return FField; }
    const QString& FieldName() const { return FFieldName; }
    // The field is looked up (FieldByName) while the link is active.
    void SetFieldName(const QString& name);
    // Editing through this link: the data set edits and the field can be modified.
    bool Editing() const { return FEditing; }
    bool CanModify() const;
    bool Edit();
    // The control's value changed; UpdateRecord will write it (OnUpdateData).
    void Modified() { FModified = true; }
    bool IsModified() const { return FModified; }
    // Shows the field's value again, dropping the control's input.
    void Reset() { RecordChanged(nullptr); }

    TNotify OnDataChange;
    TNotify OnEditingChange;
    TNotify OnUpdateData;
    TNotify OnActiveChange;
    // A field asked for its editor (TField::FocusControl); the control takes the focus.
    TNotify OnFocusControl;

protected:
    void ActiveChanged() override;
    void EditingChanged() override;
    void FocusControl(TField** field) override;
    void LayoutChanged() override;
    void RecordChanged(TField* field) override;
    void UpdateData() override;

private:
    void updateField();
    void setField(TField* field);
    void setEditingState(bool value);

    TField* FField = nullptr;
    QString FFieldName;
    bool FEditing = false;
    bool FModified = false;
};

} // namespace plat
