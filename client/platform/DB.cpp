/*
 * Slides a window of record buffers over a cursor that derived classes implement, and passes state
 * and data changes on to controls. A data set tells its data sources, a source tells its links,
 * and a link maps the data set's window to its own smaller one before it calls its handlers.
 * Navigation and editing share the active row, the record count and the cached cursor position, so
 * the cursor is brought back to the active row before an operation on the record. Opening fills
 * the window; closing makes the links inactive before the buffers go.
 */
#include "platform/DB.h"

#include "platform/Classes.h"
#include "platform/DateTime.h"
#include "platform/SysConst.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace plat {

namespace {

// Runs body, then cleanup, also when body fails; a failure of cleanup after a failed body
// is dropped so the first failure reaches the caller (the platform's try/finally).
template <typename Body, typename Cleanup> void withFinally(Body&& body, Cleanup&& cleanup) {
    try {
        body();
    } catch (...) {
        try {
            cleanup();
        } catch (...) {
        }
        throw;
    }
    cleanup();
}

template <typename T> T readValue(TConstValueBuffer buffer) {
    // Bytes that a short buffer does not supply stay zero. Copying with memcpy also puts no
    // alignment demand on the buffer.
    T value{};
    std::memcpy(&value, buffer.data(), std::min(sizeof(T), buffer.size()));
    return value;
}

template <typename T> void writeValue(TValueBuffer buffer, const T& value) {
    std::memcpy(buffer.data(), &value, std::min(sizeof(T), buffer.size()));
}

constexpr qint64 MSecsPerDayInt = 86400000;
// Day offset between the two date forms in DataConvert: added on the way to native, subtracted on
// the way back.
constexpr qint64 DateDeltaInt = 693594;

// Fixed and variable forms of a text type count as one, so a ftFixedChar field binds to a ftString
// definition. Narrow and wide text stay different types.
bool typesCompatible(TFieldType field, TFieldType def) {
    auto group = [](TFieldType type) {
        switch (type) {
        case ftFixedChar:
            return ftString;
        case ftFixedWideChar:
            return ftWideString;
        case ftAutoInc:
            return ftInteger;
        case ftFmtMemo:
            return ftMemo;
        default:
            return type;
        }
    };
    return group(field) == group(def);
}

} // namespace

// --- TDataSet: life ---------------------------------------------------------------------------
TDataSet::TDataSet(TComponent* owner) : TComponent(owner), FFields(this), FFieldDefs(this) {}

TDataSet::~TDataSet() {
    // The derived part is gone: nothing virtual may run here. DestroyDataSet did the rest.
    Destroying();
    // removeDataSource shortens the list, so the loop ends. Destroying() has to run before it:
    // updateBufferCount then returns before it reaches IsCursorOpen.
    while (!FDataSources.empty())
        removeDataSource(FDataSources.back());
    FFields.clear();
    FBuffers.clear();
}

void TDataSet::DestroyDataSet() {
    Destroying();
    // Closing happens here, while the derived part still exists. An error from Close is dropped so
    // that the sources are still detached and the fields destroyed.
    try {
        Close();
    } catch (...) {
    }
    while (!FDataSources.empty())
        removeDataSource(FDataSources.back());
    FFields.clear();
}

void TDataSet::Loaded() {
    TComponent::Loaded();
    try {
        // Carries out the opening that SetActive put off during reading. EndLoading has cleared
        // csReading by now, so the call opens the data set. In design mode a failure goes to
        // InternalHandleException and loading continues; at run time it reaches the caller.
        if (FStreamedActive)
            SetActive(true);
    } catch (...) {
        if (!IsDesigning())
            throw;
        InternalHandleException();
    }
}

// --- open and close ---------------------------------------------------------------------------
void TDataSet::SetActive(bool value) {
    // Connection and fields may not have been read yet, so the wish is only remembered until
    // Loaded.
    if (ComponentState() & csReading) {
        FStreamedActive = value;
        return;
    }
    if (value == Active())
        return;
    if (value) {
        DoBeforeOpen();
        // Completion runs even when openCursor throws. FInternalOpenComplete then tells it whether
        // to enter browse state or to close again, and the error still reaches the caller. A data
        // set left in dsOpening is not completed here.
        withFinally([this] { openCursor(); },
                    [this] {
                        if (FState != dsOpening)
                            openCursorComplete();
                    });
    } else {
        if (!IsDestroying())
            DoBeforeClose();
        // The state changes before the cursor closes, so links let go of their fields and rows
        // while the buffers still exist.
        SetState(dsInactive);
        closeCursor();
        if (!IsDestroying())
            DoAfterClose();
    }
}

void TDataSet::openCursor() {
    if (FState != dsOpening)
        doInternalOpen();
}

void TDataSet::openCursorComplete() {
    if (FInternalOpenComplete) {
        SetState(dsBrowse);
        DoAfterOpen();
        if (!IsEmpty())
            DoAfterScroll();
    } else {
        SetState(dsInactive);
        closeCursor();
    }
}

void TDataSet::doInternalOpen() {
    // Noted before InternalOpen, which may create fields itself and so change the count.
    FDefaultFields = FieldCount() == 0;
    InternalOpen();
    // Not reached when InternalOpen throws, which is how openCursorComplete recognises a failed
    // opening.
    FInternalOpenComplete = true;
    updateBufferCount();
    // Fetching the first record clears FBOF through ActivateBuffers, so it is set again after the
    // window has been filled.
    FBOF = true;
}

void TDataSet::closeCursor() {
    FInternalOpenComplete = false;
    // Fields drop their buffers and the row counters go to zero before the record buffers are
    // freed; InternalClose comes after that. FBufferCount must end at 0, because setBufferCount
    // returns at once for an unchanged count and a reopened data set would otherwise have no
    // buffers.
    FreeFieldBuffers();
    ClearBuffers();
    setBufListSize(0);
    InternalClose();
    FBufferCount = 0;
    FDefaultFields = false;
}

void TDataSet::CheckActive() {
    if (FState == dsInactive)
        DatabaseError(SysConst::SDataSetClosed.toString(), this);
}

void TDataSet::CheckInactive() {
    if (Active())
        DatabaseError(SysConst::SDataSetOpen.toString(), this);
}

void TDataSet::SetState(TDataSetState state) {
    // Setting the same state again sends no event and keeps FModified; a real change clears it.
    if (FState != state) {
        FState = state;
        FModified = false;
        DataEvent(deUpdateState, 0);
    }
}

// Switches the state without an event and holds back later ones through FDisableCount. Each call
// needs a RestoreState with the returned value, or the controls stay disabled.
TDataSetState TDataSet::SetTempState(TDataSetState state) {
    const TDataSetState previous = FState;
    FState = state;
    ++FDisableCount;
    return previous;
}

void TDataSet::RestoreState(TDataSetState state) {
    FState = state;
    --FDisableCount;
}

// --- buffers ----------------------------------------------------------------------------------
TRecordBuffer TDataSet::ActiveBuffer() const {
    // A buffer set by TActiveBufferScope takes precedence over the active row. Without an
    // override, a closed data set has no buffers and the result is null.
    if (FActiveBufferOverride)
        return FActiveBufferOverride;
    return size_t(FActiveRecord) < FBuffers.size() ? FBuffers[size_t(FActiveRecord)].get() : nullptr;
}

