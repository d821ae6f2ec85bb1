#include "data/NDataStoreChangeLog.h"

#include "data/NDataStoreTexts.h"

#include "core/NError.h"
#include "platform/Exceptions.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace nux {

namespace detail {

// Row id -> the latest live entry of the change log with it: open addressing with linear probing,
// so that a bracket of a hundred thousand changes does not allocate a node for each.
class TNLogIndex {
public:
    void Clear() {
        if (FSlots.size() > 4096) {
            std::vector<Slot>().swap(FSlots);
            FShift = 64;
        } else
            std::fill(FSlots.begin(), FSlots.end(), Slot{});
        FCount = 0;
    }
    // The entry of the row id; null when none.
    qint32* Find(qint32 rowID) {
        if (FSlots.empty())
            return nullptr;
        for (size_t i = home(rowID);; i = (i + 1) & mask()) {
            Slot& slot = FSlots[i];
            if (slot.Entry < 0)
                return nullptr;
            if (slot.RowID == rowID)
                return &slot.Entry;
        }
    }
    // The entry of the row id, made with Entry when there was none; true when made.
    std::pair<qint32*, bool> TryEmplace(qint32 rowID, qint32 entry) {
        if (qint32* found = Find(rowID))
            return {found, false};
        if (2 * (FCount + 1) > FSlots.size())
            rehash(std::max<size_t>(64, 2 * FSlots.size()));
        size_t i = home(rowID);
        while (FSlots[i].Entry >= 0)
            i = (i + 1) & mask();
        FSlots[i] = {rowID, entry};
        ++FCount;
        return {&FSlots[i].Entry, true};
    }
    void Erase(qint32 rowID) {
        if (FSlots.empty())
            return;
        size_t i = home(rowID);
        while (FSlots[i].Entry >= 0 && FSlots[i].RowID != rowID)
            i = (i + 1) & mask();
        if (FSlots[i].Entry < 0)
            return;
        // Later slots of the run move back, so that no search stops early at the hole.
        for (size_t j = (i + 1) & mask(); FSlots[j].Entry >= 0; j = (j + 1) & mask()) {
            const size_t h = home(FSlots[j].RowID);
            const bool between = i <= j ? (i < h && h <= j) : (i < h || h <= j);
            if (!between) {
                FSlots[i] = FSlots[j];
                i = j;
            }
        }
        FSlots[i] = Slot{};
        --FCount;
    }

private:
    struct Slot {
        qint32 RowID = 0;
        qint32 Entry = -1; // -1: empty
    };
    size_t mask() const { return FSlots.size() - 1; }
    // Consecutive row ids spread over the table by the high bits of a multiplicative hash.
    size_t home(qint32 rowID) const {
        return size_t((quint64(quint32(rowID)) * 0x9E3779B97F4A7C15ULL) >> FShift);
    }
    void rehash(size_t capacity) {
        std::vector<Slot> old(capacity);
        old.swap(FSlots);
        FShift = 64 - std::countr_zero(capacity);
        for (const Slot& slot : old) {
            if (slot.Entry < 0)
                continue;
            size_t i = home(slot.RowID);
            while (FSlots[i].Entry >= 0)
                i = (i + 1) & mask();
            FSlots[i] = slot;
        }
    }

    std::vector<Slot> FSlots; // a power of two, at most half full
    size_t FCount = 0;
    int FShift = 64;
};

} // namespace detail

namespace {

// Entries (or buckets) the log keeps room for once delivered; beyond that the room goes back to
// the heap, or a store filled once in a bracket would hold a log entry per row for good.
constexpr size_t LogKeptRoom = 4096;

template <class C> void clearReleasing(C& container, size_t room) {
    if (room > LogKeptRoom)
        C().swap(container);
    else
        container.clear();
}

} // namespace

TNChangeLog::TNChangeLog() : FLatest(std::make_unique<detail::TNLogIndex>()) {}

TNChangeLog::~TNChangeLog() = default;

void TNChangeLog::Clear() {
    clearReleasing(FEntries, FEntries.capacity());
    FLive = 0;
    FIndexed = false;
    FLatest->Clear();
    clearReleasing(FDeletedRows, FDeletedRows.capacity());
    clearReleasing(FRows, FRows.bucket_count());
}

// The row-id lookup is built only when an update or a delete first needs it, so a bulk load of
// new rows pays nothing for it.
void TNChangeLog::BuildIndex() {
    if (FIndexed)
        return;
    FLatest->Clear();
    for (size_t i = 0; i < FEntries.size(); ++i) {
        TEntry& entry = FEntries[i];
        if (entry.Removed)
            continue;
        const auto [latest, added] = FLatest->TryEmplace(entry.RowID, qint32(i));
        entry.PrevSameID = added ? -1 : std::exchange(*latest, qint32(i));
    }
    FIndexed = true;
}

