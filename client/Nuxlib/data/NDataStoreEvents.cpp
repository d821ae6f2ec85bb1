// The store's subscribers and the delivery of its changes to them.

#include "data/NDataStore.h"

#include "platform/Exceptions.h"
#include "platform/SysUtils.h"
#include "platform/TextCompare.h"

#include <algorithm>

namespace nux {

// The store owns the handle; the returned pointer is for DeleteEvent and must not be used after
// it.
TEventHandle* TNDataStore::AddEvent(TNDataStoreEvent Handler, int Priority) {
    PLAT_ASSERT(Priority < 10, QStringLiteral("Event priority must be below 10"));
    const QString key = plat::IntToStr(10 - Priority);
    auto handle = std::make_shared<TEventHandle>(std::move(Handler), key);
    // The search stops at the first key not below the new one, so among equal priorities the
    // latest subscriber is called first.
    const auto place = std::lower_bound(FEvents.begin(), FEvents.end(), key,
                                        [](const std::shared_ptr<TEventHandle>& h, const QString& k) {
                                            return plat::AnsiCompareText(h->Key(), k) < 0;
                                        });
    FEvents.insert(place, handle);
    return handle.get();
}

void TNDataStore::DeleteEvent(TEventHandle* Handle) {
    const auto it =
        std::find_if(FEvents.begin(), FEvents.end(),
                     [Handle](const std::shared_ptr<TEventHandle>& h) { return h.get() == Handle; });
    PLAT_ASSERT(it != FEvents.end(), QStringLiteral("Unknown event handle"));
    // A delivery under way still holds the handle; it skips it from now on.
    (*it)->FRegistered = false;
    FEvents.erase(it);
}

void TNDataStore::BeginUpdate() {
    ++FUpdating;
}

void TNDataStore::EndUpdate() {
    PLAT_ASSERT(FUpdating > 0, QStringLiteral("EndUpdate without BeginUpdate"));
    if (--FUpdating == 0 && FNeedEvent) {
        // Cleared before posting, because handlers run inside PostEvent and may open brackets of
        // their own or free the store.
        FNeedEvent = false;
        PostEvent(evData);
    }
}

// Despite the name, the change is delivered at once unless an update bracket is open.
void TNDataStore::AddChangeDataToBuffer(TNChangeRowKind Kind, qint32 RowID, const TNRow& Row) {
    LogChange(Kind, RowID, {}, Row);
}

// Drops only what is still in the log; rows already merged into a subscriber's buffer stay there.
void TNDataStore::ClearChangeDataBuffer() {
    FChangeLog.Clear();
}

// A clear at the front of New makes the pending rows pointless: insert 5 followed by clear, insert
// 1 gives clear, insert 1. Otherwise the lists are joined without folding, so a row can appear
// twice.
TNChangeData TNDataStore::MergeChangeBuffers(const TNChangeData& Pending, const TNChangeData& New) {
    if (Pending.empty() || (!New.empty() && New.front().Kind == crkClear))
        return New;
    TNChangeData merged;
    merged.reserve(Pending.size() + New.size());
    merged.insert(merged.end(), Pending.begin(), Pending.end());
    merged.insert(merged.end(), New.begin(), New.end());
    return merged;
}

void TNDataStore::LogChange(TNChangeRowKind Kind, qint32 RowID, TNBinaryRow Deleted, TNRow Row) {
    FChangeLog.Record(Kind, RowID, std::move(Deleted), std::move(Row));
    PostEvent(evData);
}

void TNDataStore::PostEvent(TEventCode Code) {
    // Closing and destruction are told at once: a subscriber must not keep a store that is gone.
    if (FUpdating > 0 && Code != evClose && Code != evDestroy) {
        // For data a flag is enough, since the rows wait in the change log.
        FNeedEvent = true;
        return;
    }
    // This copy keeps the flag readable after a handler has freed the store and its members.
    const std::shared_ptr<bool> alive = FAlive;
    if (Code == evData) {
        // An insert and a delete of the same row cancel out; the log then holds only tombstones,
        // which are dropped without an event.
        if (FChangeLog.LiveCount() == 0) {
            FChangeLog.Clear();
            return;
        }
        DeliverData(alive);
    } else {
        DeliverOther(Code, alive);
    }
}

void TNDataStore::DeliverData(const std::shared_ptr<bool>& Alive) {
    const bool listened = !FEvents.empty() || OnDataStoreChanged;
    // Empties the log before any handler runs, so changes made by a handler form a new batch. With
    // no listener the rows are not converted at all.
    const TNChangeData batch =
        FChangeLog.Take(listened, FFields->UtilizedCount(),
                        [this](const TNBinaryRow& row) { return ConvertBinaryRowToRow(row); });
    if (!listened)
        return;
    // Every buffer is filled before the first call. If the first handler changes the store, the
    // nested delivery gives the second subscriber both batches in order, and the outer loop then
    // finds its buffer empty.
    for (const std::shared_ptr<TEventHandle>& handle : FEvents)
        handle->FBuffer = MergeChangeBuffers(handle->FBuffer, batch);
    // Over a snapshot: a handler may unsubscribe itself or others, or free a subscriber.
    std::vector<std::shared_ptr<TEventHandle>> snapshot = FEvents;
    for (size_t i = 0; i < snapshot.size();) {
        TEventHandle& handle = *snapshot[i];
        if (!handle.FRegistered) {
            ++i;
            continue;
        }
        TNChangeData buffer;
        // Swapped out first, so that whatever is in FBuffer after the call arrived during it.
        buffer.swap(handle.FBuffer);
        if (!buffer.empty()) {
            handle.FEvent(*this, evData, buffer);
            if (!*Alive)
                return;
            // The handler changed the store and its own changes reached it undelivered: start
            // again, so that every subscriber sees them in order.
            if (handle.FRegistered && !handle.FBuffer.empty()) {
                // This may free the handle that the reference above points to, so the loop must
                // continue without using it. Subscribers already served have empty buffers and are
                // passed over.
                snapshot = FEvents;
                i = 0;
                continue;
            }
        }
        ++i;
    }
    if (OnDataStoreChanged)
        OnDataStoreChanged(*this, evData, batch);
}

// These events carry no rows and leave the subscribers' buffers as they are.
void TNDataStore::DeliverOther(TEventCode Code, const std::shared_ptr<bool>& Alive) {
    const std::vector<std::shared_ptr<TEventHandle>> snapshot = FEvents;
    const TNChangeData none;
    for (const std::shared_ptr<TEventHandle>& handle : snapshot) {
        if (!handle->FRegistered)
            continue;
        handle->FEvent(*this, Code, none);
        // The store is gone at this point, so not even OnDataStoreChanged may be read.
        if (!*Alive)
            return;
    }
    if (OnDataStoreChanged)
        OnDataStoreChanged(*this, Code, none);
}

} // namespace nux