void TDataSet::setBufListSize(int size) {
    const int old = int(FBuffers.size());
    if (old == size)
        return;
    if (old > size) {
        for (int i = size; i < old; ++i)
            FreeRecordBuffer(FBuffers[size_t(i)]);
        FBuffers.resize(size_t(size));
        return;
    }
    FBuffers.reserve(size_t(size));
    try {
        while (int(FBuffers.size()) < size)
            FBuffers.push_back(AllocRecordBuffer());
    } catch (...) {
        // When an allocation fails, the buffers added by this call are freed again, so the list
        // has its old size when the error leaves.
        while (int(FBuffers.size()) > old) {
            FreeRecordBuffer(FBuffers.back());
            FBuffers.pop_back();
        }
        throw;
    }
}

// Resizes the window while the active record stays in it. Growing appends buffers, then reads
// following records and, if there is still room, preceding ones. Shrinking first slides the rows
// in use to the top, since the buffers cut off are those at the end.
void TDataSet::setBufferCount(int count) {
    if (FBufferCount == count)
        return;
    const std::vector<TDataLink*> links = activeDataLinks();
    auto adjustFirstRecord = [&links](int delta) {
        if (delta != 0)
            for (TDataLink* link : links)
                link->FFirstRecord += delta;
    };
    if (FBufferCount > count && FRecordCount > 0) {
        // delta is the topmost row still needed by the active record or an active link. With 10
        // full rows, active row 7, a link starting at 5 and a new count of 3, delta is 5: rows 5
        // to 7 become 0 to 2, the active row becomes 2 and the link starts at 0.
        int delta = FActiveRecord;
        for (TDataLink* link : links)
            delta = std::min(delta, link->FFirstRecord);
        for (int i = 0; i < count; ++i)
            moveBuffer(i + delta, i);
        FActiveRecord -= delta;
        if (FCurrentRecord != -1)
            FCurrentRecord -= delta;
        FRecordCount = std::min(FRecordCount, count);
        adjustFirstRecord(-delta);
    }
    // One buffer more than the window holds. The spare at index FRecordCount takes the next read,
    // so a failed read damages no visible row.
    setBufListSize(count + 1);
    FBufferCount = count;
    getNextRecords();
    // Records read in at the top push the others down, so the links' windows move by the same
    // number.
    adjustFirstRecord(getPriorRecords());
}

void TDataSet::updateBufferCount() {
    if (IsDestroying() || !IsCursorOpen())
        return;
    // The window must serve the largest link: links of 5 and 12 rows give 12. With no links it is
    // a single row.
    int maxCount = 1;
    for (TDataSource* source : FDataSources)
        for (TDataLink* link : source->FDataLinks)
            maxCount = std::max(maxCount, link->FBufferCount);
    setBufferCount(maxCount);
}

std::vector<TDataLink*> TDataSet::activeDataLinks() const {
    std::vector<TDataLink*> links;
    for (TDataSource* source : FDataSources)
        for (TDataLink* link : source->FDataLinks)
            if (link->FActive)
                links.push_back(link);
    return links;
}

// Rotates the buffers so that the ones in between keep their order and no record is copied. For A
// B C D, moving 0 to 3 gives B C D A and moving 3 to 0 gives D A B C.
void TDataSet::moveBuffer(int curIndex, int newIndex) {
    if (curIndex == newIndex)
        return;
    const auto begin = FBuffers.begin();
    if (curIndex < newIndex)
        std::rotate(begin + curIndex, begin + curIndex + 1, begin + newIndex + 1);
    else
        std::rotate(begin + newIndex, begin + curIndex, begin + curIndex + 1);
}

// Puts the derived class's cursor on the record of a row. FCurrentRecord remembers that row to
// avoid repeated moves, and -1 means the position is unknown. Rows flagged bfBOF or bfEOF have no
// record to go to, so the cursor goes to the matching end instead.
void TDataSet::setCurrentRecord(int index) {
    if (FCurrentRecord == index)
        return;
    TRecordBuffer buffer = FBuffers[size_t(index)].get();
    switch (GetBookmarkFlag(buffer)) {
    case bfCurrent:
    case bfInserted:
        InternalSetToRecord(buffer);
        break;
    case bfBOF:
        InternalFirst();
        break;
    case bfEOF:
        InternalLast();
        break;
    }
    FCurrentRecord = index;
}

// Fetching leaves the cursor at an edge of the window, so it has to return to the active row
// before an operation on the record.
void TDataSet::UpdateCursorPos() {
    if (FRecordCount > 0)
        setCurrentRecord(FActiveRecord);
}

void TDataSet::CursorPosChanged() {
    FCurrentRecord = -1;
}

// Empties the window without freeing any buffer. FBOF and FEOF both true is how an empty data set
// looks.
void TDataSet::ClearBuffers() {
    FRecordCount = 0;
    FActiveRecord = 0;
    FCurrentRecord = -1;
    FBOF = true;
    FEOF = true;
}

// Declares the record in buffer 0 to be the whole window; the fetches that follow grow it from
// this single row.
void TDataSet::ActivateBuffers() {
    FRecordCount = 1;
    FActiveRecord = 0;
    FCurrentRecord = 0;
    FBOF = false;
    FEOF = false;
}

bool TDataSet::getNextRecord() {
    TGetMode mode = gmNext;
    if (FRecordCount > 0) {
        setCurrentRecord(FRecordCount - 1);
        // An insert at the end of the window stands before the record the cursor is on.
        if (FState == dsInsert && FCurrentRecord == FActiveRecord &&
            GetBookmarkFlag(ActiveBuffer()) == bfCurrent)
            mode = gmCurrent;
    }
    // Reads into the spare buffer. In a window that is not full the spare simply becomes the last
    // row. In a full one the top row rotates to the end and becomes the new spare, so the rows
    // move up by one while FActiveRecord keeps its number.
    const bool result = GetRecord(FBuffers[size_t(FRecordCount)].get(), mode, true) == grOK;
    if (result) {
        if (FRecordCount == 0)
            ActivateBuffers();
        else if (FRecordCount < FBufferCount)
            ++FRecordCount;
        else
            moveBuffer(0, FRecordCount);
        FCurrentRecord = FRecordCount - 1;
    } else {
        // A failed read leaves the cursor somewhere unknown, so the next setCurrentRecord must
        // really move it.
        CursorPosChanged();
    }
    return result;
}

bool TDataSet::getPriorRecord() {
    if (FRecordCount > 0)
        setCurrentRecord(0);
    const bool result = GetRecord(FBuffers[size_t(FRecordCount)].get(), gmPrior, true) == grOK;
    if (result) {
        if (FRecordCount == 0) {
            ActivateBuffers();
        } else {
            moveBuffer(FRecordCount, 0);
            if (FRecordCount < FBufferCount) {
                ++FRecordCount;
                // The new row pushed the active record down by one, so the index follows it. In a
                // full window the index stays, which puts it on the record above, and the former
                // bottom row becomes the spare. MoveBy depends on both outcomes.
                ++FActiveRecord;
            }
        }
        FCurrentRecord = 0;
    } else {
        CursorPosChanged();
    }
    return result;
}

