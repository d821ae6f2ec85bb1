/*
 * Holds rows in a table ordered by row id and keeps sorted unique indexes over them, filled either
 * by local edits or by a fetcher that brings packets from a server. Edits to single rows are
 * turned into a list of row changes, which numbering may extend, then checked against the
 * maintained indexes, then applied, then logged for subscribers. Fields are settled before
 * indexes, and indexes before rows, because cells and index keys are addressed by a field's
 * position among the utilized ones. Lookups go from key values to a place in an index and from
 * there to a row position. The rest converts rows between text, binary and variant forms and
 * drives long fetches behind a progress window.
 */
#include "data/NDataStore.h"

#include "data/NDataStoreImpl.h"
#include "data/NParallel.h"
#include "data/NRowTable.h"

#include "core/NError.h"
#include "core/NStringUtils.h"

#include "platform/Classes.h"
#include "platform/Codepage.h"
#include "platform/Exceptions.h"
#include "platform/Format.h"
#include "platform/FormatSettings.h"
#include "platform/SysConst.h"
#include "platform/SysUtils.h"
#include "platform/TextCompare.h"
#include "qo_lib_rt/Nsysclasses.h"
#include "qo_lib_rt/Rvcomobj.h"
#include "qo_lib_rt/Xmlutils.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QVarLengthArray>
#include <QWidget>

#include <algorithm>
#include <exception>
#include <limits>