void TNChangeLog::Append(TNChangeRowKind Kind, qint32 RowID, TNBinaryRow Deleted, TNRow Row) {
    const qint32 index = qint32(FEntries.size());
    TEntry entry{RowID, -1, -1, Kind, false};
    if (FIndexed) {
        const auto [latest, added] = FLatest->TryEmplace(RowID, index);
        if (!added)
            entry.PrevSameID = std::exchange(*latest, index);
    }
    if (Deleted) {
        entry.DeletedRow = qint32(FDeletedRows.size());
        FDeletedRows.push_back(std::move(Deleted));
    }
    FEntries.push_back(entry);
    ++FLive;
    if (!Row.empty())
        FRows.emplace(index, std::move(Row));
}

void TNChangeLog::Record(TNChangeRowKind Kind, qint32 RowID, TNBinaryRow Deleted, TNRow Row) {
    switch (Kind) {
    case crkUpdate: {
        BuildIndex();
        const qint32* latest = FLatest->Find(RowID);
        if (!latest) {
            Append(Kind, RowID, {}, std::move(Row));
            break;
        }
        qint32 first = *latest;
        while (FEntries[size_t(first)].PrevSameID >= 0)
            first = FEntries[size_t(first)].PrevSameID;
        if (FEntries[size_t(first)].Kind == crkDelete)
            throw ENError(SUpdateAfterDelete.toString(), -1);
        // Already reported as new or changed.
        break;
    }
    case crkDelete: {
        BuildIndex();
        if (qint32* latest = FLatest->Find(RowID)) {
            for (qint32 e = *latest; e >= 0; e = FEntries[size_t(e)].PrevSameID)
                if (FEntries[size_t(e)].Kind == crkDelete)
                    throw ENError(SDeleteAfterDelete.toString(), -1);
            TEntry& entry = FEntries[size_t(*latest)];
            entry.Removed = true;
            --FLive;
            if (entry.DeletedRow >= 0)
                FDeletedRows[size_t(entry.DeletedRow)] = TNBinaryRow();
            FRows.erase(*latest);
            if (entry.PrevSameID >= 0)
                *latest = entry.PrevSameID;
            else
                FLatest->Erase(RowID);
            if (entry.Kind == crkInsert)
                break; // an insert and its delete cancel out
        }
        Append(Kind, RowID, std::move(Deleted), std::move(Row));
        break;
    }
    case crkClear:
        Clear();
        Append(Kind, RowID, {}, std::move(Row));
        break;
    case crkInsert:
        Append(Kind, RowID, {}, std::move(Row));
        break;
    }
}

TNChangeData TNChangeLog::Take(bool Build, int CellCount,
                               const std::function<TNRow(const TNBinaryRow&)>& ToRow) {
    TNChangeData data;
    if (Build) {
        data.reserve(size_t(FLive));
        for (size_t i = 0; i < FEntries.size(); ++i) {
            const TEntry& entry = FEntries[i];
            if (entry.Removed)
                continue;
            TNChangeRow change{entry.Kind, entry.RowID, {}};
            if (const auto row = FRows.find(qint32(i)); row != FRows.end())
                change.Row = std::move(row->second);
            else if (entry.DeletedRow >= 0)
                if (const TNBinaryRow& deleted = FDeletedRows[size_t(entry.DeletedRow)];
                    deleted.CellCount() == CellCount)
                    change.Row = ToRow(deleted);
            data.push_back(std::move(change));
        }
    }
    Clear();
    return data;
}

void TNChangeLog::CheckInvariants(const std::function<bool(qint32)>& Holds) const {
    const auto check = [](bool condition, const char* text) {
        if (!condition)
            plat::RaiseAssertion(QStringLiteral("Change log: %1").arg(QLatin1String(text)), __FILE__,
                                 __LINE__);
    };
    // The latest live entry of each row id, found afresh.
    std::unordered_map<qint32, qint32> latest;
    int live = 0;
    for (size_t i = 0; i < FEntries.size(); ++i) {
        const TEntry& entry = FEntries[i];
        check(entry.Kind != crkClear || i == 0, "a clear entry after the first");
        check(entry.DeletedRow < qint32(FDeletedRows.size()), "a deleted row out of range");
        check(entry.DeletedRow < 0 || entry.Kind == crkDelete, "deleted values on another kind");
        if (entry.Removed) {
            check(!FRows.contains(qint32(i)), "values kept for a removed entry");
            continue;
        }
        ++live;
        if (entry.Kind == crkClear)
            continue;
        const auto [place, added] = latest.try_emplace(entry.RowID, qint32(i));
        if (FIndexed)
            check(entry.PrevSameID == (added ? -1 : place->second), "a broken chain of entries");
        place->second = qint32(i);
    }
    check(live == FLive, "the live count is off");
    for (const auto& [rowID, entry] : latest) {
        if (FIndexed) {
            const qint32* found = FLatest->Find(rowID);
            check(found && *found == entry, "the row-id lookup misses an entry");
        }
        const bool held = Holds(rowID);
        check(FEntries[size_t(entry)].Kind == crkDelete ? !held : held, "an entry contradicts the rows");
    }
}

} // namespace nux