int TDataSet::getNextRecords() {
    int result = 0;
    while (FRecordCount < FBufferCount && getNextRecord())
        ++result;
    return result;
}

int TDataSet::getPriorRecords() {
    int result = 0;
    while (FRecordCount < FBufferCount && getPriorRecord())
        ++result;
    return result;
}

// Rebuilds the window around the record at the cursor. With rmExact that record must still exist,
// or an error is raised. Otherwise the next and then the prior record will do, as after a
// deletion, and the window is emptied only when none of the three can be read.
void TDataSet::Resync(TResyncMode mode) {
    if (mode & rmExact) {
        CursorPosChanged();
        if (GetRecord(FBuffers[size_t(FRecordCount)].get(), gmCurrent, true) != grOK)
            DatabaseError(SysConst::SRecordNotFound.toString(), this);
    } else if (GetRecord(FBuffers[size_t(FRecordCount)].get(), gmCurrent, false) != grOK &&
               GetRecord(FBuffers[size_t(FRecordCount)].get(), gmNext, false) != grOK &&
               GetRecord(FBuffers[size_t(FRecordCount)].get(), gmPrior, false) != grOK) {
        ClearBuffers();
        DataEvent(deDataSetChange, 0);
        return;
    }
    // Number of rows wanted above the record: 5 of 11 with rmCenter, otherwise as many as stood
    // above the active row, so that it keeps its place on screen.
    int count = (mode & rmCenter) ? (FBufferCount - 1) / 2 : FActiveRecord;
    moveBuffer(FRecordCount, 0);
    ActivateBuffers();
    withFinally(
        [&] {
            // With 5 buffers and count 2, two records are read above and two below. If only one
            // follows, the last call reads a third one above and the active row becomes 3.
            while (count > 0 && getPriorRecord())
                --count;
            getNextRecords();
            getPriorRecords();
        },
        [this] { DataEvent(deDataSetChange, 0); });
}

// --- navigation -------------------------------------------------------------------------------
void TDataSet::First() {
    CheckBrowseMode();
    DoBeforeScroll();
    ClearBuffers();
    withFinally(
        [this] {
            InternalFirst();
            getNextRecord();
            getNextRecords();
        },
        [this] {
            // Set after fetching, because ActivateBuffers clears it. As cleanup, this part also
            // runs when fetching fails, so controls do not keep showing the old rows.
            FBOF = true;
            DataEvent(deDataSetChange, 0);
            DoAfterScroll();
        });
}

// Mirror of First: the last record is read alone and the window fills upward, which carries the
// active row down to the bottom.
void TDataSet::Last() {
    CheckBrowseMode();
    DoBeforeScroll();
    ClearBuffers();
    withFinally(
        [this] {
            InternalLast();
            getPriorRecord();
            getPriorRecords();
        },
        [this] {
            FEOF = true;
            DataEvent(deDataSetChange, 0);
            DoAfterScroll();
        });
}

// Moves the active row by up to distance records, fetching at the edges of the window, and returns
// the signed number actually moved; this is smaller when an end is reached. Pending edits are
// posted or cancelled first.
int TDataSet::MoveBy(int distance) {
    CheckBrowseMode();
    int result = 0;
    DoBeforeScroll();
    if ((distance > 0 && !FEOF) || (distance < 0 && !FBOF)) {
        FBOF = false;
        FEOF = false;
        // How far the buffers moved, for the links' windows: negative when records left at
        // the top, positive when they came in there.
        int scrollCount = 0;
        withFinally(
            [&] {
                while (distance > 0) {
                    if (FActiveRecord < FRecordCount - 1) {
                        ++FActiveRecord;
                    } else {
                        // Has to be noted before the fetch, which changes FRecordCount. In a full
                        // window the rows moved up and the index already points at the new record;
                        // otherwise it steps to the added row. From row 8 of 10 in a full window,
                        // MoveBy(3) steps once, fetches twice and ends with scrollCount -2.
                        const bool full = FRecordCount == FBufferCount;
                        if (!getNextRecord()) {
                            FEOF = true;
                            break;
                        }
                        if (full)
                            --scrollCount;
                        else
                            FActiveRecord = FRecordCount - 1;
                    }
                    --distance;
                    ++result;
                }
                while (distance < 0) {
                    if (FActiveRecord > 0) {
                        --FActiveRecord;
                    } else {
                        const bool full = FRecordCount == FBufferCount;
                        if (!getPriorRecord()) {
                            FBOF = true;
                            break;
                        }
                        // Counted whether or not the window was full, since the existing rows move
                        // down in both cases.
                        ++scrollCount;
                        // getPriorRecord raised the index to stay on the old record; the move is
                        // meant to end on the new one at the top.
                        if (!full)
                            FActiveRecord = 0;
                    }
                    ++distance;
                    --result;
                }
            },
            [&] {
                DataEvent(deDataSetScroll, scrollCount);
                DoAfterScroll();
            });
    }
    return result;
}

void TDataSet::SetRecNo(int) {}

// --- editing ----------------------------------------------------------------------------------
void TDataSet::CheckBrowseMode() {
    CheckActive();
    DataEvent(deCheckBrowseMode, 0);
    switch (FState) {
    case dsEdit:
    case dsInsert:
        // Controls hand over their pending input here, which can still set FModified. Only then is
        // it known whether to post or cancel, and an untouched new record disappears without being
        // saved.
        UpdateRecord();
        if (FModified)
            Post();
        else
            Cancel();
        break;
    case dsSetKey:
        Post();
        break;
    default:
        break;
    }
}

void TDataSet::UpdateRecord() {
    if (!IsEditMode(FState))
        DatabaseError(SysConst::SNotEditing.toString(), this);
    DataEvent(deUpdateRecord, 0);
}

void TDataSet::CheckCanModify() {
    if (!CanModify())
        DatabaseError(SysConst::SDataSetReadOnly.toString(), this);
}

// Repeats the operation until it succeeds or the handler gives up. The cursor is placed again for
// each attempt, as a failed one may have moved it. daFail, which also applies without a handler,
// rethrows the error; daAbort turns it into EAbort; another action tries again. Exceptions other
// than EDatabaseError pass straight through.
void TDataSet::checkOperation(void (TDataSet::*operation)(), const TDataSetErrorEvent& errorEvent) {
    for (;;) {
        try {
            UpdateCursorPos();
            (this->*operation)();
            return;
        } catch (EDatabaseError& error) {
            TDataAction action = daFail;
            if (errorEvent)
                errorEvent(*this, error, action);
            if (action == daFail)
                throw;
            if (action == daAbort)
                throw EAbort(SysConst::SOperationAborted.toString());
        }
    }
}

