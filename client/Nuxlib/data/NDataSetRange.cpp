// The filter and the key range of a data set.
//
// A range bound is a row of the sort fields' values; a field without a value leaves the bound
// open from that field on. An open field is beyond every value in the sort order (below all of
// them at the start, above all of them at the end), so no value escapes an open end whatever
// its type, text or direction.

#include "data/NDataSet.h"

#include "core/NError.h"
#include "core/NStringUtils.h"
#include "platform/Exceptions.h"

namespace nux {

using namespace plat;

// --- filter --------------------------------------------------------------------------------------

bool TNDataSet::IsFilterActive() const {
    // The switch alone filters nothing; one of the two handlers must be assigned as well.
    return Filtered() && (FOnFilter || OnFilterRecord());
}

void TNDataSet::SetFiltered(bool Value) {
    if (Value == Filtered())
        return;
    TDataSet::SetFiltered(Value);
    if (!Active())
        return;
    if (FDataStore->RecordCount() != FDataStore->FetchedCount() && FetchAllOnFilter) {
        // The rest of the store's rows are brought in first, so the filter is applied to the full
        // set and not just to the packets held so far.
        InUpdateBracket([&] { FDataStore->FetchAll(-1); });
    }
    ResetCacheData();
    UpdateStoreIndex();
    CheckBrowseMode();
    UpdateCursorPos();
    Resync(0);
}

bool TNDataSet::Filter(const TNCachedRow& Row) {
    if (!Filtered() || !FOnFilter)
        return true;
    // Starts as true, so a handler that leaves the flag alone keeps the row.
    bool accept = true;
    FOnFilter(*FDataStore, FDataStore->ConvertBinaryRowToRow(Row.Data()), accept);
    return accept;
}

// True means that the row passes. The store-row handler is asked first, since the record event
// needs a filled buffer and a change of state. With FillBuffer false the caller must have put the
// row into Buffer already.
bool TNDataSet::IsFiltered(const TNCachedRow& Row, TRecordBuffer Buffer, bool FillBuffer) {
    if (!Filter(Row))
        return false;
    if (!Filtered() || !OnFilterRecord())
        return true;
    if (FillBuffer)
        RecordToBuffer(Row, Buffer);
    FFilterBuffer = Buffer;
    const TDataSetState saved = SetTempState(dsFilter);
    bool accept = true;
    try {
        OnFilterRecord()(*this, accept);
    } catch (...) {
        // The dsFilter state must not outlast the handler, so it is undone on the failing way out
        // too.
        RestoreState(saved);
        throw;
    }
    RestoreState(saved);
    return accept;
}

void TNDataSet::BeforeFilterUpdate(const TNChangeData& Changes) {
    FStoreIndex->Before_Update(Changes);
}

void TNDataSet::AfterFilterUpdate(const TNChangeData& Changes) {
    FStoreIndex->After_Update(Changes);
    UpdateCursorPos();
    // An update can shift the places where the bounds fall, so both are searched for again before
    // the resync.
    UpdateRangePos();
    Resync(0);
}

// --- range ---------------------------------------------------------------------------------------

TNCachedRow TNDataSet::BoundRow(const std::vector<Variant>& Values, bool, std::vector<bool>& Open) const {
    // Fewer values than sort fields are allowed, more are refused.
    const int count = FStoreIndex->GetFieldCount();
    if (int(Values.size()) > count)
        throw ENError(SRangeTooManyValues.toString().arg(qsizetype(Values.size())).arg(count).arg(GetName()),
                      -1);
    TNCachedRow row(*this, true);
    Open.assign(size_t(count), false);
    for (int i = 0; i < count; ++i) {
        const TNDataSetIndexField field = FStoreIndex->GetIndexField(i);
        if (field.DataType > dtBCD)
            throw ENError(SUnknownType.toString(), -1);
        if (i >= int(Values.size())) {
            // With three sort fields and one value, Open becomes false, true, true.
            Open[size_t(i)] = true;
            continue;
        }
        // Both ends convert by type, so an end value matches the rows a start value would.
        QString text;
        try {
            text = VariantToNString(Values[size_t(i)], field.DataType);
        } catch (const ENError&) {
            // Our own errors pass unchanged; other platform exceptions are wrapped below, so
            // callers meet one error type.
            throw;
        } catch (const plat::Exception& e) {
            throw ENError(e.Message(), -1);
        }
        row.SetStringValue(field.FieldIndex, text, field.DataType);
    }
    return row;
}

int TNDataSet::CompareBound(const TNCachedRow& Bound, const std::vector<bool>& Open, bool End,
                            const TNCachedRow& Row) const {
    const int count = FStoreIndex->GetFieldCount();
    for (int i = 0; i < count; ++i) {
        // Reached only when the earlier fields are equal. The result is the bound's side: -1 puts
        // an open start before the row, 1 puts an open end after it. A bound with no entry for a
        // field counts as open there.
        if (size_t(i) >= Open.size() || Open[size_t(i)])
            return End ? 1 : -1;
        const TNDataSetIndexField field = FStoreIndex->GetIndexField(i);
        const int result =
            CompareValue(Bound.GetValuePtr(field.FieldIndex), Row.GetValuePtr(field.FieldIndex),
                         field.Ascending, field.DataType, field.Length, true);
        if (result != 0)
            return result;
    }
    return 0;
}

int TNDataSet::BoundPosition(const TNCachedRow& Bound, const std::vector<bool>& Open, bool End,
                             bool& Exact) const {
    const int position =
        FStoreIndex->LowerBound([&](const TNCachedRow& row) { return -CompareBound(Bound, Open, End, row); });
    // LowerBound gives the first place whose row does not sort before the bound, or IndexCount if
    // there is none. An open bound never compares as equal, so it is never exact.
    Exact = position < IndexCount() &&
            CompareBound(Bound, Open, End, const_cast<TNDataSet*>(this)->RowAt(position)) == 0;
    return position;
}

void TNDataSet::SetRange(const std::vector<Variant>& StartValues, const std::vector<Variant>& EndValues) {
    CheckBrowseMode();
    // Both bounds are built before anything changes: a value that does not convert leaves the
    // range as it was.
    std::vector<bool> startOpen;
    std::vector<bool> endOpen;
    TNCachedRow start = BoundRow(StartValues, false, startOpen);
    TNCachedRow end = BoundRow(EndValues, true, endOpen);
    FRangeStartEmpty = StartValues.empty();
    FRangeEndEmpty = EndValues.empty();
    FRangeStart = std::move(start);
    FRangeEnd = std::move(end);
    FRangeStartOpen = std::move(startOpen);
    FRangeEndOpen = std::move(endOpen);
    if (!FRangeEndEmpty) {
        bool exact = false;
        // An end past the last held row means that rows of the range may still be waiting in the
        // store. Fetching goes on until a held row reaches the end, the store is locked or no rows
        // are left.
        while (!FDataStore->FetchLocked() &&
               BoundPosition(FRangeEnd, FRangeEndOpen, true, exact) == IndexCount() &&
               FDataStore->RecordCount() > FDataStore->FetchedCount()) {
            const int before = FDataStore->FetchedCount();
            FetchOnePacket();
            if (FDataStore->FetchedCount() == before)
                break; // a packet with no rows: nothing more will come
        }
    }
    // Only now, since the packets fetched above may have moved the places of the bounds.
    UpdateRangePos();
    FBeforeBOF = false;
    FAfterEOF = false;
    DataEvent(deDataSetChange, 0);
    First();
}

void TNDataSet::UpdateRangePos() {
    bool exact = false;
    FRangeStartIndex = FRangeStartEmpty ? 0 : BoundPosition(FRangeStart, FRangeStartOpen, false, exact);
    if (FRangeEndEmpty) {
        FRangeEndIndex = IndexCount() - 1;
    } else {
        FRangeEndIndex = BoundPosition(FRangeEnd, FRangeEndOpen, true, exact);
        // Both indexes are inclusive. With keys 3, 5, 5, 8 and an end of 5 that is open in a
        // second sort field, the position is 3, the row 8, so the range ends at 2.
        if (!exact)
            --FRangeEndIndex;
    }
    if (FRangeEndIndex < FRangeStartIndex - 1)
        FRangeEndIndex = FRangeStartIndex - 1;
}

// Judges the row by its values and not by its place, so a row found through the store can be
// tested as well.
bool TNDataSet::CheckForRange(const TNCachedRow& Row, bool CheckEnd, bool CheckStart) const {
    if (CheckEnd && !FRangeEndEmpty && CompareBound(FRangeEnd, FRangeEndOpen, true, Row) < 0)
        return false;
    if (CheckStart && !FRangeStartEmpty && CompareBound(FRangeStart, FRangeStartOpen, false, Row) > 0)
        return false;
    return true;
}

bool TNDataSet::PassesRangeAndFilter(const TNCachedRow& Row) {
    // The range goes first because it only compares cells; the filter may run handlers and
    // overwrite TempBuffer.
    return CheckForRange(Row, true, true) && IsFiltered(Row, TempBuffer(), true);
}

} // namespace nux