namespace nux {

using detail::fmt;
using detail::raiseError;
using detail::upper;

namespace {

// A function-local static is built on the first call, so the default can be set or read from any
// static initializer without depending on the order in which source files are initialized. The
// reference lets the setter below assign in place.
std::shared_ptr<INDataStoreFetcher>& defaultFetcher() {
    static std::shared_ptr<INDataStoreFetcher> fetcher;
    return fetcher;
}

// Pending events run right here, so their handlers may call back into the store before this
// returns. Without an application object there is no event queue to serve and the call does
// nothing.
void processMessages() {
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

} // namespace

// The default is shared by the whole process. Stores without a fetcher of their own look it up on
// each call, so a change takes effect at their next fetch, also for stores that already exist.
void SetDefaultDataStoreFetcher(std::shared_ptr<INDataStoreFetcher> Fetcher) {
    defaultFetcher() = std::move(Fetcher);
}

std::shared_ptr<INDataStoreFetcher> DefaultDataStoreFetcher() {
    return defaultFetcher();
}

// --- the store ------------------------------------------------------------------------------------

struct TNDataStore::TRowChange {
    int Position; // -1 for a new row
    // A null Old means the row is being added, a null New that it is being deleted; an update has
    // both. Old keeps the replaced row alive, so its block can still be searched in the indexes
    // and its contents logged after the table has let go of it.
    TNBinaryRow Old;
    TNBinaryRow New;
};

TNDataStore::TNDataStore(QObject* Owner)
    : FOwner(Owner), FParams(std::make_unique<TNParams>(this)), FHeader(std::make_unique<TNHeader>(this)),
      FFields(std::make_unique<TNFields>(this)), FIndexDefs(std::make_unique<TNIndexDefs>(this)),
      FData(std::make_unique<detail::TNRowTable>()), FAlive(std::make_shared<bool>(true)) {
    // The separator is set before any index fields are assigned, so that "A;B" is split into two
    // entries. IndexFieldNames joins the names with the same character.
    FIndexFields.SetDelimiter(QLatin1Char(';'));
    FHeader->AddHeadValue(RecordCountName.toString(), dtLong);
}

TNDataStore::~TNDataStore() {
    // Subscribers hear of it at once, also inside a bracket, so that none keeps a dangling store;
    // a handler's failure cannot stop the destruction.
    try {
        PostEvent(evDestroy);
    } catch (...) {
    }
    try {
        if (FActive) {
            // With FLoading still set, SetActive would merely note the wish to close in
            // FDesignActive. Clearing it forces the real closing path, which empties the rows and
            // posts evClose.
            FLoading = false;
            SetActive(false);
        }
    } catch (...) {
    }
    *FAlive = false;
    // The handles are shared, so a subscriber may hold one longer than the store lives. The mark
    // tells it that there is no registration left to undo.
    for (const std::shared_ptr<TEventHandle>& handle : FEvents)
        handle->FRegistered = false;
    // The indexes go while the store they report to is still whole.
    FIndexDefs.reset();
}

QString TNDataStore::OwnerName() const {
    return FOwner ? FOwner->objectName() : QString();
}

QString TNDataStore::StoreName() const {
    return FName;
}

QString TNDataStore::OwnerNameOrNotAssigned() const {
    return FOwner ? FOwner->objectName() : SOwnerNotAssigned.toString();
}

// The order matters: utilized fields get their positions first, then the indexes compare their
// stored positions with them, and only then may the store open, as rows are built and sorted by
// both. A second call returns at once because FLoading is already off.
void TNDataStore::EndLoading() {
    if (!FLoading)
        return;
    FLoading = false;
    FFields->UpdateUtilizedFields();
    UpdateIndexDefs();
    if (!FHeader->FindItem(RecordCountName.toString()))
        FHeader->AddHeadValue(RecordCountName.toString(), dtLong);
    // This carries out the opening that SetActive could only record while loading was under way.
    if (FDesignActive)
        SetActive(true);
}

// --- state ---

void TNDataStore::SetActive(bool Value) {
    if (Value == Active())
        return;
    // Names are compared in upper case, so "Id" and "ID" count as duplicates. The check comes
    // before any state changes, so a refusal leaves the store as it was. At design time it is
    // skipped.
    if (!FDesigning) {
        QStringList seen;
        for (const TNField* field : *FFields) {
            const QString name = upper(field->Name());
            if (seen.contains(name))
                raiseError(fmt(SDuplicateFieldName, {FName, OwnerName(), field->Name()}));
            seen.append(name);
        }
    }
    if (!FKeyFields.isEmpty())
        FIndexDefs->FindKey(FKeyFields, false, true);
    // A handler of evClose may destroy the store. This local copy of the flag outlives it, so the
    // code below can still ask whether the members exist before it writes FActive.
    const std::shared_ptr<bool> alive = FAlive;
    InBracket([&] {
        if (FLoading) {
            FDesignActive = Value;
        } else if (!Value) {
            // The unchecked form is needed here, since Clear refuses a store that is not local,
            // and such a store has to be emptied on closing too.
            ClearUnchecked();
            if (FHasNumField) {
                FHasNumField = false;
                // The member is set to null before the index is deleted, so nothing that runs
                // during Delete can reach the number index through FNumIndex.
                if (TNIndexDef* index = std::exchange(FNumIndex, nullptr))
                    FIndexDefs->Delete(index->Index());
            }
            PostEvent(evClose);
            if (*alive)
                FActive = false;
        } else if (!IsLocal()) {
            // InitServer tolerates a missing fetcher, but Refetch raises for it, so opening a
            // server store without one ends in an error. This branch leaves FActive as it is;
            // StartFromVersion sets it together with the version.
            InitServer();
            Refetch();
        } else {
            FRecordCount = -1;
            // Init runs before FActive is set: if the number field turns out to be unusable, the
            // error leaves the store closed.
            Init();
            FActive = true;
        }
    });
}

void TNDataStore::CheckActive(bool Expected) const {
    if (FActive && !Expected)
        raiseError(fmt(SShouldBeClosed, {FName}));
    if (!FActive && Expected)
        raiseError(fmt(SShouldBeOpen, {FName}));
}

// FAllowChangeData lifts the ban on edits to a store that is filled by a fetcher. The Unchecked
// methods skip this test, so their callers must have settled the question themselves.
void TNDataStore::CheckLocalMode() const {
    if (!IsLocal() && !FAllowChangeData)
        raiseError(fmt(SProviderModeChange, {FName}));
}

void TNDataStore::Init() {
    TNField* number = nullptr;
    for (TNField* field : *FFields) {
        // The first number field found is the one that is kept up to date; further ones are not
        // looked at.
        if (field->IsNumber()) {
            number = field;
            break;
        }
    }
    if (!number)
        return;
    if (!IsLocal())
        raiseError(SNumFieldNonLocal.toString());
    // The number is read from its cell by utilized position, so the field must be held.
    if (!number->Utilized() || number->DataType() != dtLong)
        raiseError(fmt(SNumFieldNotUtilized, {number->Name(), FName}));
    // The number goes last in the index, so the rows of one group stand side by side and are
    // sorted by number within it. AltFields "A;B" and a number field N give "A;B;N". PlanNumbering
    // relies on this when it takes all fields but the last as the group.
    const QString list = number->AltFields().isEmpty()
                             ? number->Name()
                             : number->AltFields() + QLatin1Char(';') + number->Name();
    FNumIndex = FIndexDefs->FindKey(list, false, true);
    FNumFieldIdx = number->FieldIndex();
    FNumFieldName = number->Name();
    // The flag is set last, once the index, position and name are in place, because row changes
    // call PlanNumbering as soon as it is true.
    FHasNumField = true;
}

void TNDataStore::Clear() {
    if (!IsLocal())
        raiseError(SClearNonLocal.toString());
    ClearUnchecked();
}

void TNDataStore::ClearUnchecked() {
    FFetchLocked = false;
    // The index entries point straight at row blocks, so the indexes are emptied before the table
    // gives up its rows. FCurrentRowID is not reset: rows added later get higher ids than the
    // cleared ones, and an old id cannot come to mean a new row.
    for (int i = 0; i < FIndexDefs->Count(); ++i)
        FIndexDefs->Items(i)->FIndexList->Clear();
    FData->Clear();
    FRecordCount = -1;
    LogChange(crkClear, -1, {}, {});
}

void TNDataStore::SetProviderName(const QString& Value) {
    // An empty name is accepted in any state and also forgets the known total. A new non-empty
    // name needs a closed store, while setting the current name again is allowed even when open.
    if (Value.isEmpty()) {
        FProviderName.clear();
        FRecordCount = -1;
        return;
    }
    if (Value == FProviderName)
        return;
    CheckActive(false);
    FProviderName = Value;
}

int TNDataStore::RecordCount() const {
    if (!FActive)
        return 0;
    if (!IsLocal() && !FAlwaysRefresh) {
        // While the server's total is unknown (negative), the count is an estimate that stays
        // ahead of the rows held. With 200 rows fetched it is 700, and an FMaxSize of 600 lowers
        // it to 600. Callers must not use it as a bound for row positions; FetchedCount is that
        // bound.
        int count = FRecordCount >= 0 ? FRecordCount : FetchedCount() + 500;
        if (FMaxSize >= 1 && FMaxSize < count)
            count = FMaxSize;
        return count;
    }
    return FetchedCount();
}

int TNDataStore::FetchedCount() const {
    return FData->Count();
}

bool TNDataStore::AllFetched() const {
    CheckActive(true);
    return IsLocal() || FFinished;
}

// The store's own fetcher takes precedence over the default. The raw pointer carries no ownership,
// so it is fetched anew for each call and not kept.
INDataStoreFetcher* TNDataStore::Fetcher() const {
    if (FFetcher)
        return FFetcher.get();
    return defaultFetcher().get();
}

void TNDataStore::InitServer() {
    if (INDataStoreFetcher* fetcher = Fetcher())
        fetcher->InitServer(*this);
}

bool TNDataStore::Refetch() {
    if (IsLocal())
        return false;
    INDataStoreFetcher* fetcher = Fetcher();
    if (!fetcher)
        raiseError(fmt(SNoFetcher, {FName, FProviderName}));
    return fetcher->Refetch(*this);
}

// False means that there is nothing more to read, which for a local store holds from the start; it
// still has to be open.
bool TNDataStore::FetchNextPacket(bool Refresh) {
    if (IsLocal()) {
        CheckActive(true);
        return false;
    }
    INDataStoreFetcher* fetcher = Fetcher();
    if (!fetcher)
        raiseError(fmt(SNoFetcher, {FName, FProviderName}));
    return fetcher->FetchNextPacket(*this, Refresh);
}

void TNDataStore::ReDemand() {
    const QStringList list = IndexFieldList();
    for (TNField* field : *FFields) {
        for (const QString& entry : list) {
            // A leading minus belongs to the index entry and not to the name, so "-NAME" is
            // matched as "NAME". Case is ignored.
            const QString name = entry.startsWith(QLatin1Char('-')) ? entry.mid(1) : entry;
            if (name.compare(field->XMLName(), Qt::CaseInsensitive) == 0) {
                field->SetDemand(true);
                break;
            }
        }
    }
}

// --- rows ---

qint32 TNDataStore::NextRowID() {
    // Row ids must keep ascending: a wrapped counter would break the row-id order of the rows.
    if (FCurrentRowID == std::numeric_limits<qint32>::max())
        raiseError(fmt(SRowIDsExhausted, {FName}));
    return ++FCurrentRowID;
}

// The new value may equal the last id held, since NextRowID increments before it returns. A lower
// one would hand out ids that are already taken. On an empty table any value is accepted.
void TNDataStore::SetCurrentRowID(qint32 Value) {
    PLAT_ASSERT(FData->Count() == 0 || Value >= FData->BackRowID(),
                QStringLiteral("Row id counter below the ids held"));
    FCurrentRowID = Value;
}

void TNDataStore::CheckPosition(int Position) const {
    PLAT_ASSERT(Position >= 0 && Position < FData->Count(), QStringLiteral("Row position out of range"));
}

// Cells are addressed purely by position, so a row with one cell too many or too few would shift
// values into the wrong fields. Both text rows and binary rows pass through here.
void TNDataStore::CheckRowWidth(int Count) const {
    if (Count != FFields->UtilizedCount())
        plat::RaiseAssertion(fmt(SRowCountMismatch, {FName, Count, FFields->UtilizedCount()}), __FILE__,
                             __LINE__);
}

TNCellView TNDataStore::CellAt(int Position, int FieldIndex) const {
    CheckPosition(Position);
    PLAT_ASSERT(FieldIndex >= 0 && FieldIndex < FFields->UtilizedCount(),
                QStringLiteral("Field index out of range"));
    return FData->Block(Position)->Cell(FieldIndex);
}

const TNField& TNDataStore::UtilizedField(int FieldIndex) const {
    return *FFields->UtilizedItem(FieldIndex);
}

int TNDataStore::AddRow(const TNRow& Row) {
    CheckLocalMode();
    return AddRowUnchecked(Row);
}

void TNDataStore::UpdateRow(int Position, const TNRow& Row) {
    CheckLocalMode();
    UpdateRowUnchecked(Position, Row);
}

void TNDataStore::DeleteRow(int Position) {
    CheckLocalMode();
    DeleteRowUnchecked(Position);
}

int TNDataStore::AddRowUnchecked(const TNRow& Row) {
    return AddBinaryRow(CreateBinaryRow(Row, true));
}

void TNDataStore::UpdateRowUnchecked(int Position, const TNRow& Row) {
    UpdateBinaryRow(Position, CreateBinaryRow(Row, true));
}

// Whatever id the row came with is replaced by the next one. Planning comes before the commit
// because it may rewrite the new row's number and add changes for its neighbours, and logging
// comes last so that subscribers are told of a change already made.
int TNDataStore::AddBinaryRow(TNBinaryRow Row) {
    PLAT_ASSERT(!Row.IsNull(), QStringLiteral("No row to add"));
    CheckRowWidth(Row.CellCount());
    const qint32 rowID = NextRowID();
    TRowChanges changes;
    changes.push_back({-1, {}, std::move(Row).WithRowID(rowID)});
    if (FHasNumField)
        PlanNumbering(changes);
    CommitChanges(changes);
    // New rows are appended, so this one is last. The position is taken before logging, because a
    // handler may add or delete rows.
    const int position = FetchedCount() - 1;
    LogChanges(changes, crkInsert);
    return position;
}

void TNDataStore::UpdateBinaryRow(int Position, TNBinaryRow Row) {
    PLAT_ASSERT(!Row.IsNull(), QStringLiteral("No row to store"));
    CheckPosition(Position);
    CheckRowWidth(Row.CellCount());
    TNBinaryRow old = FData->Row(Position);
    // The id is read before old is moved into the change. The new row takes it over, so an update
    // keeps the row's identity and its place in the row-id order.
    const qint32 rowID = old.RowID();
    TRowChanges changes;
    changes.push_back({Position, std::move(old), std::move(Row).WithRowID(rowID)});
    if (FHasNumField)
        PlanNumbering(changes);
    CommitChanges(changes);
    LogChanges(changes, crkUpdate);
}

void TNDataStore::DeleteRowUnchecked(int Position) {
    CheckPosition(Position);
    TRowChanges changes;
    changes.push_back({Position, FData->Row(Position), {}});
    if (FHasNumField)
        PlanNumbering(changes);
    CommitChanges(changes);
    LogChanges(changes, crkDelete);
}

void TNDataStore::LogChanges(const TRowChanges& Changes, TNChangeRowKind Kind) {
    auto logOne = [this](const TRowChange& change, TNChangeRowKind kind) {
        // A deleted row can no longer be looked up, so its old contents go into the log. For the
        // other kinds the id is enough, as the row is in the table.
        if (kind == crkDelete)
            LogChange(crkDelete, change.Old.RowID(), change.Old, {});
        else
            LogChange(kind, change.New.RowID(), {}, {});
    };
    if (Changes.size() == 1) {
        logOne(Changes.front(), Kind);
        return;
    }
    // Renumbered rows come as updates with the change itself, in one delivery.
    InBracket([&] {
        logOne(Changes.front(), Kind);
        for (qsizetype i = 1; i < Changes.size(); ++i)
            logOne(Changes[i], crkUpdate);
    });
}

void TNDataStore::RaiseViolation(TNIndexDef& Index, const TNBinaryRow& Row) {
    if (OnIndexViolation) {
        // Failure is the default, so a handler that leaves the action alone gets the normal error
        // with the key text. With ivaAbort the silent EAbort is thrown instead. Neither way
        // returns, and callers rely on that: they go on only when there was no violation.
        TIndexViolationAction action = ivaFail;
        OnIndexViolation(Index, action);
        if (action == ivaAbort)
            throw plat::EAbort(plat::SysConst::SOperationAborted.toString());
    }
    raiseError(fmt(SIndexViolation, {Index.KeyText(Row), FName}));
}

// Works in two passes: the first searches and compares in every maintained index without writing,
// the second changes the indexes and then the table. A violation or a broken index is therefore
// raised while everything still stands as before, and nothing has to be rolled back.
void TNDataStore::CommitChanges(TRowChanges& Changes) {
    const int indexCount = FIndexDefs->Count();
    using TRowBlock = detail::TNRowBlock;
    auto brokenIndex = [] { raiseError(SIndexBroken.toString()); };
    // Where a new row will stand once the change is made: a hint, so that a renumbering that
    // erases rows before it only costs a later search.
    auto positionOf = [this](const TRowChange& change) {
        return change.Position >= 0 ? change.Position : FData->Count();
    };

    if (Changes.size() == 1) {
        // One row: every index is searched once, and the places found are where it changes.
        TRowChange& change = Changes.front();
        // Places are those in the index before the change, with -1 for a side that does not exist
        // or was not searched. SameKey marks an update that leaves the row where it is in this
        // index.
        struct TPlan {
            int OldPlace = -1;
            int NewPlace = -1;
            qint64 NewKey = 0;
            bool SameKey = false;
        };
        QVarLengthArray<TPlan, 8> plans(indexCount);
        for (int i = 0; i < indexCount; ++i) {
            TNIndexDef& index = *FIndexDefs->Items(i);
            if (!index.Maintained())
                continue;
            TPlan& plan = plans[i];
            const TRowBlock* oldRow = change.Old.Block();
            const TRowBlock* newRow = change.New.Block();
            if (oldRow) {
                // Each row of the table must have its entry in each maintained index. If the old
                // row is not found, they no longer agree, and going on would leave an entry
                // pointing at a replaced row.
                plan.OldPlace = index.PlaceOf(oldRow);
                if (plan.OldPlace < 0)
                    brokenIndex();
            }
            if (!newRow)
                continue;
            plan.NewKey = index.EntryKey(newRow);
            // With equal keys the entry is overwritten in place later. No duplicate search is
            // needed, since the old row already held that key alone.
            if (oldRow && index.CompareBlocks(index.EntryKey(oldRow), oldRow, plan.NewKey, newRow) == 0) {
                plan.SameKey = true;
                continue;
            }
            plan.NewPlace = index.LowerBound(plan.NewKey, newRow);
            // LowerBound gives the first entry that is not below the new key, so a duplicate can
            // stand only at this one place. A place equal to Count means that the new row goes to
            // the end.
            if (plan.NewPlace < index.Count()) {
                const TNIndexEntry& entry = index.FIndexList->At(plan.NewPlace);
                if (entry.Row != oldRow &&
                    index.CompareBlocks(entry.Key, entry.Row, plan.NewKey, newRow) == 0)
                    RaiseViolation(index, change.New);
            }
        }
        for (int i = 0; i < indexCount; ++i) {
            TNIndexDef& index = *FIndexDefs->Items(i);
            if (!index.Maintained())
                continue;
            const TPlan& plan = plans[i];
            TNIndexList& list = *index.FIndexList;
            if (plan.SameKey) {
                list.Set(plan.OldPlace, {plan.NewKey, change.New.Block(), change.Position});
                continue;
            }
            int newPlace = plan.NewPlace;
            // NewPlace was found with the old entry still in the list, so erasing an earlier entry
            // shifts it down by one. In 10, 20, 30 a change of 10 to 25 gives old place 0 and new
            // place 2; after the erase the list is 20, 30 and the row goes in at 1.
            if (plan.OldPlace >= 0) {
                list.Erase(plan.OldPlace);
                if (newPlace > plan.OldPlace)
                    --newPlace;
            }
            if (change.New)
                list.Insert(newPlace, {plan.NewKey, change.New.Block(), positionOf(change)});
        }
        // The table follows the indexes because positionOf used its Count before the append, which
        // is just the position that PushBack now gives the new row.
        if (change.Position < 0)
            FData->PushBack(change.New);
        else if (change.New)
            FData->Replace(change.Position, change.New);
        else
            FData->Erase(change.Position);
        return;
    }

    // Several rows (renumbering): the index after the change holds its other rows and the new
    // ones, which must all be distinct.
    std::vector<const TRowBlock*> olds;
    for (const TRowChange& change : Changes)
        if (change.Old)
            olds.push_back(change.Old.Block());
    // Sorted by block address, which is enough to tell by binary search whether an index entry
    // belongs to a row that this change replaces or removes.
    std::sort(olds.begin(), olds.end());
    auto isOld = [&olds](const TRowBlock* row) { return std::binary_search(olds.begin(), olds.end(), row); };
    for (int i = 0; i < indexCount; ++i) {
        TNIndexDef& index = *FIndexDefs->Items(i);
        if (!index.Maintained())
            continue;
        std::vector<const TRowChange*> news;
        for (const TRowChange& change : Changes) {
            if (change.Old && index.PlaceOf(change.Old.Block()) < 0)
                brokenIndex();
            if (!change.New)
                continue;
            news.push_back(&change);
            const qint64 key = index.EntryKey(change.New.Block());
            const int place = index.LowerBound(key, change.New.Block());
            if (place < index.Count()) {
                const TNIndexEntry& entry = index.FIndexList->At(place);
                // A match with a row that is itself changing is no conflict. When 1 and 2 become 2
                // and 3, the new 2 meets the old 2, which will be gone by the time the new one is
                // inserted.
                if (!isOld(entry.Row) &&
                    index.CompareBlocks(entry.Key, entry.Row, key, change.New.Block()) == 0)
                    RaiseViolation(index, change.New);
            }
        }
        // The test above covers only the rows that stay. Sorting brings equal keys among the new
        // rows next to each other, so comparing neighbours finds them.
        std::sort(news.begin(), news.end(), [&index](const TRowChange* a, const TRowChange* b) {
            return index.CompareRows(a->New, b->New) < 0;
        });
        for (size_t j = 1; j < news.size(); ++j)
            if (index.CompareRows(news[j - 1]->New, news[j]->New) == 0)
                RaiseViolation(index, news[j]->New);
    }
    for (int i = 0; i < indexCount; ++i) {
        TNIndexDef& index = *FIndexDefs->Items(i);
        if (!index.Maintained())
            continue;
        // The positions given below are only guesses when rows come and go together.
        index.FExactAt = TNIndexDef::NeverExact;
        // All old entries leave before the first new one enters; otherwise a row going from 1 to 2
        // would meet the old 2 under an equal key. Each place is searched afresh, as every erase
        // shifts those behind it.
        for (const TRowChange& change : Changes)
            if (change.Old)
                index.FIndexList->Erase(index.PlaceOf(change.Old.Block()));
        for (const TRowChange& change : Changes) {
            if (!change.New)
                continue;
            const qint64 key = index.EntryKey(change.New.Block());
            index.FIndexList->Insert(index.LowerBound(key, change.New.Block()),
                                     {key, change.New.Block(), positionOf(change)});
        }
    }
    std::vector<int> erased;
    // Replacing does not move rows, so it is done while all recorded positions still hold. Erasing
    // and appending must wait until afterwards.
    for (TRowChange& change : Changes) {
        if (change.Position >= 0 && change.New)
            FData->Replace(change.Position, change.New);
        else if (change.Position >= 0)
            erased.push_back(change.Position);
    }
    // Erasing from the highest position down keeps the lower ones valid: with 2 and 5, removing 5
    // first leaves 2 where it was.
    std::sort(erased.rbegin(), erased.rend());
    for (int position : erased)
        FData->Erase(position);
    for (TRowChange& change : Changes)
        if (change.Position < 0)
            FData->PushBack(change.New);
}

// Rows are immutable, so a new number means a new row: the other cells are copied, the number cell
// is written as not null, and the row id is carried over.
TNBinaryRow TNDataStore::WithNumber(const TNBinaryRow& Row, qint64 Number) const {
    TNBinaryRowBuilder builder;
    for (int i = 0; i < Row.CellCount(); ++i) {
        if (i == FNumFieldIdx)
            builder.AddLong(false, Number);
        else
            builder.AddCell(Row.Cell(i));
    }
    return builder.Build().WithRowID(Row.RowID());
}

// A number field holds the row's ordinal within its group (the rows with the same values of its
// AltFields). Adding a row with a number that its group already has moves that row and the
// ones after it up; a row without one goes last. Taking a row out of a group closes the gap.
void TNDataStore::PlanNumbering(TRowChanges& Changes) {
    // This only plans: it may rewrite the first change and append others, and CommitChanges then
    // checks and stores them together. Deleting number 2 from a group of 1, 2, 3, 4 appends two
    // updates, 3 to 2 and 4 to 3.
    TNIndexDef* index = FNumIndex;
    if (!index || !index->Maintained())
        return;
    using TRowBlock = detail::TNRowBlock;
    // This refers into Changes, so it must not be used once the loop at the end starts appending,
    // which may move the elements.
    TRowChange& primary = Changes.front();
    const TRowBlock* oldRow = primary.Old.Block();
    const TRowBlock* newRow = primary.New.Block();
    // If neither the group nor the number changes, no neighbour is affected.
    if (oldRow && newRow && index->CompareRows(primary.Old, primary.New) == 0)
        return;

    const TNIndexList& list = *index->FIndexList;
    // Init puts the number last, so the remaining fields define the group. Without AltFields this
    // is 0, every row compares equal, and the whole store is one group.
    const int groupFields = index->FieldCount() - 1;
    // Numbers planned so far, keyed by row. Rows not listed keep the number in their cell. Because
    // numberOf looks here first, the insertion step below already sees the gap closed by the
    // removal step, as a move within one group requires.
    std::unordered_map<const TRowBlock*, qint64> numbers;
    auto numberOf = [&](const TRowBlock* row) {
        const auto it = numbers.find(row);
        return it != numbers.end() ? it->second : GetLong(row->Cell(FNumFieldIdx));
    };
    // Both searches use the sorted index: groupEnd gives the place just behind the group's last
    // row, groupBegin the place of its first. For a group without rows the two are equal.
    auto groupEnd = [&](const TRowBlock* row) {
        return list.LowerBound([&](const TNIndexEntry& entry) {
            return index->ComparePrefix(entry.Row, row, groupFields) <= 0;
        });
    };
    auto groupBegin = [&](const TRowBlock* row) {
        return list.LowerBound(
            [&](const TNIndexEntry& entry) { return index->ComparePrefix(entry.Row, row, groupFields) < 0; });
    };

    if (oldRow) {
        const int place = index->PlaceOf(oldRow);
        if (place < 0)
            throw plat::Exception(SIndexBroken.toString());
        const int end = groupEnd(oldRow);
        // The rows behind the old one in its group each move down by one, which closes its gap.
        for (int i = place + 1; i < end; ++i)
            numbers[list.At(i).Row] = numberOf(list.At(i).Row) - 1;
    }
    if (newRow) {
        const int begin = groupBegin(newRow);
        const TNCellView numberCell = newRow->Cell(FNumFieldIdx);
        const bool hasNumber = !numberCell.IsNull();
        const qint64 number = GetLong(numberCell);
        std::vector<const TRowBlock*> after; // rows of the group numbered from the new number on
        bool taken = false;
        qint64 last = 0;
        bool lastFound = false;
        // Runs from the highest number down. The first row seen gives the last number in use, and
        // the walk stops at the first number below the wanted one, or at once if none is wanted.
        // The old row is skipped, as it is leaving its place.
        for (int i = groupEnd(newRow) - 1; i >= begin; --i) {
            const TRowBlock* row = list.At(i).Row;
            if (row == oldRow)
                continue;
            const qint64 n = numberOf(row);
            if (!lastFound) {
                last = n;
                lastFound = true;
            }
            if (!hasNumber || n < number)
                break;
            taken = taken || n == number;
            after.push_back(row);
        }
        // A number in use is kept and pushes its holder and those behind it up by one. If it is
        // not in use, the row goes last: in a group of 1 to 3 a row without a number, or with 7,
        // gets 4, and in an empty group it gets 1.
        if (hasNumber && taken) {
            for (const TRowBlock* row : after)
                numbers[row] = numberOf(row) + 1;
        } else {
            const qint64 next = lastFound ? last + 1 : 1;
            if (!hasNumber || number != next)
                primary.New = WithNumber(primary.New, next);
        }
    }
    for (const auto& [row, number] : numbers) {
        // The two steps can cancel out. Moving the first of A1, B2, C3, D4 to number 3 first
        // lowers D to 3 and then raises it back to 4, so D needs no change, while B and C become 1
        // and 2.
        if (number == GetLong(row->Cell(FNumFieldIdx)))
            continue;
        int position = -1;
        if (!GetByRowID(row->RowID, position))
            throw plat::Exception(SIndexBroken.toString());
        const TNBinaryRow current = FData->Row(position);
        Changes.push_back({position, current, WithNumber(current, number)});
    }
}

TNRow TNDataStore::GetRow(int Position) const {
    return ConvertBinaryRowToRow(GetBinaryRow(Position));
}

// For callers whose position may be stale: out of range gives an empty row, where GetRow raises an
// assertion.
TNRow TNDataStore::GetSafeRow(int Position) const {
    if (Position < 0 || Position >= FData->Count())
        return {};
    return GetRow(Position);
}

TNBinaryRow TNDataStore::GetBinaryRow(int Position) const {
    CheckPosition(Position);
    return FData->Row(Position);
}

qint32 TNDataStore::GetRowID(int Position) const {
    CheckPosition(Position);
    return FData->RowID(Position);
}

// FindRowID gives a place even when the id is not held, so the id there has to be compared.
// Position is written in either case and means something only when the result is true.
bool TNDataStore::GetByRowID(qint32 RowID, int& Position) const {
    Position = FData->FindRowID(RowID);
    return Position < FData->Count() && FData->RowID(Position) == RowID;
}

QString TNDataStore::GetRowFieldString(int Position, int FieldIndex) const {
    return GetString(CellAt(Position, FieldIndex), UtilizedField(FieldIndex).DataType(), true);
}

QStringList TNDataStore::GetRowStrings(int Position) const {
    return NRowToStrArray(GetRow(Position));
}

namespace {

// Being marked noreturn lets the conversion switches below call this in a case without a break:
// control cannot run on into the next type's case.
[[noreturn]] void conversionNotSupported() {
    raiseError(SConversionNotSupported.toString());
}

[[noreturn]] void unknownTypeRu() {
    raiseError(SUnknownDataTypeRu.toString());
}

} // namespace

QString TNDataStore::GetAsString(int FieldIndex, int Position) const {
    const TNCellView cell = CellAt(Position, FieldIndex);
    const TNDataType type = UtilizedField(FieldIndex).DataType();
    // The type is tested before the null check, so a field of unknown type raises even when its
    // cell is empty. The comparison relies on dtBCD being the last of the types handled here.
    if (type > dtBCD)
        unknownTypeRu();
    if (cell.IsNull())
        return {};
    switch (type) {
    case dtString:
        return GetStr(cell);
    case dtDateTime:
        return plat::DateTimeToStr(GetDateTime(cell));
    case dtLong:
        return plat::IntToStr(GetLong(cell));
    case dtCurrency:
        return plat::CurrToStr(GetCurrency(cell));
    case dtBCD: {
        plat::TBcd bcd;
        GetBCD(cell, bcd);
        return plat::BcdToStr(bcd);
    }
    default:
        unknownTypeRu();
    }
}

plat::TDateTime TNDataStore::GetAsDateTime(int FieldIndex, int Position) const {
    const TNCellView cell = CellAt(Position, FieldIndex);
    switch (UtilizedField(FieldIndex).DataType()) {
    case dtString:
        // A null string cell gives zero without being parsed. The unsupported types below raise
        // whatever the cell holds, null included.
        return cell.IsNull() ? 0.0 : plat::StrToDateTime(GetStr(cell));
    case dtDateTime:
        return GetDateTime(cell);
    case dtLong:
    case dtCurrency:
        conversionNotSupported();
    default:
        unknownTypeRu();
    }
}

plat::Currency TNDataStore::GetAsCurrency(int FieldIndex, int Position) const {
    const TNCellView cell = CellAt(Position, FieldIndex);
    switch (UtilizedField(FieldIndex).DataType()) {
    case dtString:
        return cell.IsNull() ? plat::Currency() : plat::StrToCurr(GetStr(cell));
    case dtDateTime:
        conversionNotSupported();
    case dtLong:
        // The integer is taken as whole units, so 5 becomes 5.0000.
        return plat::Currency::FromInt64(GetLong(cell));
    case dtCurrency:
        return GetCurrency(cell);
    default:
        unknownTypeRu();
    }
}

// Only a BCD field can be read this way; the known types before it raise a conversion error, and
// anything beyond it an unknown type error.
plat::TBcd TNDataStore::GetAsBCD(int FieldIndex, int Position) const {
    const TNCellView cell = CellAt(Position, FieldIndex);
    const TNDataType type = UtilizedField(FieldIndex).DataType();
    if (type == dtBCD) {
        plat::TBcd bcd;
        GetBCD(cell, bcd);
        return bcd;
    }
    if (type > dtBCD)
        unknownTypeRu();
    conversionNotSupported();
}

qint64 TNDataStore::GetAsLong(int FieldIndex, int Position) const {
    const TNCellView cell = CellAt(Position, FieldIndex);
    switch (UtilizedField(FieldIndex).DataType()) {
    case dtString:
        return cell.IsNull() ? 0 : plat::StrToInt64(GetStr(cell));
    case dtDateTime:
        conversionNotSupported();
    case dtLong:
        return GetLong(cell);
    case dtCurrency:
        // The fraction is lost here, as the amount is rounded to a whole number.
        return GetCurrency(cell).Round();
    default:
        unknownTypeRu();
    }
}

TNBinaryRow TNDataStore::CreateBinaryRow(const TNRow& Row, bool CheckLength) const {
    CheckRowWidth(int(Row.size()));
    const std::vector<TNField*>& fields = FFields->UtilizedFields();
    // The builder is a member reused from call to call, even though the method is const, so two
    // calls on one store must not overlap. Clearing it first also drops the cells left behind when
    // a value was refused halfway through a row.
    FBuilder.Clear();
    for (size_t i = 0; i < fields.size(); ++i) {
        const QString& value = Row[i].ToString();
        if (CheckLength)
            CheckLengthValue(*fields[i], value);
        FBuilder.AddString(value, fields[i]->DataType(), false);
    }
    return FBuilder.Build();
}

TNRow TNDataStore::ConvertBinaryRowToRow(const TNBinaryRow& BinaryRow) const {
    CheckRowWidth(BinaryRow.CellCount());
    const std::vector<TNField*>& fields = FFields->UtilizedFields();
    TNRow row;
    row.reserve(fields.size());
    for (size_t i = 0; i < fields.size(); ++i)
        row.emplace_back(GetString(BinaryRow.Cell(int(i)), fields[i]->DataType(), true));
    return row;
}

// The copy goes through the text form of each cell. Lengths are not checked, since the values come
// from a row that was already built.
TNBinaryRow TNDataStore::CopyBinaryRow(const TNBinaryRow& BinaryRow) const {
    return CreateBinaryRow(ConvertBinaryRowToRow(BinaryRow), false);
}

void TNDataStore::CheckLengthValue(const TNField& Field, const QString& Value) const {
    if (Field.DataType() != dtString || Field.Length() == 0)
        return;
    // The length is measured on the encoded string that StringToNString returns, not on the
    // QString, so the two can differ for some characters. A field length of 0 means no limit.
    if (StringToNString(Value).size() > Field.Length())
        throw plat::Exception(fmt(SStringTooLong, {FName, Field.Name()}));
}

int TNDataStore::CompareValue(TNCellView P1, TNCellView P2, const TNIndexField& IndexField,
                              bool NullsLow) const {
    // The qualifier is needed: inside the class the member of the same name hides the free
    // function.
    return nux::CompareValue(P1, P2, IndexField.Ascending, IndexField.DataType, IndexField.Length, NullsLow);
}

// --- indexes and lookup ---

QString TNDataStore::IndexFields() const {
    return FIndexFields.DelimitedText();
}

void TNDataStore::SetIndexFields(const QString& Value) {
    CheckActive(false);
    FIndexFields.SetDelimitedText(Value);
    PostEvent(evIndex);
}

QStringList TNDataStore::IndexFieldList() const {
    QStringList list;
    for (int i = 0; i < FIndexFields.Count(); ++i)
        list.append(FIndexFields[i]);
    return list;
}

QString TNDataStore::IndexFieldNames() const {
    QStringList names;
    for (const QString& entry : IndexFieldList())
        names.append(entry.startsWith(QLatin1Char('-')) ? entry.mid(1) : entry);
    return names.join(QLatin1Char(';'));
}

void TNDataStore::SetKeyFields(const QString& Value) {
    FKeyFields = Value;
    // While loading, the fields may not be complete yet, so the value is merely stored. SetActive
    // looks the key up again on opening.
    if (!FLoading && !Value.isEmpty())
        FIndexDefs->FindKey(Value, false, true);
}

// The handler has the first say, but may return null to leave the choice to the store. Then an
// index over the single field "ID", spelled exactly so, is reused, and one is added if there is
// none, so repeated calls do not pile up indexes.
TNIndexDef* TNDataStore::GetIDIndex() {
    if (OnGetPrimaryIndex)
        if (TNIndexDef* index = OnGetPrimaryIndex(*this))
            return index;
    for (int i = 0; i < FIndexDefs->Count(); ++i) {
        TNIndexDef* index = FIndexDefs->Items(i);
        if (index->FieldCount() == 1 && index->Field(0) == QLatin1String("ID"))
            return index;
    }
    return FIndexDefs->Add(QStringLiteral("ID"));
}

TNIndexDef* TNDataStore::GetCurIndex() {
    if (FIndexFields.Count() > 0)
        return FIndexDefs->FindKey(IndexFields(), false, true);
    return GetIDIndex();
}

// Each index keeps its own copy of position, type and length for its fields. When one differs from
// the field list, or the field is gone or no longer utilized, the index is given its own names
// again to bring the copies up to date. Indexes that still agree are left alone.
void TNDataStore::UpdateIndexDefs() {
    for (int i = 0; i < FIndexDefs->Count(); ++i) {
        TNIndexDef* index = FIndexDefs->Items(i);
        bool current = true;
        for (const TNIndexField& indexField : index->Fields()) {
            const auto* field = static_cast<const TNField*>(FFields->FindItem(indexField.FieldName));
            current = field && field->Utilized() && field->FieldIndex() == indexField.FieldIndex &&
                      field->DataType() == indexField.DataType && field->Length() == indexField.Length;
            if (!current)
                break;
        }
        if (!current)
            index->SetFieldNames(index->FieldNames());
    }
}

namespace {

// Lets callers treat a single key and an array of keys alike: a plain value becomes a list of one,
// even if it is null.
std::vector<plat::Variant> keyValuesOf(const plat::Variant& values) {
    if (plat::VarIsArray(values)) {
        const std::span<const plat::Variant> elements = plat::VarArrayElements(values);
        return {elements.begin(), elements.end()};
    }
    return {values};
}

QStringList resultFieldList(const QString& fields) {
    plat::TStringList list;
    list.SetCommaText(QString(fields).replace(QLatin1Char(';'), QLatin1Char(',')));
    QStringList result;
    for (int i = 0; i < list.Count(); ++i)
        result.append(list[i]);
    return result;
}

} // namespace

bool TNDataStore::FindRecByIndex(const QString& IndexFieldNames, const plat::Variant& KeyValues,
                                 int& Position) {
    // Set before any exit, so that every failed search reports -1. On success it is the row's
    // position in the table; the place found in the index is turned into it by Get.
    Position = -1;
    if (plat::VarIsNull(KeyValues))
        return false;
    TNIndexDef* index = FIndexDefs->FindKey(IndexFieldNames, true, true);
    int place;
    // An integer key of an index over one number field is searched by the entries' keys alone.
    const auto numberKey = [index](const plat::Variant& value) {
        return index->FieldCount() == 1 && index->Fields().front().DataType == dtLong &&
               (value.Kind() == plat::VariantKind::Int32 || value.Kind() == plat::VariantKind::Int64);
    };
    if (!plat::VarIsArray(KeyValues) && numberKey(KeyValues)) {
        if (!index->FindNumberKey(KeyValues.Int64Value(), place))
            return false;
        Position = index->Get(place);
        return true;
    }
    const std::vector<plat::Variant> values = keyValuesOf(KeyValues);
    // Fewer values than index fields are accepted and passed on; more could not be matched to a
    // field and would run past the end of Fields in the loop below.
    if (int(values.size()) > index->FieldCount())
        raiseError(SKeyValuesTooLong.toString());
    // An array holding one integer takes the same short way as a plain integer.
    if (values.size() == 1 && numberKey(values.front())) {
        if (!index->FindNumberKey(values.front().Int64Value(), place))
            return false;
        Position = index->Get(place);
        return true;
    }
    QStringList keys;
    for (size_t i = 0; i < values.size(); ++i) {
        const TNDataType type = index->Fields()[i].DataType;
        // VariantToNString has no BCD form; a BCD key goes through its exact text.
        if (type == dtBCD) {
            const QString text = plat::VarToStr(values[i]);
            keys.append(text.isEmpty() ? QString() : BCDToNString(plat::StrToBcd(text)));
        } else {
            keys.append(VariantToNString(values[i], type));
        }
    }
    if (!index->FindByKeyWithCheck(keys, place))
        return false;
    Position = index->Get(place);
    return true;
}

bool TNDataStore::FindRecByIndex(const plat::Variant& KeyValues, int& Position) {
    return FindRecByIndex(IndexFields(), KeyValues, Position);
}

bool TNDataStore::LookupValues(const QStringList& ResultFields, const QString& IndexFieldNames,
                               const plat::Variant& KeyValues, plat::Variant& Values) {
    int position;
    if (!FindRecByIndex(IndexFieldNames, KeyValues, position)) {
        // A miss overwrites Values with null, so the caller never sees a result left from an
        // earlier lookup.
        Values = plat::Variant::Null();
        return false;
    }
    Values = TNBinaryRowHelper::GetValues(GetBinaryRow(position), *this, ResultFields);
    return true;
}

bool TNDataStore::LookupValues(const QString& ResultFields, const QString& IndexFieldNames,
                               const plat::Variant& KeyValues, plat::Variant& Values) {
    return LookupValues(resultFieldList(ResultFields), IndexFieldNames, KeyValues, Values);
}

// The result flag is dropped here, so a missing row and a found row with a null field both come
// back as null. Callers that must tell them apart need the overload that returns bool.
plat::Variant TNDataStore::LookupValues(const QString& ResultFields, const QString& IndexFieldNames,
                                        const plat::Variant& KeyValues) {
    plat::Variant values;
    LookupValues(ResultFields, IndexFieldNames, KeyValues, values);
    return values;
}

plat::Variant TNDataStore::LookupValues(const QString& ResultFields, const plat::Variant& KeyValues) {
    return LookupValues(ResultFields, IndexFields(), KeyValues);
}

bool TNDataStore::HeadersUtilized() const {
    for (int i = 0; i < FHeader->Count(); ++i)
        if (FHeader->Items(i)->Utilized())
            return true;
    return false;
}

void TNDataStore::SetHeadersUtilized(bool Value) {
    for (int i = 0; i < FHeader->Count(); ++i) {
        FHeader->Items(i)->SetUtilized(Value);
        // The value is emptied whichever way the flag is switched, so a header that is turned on
        // again does not start with an old value.
        FHeader->Items(i)->SetAsNString(QString());
    }
}

void TNDataStore::SetFieldsFetchRequired(bool Value) {
    for (TNField* field : *FFields)
        field->SetFetchRequired(Value);
}

void TNDataStore::SetUnRequiredFields(const plat::Variant& Names) {
    // Takes one name or an array of names; those that match no field are passed over.
    for (const plat::Variant& name : keyValuesOf(Names)) {
        if (auto* field = static_cast<TNField*>(FFields->FindItem(plat::VarToStr(name)))) {
            field->SetFetchRequired(false);
            field->SetDemand(false);
        }
    }
}

void TNDataStore::CopyInTo(TNDataStore& Dest) {
    if (!Dest.IsLocal())
        raiseError(SCopyNonLocal.toString());
    if (Dest.Active())
        Dest.Clear();
    Dest.Init();
    Dest.SetActive(true);
    // Binary rows are shared as they are, so the stores must agree cell by cell: the same number
    // of utilized fields, and for each the same name, position and type. Fields that are not
    // utilized do not matter.
    bool same = Dest.Fields().UtilizedCount() == FFields->UtilizedCount();
    for (const TNField* field : FFields->UtilizedFields()) {
        const auto* other = static_cast<const TNField*>(Dest.Fields().FindItem(field->XMLName()));
        same = same && other && other->FieldIndex() == field->FieldIndex() &&
               other->DataType() == field->DataType();
    }
    if (!same) {
        auto owner = [](const TNDataStore& store) {
            return store.FOwner ? store.FOwner->objectName() : QStringLiteral("NULL");
        };
        raiseError(SCopyDifferent.toString() + QStringLiteral("\r\nSource - ") + FName +
                   QStringLiteral(" (Owner - ") + owner(*this) + QStringLiteral(")\r\nDest - ") + Dest.FName +
                   QStringLiteral(" (Owner - ") + owner(Dest) + QLatin1Char(')'));
    }
    Dest.InBracket([&] {
        // Rows keep their ids, so the same (immutable) rows serve both stores.
        FData->ForEach([&](const detail::TNRowBlock* block) {
            // AddBinaryRow gives out the counter plus one, so setting it to 6 makes the copy of
            // row 7 get id 7 again. It works because ForEach has to deliver the rows in ascending
            // order of id.
            Dest.FCurrentRowID = block->RowID - 1;
            Dest.AddBinaryRow(detail::TNRowAccess::Share(block));
        });
        // The counter may be ahead of the last row held. If the source is at 9 and its last row is
        // 7, the copy goes on with 10 too, so both stores continue from the same id.
        Dest.FCurrentRowID = FCurrentRowID;
    });
}

// --- checks ---

void TNDataStore::CheckInvariants() const {
    // Stops with an assertion at the first rule that is broken. The message texts are built for
    // every check, also those that hold, so a full run over a large store is slow and belongs in
    // tests or debugging.
    const auto check = [this](bool condition, const QString& text) {
        if (!condition)
            plat::RaiseAssertion(fmt(u"DataStore \"%s\": %s", {FName, text}), __FILE__, __LINE__);
    };
    const int count = FData->Count();
    // Strictly ascending ids are what GetByRowID's search depends on.
    for (int position = 1; position < count; ++position)
        check(FData->RowID(position - 1) < FData->RowID(position),
              fmt(u"row ids out of order at position %d", {position}));
    check(count == 0 || FData->BackRowID() <= FCurrentRowID,
          QStringLiteral("a row id above the current one"));
    for (int i = 0; i < FIndexDefs->Count(); ++i) {
        const TNIndexDef& index = *FIndexDefs->Items(i);
        if (!index.Maintained())
            continue;
        const QString name = index.FieldNames();
        // Equal counts, entries that all lead to rows of the table, and no id twice together prove
        // that index and table match one to one.
        check(index.Count() == count, fmt(u"index %s holds %d of %d rows", {name, index.Count(), count}));
        std::vector<qint32> ids;
        ids.reserve(size_t(count));
        TNBinaryRow previous;
        for (int place = 0; place < count; ++place) {
            const TNBinaryRow row = index.GetBinaryRow(place);
            ids.push_back(row.RowID());
            // Get takes the entry's position as it is while no row was erased since it was right.
            const int position = index.Get(place);
            check(position >= 0 && position < count && FData->Block(position) == row.Block(),
                  fmt(u"index %s has a row the table does not hold at %d", {name, place}));
            // Strictly less, because equal neighbours would mean a duplicate key that
            // CommitChanges should have refused.
            check(place == 0 || index.CompareRows(previous, row) < 0,
                  fmt(u"index %s unsorted at %d", {name, place}));
            int found = -1;
            // Searching for the row by its contents must lead back to the same place, which tests
            // the search as well as the order.
            check(index.FindBinaryRow(row, found) && found == place,
                  fmt(u"index %s misses its row at %d", {name, place}));
            previous = row;
        }
        std::sort(ids.begin(), ids.end());
        check(std::adjacent_find(ids.begin(), ids.end()) == ids.end(), fmt(u"index %s repeats rows", {name}));
    }
    // The log cannot see the table, so it is handed a function that tells whether a row id is
    // currently held.
    FChangeLog.CheckInvariants([this](qint32 rowID) {
        int position = -1;
        return GetByRowID(rowID, position);
    });
}

// --- row helpers ---

QString TNRowHelper::GetValue(const TNRow& Row, const TNDataStore& DataStore, const QString& FieldName) {
    // A negative index becomes a huge size_t, so at throws std::out_of_range instead of reading
    // outside the row.
    return Row.at(size_t(DataStore.FieldIndexByName(FieldName))).ToString();
}

namespace {

// The shape depends on the count: no value gives null, one gives the bare value, and more give an
// array. Callers that ask for a single field must not expect an array.
plat::Variant valuesOf(std::vector<plat::Variant> values) {
    if (values.empty())
        return plat::Variant::Null();
    if (values.size() == 1)
        return values.front();
    return plat::VarArrayOf(values);
}

} // namespace

plat::Variant TNRowHelper::GetValues(const TNRow& Row, const TNDataStore& DataStore,
                                     const QStringList& Fields) {
    if (Row.empty())
        return plat::Variant::Null();
    std::vector<plat::Variant> values;
    for (const QString& name : Fields)
        values.push_back(plat::Variant(GetValue(Row, DataStore, name)));
    return valuesOf(std::move(values));
}

plat::Variant TNRowHelper::GetValues(const TNRow& Row, const TNDataStore& DataStore, const QString& Fields) {
    return GetValues(Row, DataStore, resultFieldList(Fields));
}

TNRow TNRowStringsHelper::ToNRow(const QStringList& Strings) {
    TNRow row;
    row.reserve(size_t(Strings.size()));
    for (const QString& text : Strings)
        row.emplace_back(text);
    return row;
}

// Unlike the text-row version, which gives strings, the values here are made according to each
// field's data type. A field that is not utilized has no cell in the row, hence the check before
// its index is used.
plat::Variant TNBinaryRowHelper::GetValues(const TNBinaryRow& Row, const TNDataStore& DataStore,
                                           const QStringList& Fields) {
    if (Row.IsNull())
        return plat::Variant::Null();
    std::vector<plat::Variant> values;
    for (const QString& name : Fields) {
        const TNField* field = DataStore.FieldByName(name);
        if (!field->Utilized())
            throw plat::Exception(fmt(SFieldNotUtilized, {DataStore.Name(), name}));
        values.push_back(GetVariant(Row.Cell(field->FieldIndex()), field->DataType(), true));
    }
    return valuesOf(std::move(values));
}

plat::Variant TNBinaryRowHelper::GetValues(const TNBinaryRow& Row, const TNDataStore& DataStore,
                                           const QString& Fields) {
    return GetValues(Row, DataStore, resultFieldList(Fields));
}

// Covers only the rows fetched so far, so a server store has to be read to the end first for a
// full total. Fields of other types are summed through their text, and text that is not an amount
// counts as zero.
plat::Currency GetSumAmount(TNDataStore& DataStore, const QString& FieldName) {
    const int index = DataStore.FieldIndexByName(FieldName);
    const TNDataType type = DataStore.Fields().UtilizedItem(index)->DataType();
    plat::Currency sum;
    for (int position = 0; position < DataStore.FetchedCount(); ++position) {
        if (type == dtCurrency)
            sum += GetCurrency(DataStore.GetBinaryRow(position).Cell(index));
        else
            sum += plat::StrToCurrDef(DataStore.GetRowFieldString(position, index), plat::Currency());
    }
    return sum;
}

// A negative Count asks for all rows. True means that the request was met or there was nothing to
// do, including when fetching is locked. False means that a fetch with a window is already running
// or that the user stopped this one.
bool TNDataStore::FetchAll(int Count) {
    if (FFinished || (Count >= 0 && Count < FetchedCount()) || FFetchLocked)
        return true;
    // The messages processed during a fetch can lead to a second call while the first is still in
    // its loop. The window is then brought to the front and the call gives up, so packets are not
    // requested from within each other.
    if (FForm) {
        FForm->BringToFront();
        processMessages();
        return false;
    }
    CheckActive(true);
    // Computed anew at each step, because the estimated total grows with the rows fetched until
    // the server's own count is known.
    const auto target = [this, Count] {
        const int total = RecordCount();
        return Count >= 0 ? std::min(Count, total) : total;
    };
    std::unique_ptr<IKnownProgress> window;
    QPointer<QWidget> previous;
    QElapsedTimer elapsed;
    if (RecordCount() > FetchAllWindowThreshold) {
        elapsed.start();
        // Kept in a QPointer, since the widget may be destroyed while messages are processed; it
        // then reads as null and is not activated.
        previous = QApplication::activeWindow();
        window = CreateKnownProgress(SFetchAllDescription.toString(), FetchedCount(), target());
        if (window)
            window->SetAction(SFetchAllAction.toString());
        processMessages();
    }
    FForm = window.get();
    // Called on both the normal and the failing way out. FForm is cleared first, so that nothing
    // run by the last messages finds a window that is about to go.
    const auto release = [&] {
        FForm = nullptr;
        if (!window)
            return;
        processMessages();
        window.reset();
        if (previous)
            previous->activateWindow();
    };
    try {
        while (!window || !window->GetTerminated()) {
            const int before = FetchedCount();
            if (!FetchNextPacket(false))
                break;
            if (Count >= 0 && Count <= FetchedCount())
                break;
            // A server that says it is not finished but sends nothing would keep the loop going.
            if (FetchedCount() <= before)
                break;
            if (window) {
                // The window's minimum was the row count at the start. If the store holds fewer
                // rows now, the minimum follows it down, so the position set below is not under
                // it.
                if (window->GetMin() > FetchedCount())
                    window->SetMin(FetchedCount());
                window->SetMax(target());
                window->SetPosition(FetchedCount());
                window->SetDescription(SFetchAllElapsed.toString() +
                                       plat::TimeToStr(double(elapsed.elapsed()) / plat::MSecsPerDay));
                processMessages();
            }
        }
    } catch (...) {
        release();
        throw;
    }
    // The window must be asked before release destroys it.
    const bool completed = !window || !window->GetTerminated();
    release();
    return completed;
}

// Marks the store open at a given version without fetching anything. With FAlwaysRefresh set,
// RecordCount reports the rows actually held instead of an estimate.
void TNDataStore::StartFromVersion(qint64 Version) {
    FVersion = Version;
    FActive = true;
    FAlwaysRefresh = true;
    Init();
}

} // namespace nux