void TDataSet::Edit() {
    if (FState == dsEdit || FState == dsInsert)
        return;
    // There is no record to edit in an empty data set, so editing starts a new one.
    if (FRecordCount == 0) {
        Insert();
        return;
    }
    CheckBrowseMode();
    CheckCanModify();
    DoBeforeEdit();
    // Runs before the state changes, so a refused edit leaves the data set in browse state.
    checkOperation(&TDataSet::InternalEdit, OnEditError);
    GetCalcFields(ActiveBuffer());
    SetState(dsEdit);
    DataEvent(deRecordChange, 0);
    DoAfterEdit();
}

void TDataSet::initRecord(TRecordBuffer buffer) {
    InternalInitRecord(buffer);
    ClearCalcFields(buffer);
    // Insert into an empty data set and Append replace this flag with bfBOF or bfEOF, which tell
    // setCurrentRecord to go to an end.
    SetBookmarkFlag(buffer, bfInserted);
}

void TDataSet::beginInsertAppend() {
    // A pending edit is settled first; the right to modify and the before events concern the new
    // record.
    CheckBrowseMode();
    CheckCanModify();
    DoBeforeInsert();
    DoBeforeScroll();
}

// Completes Insert and Append once the new row is in the window. OnNewRecord runs in dsInsert so
// that it can fill in fields. If it throws, the data set returns to browse state and rereads its
// window; errors during that retreat are dropped in favour of the first one.
void TDataSet::endInsertAppend() {
    SetState(dsInsert);
    try {
        DoOnNewRecord();
    } catch (...) {
        try {
            UpdateCursorPos();
            FreeFieldBuffers();
            SetState(dsBrowse);
            Resync(0);
        } catch (...) {
        }
        throw;
    }
    // Defaults written by OnNewRecord do not count as changes, so leaving the record without
    // further input cancels it.
    FModified = false;
    DataEvent(deDataSetChange, 0);
    DoAfterInsert();
    DoAfterScroll();
}

void TDataSet::Insert() {
    beginInsertAppend();
    // Taken before the buffers move, while the active row still holds the existing record.
    const TBookmark current = GetBookmark();
    // Rotates the spare buffer in at the active row and moves the rows from there down by one. In
    // a full window the last row becomes the spare.
    moveBuffer(FRecordCount, FActiveRecord);
    TRecordBuffer buffer = ActiveBuffer();
    initRecord(buffer);
    // The new row carries the bookmark of the record it stands before, so the cursor can be placed
    // there. An empty data set has no such record and uses bfBOF.
    if (FRecordCount == 0)
        SetBookmarkFlag(buffer, bfBOF);
    else
        SetBookmarkData(buffer, BookmarkBytes(current));
    if (FRecordCount < FBufferCount)
        ++FRecordCount;
    InternalInsert();
    endInsertAppend();
}

void TDataSet::Append() {
    beginInsertAppend();
    // Starts again with the new row alone. getPriorRecords then finds its bfEOF flag, sends the
    // cursor to the end and reads backward, so with 5 buffers up to four existing records appear
    // above the new one.
    ClearBuffers();
    TRecordBuffer buffer = FBuffers[0].get();
    initRecord(buffer);
    SetBookmarkFlag(buffer, bfEOF);
    FRecordCount = 1;
    FBOF = false;
    getPriorRecords();
    InternalInsert();
    endInsertAppend();
}

void TDataSet::Post() {
    // Controls write their input into the fields first. This call raises an error when the state
    // is no edit mode; edit modes other than dsEdit and dsInsert return at the next check.
    UpdateRecord();
    if (FState != dsEdit && FState != dsInsert)
        return;
    DataEvent(deCheckBrowseMode, 0);
    DoBeforePost();
    // If posting fails, the exception leaves here with the state unchanged, so the input can be
    // corrected and posted again. After a success the window is reread, because the record may now
    // stand elsewhere in the order.
    checkOperation(&TDataSet::InternalPost, OnPostError);
    FreeFieldBuffers();
    SetState(dsBrowse);
    Resync(0);
    DoAfterPost();
}

void TDataSet::Cancel() {
    if (FState != dsEdit && FState != dsInsert)
        return;
    DataEvent(deCheckBrowseMode, 0);
    DoBeforeCancel();
    // Noted before the state changes. Giving up an insert moves to another record and so counts as
    // scrolling; giving up an edit does not.
    const bool scrollEvents = FState == dsInsert;
    if (scrollEvents)
        DoBeforeScroll();
    UpdateCursorPos();
    InternalCancel();
    FreeFieldBuffers();
    SetState(dsBrowse);
    Resync(0);
    DoAfterCancel();
    if (scrollEvents)
        DoAfterScroll();
}

void TDataSet::Delete() {
    CheckActive();
    // A record that was never posted has nothing to delete, so cancelling is enough.
    if (FState == dsInsert || FState == dsSetKey) {
        Cancel();
        return;
    }
    if (FRecordCount == 0)
        DatabaseError(SysConst::SDataSetEmpty.toString(), this);
    DataEvent(deCheckBrowseMode, 0);
    DoBeforeDelete();
    DoBeforeScroll();
    checkOperation(&TDataSet::InternalDelete, OnDeleteError);
    FreeFieldBuffers();
    SetState(dsBrowse);
    // The deleted record can no longer be read, so Resync settles on a neighbour or empties the
    // window.
    Resync(0);
    DoAfterDelete();
    DoAfterScroll();
}

void TDataSet::Refresh() {
    DoBeforeRefresh();
    CheckBrowseMode();
    UpdateCursorPos();
    // The window is reread even when the refresh fails, since the cursor may have moved by then.
    withFinally([this] { InternalRefresh(); }, [this] { Resync(0); });
    DoAfterRefresh();
}

void TDataSet::InternalPost() {
    CheckRequiredFields();
}

void TDataSet::CheckRequiredFields() {
    // Stops at the first required data field that is null and moves the focus there before
    // raising. Calculated, lookup and read-only fields are passed over, as the user cannot fill
    // them in.
    for (TField* field : FFields)
        if (field->Required() && !field->ReadOnly() && field->FieldKind() == fkData && field->IsNull()) {
            field->FocusControl();
            DatabaseErrorFmt(SysConst::SFieldRequired, {field->DisplayName()});
        }
}

void TDataSet::FreeFieldBuffers() {
    for (TField* field : FFields)
        field->FreeBuffers();
}

void TDataSet::DoOnNewRecord() {
    if (OnNewRecord)
        OnNewRecord(*this);
}

void TDataSet::DoOnCalcFields() {
    if (OnCalcFields)
        OnCalcFields(*this);
}

// --- bookmarks --------------------------------------------------------------------------------
bool TDataSet::BookmarkAvailable() {
    // A row still being inserted is not flagged bfCurrent, so it has no bookmark yet.
    return (FState == dsBrowse || FState == dsEdit || FState == dsInsert) && !IsEmpty() &&
           GetBookmarkFlag(ActiveBuffer()) == bfCurrent;
}

TBookmark TDataSet::GetBookmark() {
    if (!BookmarkAvailable())
        return TBookmark();
    TBookmark bookmark(FBookmarkSize, '\0');
    GetBookmarkData(ActiveBuffer(),
                    std::span<quint8>(reinterpret_cast<quint8*>(bookmark.data()), size_t(bookmark.size())));
    return bookmark;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
    // GetBookmark returns a null bookmark when there is no current record; going to it leaves
    // everything as it is.
    if (bookmark.isNull())
        return;
    CheckBrowseMode();
    DoBeforeScroll();
    InternalGotoBookmark(BookmarkBytes(bookmark));
    // InternalGotoBookmark moves only the cursor. This builds the window around it and raises an
    // error if the record no longer exists.
    Resync(rmExact | rmCenter);
    DoAfterScroll();
}

bool TDataSet::BookmarkValid(const TBookmark&) {
    return false;
}

int TDataSet::CompareBookmarks(const TBookmark&, const TBookmark&) {
    return 0;
}

bool TDataSet::Locate(const QString&, const Variant&, TLocateOptions) {
    return false;
}

Variant TDataSet::Lookup(const QString&, const Variant&, const QString&) {
    return Variant::Null();
}

// --- fields -----------------------------------------------------------------------------------
std::vector<TField*> TDataSet::GetFieldList(const QString& fieldNames) const {
    std::vector<TField*> fields;
    for (const QString& name : SplitFieldNames(fieldNames))
        fields.push_back(FieldByName(name));
    return fields;
}

Variant TDataSet::FieldValues(const QString& fieldNames) const {
    // A single name gives the plain value, while "A;B" gives an array with the values in the order
    // of the names.
    if (!fieldNames.contains(QLatin1Char(';')))
        return FieldByName(fieldNames)->Value();
    const std::vector<TField*> fields = GetFieldList(fieldNames);
    std::vector<Variant> values;
    values.reserve(fields.size());
    for (TField* field : fields)
        values.push_back(field->Value());
    return VarArrayOf(std::span<const Variant>(values));
}

void TDataSet::SetFieldValues(const QString& fieldNames, const Variant& values) {
    if (!fieldNames.contains(QLatin1Char(';'))) {
        FieldByName(fieldNames)->SetValue(values);
        return;
    }
    const std::vector<TField*> fields = GetFieldList(fieldNames);
    const std::vector<Variant> elements(VarArrayElements(values).begin(), VarArrayElements(values).end());
    // Checked before the first assignment, so too few values change no field at all. Surplus
    // values are ignored.
    if (elements.size() < fields.size())
        throw EVariantBadIndexError(SysConst::SVarArrayBounds.toString());
    for (size_t i = 0; i < fields.size(); ++i)
        fields[i]->SetValue(elements[i]);
}

TField* TDataSet::AddField(std::unique_ptr<TField> field) {
    PLAT_ASSERT(field && !field->FDataSet, "AddField takes a field of no data set");
    CheckInactive();
    // Raises for an empty or duplicate name while the parameter still owns the field, which is
    // then destroyed with it. From adopt on, the data set's field list is the owner.
    CheckFieldName(field->FieldName(), nullptr);
    TField* added = FFields.adopt(std::move(field));
    added->FDataSet = this;
    FFields.add(added);
    return added;
}

std::unique_ptr<TField> TDataSet::RemoveField(TField* field) {
    // A null field or one of another data set gives null. Otherwise the caller becomes the owner
    // of the returned field.
    if (!field || field->FDataSet != this)
        return nullptr;
    CheckInactive();
    FFields.remove(field);
    field->FDataSet = nullptr;
    return FFields.release(field);
}

void TDataSet::CheckFieldName(const QString& fieldName, const TField* except) const {
    if (fieldName.isEmpty())
        DatabaseError(SysConst::SFieldNameMissing.toString(), this);
    // except lets a field that is being renamed match its own present name.
    const TField* existing = FindField(fieldName);
    if (existing && existing != except)
        DatabaseErrorFmt(SysConst::SDuplicateFieldName, {fieldName}, this);
}

void TDataSet::InitFieldDefs() {
    // The definitions are read once and kept until a dePropertyChange event marks them as
    // outdated.
    if (!FFieldDefs.Updated()) {
        InternalInitFieldDefs();
        FFieldDefs.SetUpdated(true);
    }
}

void TDataSet::CreateFields() {
    for (int i = 0; i < FFieldDefs.Count(); ++i) {
        const TFieldDef& def = FFieldDefs[i];
        if (def.DataType() != ftUnknown && !def.InternalCalcField())
            def.CreateField(this);
    }
}

void TDataSet::DestroyFields() {
    FFields.clear();
}

void TDataSet::BindFields(bool binding) {
    // Both totals are built anew with each binding; without the reset the calculated area would
    // grow at every opening.
    FCalcFieldsSize = 0;
    FInternalCalcFields = false;
    for (TField* field : FFields) {
        if (!binding) {
            field->Bind(false);
            field->FFieldNo = 0;
            continue;
        }
        if (field->FieldKind() == fkCalculated || field->FieldKind() == fkLookup) {
            field->FFieldNo = -1;
            // Calculated and lookup fields lie one after another in an area of their own, each
            // taking one byte more than its data. After a first field of 4 bytes at offset 0, the
            // second starts at 5.
            field->FOffset = FCalcFieldsSize;
            FCalcFieldsSize += field->DataSize() + 1;
        } else {
            // Other fields are matched to their definitions by name. A name without a definition
            // or an incompatible type stops the binding with an error.
            const int index = FFieldDefs.IndexOf(field->FieldName());
            if (index < 0)
                DatabaseErrorFmt(SysConst::SFieldNotFound, {field->DisplayName()}, this);
            const TFieldDef& def = FFieldDefs[index];
            if (!typesCompatible(field->DataType(), def.DataType()))
                DatabaseErrorFmt(
                    SysConst::SFieldTypeMismatch,
                    {field->DisplayName(), FieldTypeName(field->DataType()), FieldTypeName(def.DataType())},
                    this);
            field->FFieldNo = def.FieldNo();
            if (field->FieldKind() == fkInternalCalc)
                FInternalCalcFields = true;
        }
        field->Bind(true);
    }
}

Variant TDataSet::stateFieldValue(TDataSetState state, const TField* field) {
    if (field->FieldKind() != fkData && field->FieldKind() != fkInternalCalc)
        return Variant::Null();
    const TDataSetState saved = FState;
    // Assigned directly, without SetState, so controls see no event and FModified survives. The
    // old state returns even when reading the value fails.
    FState = state;
    Variant value;
    withFinally([&] { value = field->AsVariant(); }, [&] { FState = saved; });
    return value;
}

// --- calculated fields ------------------------------------------------------------------------
void TDataSet::GetCalcFields(TRecordBuffer buffer) {
    if (FCalcFieldsSize == 0 && !FInternalCalcFields)
        return;
    const TDataSetState saved = FState;
    FState = dsCalcFields;
    withFinally([&] { CalculateFields(buffer); }, [&] { FState = saved; });
}

void TDataSet::CalculateFields(TRecordBuffer buffer) {
    FCalcBuffer = buffer;
    if (FState != dsInternalCalc) {
        // Buffers are reused, so values calculated for an earlier record are cleared first. Lookup
        // values come before the OnCalcFields handler, which can then use them. In dsInternalCalc
        // only the handler runs.
        ClearCalcFields(buffer);
        for (TField* field : FFields)
            if (field->FieldKind() == fkLookup)
                field->CalcLookupValue();
    }
    DoOnCalcFields();
}

void TDataSet::updateCalcFields() {
    if (FState != dsSetKey && FAutoCalcFields && !IsEmpty())
        GetCalcFields(ActiveBuffer());
}

// --- filter -----------------------------------------------------------------------------------
void TDataSet::SetFiltered(bool value) {
    if (Active()) {
        // A pending edit is posted or cancelled under the old filter setting before the new one
        // applies.
        CheckBrowseMode();
        UpdateCursorPos();
    }
    FFiltered = value;
}

void TDataSet::SetOnFilterRecord(TFilterRecordEvent handler) {
    if (Active()) {
        CheckBrowseMode();
        UpdateCursorPos();
    }
    FOnFilterRecord = std::move(handler);
}

// --- events to controls -----------------------------------------------------------------------
void TDataSet::DisableControls() {
    // Only the outermost call records the state to compare with later; nested calls just count.
    if (FDisableCount == 0) {
        FDisableState = FState;
        FEnableEvent = deDataSetChange;
        FInactiveWhileDisabled = false;
    }
    ++FDisableCount;
}

void TDataSet::EnableControls() {
    if (FDisableCount == 0)
        return;
    if (--FDisableCount != 0)
        return;
    // A data set closed and reopened in the meantime may show the same state as before, so the
    // second flag makes sure that the links still hear of it.
    const bool stateChanged = FDisableState != FState || FInactiveWhileDisabled;
    FInactiveWhileDisabled = false;
    if (stateChanged)
        DataEvent(deUpdateState, 0);
    // One event stands for the changes held back: deDataSetChange, or deLayoutChange if the layout
    // changed or the data set was closed.
    if (FDisableState != dsInactive && FState != dsInactive)
        DataEvent(FEnableEvent, 0);
}

void TDataSet::DataEvent(TDataEvent event, qintptr info) {
    bool notify = !(ControlsDisabled() || FState == dsBlockRead);
    TField* changedField = nullptr;
    switch (event) {
    case deFieldChange:
        changedField = reinterpret_cast<TField*>(info);
        // Marked even while controls are disabled, since CheckBrowseMode decides between Post and
        // Cancel by this flag. Changes to calculated and lookup fields do not count.
        if (changedField->FieldKind() == fkData || changedField->FieldKind() == fkInternalCalc)
            FModified = true;
        updateCalcFields();
        break;
    case dePropertyChange:
        FFieldDefs.SetUpdated(false);
        break;
    case deLayoutChange:
        if (ControlsDisabled())
            FEnableEvent = deLayoutChange;
        break;
    case deUpdateState:
        if (ControlsDisabled()) {
            // Links must still drop what they hold when the data set closes; everything else
            // waits for EnableControls.
            event = deDisabledStateChange;
            // Zero says that the data set has closed, the only case in which TDataSource acts on
            // this event.
            info = FState != dsInactive;
            notify = true;
            if (FState == dsInactive) {
                FEnableEvent = deLayoutChange;
                FInactiveWhileDisabled = true;
            }
        }
        break;
    default:
        break;
    }
    if (notify) {
        // Handlers may attach or detach sources, so the loop runs over a copy and looks up each
        // source in the live list before calling it.
        const std::vector<TDataSource*> sources = FDataSources;
        for (TDataSource* source : sources)
            if (std::find(FDataSources.begin(), FDataSources.end(), source) != FDataSources.end())
                source->dataEvent(event, info);
    }
    // The field's own handler runs after the links and does not depend on notify.
    if (changedField && changedField->OnChange)
        changedField->OnChange(*changedField);
}

void TDataSet::addDataSource(TDataSource* dataSource) {
    FDataSources.push_back(dataSource);
    dataSource->FDataSet = this;
    // The window grows before the source takes over the state, so links that become active find
    // enough buffers.
    updateBufferCount();
    dataSource->updateState();
}

void TDataSet::removeDataSource(TDataSource* dataSource) {
    // With no data set the source computes dsInactive and its links let go; only afterwards may
    // the window shrink.
    dataSource->FDataSet = nullptr;
    std::erase(FDataSources, dataSource);
    dataSource->updateState();
    updateBufferCount();
}

// --- field data -------------------------------------------------------------------------------
bool TDataSet::GetFieldData(const TField*, TValueBuffer) {
    return false;
}

bool TDataSet::GetFieldData(const TField* field, TValueBuffer buffer, bool nativeFormat) {
    if (nativeFormat || buffer.empty())
        return GetFieldData(field, buffer);
    // At least one byte, so that the inner call never gets an empty buffer.
    std::vector<quint8> native(size_t(std::max(field->DataSize(), 1)), 0);
    if (!GetFieldData(field, TValueBuffer(native)))
        return false;
    DataConvert(field, native, buffer, false);
    return true;
}

bool TDataSet::GetFieldData(int fieldNo, TValueBuffer buffer) {
    const TField* field = FieldByNumber(fieldNo);
    return field ? GetFieldData(field, buffer) : false;
}

void TDataSet::SetFieldData(TField*, TConstValueBuffer) {}

void TDataSet::SetFieldData(TField* field, TConstValueBuffer buffer, bool nativeFormat) {
    if (nativeFormat || buffer.empty()) {
        SetFieldData(field, buffer);
        return;
    }
    std::vector<quint8> native(size_t(std::max(field->DataSize(), 1)), 0);
    DataConvert(field, buffer, TValueBuffer(native), true);
    SetFieldData(field, TConstValueBuffer(native));
}

// Converts one field value between the form used by callers and the native form in the record.
// Dates, times and BCD amounts are recomputed; other types are copied byte by byte.
void TDataSet::DataConvert(const TField* field, TConstValueBuffer source, TValueBuffer dest, bool toNative) {
    switch (field->DataType()) {
    case ftDate:
    case ftTime:
    case ftDateTime: {
        if (toNative) {
            const qint64 ms = DateTimeToMilliseconds(readValue<double>(source));
            // Rounds down, not toward zero, so the time of day never becomes negative: ms = -1
            // gives day -1 and a time of 86399999.
            const qint64 days =
                ms >= 0 ? ms / MSecsPerDayInt : -((-ms + MSecsPerDayInt - 1) / MSecsPerDayInt);
            if (field->DataType() == ftDate)
                writeValue(dest, qint32(days + DateDeltaInt));
            else if (field->DataType() == ftTime)
                writeValue(dest, qint32(ms - days * MSecsPerDayInt));
            else
                writeValue(dest, double(ms + DateDeltaInt * MSecsPerDayInt));
        } else {
            qint64 ms = 0;
            if (field->DataType() == ftDate)
                ms = (qint64(readValue<qint32>(source)) - DateDeltaInt) * MSecsPerDayInt;
            else if (field->DataType() == ftTime)
                ms = readValue<qint32>(source);
            else
                ms = qint64(std::llround(readValue<double>(source))) - DateDeltaInt * MSecsPerDayInt;
            writeValue(dest, double(MillisecondsToDateTime(ms)));
        }
        break;
    }
    case ftBCD:
        if (toNative) {
            TBcd bcd;
            // An amount that does not convert raises before anything is written to dest.
            if (!CurrToBCD(readValue<Currency>(source), bcd, 32, field->Size()))
                throw EBcdOverflowException(SysConst::SBcdOverflow.toString());
            writeValue(dest, bcd);
        } else {
            Currency value;
            if (!BCDToCurr(readValue<TBcd>(source), value))
                throw EBcdOverflowException(SysConst::SBcdOverflow.toString());
            writeValue(dest, value);
        }
        break;
    default: {
        const size_t count = std::min(source.size(), dest.size());
        std::memcpy(dest.data(), source.data(), count);
        if (count < dest.size())
            std::memset(dest.data() + count, 0, dest.size() - count);
        // A text cut to the buffer still ends with its zero character.
        const size_t unit = field->DataType() == ftWideString || field->DataType() == ftFixedWideChar ? 2
                            : field->DataType() == ftString || field->DataType() == ftFixedChar       ? 1
                                                                                                      : 0;
        // Twelve bytes of narrow text copied into a buffer of 8 leave 7 characters and the zero;
        // wide text gives up its last two bytes.
        if (unit && count == dest.size() && dest.size() >= unit)
            std::memset(dest.data() + dest.size() - unit, 0, unit);
    }
    }
}

std::unique_ptr<TStream> TDataSet::CreateBlobStream(TField*, TBlobStreamMode) {
    return nullptr;
}

bool TDataSet::ReadHeldRecord(int, TRecordBuffer) {
    return false;
}

int TDataSet::HeldRecordIndex(TRecordBuffer) {
    return -1;
}

// --- TActiveBufferScope -----------------------------------------------------------------------
TActiveBufferScope::TActiveBufferScope(TDataSet& dataSet, TRecordBuffer buffer)
    : FDataSet(dataSet), FPrevious(dataSet.FActiveBufferOverride) {
    // The former override is kept and put back by the destructor, so scopes may nest as long as
    // they end in reverse order.
    dataSet.FActiveBufferOverride = buffer;
}

TActiveBufferScope::~TActiveBufferScope() {
    FDataSet.FActiveBufferOverride = FPrevious;
}

// --- TDataSource ------------------------------------------------------------------------------
TDataSource::TDataSource(TComponent* owner) : TComponent(owner) {}

TDataSource::~TDataSource() {
    Destroying();
    // Handlers are cleared before detaching, because the objects they refer to may already be
    // gone. The links still hear that the source became inactive.
    OnStateChange = nullptr;
    OnDataChange = nullptr;
    SetDataSet(nullptr);
    while (!FDataLinks.empty())
        removeDataLink(FDataLinks.back());
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
    if (dataSet == FDataSet)
        return;
    // The old data set is left completely first, so links pass through the inactive state and do
    // not carry rows or fields over to the new one.
    if (FDataSet)
        FDataSet->removeDataSource(this);
    if (dataSet)
        dataSet->addDataSource(this);
}

void TDataSource::SetEnabled(bool value) {
    FEnabled = value;
    updateState();
}

void TDataSource::Edit() {
    // Starts editing only from browse state and only with FAutoEdit, so typing in a control does
    // nothing when the source forbids it.
    if (FAutoEdit && FDataSet && FState == dsBrowse)
        FDataSet->Edit();
}

void TDataSource::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
}

void TDataSource::updateState() {
    // A disabled source looks inactive to its links while the data set itself stays open.
    setState(FEnabled && FDataSet ? FDataSet->State() : dsInactive);
}

void TDataSource::setState(TDataSetState state) {
    if (FState == state)
        return;
    const TDataSetState prior = FState;
    FState = state;
    notifyDataLinks(deUpdateState, 0);
    if (!IsDestroying()) {
        if (OnStateChange)
            OnStateChange(*this);
        // Becoming active brings the first data into view, so this also counts as a data change. A
        // null field stands for the whole record.
        if (prior == dsInactive && OnDataChange)
            OnDataChange(*this, nullptr);
    }
}

void TDataSource::dataEvent(TDataEvent event, qintptr info) {
    if (event == deUpdateState) {
        updateState();
        return;
    }
    if (event == deDisabledStateChange) {
        // The data set closed while controls were disabled. Other state changes wait for
        // EnableControls.
        if (info == 0)
            updateState();
        return;
    }
    if (FState == dsInactive)
        return;
    notifyDataLinks(event, info);
    switch (event) {
    case deFieldChange:
        if (OnDataChange)
            OnDataChange(*this, reinterpret_cast<TField*>(info));
        break;
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
        if (OnDataChange)
            OnDataChange(*this, nullptr);
        break;
    case deUpdateRecord:
        if (OnUpdateData)
            OnUpdateData(*this);
        break;
    default:
        break;
    }
}

void TDataSource::notifyDataLinks(TDataEvent event, qintptr info) {
    // Non-visual links (details, models) first, then controls; each group from the last added.
    const std::vector<TDataLink*> links = FDataLinks;
    // Links A and B with controls and C without, added in that order, are called as C, B, A. Each
    // is looked up in the live list first, since a handler may have detached it.
    for (bool visual : {false, true})
        for (auto it = links.rbegin(); it != links.rend(); ++it)
            if ((*it)->FVisualControl == visual &&
                std::find(FDataLinks.begin(), FDataLinks.end(), *it) != FDataLinks.end())
                (*it)->dataEvent(event, info);
}

void TDataSource::addDataLink(TDataLink* link) {
    FDataLinks.push_back(link);
    link->FDataSource = this;
    // The data set enlarges its window before the link turns active, because updateRange works
    // with the new buffer count.
    if (FDataSet)
        FDataSet->updateBufferCount();
    link->updateState();
}

void TDataSource::removeDataLink(TDataLink* link) {
    link->FDataSource = nullptr;
    std::erase(FDataLinks, link);
    link->updateState();
    if (FDataSet)
        FDataSet->updateBufferCount();
}

// --- TDataLink --------------------------------------------------------------------------------
TDataLink::~TDataLink() {
    FDataSourceFixed = false;
    if (FDataSource)
        FDataSource->removeDataLink(this);
}

void TDataLink::SetDataSource(TDataSource* dataSource) {
    if (dataSource == FDataSource)
        return;
    // A fixed link refuses another source; its destructor clears the flag and detaches directly.
    if (FDataSourceFixed)
        DatabaseError(SysConst::SDataSourceChange.toString(), FDataSource);
    if (FDataSource)
        FDataSource->removeDataLink(this);
    if (dataSource)
        dataSource->addDataLink(this);
}

TDataSet* TDataLink::DataSet() const {
    return FDataSource ? FDataSource->DataSet() : nullptr;
}

void TDataLink::SetReadOnly(bool value) {
    if (value != FReadOnly) {
        FReadOnly = value;
        updateState();
    }
}

void TDataLink::SetBufferCount(int count) {
    // A link shows at least one row. An inactive link only stores the number, which the data set
    // takes into account when it opens.
    count = std::max(count, 1);
    if (count == FBufferCount)
        return;
    FBufferCount = count;
    if (FActive && DataSet()) {
        DataSet()->updateBufferCount();
        updateRange();
    }
}

int TDataLink::ActiveRecord() const {
    const TDataSet* dataSet = DataSet();
    if (!FActive || !dataSet || FDataSource->State() == dsSetKey)
        return 0;
    // Row within the link's own window: data set row 7 with a link starting at 5 gives 2.
    return dataSet->FActiveRecord - FFirstRecord;
}

void TDataLink::SetActiveRecord(int value) {
    TDataSet* dataSet = DataSet();
    // Moves the index only, with no fetch and no event, so a control can read the other rows it
    // shows. Whoever borrows a row this way has to set the previous one back.
    if (FActive && dataSet && FDataSource->State() != dsSetKey)
        dataSet->FActiveRecord = value + FFirstRecord;
}

int TDataLink::RecordCount() const {
    const TDataSet* dataSet = DataSet();
    if (!FActive || !dataSet)
        return 0;
    if (FDataSource->State() == dsSetKey)
        return 1;
    return std::min(dataSet->FRecordCount, FBufferCount);
}

bool TDataLink::Edit() {
    if (!FReadOnly && FDataSource)
        FDataSource->Edit();
    // Editing has no direct result: a successful Edit changes the data set's state, and that event
    // updates FEditing through updateState.
    return FEditing;
}

void TDataLink::UpdateRecord() {
    // While the control writes its value, the resulting field change must not come back as
    // RecordChanged and reload the control.
    FUpdating = true;
    withFinally([this] { UpdateData(); }, [this] { FUpdating = false; });
}

int TDataLink::MoveBy(int distance) {
    return DataSet() ? DataSet()->MoveBy(distance) : 0;
}

bool TDataLink::Bof() const {
    return !DataSet() || DataSet()->Bof();
}

bool TDataLink::Eof() const {
    return !DataSet() || DataSet()->Eof();
}

void TDataLink::dataEvent(TDataEvent event, qintptr info) {
    if (event == deUpdateState) {
        updateState();
        return;
    }
    if (!FActive)
        return;
    switch (event) {
    case deFieldChange:
    case deRecordChange:
        if (!FUpdating)
            RecordChanged(reinterpret_cast<TField*>(info));
        break;
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange: {
        int count = 0;
        if (FDataSource->State() != dsSetKey) {
            const int active = DataSet()->FActiveRecord;
            // info is the scroll count from MoveBy, so the window first follows its records and is
            // then shifted just far enough to contain the active row. With 5 rows starting at 3
            // and active row 9, the last row is 7, count is 2 and the window starts at 5.
            const int first = FFirstRecord + int(info);
            const int last = first + FBufferCount - 1;
            if (active > last)
                count = active - last;
            else if (active < first)
                count = active - first;
            FFirstRecord = first + count;
        }
        if (event == deDataSetChange)
            DataSetChanged();
        else if (event == deDataSetScroll)
            DataSetScrolled(count);
        else
            LayoutChanged();
        break;
    }
    case deUpdateRecord:
        UpdateRecord();
        break;
    case deCheckBrowseMode:
        CheckBrowseMode();
        break;
    case deFocusControl:
        FocusControl(reinterpret_cast<TField**>(info));
        break;
    default:
        break;
    }
}

void TDataLink::updateState() {
    setActive(FDataSource && FDataSource->State() != dsInactive);
    setEditing(FDataSource && IsEditMode(FDataSource->State()) && !FReadOnly);
}

void TDataLink::setActive(bool value) {
    if (value == FActive)
        return;
    FActive = value;
    // The range is set before ActiveChanged, so the handler already finds the right row.
    if (value)
        updateRange();
    else
        FFirstRecord = 0;
    ActiveChanged();
}

void TDataLink::setEditing(bool value) {
    if (value != FEditing) {
        FEditing = value;
        EditingChanged();
    }
}

void TDataLink::updateRange() {
    const TDataSet* dataSet = DataSet();
    if (!dataSet)
        return;
    // The active row must lie inside the link's window, and the window inside the data set's. With
    // 10 buffers, active row 7 and 5 link rows, the first row may be 3 to 5, so 0 becomes 3. The
    // inner max keeps the bounds in the order that std::clamp requires.
    const int minimum = std::max(dataSet->FActiveRecord - FBufferCount + 1, 0);
    const int maximum = std::min(std::max(dataSet->FBufferCount - FBufferCount, 0), dataSet->FActiveRecord);
    FFirstRecord = std::clamp(FFirstRecord, minimum, std::max(minimum, maximum));
}

// --- TFieldDataLink ---------------------------------------------------------------------------
void TFieldDataLink::SetFieldName(const QString& name) {
    if (name != FFieldName) {
        FFieldName = name;
        updateField();
    }
}

bool TFieldDataLink::CanModify() const {
    return !ReadOnly() && FField && FField->CanModify();
}

bool TFieldDataLink::Edit() {
    // A field that cannot be changed does not put the data set into edit state.
    if (CanModify())
        TDataLink::Edit();
    return FEditing;
}

void TFieldDataLink::updateField() {
    if (Active() && !FFieldName.isEmpty()) {
        // Cleared first, so no old pointer remains if FieldByName raises, and setField sees a
        // change even when the same field is found again and reloads the control.
        FField = nullptr;
        setField(DataSet()->FieldByName(FFieldName));
    } else {
        setField(nullptr);
    }
}

void TFieldDataLink::setField(TField* field) {
    if (field != FField) {
        FField = field;
        // Whether editing is possible depends on the field, so this is worked out again before the
        // new value is shown.
        EditingChanged();
        RecordChanged(nullptr);
    }
}

void TFieldDataLink::setEditingState(bool value) {
    if (value != FEditing) {
        FEditing = value;
        FModified = false;
        if (OnEditingChange)
            OnEditingChange(*this);
    }
}

void TFieldDataLink::ActiveChanged() {
    // The field is looked up before the handler runs, which can then rely on it.
    updateField();
    if (OnActiveChange)
        OnActiveChange(*this);
}

void TFieldDataLink::EditingChanged() {
    setEditingState(TDataLink::Editing() && CanModify());
}

void TFieldDataLink::FocusControl(TField** field) {
    // The first link showing the field takes the focus and clears the pointer, so later links see
    // the request as settled.
    if (field && *field && *field == FField && OnFocusControl) {
        *field = nullptr;
        OnFocusControl(*this);
    }
}

void TFieldDataLink::LayoutChanged() {
    // A layout change may have replaced the field objects, so the name is looked up again.
    updateField();
}

void TFieldDataLink::RecordChanged(TField* field) {
    // Null stands for the whole record; a change to another field is ignored. FModified is cleared
    // after the handler, because loading the control may itself have set it.
    if (!field || field == FField) {
        if (OnDataChange)
            OnDataChange(*this);
        FModified = false;
    }
}

void TFieldDataLink::UpdateData() {
    // The control is asked for its value only after user input, so showing a record does not write
    // it back.
    if (FModified) {
        if (FField && OnUpdateData)
            OnUpdateData(*this);
        FModified = false;
    }
}

} // namespace plat
