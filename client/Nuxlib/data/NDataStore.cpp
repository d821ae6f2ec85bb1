#include "data/NDataStore.h"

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
#include "platform/Threads.h"
#include "qo_lib_rt/Nsysclasses.h"
#include "qo_lib_rt/Rvcomobj.h"
#include "qo_lib_rt/Xmlutils.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QVarLengthArray>
#include <QWidget>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <exception>
#include <latch>
#include <limits>
#include <mutex>
#include <thread>
#include <unordered_set>

namespace nux {

namespace detail {

using TNRowBlock = nux::detail::TNRowBlock;

// A sequence kept in chunks, so that inserting and erasing in the middle of a million entries
// moves a chunk instead of the whole sequence, while the position of an entry is still found
// in logarithmic time (and sequential access in constant time). The last entry of every chunk
// is kept again in one array, so that a search reads the chunks themselves only at its end.
template <class T> class TChunkedArray {
public:
    static constexpr size_t MaxChunk = 256;

    int Count() const { return FCount; }

    const T& At(int index) const {
        const auto [chunk, offset] = locate(index);
        return FChunks[chunk][offset];
    }
    void Set(int index, T value) {
        const auto [chunk, offset] = locate(index);
        FChunks[chunk][offset] = value;
        if (offset + 1 == FChunks[chunk].size())
            FLast[chunk] = value;
    }
    const T& Back() const { return FLast.back(); }

    void PushBack(T value) {
        if (FChunks.empty() || FChunks.back().size() >= MaxChunk) {
            FChunks.emplace_back().reserve(MaxChunk);
            FStarts.push_back(FCount);
            FLast.push_back(value);
        }
        FChunks.back().push_back(value);
        FLast.back() = value;
        ++FCount;
    }

    void Insert(int index, T value) {
        if (index == FCount) {
            PushBack(value);
            return;
        }
        auto [chunk, offset] = locate(index);
        // A full chunk passes an entry on to a neighbour with room, and is split only when both
        // are full: chunks keep their room for good, so how full they are is what they cost.
        // (Growing a full one would double its capacity.)
        if (FChunks[chunk].size() >= MaxChunk) {
            if (chunk + 1 < FChunks.size() && FChunks[chunk + 1].size() < MaxChunk) {
                std::vector<T>& items = FChunks[chunk];
                std::vector<T>& next = FChunks[chunk + 1];
                // The place is inside the chunk: Insert at the very end is PushBack.
                next.insert(next.begin(), items.back());
                items.pop_back();
                items.insert(items.begin() + qsizetype(offset), value);
                FLast[chunk] = items.back();
                ++FCount;
                for (size_t c = chunk + 2; c < FStarts.size(); ++c)
                    ++FStarts[c];
                return;
            }
            if (chunk > 0 && FChunks[chunk - 1].size() < MaxChunk) {
                std::vector<T>& items = FChunks[chunk];
                std::vector<T>& previous = FChunks[chunk - 1];
                if (offset == 0) {
                    previous.push_back(value);
                } else {
                    previous.push_back(items.front());
                    items.erase(items.begin());
                    items.insert(items.begin() + qsizetype(offset - 1), value);
                }
                FLast[chunk - 1] = previous.back();
                FLast[chunk] = items.back();
                ++FStarts[chunk];
                ++FCount;
                for (size_t c = chunk + 1; c < FStarts.size(); ++c)
                    ++FStarts[c];
                return;
            }
            split(chunk);
            if (offset >= FChunks[chunk].size()) {
                offset -= FChunks[chunk].size();
                ++chunk;
            }
        }
        std::vector<T>& items = FChunks[chunk];
        items.insert(items.begin() + qsizetype(offset), value);
        if (offset + 1 == items.size())
            FLast[chunk] = value;
        ++FCount;
        for (size_t c = chunk + 1; c < FStarts.size(); ++c)
            ++FStarts[c];
    }

    void Erase(int index) {
        const auto [chunk, offset] = locate(index);
        std::vector<T>& items = FChunks[chunk];
        items.erase(items.begin() + qsizetype(offset));
        --FCount;
        for (size_t c = chunk + 1; c < FStarts.size(); ++c)
            --FStarts[c];
        if (items.empty()) {
            FChunks.erase(FChunks.begin() + qsizetype(chunk));
            FStarts.erase(FStarts.begin() + qsizetype(chunk));
            FLast.erase(FLast.begin() + qsizetype(chunk));
            FHint = 0;
            return;
        }
        FLast[chunk] = items.back();
        if (items.size() < MaxChunk / 4)
            mergeSmall(chunk);
    }

    void Clear() {
        FChunks.clear();
        FStarts.clear();
        FLast.clear();
        FCount = 0;
        FHint = 0;
    }

    // Appends in bulk, every chunk filled: for sequences that grow only at their end.
    void Append(const T* values, size_t count) {
        while (count > 0) {
            if (FChunks.empty() || FChunks.back().size() >= MaxChunk) {
                FChunks.emplace_back().reserve(MaxChunk);
                FStarts.push_back(FCount);
                FLast.push_back(values[0]);
            }
            std::vector<T>& items = FChunks.back();
            const size_t n = std::min(count, MaxChunk - items.size());
            items.insert(items.end(), values, values + n);
            FLast.back() = items.back();
            FCount += int(n);
            values += n;
            count -= n;
        }
    }

    // The whole content, in order; chunks are filled three quarters so that inserts into a
    // fresh sequence do not split at once.
    void Assign(std::vector<T>&& values) {
        Clear();
        const size_t fill = MaxChunk * 3 / 4;
        for (size_t begin = 0; begin < values.size(); begin += fill) {
            const size_t end = std::min(values.size(), begin + fill);
            std::vector<T>& items = FChunks.emplace_back();
            items.reserve(MaxChunk);
            items.insert(items.end(), values.begin() + qsizetype(begin), values.begin() + qsizetype(end));
            FStarts.push_back(int(begin));
            FLast.push_back(items.back());
        }
        FCount = int(values.size());
    }

    // The first index whose entry is not below the key: below(entry) tells whether an entry
    // lies below it. The entries must be partitioned by below.
    template <class Below> int LowerBound(Below&& below) const {
        const auto chunkIt = std::partition_point(FLast.begin(), FLast.end(), below);
        if (chunkIt == FLast.end())
            return FCount;
        const size_t chunk = size_t(chunkIt - FLast.begin());
        const std::vector<T>& items = FChunks[chunk];
        const auto it = std::partition_point(items.begin(), items.end(), below);
        return FStarts[chunk] + int(it - items.begin());
    }

    // LowerBound over entries whose rank(entry), a 64-bit number, does not fall along the
    // sequence: the first index whose rank is not below target. Evenly spread ranks (row ids,
    // generated keys) are found in a few probes by interpolation, the rest by halving.
    template <class Rank> int RankLowerBound(Rank&& rank, qint64 target) const {
        const size_t chunk = rankLowerBound(FLast.data(), FLast.size(), rank, target);
        if (chunk == FLast.size())
            return FCount;
        const std::vector<T>& items = FChunks[chunk];
        return FStarts[chunk] + int(rankLowerBound(items.data(), items.size(), rank, target));
    }

    template <class F> void ForEach(F&& f) const {
        for (const std::vector<T>& items : FChunks)
            for (const T& item : items)
                f(item);
    }
    // The entries from begin to end, in order. Reads nothing it shares, so threads may walk
    // different ranges at once.
    template <class F> void ForEachIn(int begin, int end, F&& f) const {
        if (begin >= end)
            return;
        size_t chunk = size_t(std::upper_bound(FStarts.begin(), FStarts.end(), begin) - FStarts.begin()) - 1;
        size_t offset = size_t(begin - FStarts[chunk]);
        for (int i = begin; i < end; ++chunk, offset = 0)
            for (const std::vector<T>& items = FChunks[chunk]; offset < items.size() && i < end;
                 ++offset, ++i)
                f(items[offset]);
    }

private:
    struct Location {
        size_t chunk;
        size_t offset;
    };

    Location locate(int index) const {
        const int count = int(FChunks.size());
        for (int c = FHint; c < count && c <= FHint + 1; ++c) {
            if (index >= FStarts[size_t(c)] && index < FStarts[size_t(c)] + int(FChunks[size_t(c)].size())) {
                FHint = c;
                return {size_t(c), size_t(index - FStarts[size_t(c)])};
            }
        }
        const auto it = std::upper_bound(FStarts.begin(), FStarts.end(), index);
        const size_t c = size_t(it - FStarts.begin()) - 1;
        FHint = int(c);
        return {c, size_t(index - FStarts[c])};
    }

    template <class Rank>
    static size_t rankLowerBound(const T* items, size_t count, Rank& rank, qint64 target) {
        size_t lo = 0; // items before lo rank below target, items from hi on do not
        size_t hi = count;
        for (int probe = 0; probe < 4 && hi - lo > 16; ++probe) {
            const qint64 first = rank(items[lo]);
            const qint64 last = rank(items[hi - 1]);
            if (target <= first)
                return lo;
            if (target > last)
                return hi;
            const double share = (double(target) - double(first)) / (double(last) - double(first));
            size_t guess = lo + size_t(share * double(hi - 1 - lo));
            guess = std::clamp(guess, lo + 1, hi - 1);
            // A guess close to the place brackets it with one more probe beside it.
            constexpr size_t Step = 8;
            if (rank(items[guess]) < target) {
                lo = guess + 1;
                if (guess + Step < hi && rank(items[guess + Step]) >= target)
                    hi = guess + Step;
            } else {
                hi = guess;
                if (guess >= lo + Step && rank(items[guess - Step]) < target)
                    lo = guess - Step + 1;
            }
        }
        return size_t(
            std::partition_point(items + lo, items + hi, [&](const T& item) { return rank(item) < target; }) -
            items);
    }

    void split(size_t chunk) {
        std::vector<T>& items = FChunks[chunk];
        const size_t half = items.size() / 2;
        std::vector<T> upper;
        upper.reserve(MaxChunk);
        upper.insert(upper.end(), items.begin() + qsizetype(half), items.end());
        items.resize(half);
        const int start = FStarts[chunk] + int(half);
        const T last = upper.back();
        FLast[chunk] = items.back();
        FChunks.insert(FChunks.begin() + qsizetype(chunk + 1), std::move(upper));
        FStarts.insert(FStarts.begin() + qsizetype(chunk + 1), start);
        FLast.insert(FLast.begin() + qsizetype(chunk + 1), last);
    }

    // Keeps the number of chunks proportional to the entries after many erases.
    void mergeSmall(size_t chunk) {
        size_t into;
        if (chunk + 1 < FChunks.size() && FChunks[chunk].size() + FChunks[chunk + 1].size() <= MaxChunk)
            into = chunk;
        else if (chunk > 0 && FChunks[chunk - 1].size() + FChunks[chunk].size() <= MaxChunk)
            into = chunk - 1;
        else
            return;
        std::vector<T>& target = FChunks[into];
        const std::vector<T>& source = FChunks[into + 1];
        target.insert(target.end(), source.begin(), source.end());
        FLast[into] = FLast[into + 1];
        FChunks.erase(FChunks.begin() + qsizetype(into + 1));
        FStarts.erase(FStarts.begin() + qsizetype(into + 1));
        FLast.erase(FLast.begin() + qsizetype(into + 1));
        FHint = 0;
    }

    std::vector<std::vector<T>> FChunks; // none of them empty
    std::vector<int> FStarts;            // the index of each chunk's first entry
    std::vector<T> FLast;                // each chunk's last entry
    int FCount = 0;
    mutable int FHint = 0;
};

// The rows of a store in position order, which is also row-id order. Each slot owns one
// reference to its row and keeps the row id beside it, so that a search by row id reads only
// the slots and moving slots is a plain copy.
class TNRowTable {
public:
    TNRowTable() = default;
    TNRowTable(const TNRowTable&) = delete;
    TNRowTable& operator=(const TNRowTable&) = delete;
    ~TNRowTable() { Clear(); }

    int Count() const { return FSlots.Count(); }
    const TNRowBlock* Block(int index) const { return FSlots.At(index).Block; }
    qint32 RowID(int index) const { return FSlots.At(index).RowID; }
    qint32 BackRowID() const { return FSlots.Back().RowID; }
    TNBinaryRow Row(int index) const { return TNRowAccess::Share(Block(index)); }

    void PushBack(TNBinaryRow row) {
        const qint32 rowID = row.RowID();
        FSlots.PushBack({rowID, TNRowAccess::Release(std::move(row))});
    }
    void Replace(int index, TNBinaryRow row) {
        const Slot old = FSlots.At(index);
        FSlots.Set(index, {old.RowID, TNRowAccess::Release(std::move(row))});
        ReleaseRowBlock(old.Block);
    }
    void Erase(int index) {
        const TNRowBlock* old = Block(index);
        FSlots.Erase(index);
        ReleaseRowBlock(old);
    }
    void Clear() {
        FSlots.ForEach([](const Slot& slot) { ReleaseRowBlock(slot.Block); });
        FSlots.Clear();
    }
    // The slots are in row-id order, and ids are handed out one after the other: a row's place
    // lies near where its id falls between the first and the last.
    int FindRowID(qint32 rowID) const {
        return FSlots.RankLowerBound([](const Slot& slot) { return qint64(slot.RowID); }, rowID);
    }
    template <class F> void ForEach(F&& f) const {
        FSlots.ForEach([&f](const Slot& slot) { f(slot.Block); });
    }
    template <class F> void ForEachIn(int begin, int end, F&& f) const {
        FSlots.ForEachIn(begin, end, [&f](const Slot& slot) { f(slot.Block); });
    }

    // Packed to 12 bytes: padding after the row id would be a third of the table.
    struct __attribute__((packed, aligned(4))) Slot {
        // Left unset, so that the array a load fills is not cleared first.
        Slot() noexcept {}
        Slot(qint32 rowID, const TNRowBlock* block) noexcept : RowID(rowID), Block(block) {}

        qint32 RowID;
        const TNRowBlock* Block;
    };
    static_assert(sizeof(Slot) == 12);
    // Rows in row-id order after those held; the table takes over each slot's reference.
    void AppendSlots(std::span<const Slot> added) { FSlots.Append(added.data(), added.size()); }

private:
    TChunkedArray<Slot> FSlots;
};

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

// One entry of an index: the row and, for indexes whose first field is a number or a date, that
// field's value as a 64-bit key, so that most comparisons need not reach the row.
struct TNIndexEntry {
    // Left unset, so that the arrays a load or a rebuild fills are not cleared first.
    TNIndexEntry() noexcept {}
    TNIndexEntry(qint64 key, const detail::TNRowBlock* row) noexcept : Key(key), Row(row) {}

    qint64 Key;
    const detail::TNRowBlock* Row;
};

class TNIndexList : public detail::TChunkedArray<TNIndexEntry> {};

namespace {

// The helpers of runTasks, kept between calls: starting a dozen threads for every step of a
// load would cost more than some of the steps.
plat::TThreadPool& taskPool() {
    static plat::TThreadPool pool(int(std::max(1u, std::thread::hardware_concurrency())));
    return pool;
}

// Runs task(i) for every i below count on the machine's cores, the calling thread among them, and
// returns each task's exception by task. The helpers read the caller's format settings. Tasks
// are handed out in the order of i, and none of them may run tasks itself.
std::vector<std::exception_ptr> runTasks(int count, const std::function<void(int)>& task) {
    std::vector<std::exception_ptr> errors(size_t(std::max(count, 0)));
    const plat::TFormatSettings settings = plat::FormatSettings();
    std::atomic<int> next{0};
    auto work = [&] {
        const plat::TScopedFormatSettings scoped(settings);
        for (int i = next++; i < count; i = next++) {
            try {
                task(i);
            } catch (...) {
                errors[size_t(i)] = std::current_exception();
            }
        }
    };
    const int helpers = std::min<int>(count, int(std::max(1u, std::thread::hardware_concurrency()))) - 1;
    std::latch done(std::max(helpers, 0));
    int started = 0;
    try {
        for (; started < helpers; ++started)
            taskPool().Run([&] {
                work();
                done.count_down();
            });
    } catch (...) {
        // Fewer helpers than asked for: those there are, and this thread, do the work.
        done.count_down(helpers - started);
    }
    work();
    done.wait();
    return errors;
}

void rethrowFirst(const std::vector<std::exception_ptr>& errors) {
    for (const std::exception_ptr& error : errors)
        if (error)
            std::rethrow_exception(error);
}

// std::sort of a strict total order on the machine's cores: a sample of the items picks one
// splitter per core, each core deals its share of the items out to the buckets between the
// splitters, and the buckets, which follow one another in order, are sorted side by side.
template <class T, class Less> void sortInParallel(std::vector<T>& items, const Less& less) {
    static_assert(std::is_trivially_copyable_v<T>);
    const size_t count = items.size();
    const int buckets = int(std::clamp(std::thread::hardware_concurrency(), 2u, 64u)) * 2;
    if (count < size_t(StreamParallelRows)) {
        std::sort(items.begin(), items.end(), less);
        return;
    }
    constexpr size_t Oversampling = 32;
    std::vector<T> sample;
    sample.reserve(size_t(buckets) * Oversampling);
    for (size_t i = 0; i < size_t(buckets) * Oversampling; ++i)
        sample.push_back(items[i * count / (size_t(buckets) * Oversampling)]);
    std::sort(sample.begin(), sample.end(), less);
    std::vector<T> splitters; // bucket b holds the items below splitter b and not below b - 1
    for (int b = 1; b < buckets; ++b)
        splitters.push_back(sample[size_t(b) * Oversampling]);
    auto bucketOf = [&](const T& item) {
        return size_t(std::upper_bound(splitters.begin(), splitters.end(), item, less) - splitters.begin());
    };

    const int shares = buckets;
    auto shareBegin = [&](int share) { return count * size_t(share) / size_t(shares); };
    // counts[share][bucket], then where each share writes into each bucket.
    std::vector<std::vector<size_t>> counts(static_cast<size_t>(shares),
                                            std::vector<size_t>(static_cast<size_t>(buckets)));
    // Each share counts and deals into a vector of its own, filled in at the end: shares counting
    // side by side in one cache line would slow every item.
    rethrowFirst(runTasks(shares, [&](int share) {
        std::vector<size_t> local(static_cast<size_t>(buckets));
        for (size_t i = shareBegin(share); i < shareBegin(share + 1); ++i)
            ++local[bucketOf(items[i])];
        counts[size_t(share)] = std::move(local);
    }));
    std::vector<size_t> bucketStart(size_t(buckets) + 1);
    size_t offset = 0;
    for (int b = 0; b < buckets; ++b) {
        bucketStart[size_t(b)] = offset;
        for (int share = 0; share < shares; ++share)
            offset += std::exchange(counts[size_t(share)][size_t(b)], offset);
    }
    bucketStart[size_t(buckets)] = count;
    std::vector<T> dealt(count); // T leaves itself unset: nothing is cleared here
    rethrowFirst(runTasks(shares, [&](int share) {
        std::vector<size_t> next = counts[size_t(share)];
        for (size_t i = shareBegin(share); i < shareBegin(share + 1); ++i)
            dealt[next[bucketOf(items[i])]++] = items[i];
    }));
    rethrowFirst(runTasks(buckets, [&](int b) {
        std::sort(dealt.begin() + qsizetype(bucketStart[size_t(b)]),
                  dealt.begin() + qsizetype(bucketStart[size_t(b) + 1]), less);
    }));
    items.swap(dealt);
}

constexpr qint64 NullKey = std::numeric_limits<qint64>::min();
constexpr qint64 MaxNumber = std::numeric_limits<qint64>::max();

const char16_t* const AlwaysFetchedNames[] = {
    u"ID", u"VERSION", u"DOCUMENT_ID", u"DOCUMENTCLASS_ID", u"DISPSTATUS_ID", u"PARDISPSTATUS_ID"};

bool isAlwaysFetched(const QString& name) {
    for (const char16_t* fetched : AlwaysFetchedNames)
        if (name.compare(QStringView(fetched), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString upper(const QString& text) {
    return plat::AnsiUpperCase(text);
}

QString fmt(QStringView format, std::initializer_list<plat::TVarRec> args) {
    return plat::Format(format, args);
}

[[noreturn]] void raiseError(const QString& message, qint32 code = -1) {
    throw ENError(message, code);
}

// Splits an index field list as the platform's delimited text does: at ";" and at blanks.
QStringList splitFieldList(const QString& text) {
    plat::TStringList list;
    list.SetDelimiter(QLatin1Char(';'));
    list.SetDelimitedText(text);
    QStringList result;
    for (int i = 0; i < list.Count(); ++i)
        result.append(list[i]);
    return result;
}

std::shared_ptr<INDataStoreFetcher>& defaultFetcher() {
    static std::shared_ptr<INDataStoreFetcher> fetcher;
    return fetcher;
}

} // namespace

void SetDefaultDataStoreFetcher(std::shared_ptr<INDataStoreFetcher> Fetcher) {
    defaultFetcher() = std::move(Fetcher);
}

std::shared_ptr<INDataStoreFetcher> DefaultDataStoreFetcher() {
    return defaultFetcher();
}

// --- collections ------------------------------------------------------------------------------

TNCollectionItem::~TNCollectionItem() = default;

int TNCollectionItem::Index() const {
    for (int i = 0; i < FCollection->Count(); ++i)
        if (FCollection->Item(i) == this)
            return i;
    return -1;
}

QString TNCollectionItem::GetDisplayName() const {
    return {};
}

void TNCollectionItem::Changed(bool AllItems) {
    FCollection->Changed(AllItems ? nullptr : this);
}

TNCollection::~TNCollection() = default;

TNCollectionItem* TNCollection::Item(int Index) const {
    PLAT_ASSERT(Index >= 0 && Index < Count(), QStringLiteral("Collection index out of bounds"));
    return FItems[size_t(Index)].get();
}

void TNCollection::Delete(int Index) {
    PLAT_ASSERT(Index >= 0 && Index < Count(), QStringLiteral("Collection index out of bounds"));
    FItems.erase(FItems.begin() + Index);
    Changed(nullptr);
}

void TNCollection::Clear() {
    if (FItems.empty())
        return;
    BeginUpdate();
    FItems.clear();
    EndUpdate();
}

void TNCollection::BeginUpdate() {
    ++FUpdateCount;
}

void TNCollection::EndUpdate() {
    PLAT_ASSERT(FUpdateCount > 0, QStringLiteral("EndUpdate without BeginUpdate"));
    // A bracket in which nothing changed reports nothing (a field change would reopen the store).
    if (--FUpdateCount == 0 && std::exchange(FChangedInUpdate, false))
        Update(nullptr);
}

void TNCollection::Update(TNCollectionItem*) {}

void TNCollection::Changed(TNCollectionItem* Item) {
    if (FUpdateCount == 0)
        Update(Item);
    else
        FChangedInUpdate = true;
}

// --- items ------------------------------------------------------------------------------------

TNCustomItem::TNCustomItem(TNCollection* Collection) : TNCollectionItem(Collection) {}

void TNCustomItem::CheckClosed() const {
    if (TNDataStore* store = Collection()->DataStore())
        store->CheckActive(false);
}

void TNCustomItem::Assign(const TNCustomItem& Source) {
    SetDataType(Source.DataType());
    SetLength(Source.Length());
    SetName(Source.XMLName());
    SetUtilized(Source.Utilized());
}

void TNCustomItem::AssignDef(const QString& Name, TNDataType DataType, int Length, int Scale) {
    SetName(Name);
    SetDataType(DataType);
    SetLength(Length);
    SetScale(Scale);
}

void TNCustomItem::SetDataType(TNDataType Value) {
    CheckClosed();
    FDataType = Value;
    Changed();
}

void TNCustomItem::SetName(const QString& Value) {
    CheckClosed();
    FXMLName = Value;
    FName = upper(Value);
    Changed();
}

void TNCustomItem::SetLength(int Value) {
    FLength = Value;
    Changed();
}

void TNCustomItem::SetScale(int Value) {
    FScale = Value;
    Changed();
}

void TNCustomItem::SetUtilized(bool Value) {
    FUtilized = Value;
    Changed();
}

void TNCustomValue::Assign(const TNCustomItem& Source) {
    TNCustomItem::Assign(Source);
    if (const auto* value = dynamic_cast<const TNCustomValue*>(&Source))
        FValue = value->FValue;
}

void TNCustomValue::SetDataType(TNDataType Value) {
    CheckClosed();
    const QString converted = StrToVal(Value, ValToStr(FValue, FDataType));
    FValue = converted;
    FDataType = Value;
    Changed();
}

QString TNCustomValue::AsString() const {
    return ValToStr(FValue, FDataType);
}

void TNCustomValue::SetAsString(const QString& Value) {
    FValue = StrToVal(FDataType, Value);
    Changed();
}

plat::TDateTime TNCustomValue::AsDateTime() const {
    return ValToDateTime(FValue, FDataType);
}

void TNCustomValue::SetAsDateTime(plat::TDateTime Value) {
    FValue = DateTimeToVal(FDataType, Value);
    Changed();
}

plat::Currency TNCustomValue::AsCurrency() const {
    return ValToCurr(FValue, FDataType);
}

void TNCustomValue::SetAsCurrency(plat::Currency Value) {
    FValue = CurrToVal(FDataType, Value);
    Changed();
}

qint64 TNCustomValue::AsLong() const {
    return ValToLong(FValue, FDataType);
}

void TNCustomValue::SetAsLong(qint64 Value) {
    FValue = LongToVal(FDataType, Value);
    Changed();
}

void TNCustomValue::SetAsNString(const QString& Value) {
    switch (FDataType) {
    case dtString:
    case dtDateTime:
        break;
    case dtLong:
        if (!Value.isEmpty())
            plat::StrToInt64(Value);
        break;
    case dtCurrency:
        if (!Value.isEmpty())
            plat::StrToCurr(Value);
        break;
    case dtBCD:
    case dtBinary:
        raiseError(QString::fromUtf16(SUnknownDataType));
    }
    FValue = Value;
}

void TNParam::SetName(const QString& Value) {
    FXMLName = Value;
    FName = upper(Value);
    Changed();
}

void TNParam::SetDataType(TNDataType Value) {
    const QString converted = StrToVal(Value, ValToStr(FValue, FDataType));
    FValue = converted;
    FDataType = Value;
    Changed();
}

TNField::TNField(TNCollection* Collection) : TNCustomItem(Collection) {
    if (TNDataStore* store = Collection->DataStore(); store && store->FActive)
        throw plat::Exception(fmt(SCreateFieldActive, {store->Name()}));
}

void TNField::Assign(const TNCustomItem& Source) {
    TNCustomItem::Assign(Source);
    if (const auto* field = dynamic_cast<const TNField*>(&Source)) {
        FLocalOnly = field->FLocalOnly;
        FIsNumber = field->FIsNumber;
        FXMLStoreType = field->FXMLStoreType;
        FAltFields = field->FAltFields;
    }
}

void TNField::SetName(const QString& Value) {
    TNCustomItem::SetName(Value);
    if (isAlwaysFetched(Value))
        FFetchRequired = true;
}

void TNField::SetLocalOnly(bool Value) {
    FLocalOnly = Value;
}

void TNField::SetIsNumber(bool Value) {
    if (Value == FIsNumber)
        return;
    if (TNDataStore* store = Collection()->DataStore()) {
        if (Value)
            for (const TNField* other : store->Fields())
                if (other != this && other->IsNumber())
                    throw plat::Exception(fmt(SNumFieldExists, {store->Name()}));
        if (store->FActive)
            throw plat::Exception(fmt(SNumFieldActive, {store->Name()}));
    }
    FIsNumber = Value;
}

void TNField::SetAltFields(const QString& Value) {
    FAltFields = Value;
}

void TNField::SetXMLStoreType(qo::TXMLStoreType Value) {
    FXMLStoreType = Value;
}

void TNField::SetFetchRequired(bool Value) {
    FFetchRequired = Value || isAlwaysFetched(FName);
}

bool TNCustomItems::FindItem(const QString& Name, int& Index) const {
    for (int i = 0; i < Count(); ++i) {
        if (CustomItem(i)->XMLName() == Name) {
            Index = i;
            return true;
        }
    }
    Index = -1;
    return false;
}

TNCustomItem* TNCustomItems::FindItem(const QString& Name) const {
    int index;
    return FindItem(Name, index) ? CustomItem(index) : nullptr;
}

int TNCustomItems::IndexOf(const QString& Name) const {
    int index;
    FindItem(Name, index);
    return index;
}

bool TNCustomItems::IsEqual(const TNCustomItems& Other) const {
    if (Count() != Other.Count())
        return false;
    for (int i = 0; i < Count(); ++i) {
        const TNCustomItem* a = CustomItem(i);
        const TNCustomItem* b = Other.CustomItem(i);
        if (a->Name() != b->Name() || a->DataType() != b->DataType() || a->Length() != b->Length() ||
            a->Utilized() != b->Utilized())
            return false;
    }
    return true;
}

TNField* TNFields::AddField(const QString& Name, TNDataType DataType, int Length) {
    BeginUpdate();
    TNField* field = nullptr;
    try {
        field = Add();
        field->SetName(Name);
        field->SetDataType(DataType);
        field->SetLength(Length);
    } catch (...) {
        if (field)
            Delete(field->Index());
        EndUpdate();
        throw;
    }
    EndUpdate();
    return field;
}

bool TNFields::FieldByName(const QString& Name, TNField*& Field) const {
    Field = static_cast<TNField*>(FindItem(Name));
    return Field != nullptr;
}

TNField* TNFields::FieldByName(const QString& Name) const {
    TNField* field;
    if (FieldByName(Name, field))
        return field;
    const QString storeName = DataStore() ? DataStore()->Name() : QString();
    throw plat::Exception(QStringLiteral("TNDataStore.") + storeName + QLatin1Char('\r') +
                          fmt(SFieldNotFound, {Name}));
}

int TNFields::GetFieldIndex(const QString& Name) const {
    const TNField* field = static_cast<TNField*>(FindItem(Name));
    return field ? field->FieldIndex() : -1;
}

bool TNFields::GetFieldIndex(const QString& Name, int& Index) const {
    Index = GetFieldIndex(Name);
    return Index >= 0;
}

int TNFields::FieldIndexByName(const QString& Name) const {
    const int index = GetFieldIndex(Name);
    if (index < 0) {
        const QString storeName = DataStore() ? DataStore()->Name() : QString();
        throw plat::Exception(QStringLiteral("TNDataStore.") + storeName + QLatin1Char('\r') +
                              fmt(SFieldNotFound, {Name}));
    }
    return index;
}

void TNFields::UpdateUtilizedFields() {
    FUtilizedFields.clear();
    for (int i = 0; i < Count(); ++i) {
        TNField* field = Items(i);
        if (field->Utilized()) {
            field->FFieldIndex = int(FUtilizedFields.size());
            FUtilizedFields.push_back(field);
        } else {
            field->FFieldIndex = -1;
        }
    }
}

bool TNFields::IsEqual(const TNCustomItems& Other) const {
    const auto* other = dynamic_cast<const TNFields*>(&Other);
    if (!other || !TNCustomItems::IsEqual(Other))
        return false;
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->LocalOnly() != other->Items(i)->LocalOnly())
            return false;
    return true;
}

void TNFields::Update(TNCollectionItem* Item) {
    TNCustomItems::Update(Item);
    TNDataStore* store = DataStore();
    if (!store) {
        UpdateUtilizedFields();
        return;
    }
    const bool wasOpen = store->FActive;
    if (wasOpen)
        store->SetActive(false);
    UpdateUtilizedFields();
    // Index fields refer to utilized positions, which a field change may have moved.
    if (!store->Loading())
        store->UpdateIndexDefs();
    store->PostEvent(evFields);
    if (wasOpen)
        store->SetActive(true);
}

TNParam* TNParams::AddParam(const QString& Name, TNDataType DataType, int Length) {
    TNParam* param = Add();
    param->SetName(Name);
    param->SetDataType(DataType);
    param->SetLength(Length);
    return param;
}

TNParam* TNParams::GetParam(const QString& Name) const {
    if (auto* param = static_cast<TNParam*>(FindItem(Name)))
        return param;
    raiseError(fmt(SParamNotFound, {Name}));
}

void TNParams::ClearValues() {
    for (int i = 0; i < Count(); ++i)
        Items(i)->SetAsNString(QString());
}

QString TNParams::GetParamValues() const {
    plat::TStringList list;
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Utilized())
            list.Add(Items(i)->Name() + QLatin1Char('=') + Items(i)->AsNString());
    return list.CommaText();
}

TNHeadValue* TNHeader::AddHeadValue(const QString& Name, TNDataType DataType, int Length) {
    TNHeadValue* value = Add();
    value->SetName(Name);
    value->SetDataType(DataType);
    value->SetLength(Length);
    return value;
}

TNHeadValue* TNHeader::GetHeadValue(const QString& Name) const {
    if (auto* value = static_cast<TNHeadValue*>(FindItem(Name)))
        return value;
    raiseError(fmt(SHeadValueNotFound, {Name}));
}

void TNHeader::ClearValues() {
    for (int i = 0; i < Count(); ++i)
        Items(i)->SetAsNString(QString());
}

// --- index definitions --------------------------------------------------------------------------

namespace {

struct TIndexEntryName {
    QString Name;
    bool Ascending;
};

std::vector<TIndexEntryName> parseEntries(const QString& text) {
    std::vector<TIndexEntryName> entries;
    for (QString name : splitFieldList(upper(text))) {
        bool ascending = true;
        if (name.startsWith(QLatin1Char('-'))) {
            ascending = false;
            name.remove(0, 1);
        }
        entries.push_back({name, ascending});
    }
    return entries;
}

} // namespace

TNIndexDef::TNIndexDef(TNCollection* Collection)
    : TNCollectionItem(Collection), FIndexList(std::make_unique<TNIndexList>()) {}

TNIndexDef::~TNIndexDef() {
    static_cast<TNIndexDefs*>(Collection())->ForgetKeys();
    if (TNDataStore* store = DataStore(); store && store->FNumIndex == this) {
        store->FNumIndex = nullptr;
        store->FHasNumField = false;
    }
}

TNDataStore* TNIndexDef::DataStore() const {
    return Collection()->DataStore();
}

QString TNIndexDef::GetDisplayName() const {
    QString text = FieldNames();
    if (!FName.isEmpty())
        text += QStringLiteral(" (") + FName + QLatin1Char(')');
    return text;
}

void TNIndexDef::SetName(const QString& Value) {
    FName = Value;
    Changed();
}

QString TNIndexDef::FieldNames() const {
    QStringList names;
    for (const TNIndexField& field : FFields)
        names.append(field.Ascending ? field.FieldName : QLatin1Char('-') + field.FieldName);
    return names.join(QLatin1Char(';'));
}

void TNIndexDef::ParseFields(const QString& Value, std::vector<TNIndexField>& fields) const {
    const std::vector<TIndexEntryName> entries = parseEntries(Value);
    PLAT_ASSERT(!entries.empty(), QStringLiteral("Index field list is empty"));
    TNDataStore* store = DataStore();
    for (const TIndexEntryName& entry : entries) {
        const TNField* field =
            store ? static_cast<const TNField*>(store->Fields().FindItem(entry.Name)) : nullptr;
        if (!field || !field->Utilized()) {
            const QString storeName = store ? store->Name() : QString();
            const QString ownerName = store ? store->OwnerNameOrNotAssigned() : SOwnerNotAssigned.toString();
            raiseError(fmt(SIndexFieldNotFound, {entry.Name, storeName, ownerName}));
        }
        fields.push_back(
            {field->Name(), entry.Ascending, field->DataType(), field->Length(), field->FieldIndex()});
    }
}

void TNIndexDef::SetFields(std::vector<TNIndexField> Fields) {
    static_cast<TNIndexDefs*>(Collection())->ForgetKeys();
    FFields = std::move(Fields);
    FInlineKey = !FFields.empty() && (FFields[0].DataType == dtLong || FFields[0].DataType == dtCurrency ||
                                      FFields[0].DataType == dtDateTime);
}

void TNIndexDef::SetFieldNames(const QString& Value) {
    std::vector<TNIndexField> fields;
    bool unique = false;
    try {
        ParseFields(Value, fields);
        SetFields(std::move(fields));
        unique = Rebuild();
    } catch (...) {
        SetFields({});
        FIndexList->Clear();
        throw;
    }
    if (!unique) {
        SetFields({});
        TNDataStore* store = DataStore();
        raiseError(
            fmt(SIndexDuplicates, {Value, store ? store->Name() : QString(),
                                   store ? store->OwnerNameOrNotAssigned() : SOwnerNotAssigned.toString()}));
    }
    Changed();
}

int TNIndexDef::Count() const {
    return FIndexList->Count();
}

int TNIndexDef::Get(int Index) const {
    const qint32 rowID = FIndexList->At(Index).Row->RowID;
    FLastPlace = Index;
    int position = -1;
    DataStore()->GetByRowID(rowID, position);
    return position;
}

TNBinaryRow TNIndexDef::GetBinaryRow(int Index) const {
    return DataStore()->GetBinaryRow(Get(Index));
}

TNRow TNIndexDef::GetRow(int Index) const {
    return DataStore()->ConvertBinaryRowToRow(GetBinaryRow(Index));
}

int TNIndexDef::CompareRows(const TNBinaryRow& Row1, const TNBinaryRow& Row2) const {
    for (const TNIndexField& field : FFields) {
        if (const int c = nux::CompareValue(Row1.Cell(field.FieldIndex), Row2.Cell(field.FieldIndex),
                                            field.Ascending, field.DataType, field.Length, true))
            return c;
    }
    return 0;
}

QString TNIndexDef::KeyText(const TNBinaryRow& Row) const {
    QStringList parts;
    for (const TNIndexField& field : FFields)
        parts.append(field.FieldName + QStringLiteral("=\"") +
                     GetString(Row.Cell(field.FieldIndex), field.DataType, true) + QLatin1Char('"'));
    return parts.join(QStringLiteral(", "));
}

qint64 TNIndexDef::EntryKey(const TRowBlock* Row) const {
    if (!FInlineKey)
        return 0;
    const TNIndexField& field = FFields.front();
    const TNCellView cell = Row->Cell(field.FieldIndex);
    if (cell.IsNull())
        return NullKey;
    if (field.DataType == dtDateTime)
        return plat::DateTimeToMilliseconds(GetDateTime(cell));
    return GetLong(cell); // a currency's count of ten-thousandths orders as the amount
}

int TNIndexDef::CompareBlocks(qint64 Key1, const TRowBlock* Row1, qint64 Key2, const TRowBlock* Row2) const {
    if (FInlineKey && Key1 != Key2) {
        const int c = Key1 < Key2 ? -1 : 1;
        return FFields.front().Ascending ? c : -c;
    }
    for (const TNIndexField& field : FFields) {
        if (const int c = nux::CompareValue(Row1->Cell(field.FieldIndex), Row2->Cell(field.FieldIndex),
                                            field.Ascending, field.DataType, field.Length, true))
            return c;
    }
    return 0;
}

int TNIndexDef::ComparePrefix(const TRowBlock* Row1, const TRowBlock* Row2, int Count) const {
    for (int i = 0; i < Count && i < FieldCount(); ++i) {
        const TNIndexField& field = FFields[size_t(i)];
        if (const int c = nux::CompareValue(Row1->Cell(field.FieldIndex), Row2->Cell(field.FieldIndex),
                                            field.Ascending, field.DataType, field.Length, true))
            return c;
    }
    return 0;
}

int TNIndexDef::LowerBound(qint64 Key, const TRowBlock* Row) const {
    const int count = FIndexList->Count();
    // Rows mostly arrive in index order: a key past the last entry needs one comparison.
    if (count == 0)
        return 0;
    const TNIndexEntry& last = FIndexList->Back();
    if (CompareBlocks(last.Key, last.Row, Key, Row) < 0)
        return count;
    return FIndexList->LowerBound(
        [&](const TNIndexEntry& entry) { return CompareBlocks(entry.Key, entry.Row, Key, Row) < 0; });
}

int TNIndexDef::PlaceOf(const TRowBlock* Row) const {
    // A row found through the index is mostly changed or deleted next.
    if (FLastPlace >= 0 && FLastPlace < FIndexList->Count() && FIndexList->At(FLastPlace).Row == Row)
        return FLastPlace;
    const int place = LowerBound(EntryKey(Row), Row);
    return place < FIndexList->Count() && FIndexList->At(place).Row == Row ? place : -1;
}

bool TNIndexDef::Rebuild() {
    FIndexList->Clear();
    if (!Maintained())
        return true;
    TNDataStore* store = DataStore();
    std::vector<TNIndexEntry> entries;
    entries.reserve(size_t(store->FetchedCount()));
    store->FData->ForEach([&](const TRowBlock* row) { entries.push_back({EntryKey(row), row}); });
    std::sort(entries.begin(), entries.end(), [this](const TNIndexEntry& a, const TNIndexEntry& b) {
        return CompareBlocks(a.Key, a.Row, b.Key, b.Row) < 0;
    });
    for (size_t i = 1; i < entries.size(); ++i)
        if (CompareBlocks(entries[i - 1].Key, entries[i - 1].Row, entries[i].Key, entries[i].Row) == 0)
            return false;
    FIndexList->Assign(std::move(entries));
    return true;
}

TNBinaryRow TNIndexDef::KeyRow(const QStringList& Keys) const {
    if (Keys.size() > FieldCount())
        raiseError(SKeyValuesTooLong.toString());
    const TNFields& fields = DataStore()->Fields();
    QVarLengthArray<int, 32> keyOf(fields.UtilizedCount(), -1);
    for (int i = 0; i < Keys.size(); ++i)
        keyOf[FFields[size_t(i)].FieldIndex] = i;
    thread_local TNBinaryRowBuilder builder;
    builder.Clear();
    for (int position = 0; position < fields.UtilizedCount(); ++position) {
        const TNDataType type = fields.UtilizedItem(position)->DataType();
        if (keyOf[position] >= 0)
            builder.AddString(Keys[keyOf[position]], type, false);
        else
            builder.AddNull(type);
    }
    return builder.Build();
}

bool TNIndexDef::FindKeyRow(const TNBinaryRow& Key, int& Index) const {
    const qint64 key = EntryKey(Key.Block());
    Index = LowerBound(key, Key.Block());
    if (Index >= FIndexList->Count())
        return false;
    const TNIndexEntry& entry = FIndexList->At(Index);
    return CompareBlocks(entry.Key, entry.Row, key, Key.Block()) == 0;
}

bool TNIndexDef::FindNumberKey(qint64 Key, int& Index) const {
    PLAT_ASSERT(FInlineKey && FieldCount() == 1, QStringLiteral("Index without a number key"));
    // The null key is the lowest number too: only the rows can tell them apart.
    if (Key == NullKey)
        return FindByKey(QStringList{plat::IntToStr(Key)}, Index);
    // Descending keys rank by their complement, which turns the order round without overflow.
    const bool ascending = FFields.front().Ascending;
    Index = FIndexList->RankLowerBound(
        [ascending](const TNIndexEntry& entry) { return ascending ? entry.Key : ~entry.Key; },
        ascending ? Key : ~Key);
    return Index < FIndexList->Count() && FIndexList->At(Index).Key == Key;
}

bool TNIndexDef::Find(const TNRow& Row, int& Index) const {
    return FindBinaryRow(DataStore()->CreateBinaryRow(Row, false), Index);
}

bool TNIndexDef::FindBinaryRow(const TNBinaryRow& Row, int& Index) const {
    DataStore()->CheckRowWidth(Row.CellCount());
    return FindKeyRow(Row, Index);
}

bool TNIndexDef::FindByKey(const QStringList& Keys, int& Index) const {
    return FindKeyRow(KeyRow(Keys), Index);
}

bool TNIndexDef::FindByKey(std::span<const TNRowItem> Keys, int& Index) const {
    QStringList keys;
    for (const TNRowItem& key : Keys)
        keys.append(key.ToString());
    return FindByKey(keys, Index);
}

bool TNIndexDef::FindByKeyValues(const plat::Variant& Values, int& Index) const {
    QStringList keys;
    auto add = [&keys](const plat::Variant& value) {
        keys.append(value.Kind() == plat::VariantKind::Date ? DateTimeToNString(value.DateValue())
                                                            : plat::VarToStr(value));
    };
    if (plat::VarIsArray(Values))
        for (const plat::Variant& value : plat::VarArrayElements(Values))
            add(value);
    else
        add(Values);
    return FindByKey(keys, Index);
}

bool TNIndexDef::FindByKeyValues(std::span<const TNRowItem> Values, int& Index) const {
    return FindByKey(Values, Index);
}

bool TNIndexDef::PrefixSearch(const QStringList& Keys, int& Index) const {
    const TNBinaryRow key = KeyRow(Keys);
    const int count = int(Keys.size());
    // Only the given fields take part, so that the first row with the prefix is found whatever
    // the direction of the fields after them.
    const int place = FIndexList->LowerBound(
        [&](const TNIndexEntry& entry) { return ComparePrefix(entry.Row, key.Block(), count) < 0; });
    if (place >= FIndexList->Count())
        return false;
    const TRowBlock* row = FIndexList->At(place).Row;
    for (int i = 0; i < count; ++i) {
        const TNIndexField& field = FFields[size_t(i)];
        if (TNRowItem(GetString(row->Cell(field.FieldIndex), field.DataType, true)) != TNRowItem(Keys[i]))
            return false;
    }
    Index = place;
    return true;
}

bool TNIndexDef::FindByKeyWithCheck(const QStringList& Keys, int& Index) const {
    // A leading part of the key finds the first row with that part in index order, also when
    // a row with nulls in the other fields matches it exactly.
    if (Keys.size() < FieldCount()) {
        FindByKey(Keys, Index);
        int place;
        if (PrefixSearch(Keys, place)) {
            Index = place;
            return true;
        }
        return false;
    }
    if (FindByKey(Keys, Index))
        return true;
    int place;
    if (PrefixSearch(Keys, place)) {
        Index = place;
        return true;
    }
    return false;
}

bool TNIndexDef::FindByKeyWithCheck(std::span<const TNRowItem> Keys, int& Index) const {
    QStringList keys;
    for (const TNRowItem& key : Keys)
        keys.append(key.ToString());
    return FindByKeyWithCheck(keys, Index);
}

TNIndexDef* TNIndexDefs::Add(const QString& FieldNames) {
    BeginUpdate();
    TNIndexDef* index = nullptr;
    try {
        index = Add();
        index->SetFieldNames(FieldNames);
    } catch (...) {
        if (index)
            Delete(index->Index());
        EndUpdate();
        throw;
    }
    EndUpdate();
    return index;
}

TNIndexDef* TNIndexDefs::FindKey(const QString& FieldNames, bool Partial, bool CreateIfMissing) {
    // Only indexes found are remembered (a later index may match a list that found none), and
    // changing or freeing any index forgets them all.
    for (const TFoundKey& found : FFoundKeys)
        if (found.Partial == Partial && found.FieldNames == FieldNames)
            return found.Index;
    auto remember = [&](TNIndexDef* index) {
        if (FFoundKeys.size() >= 8)
            FFoundKeys.erase(FFoundKeys.begin());
        FFoundKeys.push_back({FieldNames, Partial, index});
        return index;
    };
    const std::vector<TIndexEntryName> entries = parseEntries(FieldNames);
    for (int i = 0; i < Count(); ++i) {
        TNIndexDef* index = Items(i);
        const std::vector<TNIndexField>& fields = index->Fields();
        if (Partial ? fields.size() < entries.size() : fields.size() != entries.size())
            continue;
        bool same = true;
        for (size_t j = 0; j < entries.size() && same; ++j)
            same = fields[j].FieldName == entries[j].Name && fields[j].Ascending == entries[j].Ascending;
        if (same)
            return remember(index);
    }
    return CreateIfMissing ? Add(FieldNames) : nullptr;
}

bool TNIndexDefs::IsEqual(const TNIndexDefs& Other) const {
    if (Count() != Other.Count())
        return false;
    for (int i = 0; i < Count(); ++i) {
        const std::vector<TNIndexField>& a = Items(i)->Fields();
        const std::vector<TNIndexField>& b = Other.Items(i)->Fields();
        if (a.size() != b.size())
            return false;
        for (size_t j = 0; j < a.size(); ++j)
            if (a[j].FieldName != b[j].FieldName || a[j].Ascending != b[j].Ascending)
                return false;
    }
    return true;
}

void TNIndexDefs::Update(TNCollectionItem* Item) {
    TNCollection::Update(Item);
    if (TNDataStore* store = DataStore())
        store->PostEvent(evIndex);
}

// --- the store ------------------------------------------------------------------------------------

struct TNDataStore::TRowChange {
    int Position; // -1 for a new row
    TNBinaryRow Old;
    TNBinaryRow New;
};

TNDataStore::TNDataStore(QObject* Owner)
    : FOwner(Owner), FParams(std::make_unique<TNParams>(this)), FHeader(std::make_unique<TNHeader>(this)),
      FFields(std::make_unique<TNFields>(this)), FIndexDefs(std::make_unique<TNIndexDefs>(this)),
      FData(std::make_unique<detail::TNRowTable>()), FLogLatest(std::make_unique<detail::TNLogIndex>()),
      FAlive(std::make_shared<bool>(true)) {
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
            FLoading = false;
            SetActive(false);
        }
    } catch (...) {
    }
    *FAlive = false;
    for (const std::shared_ptr<TEventHandle>& handle : FEvents)
        handle->FRegistered = false;
    // The indexes go while the store they report to is still whole.
    FIndexDefs.reset();
}

template <class F> void TNDataStore::InBracket(F&& Work) {
    BeginUpdate();
    try {
        Work();
    } catch (...) {
        // The error being raised is the one to report, not one a subscriber raises meanwhile.
        try {
            EndUpdate();
        } catch (...) {
        }
        throw;
    }
    EndUpdate();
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

void TNDataStore::EndLoading() {
    if (!FLoading)
        return;
    FLoading = false;
    FFields->UpdateUtilizedFields();
    UpdateIndexDefs();
    if (!FHeader->FindItem(RecordCountName.toString()))
        FHeader->AddHeadValue(RecordCountName.toString(), dtLong);
    if (FDesignActive)
        SetActive(true);
}

// --- state ---

void TNDataStore::SetActive(bool Value) {
    if (Value == Active())
        return;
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
    const std::shared_ptr<bool> alive = FAlive;
    InBracket([&] {
        if (FLoading) {
            FDesignActive = Value;
        } else if (!Value) {
            ClearUnchecked();
            if (FHasNumField) {
                FHasNumField = false;
                if (TNIndexDef* index = std::exchange(FNumIndex, nullptr))
                    FIndexDefs->Delete(index->Index());
            }
            PostEvent(evClose);
            if (*alive)
                FActive = false;
        } else if (!IsLocal()) {
            InitServer();
            Refetch();
        } else {
            FRecordCount = -1;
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

void TNDataStore::CheckLocalMode() const {
    if (!IsLocal() && !FAllowChangeData)
        raiseError(fmt(SProviderModeChange, {FName}));
}

void TNDataStore::Init() {
    TNField* number = nullptr;
    for (TNField* field : *FFields) {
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
    const QString list = number->AltFields().isEmpty()
                             ? number->Name()
                             : number->AltFields() + QLatin1Char(';') + number->Name();
    FNumIndex = FIndexDefs->FindKey(list, false, true);
    FNumFieldIdx = number->FieldIndex();
    FNumFieldName = number->Name();
    FHasNumField = true;
}

void TNDataStore::Clear() {
    if (!IsLocal())
        raiseError(SClearNonLocal.toString());
    ClearUnchecked();
}

void TNDataStore::ClearUnchecked() {
    FFetchLocked = false;
    for (int i = 0; i < FIndexDefs->Count(); ++i)
        FIndexDefs->Items(i)->FIndexList->Clear();
    FData->Clear();
    FRecordCount = -1;
    LogChange(crkClear, -1, {}, {});
}

void TNDataStore::SetProviderName(const QString& Value) {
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

INDataStoreFetcher* TNDataStore::Fetcher() const {
    if (FFetcher)
        return FFetcher.get();
    if (INDataStoreFetcher* fetcher = defaultFetcher().get())
        return fetcher;
    static TNServerDataStoreFetcher throughNServer;
    return &throughNServer;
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

void TNDataStore::SetCurrentRowID(qint32 Value) {
    PLAT_ASSERT(FData->Count() == 0 || Value >= FData->BackRowID(),
                QStringLiteral("Row id counter below the ids held"));
    FCurrentRowID = Value;
}

void TNDataStore::CheckPosition(int Position) const {
    PLAT_ASSERT(Position >= 0 && Position < FData->Count(), QStringLiteral("Row position out of range"));
}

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

int TNDataStore::AddBinaryRow(TNBinaryRow Row) {
    PLAT_ASSERT(!Row.IsNull(), QStringLiteral("No row to add"));
    CheckRowWidth(Row.CellCount());
    const qint32 rowID = NextRowID();
    TRowChanges changes;
    changes.push_back({-1, {}, std::move(Row).WithRowID(rowID)});
    if (FHasNumField)
        PlanNumbering(changes);
    CommitChanges(changes);
    const int position = FetchedCount() - 1;
    LogChanges(changes, crkInsert);
    return position;
}

void TNDataStore::UpdateBinaryRow(int Position, TNBinaryRow Row) {
    PLAT_ASSERT(!Row.IsNull(), QStringLiteral("No row to store"));
    CheckPosition(Position);
    CheckRowWidth(Row.CellCount());
    TNBinaryRow old = FData->Row(Position);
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
        TIndexViolationAction action = ivaFail;
        OnIndexViolation(Index, action);
        if (action == ivaAbort)
            throw plat::EAbort(plat::SysConst::SOperationAborted.toString());
    }
    raiseError(fmt(SIndexViolation, {Index.KeyText(Row), FName}));
}

void TNDataStore::CommitChanges(TRowChanges& Changes) {
    const int indexCount = FIndexDefs->Count();
    using TRowBlock = detail::TNRowBlock;
    auto brokenIndex = [] { raiseError(SIndexBroken.toString()); };

    if (Changes.size() == 1) {
        // One row: every index is searched once, and the places found are where it changes.
        TRowChange& change = Changes.front();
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
                plan.OldPlace = index.PlaceOf(oldRow);
                if (plan.OldPlace < 0)
                    brokenIndex();
            }
            if (!newRow)
                continue;
            plan.NewKey = index.EntryKey(newRow);
            if (oldRow && index.CompareBlocks(index.EntryKey(oldRow), oldRow, plan.NewKey, newRow) == 0) {
                plan.SameKey = true;
                continue;
            }
            plan.NewPlace = index.LowerBound(plan.NewKey, newRow);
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
                list.Set(plan.OldPlace, {plan.NewKey, change.New.Block()});
                continue;
            }
            int newPlace = plan.NewPlace;
            if (plan.OldPlace >= 0) {
                list.Erase(plan.OldPlace);
                if (newPlace > plan.OldPlace)
                    --newPlace;
            }
            if (change.New)
                list.Insert(newPlace, {plan.NewKey, change.New.Block()});
        }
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
                if (!isOld(entry.Row) &&
                    index.CompareBlocks(entry.Key, entry.Row, key, change.New.Block()) == 0)
                    RaiseViolation(index, change.New);
            }
        }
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
        for (const TRowChange& change : Changes)
            if (change.Old)
                index.FIndexList->Erase(index.PlaceOf(change.Old.Block()));
        for (const TRowChange& change : Changes) {
            if (!change.New)
                continue;
            const qint64 key = index.EntryKey(change.New.Block());
            index.FIndexList->Insert(index.LowerBound(key, change.New.Block()), {key, change.New.Block()});
        }
    }
    std::vector<int> erased;
    for (TRowChange& change : Changes) {
        if (change.Position >= 0 && change.New)
            FData->Replace(change.Position, change.New);
        else if (change.Position >= 0)
            erased.push_back(change.Position);
    }
    std::sort(erased.rbegin(), erased.rend());
    for (int position : erased)
        FData->Erase(position);
    for (TRowChange& change : Changes)
        if (change.Position < 0)
            FData->PushBack(change.New);
}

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
    TNIndexDef* index = FNumIndex;
    if (!index || !index->Maintained())
        return;
    using TRowBlock = detail::TNRowBlock;
    TRowChange& primary = Changes.front();
    const TRowBlock* oldRow = primary.Old.Block();
    const TRowBlock* newRow = primary.New.Block();
    if (oldRow && newRow && index->CompareRows(primary.Old, primary.New) == 0)
        return;

    const TNIndexList& list = *index->FIndexList;
    const int groupFields = index->FieldCount() - 1;
    std::unordered_map<const TRowBlock*, qint64> numbers;
    auto numberOf = [&](const TRowBlock* row) {
        const auto it = numbers.find(row);
        return it != numbers.end() ? it->second : GetLong(row->Cell(FNumFieldIdx));
    };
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
        return plat::Currency::FromInt64(GetLong(cell));
    case dtCurrency:
        return GetCurrency(cell);
    default:
        unknownTypeRu();
    }
}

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
        return GetCurrency(cell).Round();
    default:
        unknownTypeRu();
    }
}

TNBinaryRow TNDataStore::CreateBinaryRow(const TNRow& Row, bool CheckLength) const {
    CheckRowWidth(int(Row.size()));
    const std::vector<TNField*>& fields = FFields->UtilizedFields();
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

TNBinaryRow TNDataStore::CopyBinaryRow(const TNBinaryRow& BinaryRow) const {
    return CreateBinaryRow(ConvertBinaryRowToRow(BinaryRow), false);
}

void TNDataStore::CheckLengthValue(const TNField& Field, const QString& Value) const {
    if (Field.DataType() != dtString || Field.Length() == 0)
        return;
    if (StringToNString(Value).size() > Field.Length())
        throw plat::Exception(fmt(SStringTooLong, {FName, Field.Name()}));
}

int TNDataStore::CompareValue(TNCellView P1, TNCellView P2, const TNIndexField& IndexField,
                              bool NullsLow) const {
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
    if (!FLoading && !Value.isEmpty())
        FIndexDefs->FindKey(Value, false, true);
}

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
    Position = -1;
    if (plat::VarIsNull(KeyValues))
        return false;
    TNIndexDef* index = FIndexDefs->FindKey(IndexFieldNames, true, true);
    const std::vector<plat::Variant> values = keyValuesOf(KeyValues);
    if (int(values.size()) > index->FieldCount())
        raiseError(SKeyValuesTooLong.toString());
    int place;
    // An integer key of an index over one number field is searched by the entries' keys alone.
    if (values.size() == 1 && index->FieldCount() == 1 && index->Fields().front().DataType == dtLong &&
        (values.front().Kind() == plat::VariantKind::Int32 ||
         values.front().Kind() == plat::VariantKind::Int64)) {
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
        FHeader->Items(i)->SetAsNString(QString());
    }
}

void TNDataStore::SetFieldsFetchRequired(bool Value) {
    for (TNField* field : *FFields)
        field->SetFetchRequired(Value);
}

void TNDataStore::SetUnRequiredFields(const plat::Variant& Names) {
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
            Dest.FCurrentRowID = block->RowID - 1;
            Dest.AddBinaryRow(detail::TNRowAccess::Share(block));
        });
        Dest.FCurrentRowID = FCurrentRowID;
    });
}

// --- change log and events ---

TEventHandle* TNDataStore::AddEvent(TNDataStoreEvent Handler, int Priority) {
    PLAT_ASSERT(Priority < 10, QStringLiteral("Event priority must be below 10"));
    const QString key = plat::IntToStr(10 - Priority);
    auto handle = std::make_shared<TEventHandle>(std::move(Handler), key);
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
        FNeedEvent = false;
        PostEvent(evData);
    }
}

void TNDataStore::AddChangeDataToBuffer(TNChangeRowKind Kind, qint32 RowID, const TNRow& Row) {
    LogChange(Kind, RowID, {}, Row);
}

void TNDataStore::ClearChangeDataBuffer() {
    ResetLog();
}

TNChangeData TNDataStore::MergeChangeBuffers(const TNChangeData& Pending, const TNChangeData& New) {
    if (Pending.empty() || (!New.empty() && New.front().Kind == crkClear))
        return New;
    TNChangeData merged;
    merged.reserve(Pending.size() + New.size());
    merged.insert(merged.end(), Pending.begin(), Pending.end());
    merged.insert(merged.end(), New.begin(), New.end());
    return merged;
}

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

void TNDataStore::ResetLog() {
    clearReleasing(FLog, FLog.capacity());
    FLogLive = 0;
    FLogIndexed = false;
    FLogLatest->Clear();
    clearReleasing(FLogDeletedRows, FLogDeletedRows.capacity());
    clearReleasing(FLogRows, FLogRows.bucket_count());
}

// The row-id lookup of the log is built only when an update or a delete first needs it, so a
// bulk load of new rows pays nothing for it.
void TNDataStore::IndexLog() {
    if (FLogIndexed)
        return;
    FLogLatest->Clear();
    for (size_t i = 0; i < FLog.size(); ++i) {
        TLogEntry& entry = FLog[i];
        if (entry.Removed)
            continue;
        const auto [latest, added] = FLogLatest->TryEmplace(entry.RowID, qint32(i));
        entry.PrevSameID = added ? -1 : std::exchange(*latest, qint32(i));
    }
    FLogIndexed = true;
}

void TNDataStore::AppendLog(TNChangeRowKind Kind, qint32 RowID, TNBinaryRow Deleted, TNRow Row) {
    const qint32 index = qint32(FLog.size());
    TLogEntry entry{RowID, -1, -1, Kind, false};
    if (FLogIndexed) {
        const auto [latest, added] = FLogLatest->TryEmplace(RowID, index);
        if (!added)
            entry.PrevSameID = std::exchange(*latest, index);
    }
    if (Deleted) {
        entry.DeletedRow = qint32(FLogDeletedRows.size());
        FLogDeletedRows.push_back(std::move(Deleted));
    }
    FLog.push_back(entry);
    ++FLogLive;
    if (!Row.empty())
        FLogRows.emplace(index, std::move(Row));
}

void TNDataStore::LogChange(TNChangeRowKind Kind, qint32 RowID, TNBinaryRow Deleted, TNRow Row) {
    switch (Kind) {
    case crkUpdate: {
        IndexLog();
        const qint32* latest = FLogLatest->Find(RowID);
        if (!latest) {
            AppendLog(Kind, RowID, {}, std::move(Row));
            break;
        }
        qint32 first = *latest;
        while (FLog[size_t(first)].PrevSameID >= 0)
            first = FLog[size_t(first)].PrevSameID;
        if (FLog[size_t(first)].Kind == crkDelete)
            raiseError(SUpdateAfterDelete.toString());
        // Already reported as new or changed.
        break;
    }
    case crkDelete: {
        IndexLog();
        if (qint32* latest = FLogLatest->Find(RowID)) {
            for (qint32 e = *latest; e >= 0; e = FLog[size_t(e)].PrevSameID)
                if (FLog[size_t(e)].Kind == crkDelete)
                    raiseError(SDeleteAfterDelete.toString());
            TLogEntry& entry = FLog[size_t(*latest)];
            entry.Removed = true;
            --FLogLive;
            if (entry.DeletedRow >= 0)
                FLogDeletedRows[size_t(entry.DeletedRow)] = TNBinaryRow();
            FLogRows.erase(*latest);
            if (entry.PrevSameID >= 0)
                *latest = entry.PrevSameID;
            else
                FLogLatest->Erase(RowID);
            if (entry.Kind == crkInsert)
                break; // an insert and its delete cancel out
        }
        AppendLog(Kind, RowID, std::move(Deleted), std::move(Row));
        break;
    }
    case crkClear:
        ResetLog();
        AppendLog(Kind, RowID, {}, std::move(Row));
        break;
    case crkInsert:
        AppendLog(Kind, RowID, {}, std::move(Row));
        break;
    }
    PostEvent(evData);
}

TNChangeData TNDataStore::TakeLog(bool Build) {
    TNChangeData data;
    if (Build) {
        data.reserve(size_t(FLogLive));
        for (size_t i = 0; i < FLog.size(); ++i) {
            const TLogEntry& entry = FLog[i];
            if (entry.Removed)
                continue;
            TNChangeRow change{entry.Kind, entry.RowID, {}};
            if (const auto row = FLogRows.find(qint32(i)); row != FLogRows.end())
                change.Row = std::move(row->second);
            else if (entry.DeletedRow >= 0)
                if (const TNBinaryRow& deleted = FLogDeletedRows[size_t(entry.DeletedRow)];
                    deleted.CellCount() == FFields->UtilizedCount())
                    change.Row = ConvertBinaryRowToRow(deleted);
            data.push_back(std::move(change));
        }
    }
    ResetLog();
    return data;
}

void TNDataStore::PostEvent(TEventCode Code) {
    // Closing and destruction are told at once: a subscriber must not keep a store that is gone.
    if (FUpdating > 0 && Code != evClose && Code != evDestroy) {
        FNeedEvent = true;
        return;
    }
    const std::shared_ptr<bool> alive = FAlive;
    if (Code == evData) {
        if (FLogLive == 0) {
            ResetLog();
            return;
        }
        DeliverData(alive);
    } else {
        DeliverOther(Code, alive);
    }
}

void TNDataStore::DeliverData(const std::shared_ptr<bool>& Alive) {
    const bool listened = !FEvents.empty() || OnDataStoreChanged;
    const TNChangeData batch = TakeLog(listened);
    if (!listened)
        return;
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
        buffer.swap(handle.FBuffer);
        if (!buffer.empty()) {
            handle.FEvent(*this, evData, buffer);
            if (!*Alive)
                return;
            // The handler changed the store and its own changes reached it undelivered: start
            // again, so that every subscriber sees them in order.
            if (handle.FRegistered && !handle.FBuffer.empty()) {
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

void TNDataStore::DeliverOther(TEventCode Code, const std::shared_ptr<bool>& Alive) {
    const std::vector<std::shared_ptr<TEventHandle>> snapshot = FEvents;
    const TNChangeData none;
    for (const std::shared_ptr<TEventHandle>& handle : snapshot) {
        if (!handle->FRegistered)
            continue;
        handle->FEvent(*this, Code, none);
        if (!*Alive)
            return;
    }
    if (OnDataStoreChanged)
        OnDataStoreChanged(*this, Code, none);
}

// --- row helpers ---

QString TNRowHelper::GetValue(const TNRow& Row, const TNDataStore& DataStore, const QString& FieldName) {
    return Row.at(size_t(DataStore.FieldIndexByName(FieldName))).ToString();
}

namespace {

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

// --- streams and files --------------------------------------------------------------------------

namespace {

// The little-endian items of a store stream, written into one buffer.
class TStreamWriter {
public:
    void Int32(qint32 value) { raw(qToLittleEndian(value)); }
    void Int64(qint64 value) { raw(qToLittleEndian(value)); }
    // Text the ANSI code page cannot hold raises EEncodingError: a stream never carries other
    // characters than those it was given.
    void Str(QStringView text) {
        const QByteArray bytes = plat::AnsiEncode(text, plat::TUnmappable::Raise);
        Ascii(bytes.constData(), bytes.size());
    }
    // The N-string of a string cell, written unit by unit into the buffer: ASCII as itself, other
    // characters through the code page's byte for them, looked up once per character. A carriage
    // return (line breaks go as LF) and a character without a byte take the way of the full
    // conversions, which raise for what the code page cannot hold.
    void Text(QStringView text) {
        const qsizetype start = FSize;
        const qsizetype size = text.size();
        const char16_t* units = text.utf16();
        Int32(qint32(size));
        char* out = reserve(size);
        for (qsizetype i = 0; i < size; ++i) {
            const char16_t unit = units[i];
            const quint8 byte = unit < 0x80 ? quint8(unit == u'\r' ? 0 : unit) : ansiByte(unit);
            if (byte == 0 && unit != 0) {
                FSize = start;
                if (text.contains(QLatin1Char('\r')))
                    Str(StringToNString(text.toString()));
                else
                    Str(text);
                return;
            }
            out[i] = char(byte);
        }
        FSize += size;
    }
    void Ascii(const char* text, qsizetype size) {
        char* out = reserve(4 + size);
        const qint32 length = qToLittleEndian(qint32(size));
        std::memcpy(out, &length, 4);
        std::memcpy(out + 4, text, size_t(size));
        FSize += 4 + size;
    }
    // The N-string of a cell.
    void Cell(TNCellView cell, TNDataType type, QChar decimalSeparator) {
        if (cell.IsNull()) {
            Int32(0);
            return;
        }
        char buffer[32];
        switch (type) {
        case dtString:
            Text(GetStrView(cell));
            return;
        case dtLong: {
            const char* end = std::to_chars(buffer, buffer + sizeof buffer, GetLong(cell)).ptr;
            Ascii(buffer, end - buffer);
            return;
        }
        case dtCurrency:
            if (decimalSeparator.unicode() < 0x80) {
                Ascii(buffer,
                      currencyText(GetCurrency(cell).Raw(), char(decimalSeparator.unicode()), buffer));
                return;
            }
            break;
        case dtDateTime:
            DateTime(GetDateTime(cell));
            return;
        default:
            break;
        }
        Str(GetString(cell, type, true));
    }
    QByteArray Take() {
        FBytes.resize(FSize);
        return std::move(FBytes);
    }
    qsizetype Size() const { return FSize; }
    // Room for size bytes in all, so that a large stream is not copied each time it doubles.
    void Reserve(qsizetype size) {
        if (size > FCapacity)
            grow(size);
    }

private:
    // A column of dates holds few distinct values (the days of a few years), so the text of each
    // is kept in a small table by its bits and rarely made twice.
    void DateTime(plat::TDateTime value) {
        const quint64 bits = std::bit_cast<quint64>(value);
        if (!FDates)
            FDates = std::make_unique<TDateText[]>(DateSlots);
        TDateText& slot = FDates[(bits * 0x9E3779B97F4A7C15ULL) >> (64 - DateSlotBits)];
        if (slot.Size < 0 || slot.Bits != bits) {
            slot.Size = -1; // until the text is complete
            slot.Size = qint8(dateTimeText(value, slot.Text));
            slot.Bits = bits;
        }
        Ascii(slot.Text, slot.Size);
    }
    // The byte of a character above ASCII in the ANSI code page; 0 when it has none.
    quint8 ansiByte(char16_t unit) {
        if (!FAnsiBytes)
            FAnsiBytes = std::make_unique<quint8[]>(0x10000);
        quint8& byte = FAnsiBytes[unit];
        if (byte == 0) {
            const QChar character(unit);
            const QStringView one(&character, 1);
            if (!plat::CanEncode(one, plat::CP_ACP))
                return 0;
            const QByteArray bytes = plat::AnsiEncode(one, plat::TUnmappable::Raise);
            if (bytes.size() != 1)
                return 0;
            byte = quint8(bytes[0]);
        }
        return byte;
    }

    char* reserve(qsizetype size) {
        if (FSize + size > FCapacity)
            grow(std::max(FSize + size, 2 * FCapacity + 4096));
        return FData + FSize;
    }
    void grow(qsizetype capacity) {
        FBytes.resize(capacity);
        FData = FBytes.data();
        FCapacity = capacity;
    }
    template <class T> void raw(T value) {
        std::memcpy(reserve(sizeof value), &value, sizeof value);
        FSize += qsizetype(sizeof value);
    }
    static char* digits(char* out, int value, int width) {
        for (int i = width - 1; i >= 0; --i, value /= 10)
            out[i] = char('0' + value % 10);
        return out + width;
    }
    // CurrToStr's form: the shortest decimal text ("12,5", "-0,0001", "0").
    static qsizetype currencyText(qint64 raw, char separator, char* out) {
        char* p = out;
        const quint64 magnitude = raw < 0 ? 0 - quint64(raw) : quint64(raw);
        if (raw < 0)
            *p++ = '-';
        p = std::to_chars(p, out + 32, magnitude / 10000).ptr;
        unsigned fraction = unsigned(magnitude % 10000);
        if (fraction != 0) {
            *p++ = separator;
            for (unsigned divisor = 1000; fraction != 0; divisor /= 10) {
                *p++ = char('0' + fraction / divisor);
                fraction %= divisor;
            }
        }
        return p - out;
    }
    // DateTimeToNString's forms, written straight into the buffer.
    static qsizetype dateTimeText(plat::TDateTime value, char* out) {
        int year, month, day, hour, minute, second, msec;
        plat::DecodeDateTime(value, year, month, day, hour, minute, second, msec);
        const bool zeroDate = year == 1899 && month == 12 && day == 30;
        const bool midnight = hour == 0 && minute == 0 && second == 0 && msec == 0;
        char* p = out;
        if (!zeroDate) {
            p = digits(p, year, 4);
            *p++ = '-';
            p = digits(p, month, 2);
            *p++ = '-';
            p = digits(p, day, 2);
            if (midnight)
                return p - out;
            *p++ = 'T';
        } else if (midnight) {
            return 0;
        }
        p = digits(p, hour, 2);
        *p++ = ':';
        p = digits(p, minute, 2);
        *p++ = ':';
        p = digits(p, second, 2);
        *p++ = '.';
        p = digits(p, msec, 3);
        return p - out;
    }

    QByteArray FBytes;     // FSize bytes written, the rest room to grow
    char* FData = nullptr; // FBytes.data(), which would check for sharing on every call
    qsizetype FCapacity = 0;
    qsizetype FSize = 0;
    std::unique_ptr<quint8[]> FAnsiBytes; // by UTF-16 unit; 0 not looked up yet
    struct TDateText {
        quint64 Bits = 0;
        qint8 Size = -1; // -1: empty slot
        char Text[23];
    };
    static constexpr int DateSlotBits = 12;
    static constexpr size_t DateSlots = size_t(1) << DateSlotBits;
    std::unique_ptr<TDateText[]> FDates;
};

[[noreturn]] void raiseReadError() {
    raiseError(SErrorReadingStream.toString());
}

// Reads a store stream in blocks, knowing how many bytes the stream still holds, so that no
// count read from it is trusted beyond what is really there. Leaves the stream just after
// what was read.
class TStreamReader {
public:
    explicit TStreamReader(plat::TStream& stream) : FStream(stream) {
        FStart = stream.Position();
        FRemaining = std::max<qint64>(0, stream.Size() - FStart);
    }
    ~TStreamReader() {
        try {
            FStream.SetPosition(FStart + FConsumed);
        } catch (...) {
        }
    }

    qint64 Remaining() const { return FRemaining - FConsumed; }

    void Read(void* target, qint64 count) {
        if (count < 0 || count > Remaining())
            raiseReadError();
        auto* out = static_cast<char*>(target);
        while (count > 0) {
            if (FBufferPosition == FBuffer.size())
                fill();
            const qint64 piece = std::min<qint64>(count, FBuffer.size() - FBufferPosition);
            std::memcpy(out, FBuffer.constData() + FBufferPosition, size_t(piece));
            FBufferPosition += piece;
            FConsumed += piece;
            out += piece;
            count -= piece;
        }
    }
    qint32 Int32() {
        qint32 value;
        Read(&value, sizeof value);
        return qFromLittleEndian(value);
    }
    qint64 Int64() {
        qint64 value;
        Read(&value, sizeof value);
        return qFromLittleEndian(value);
    }
    // A count of items each at least minimumSize bytes long: negative counts, and counts the
    // rest of the stream cannot hold, are refused before anything is allocated for them.
    qint32 Count(qint64 minimumSize) {
        const qint32 count = Int32();
        if (count < 0 || (minimumSize > 0 && count > Remaining() / minimumSize))
            raiseReadError();
        return count;
    }
    QString Str() {
        const qint32 size = Count(1);
        if (size == 0)
            return {};
        QByteArray bytes(size, Qt::Uninitialized);
        Read(bytes.data(), size);
        return plat::AnsiDecode(bytes);
    }
    // The bytes of the next item: inside the read buffer when they lie there, else copied into
    // scratch. Valid until the next read.
    QByteArrayView Bytes(QByteArray& scratch) {
        const qint32 size = Count(1);
        if (size == 0)
            return {};
        if (FBufferPosition + size <= FBuffer.size()) {
            const QByteArrayView view(FBuffer.constData() + FBufferPosition, size);
            FBufferPosition += size;
            FConsumed += size;
            return view;
        }
        scratch.resize(size);
        Read(scratch.data(), size);
        return scratch;
    }

    // Every byte left, to be taken with Skip: the memory of a memory stream itself, else read
    // into holder (the stream's own size bounds it, not a count read from it).
    QByteArrayView Rest(QByteArray& holder) {
        if (const auto* memory = dynamic_cast<const plat::TMemoryStream*>(&FStream))
            return QByteArrayView(memory->Memory() + FStart + FConsumed, Remaining());
        const qint64 buffered = FBuffer.size() - FBufferPosition;
        holder.resize(qsizetype(Remaining()));
        std::memcpy(holder.data(), FBuffer.constData() + FBufferPosition, size_t(buffered));
        qint64 got = buffered;
        while (got < holder.size()) {
            const qint64 n = FStream.Read(holder.data() + got, holder.size() - got);
            if (n <= 0)
                break;
            got += n;
        }
        holder.resize(qsizetype(got));
        FBuffer.clear();
        FBufferPosition = 0;
        return holder;
    }
    void Skip(qint64 count) { FConsumed += count; }

private:
    void fill() {
        const qint64 wanted = std::min<qint64>(BlockSize, Remaining());
        FBuffer.resize(qsizetype(wanted));
        FBufferPosition = 0;
        qint64 got = 0;
        while (got < wanted) {
            const qint64 n = FStream.Read(FBuffer.data() + got, wanted - got);
            if (n <= 0)
                break;
            got += n;
        }
        if (got < wanted) {
            // The stream held less than its size said.
            FRemaining = FConsumed + got;
            FBuffer.resize(qsizetype(got));
            if (got == 0)
                raiseReadError();
        }
    }

    static constexpr qint64 BlockSize = 64 * 1024;
    plat::TStream& FStream;
    qint64 FStart = 0;
    qint64 FRemaining = 0;
    qint64 FConsumed = 0;
    QByteArray FBuffer;
    qint64 FBufferPosition = 0;
};

} // namespace

// A stream built in pieces: the definitions, then the rows in order, one piece per chunk of rows.
struct TNDataStore::TStreamParts {
    std::vector<QByteArray> Pieces;

    qint64 Size() const {
        qint64 size = 0;
        for (const QByteArray& piece : Pieces)
            size += piece.size();
        return size;
    }
    // Every piece at its place, side by side for a large stream.
    void CopyTo(char* out) const {
        std::vector<qint64> offsets(Pieces.size() + 1);
        for (size_t i = 0; i < Pieces.size(); ++i)
            offsets[i + 1] = offsets[i] + Pieces[i].size();
        auto copy = [&](int i) {
            const QByteArray& piece = Pieces[size_t(i)];
            std::memcpy(out + offsets[size_t(i)], piece.constData(), size_t(piece.size()));
        };
        if (Pieces.size() > 2)
            rethrowFirst(runTasks(int(Pieces.size()), copy));
        else
            for (size_t i = 0; i < Pieces.size(); ++i)
                copy(int(i));
    }
    QByteArray Join() const {
        QByteArray bytes(Size(), Qt::Uninitialized);
        CopyTo(bytes.data());
        return bytes;
    }
};

TNDataStore::TStreamParts TNDataStore::StreamData() const {
    TStreamWriter out;
    const std::vector<TNField*>& fields = FFields->UtilizedFields();
    out.Int32(qint32(fields.size()));
    for (const TNField* field : fields)
        out.Str(field->Name());
    out.Str(IndexFields());
    std::vector<const TNParam*> params;
    for (int i = 0; i < FParams->Count(); ++i)
        if (FParams->Items(i)->Utilized())
            params.push_back(FParams->Items(i));
    out.Int32(qint32(params.size()));
    for (const TNParam* param : params) {
        out.Str(param->Name());
        out.Str(param->AsNString());
    }
    // RECORD_COUNT always goes with the header values, which marks the newer layout.
    std::vector<const TNHeadValue*> values;
    for (int i = 0; i < FHeader->Count(); ++i) {
        const TNHeadValue* value = FHeader->Items(i);
        if (value->Utilized() || value->Name() == RecordCountName)
            values.push_back(value);
    }
    out.Int32(qint32(values.size()));
    for (const TNHeadValue* value : values) {
        out.Str(value->Name());
        out.Str(value->AsNString());
    }
    out.Int32(FFinished ? 1 : 0);
    out.Int64(FVersion);
    const int rowCount = FData->Count();
    out.Int32(qint32(rowCount));

    const QChar separator = plat::FormatSettings().DecimalSeparator;
    auto writeRows = [&](TStreamWriter& writer, int begin, int end) {
        // The first rows tell how much room the rest will take.
        constexpr int SampleRows = 1024;
        const qsizetype rowsStart = writer.Size();
        int written = 0;
        FData->ForEachIn(begin, end, [&](const detail::TNRowBlock* row) {
            for (size_t i = 0; i < fields.size(); ++i)
                writer.Cell(row->Cell(int(i)), fields[i]->DataType(), separator);
            if (++written == SampleRows && end - begin > 2 * SampleRows)
                writer.Reserve(writer.Size() +
                               (writer.Size() - rowsStart) * (end - begin - written) / SampleRows * 9 / 8);
        });
    };
    TStreamParts parts;
    if (rowCount < StreamParallelRows) {
        writeRows(out, 0, rowCount);
        parts.Pieces.push_back(out.Take());
        return parts;
    }
    parts.Pieces.push_back(out.Take());
    const int chunks = (rowCount + StreamChunkRows - 1) / StreamChunkRows;
    parts.Pieces.resize(size_t(chunks) + 1);
    // A text the code page cannot hold fails its chunk; the first such chunk is the one to report.
    rethrowFirst(runTasks(chunks, [&](int chunk) {
        TStreamWriter writer;
        const int begin = chunk * StreamChunkRows;
        writeRows(writer, begin, std::min(rowCount, begin + StreamChunkRows));
        parts.Pieces[size_t(chunk) + 1] = writer.Take();
    }));
    return parts;
}

void TNDataStore::SaveToStream(plat::TStream& Stream) {
    CheckActive(true);
    // Built whole first: a failure part-way writes nothing at all.
    const TStreamParts parts = StreamData();
    if (auto* memory = dynamic_cast<plat::TMemoryStream*>(&Stream)) {
        parts.CopyTo(memory->WriteSpace(parts.Size()));
        return;
    }
    for (const QByteArray& piece : parts.Pieces)
        Stream.WriteBuffer(piece.constData(), piece.size());
}

void TNDataStore::SaveToFile(const QString& FileName) {
    CheckActive(true);
    plat::TBytesStream stream(StreamData().Join());
    // Written beside the file and moved into its place once complete, so a failure never
    // leaves a truncated file where a good one was.
    qo::TfxStreamPr::SaveToFile(stream, FileName);
}

// The text of string cells: each byte's character in the ANSI code page, decoded into one
// buffer that every cell reuses.
struct TNDataStore::TStreamText {
    TStreamText() {
        QByteArray bytes(256, Qt::Uninitialized);
        for (int i = 0; i < 256; ++i)
            bytes[i] = char(i);
        const QString characters = plat::AnsiDecode(bytes);
        // A code page of one byte per character, which both of the ANSI code pages are.
        SingleByte = characters.size() == 256;
        if (SingleByte)
            std::copy(characters.utf16(), characters.utf16() + 256, Characters);
    }
    // Null when a byte is a carriage return (line breaks are converted on the general way) or
    // the code page is not single-byte.
    const QString* Decode(QByteArrayView bytes) {
        if (!SingleByte)
            return nullptr;
        Buffer.resize(bytes.size());
        char16_t* out = reinterpret_cast<char16_t*>(Buffer.data());
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            const quint8 byte = quint8(bytes[i]);
            if (byte == '\r')
                return nullptr;
            out[i] = Characters[byte];
        }
        return &Buffer;
    }

    bool SingleByte = false;
    char16_t Characters[256];
    QString Buffer;
};

void TNDataStore::LoadFromStream(plat::TStream& Stream) {
    CheckActive(false);
    FHeader->ClearValues();
    TStreamReader in(Stream);
    const std::vector<TNField*>& fields = FFields->UtilizedFields();
    const qint32 count = in.Count(4);
    for (qint32 i = 0; i < qint32(fields.size()); ++i) {
        if (i >= count)
            raiseError(fmt(SStreamFieldNotFound, {fields[size_t(i)]->Name()}));
        const QString name = in.Str();
        if (name != fields[size_t(i)]->Name())
            raiseError(fmt(SStreamFieldNotFound, {name}));
    }
    // Rows with more cells than the store has fields cannot be held.
    if (count > qint32(fields.size()))
        raiseError(fmt(SStreamFieldNotFound, {in.Str()}));

    if (in.Str() != IndexFields())
        raiseError(SServerIndexFieldsMismatch.toString());
    auto byName = [](const TNCustomItems& items, const QString& name) -> TNCustomItem* {
        for (int i = 0; i < items.Count(); ++i)
            if (items.CustomItem(i)->Name() == name)
                return items.CustomItem(i);
        return nullptr;
    };
    const qint32 paramCount = in.Count(8);
    for (qint32 i = 0; i < paramCount; ++i) {
        const QString name = in.Str();
        const QString value = in.Str();
        const auto* param = static_cast<const TNParam*>(byName(*FParams, name));
        if (!param)
            raiseError(fmt(SStreamParamNotFound, {name}));
        if (param->AsNString() != value)
            raiseError(fmt(SParamValuesMismatch, {FName}));
    }
    const qint32 headCount = in.Count(8);
    for (qint32 i = 0; i < headCount; ++i) {
        const QString name = in.Str();
        const QString value = in.Str();
        auto* item = static_cast<TNHeadValue*>(byName(*FHeader, name));
        if (!item)
            raiseError(fmt(SStreamHeadValueNotFound, {name}));
        item->SetAsNString(value);
    }
    int recordCount = -1;
    const TNCustomItem* recordCountItem = byName(*FHeader, RecordCountName.toString());
    const QString recordCountText =
        recordCountItem ? static_cast<const TNHeadValue*>(recordCountItem)->AsNString() : QString();
    if (!recordCountText.isEmpty()) {
        recordCount = plat::StrToIntDef(recordCountText, -1);
        in.Int32(); // the finished flag: a loaded store counts as finished anyway
    } else {
        recordCount = in.Int32(); // the older layout keeps the record count here
    }
    FVersion = in.Int64();
    const qint32 rowCount = in.Count(4 * qint64(std::max<size_t>(fields.size(), 1)));
    if (fields.empty() && rowCount > 0)
        raiseReadError();

    FRecordCount = -1;
    Init();
    FActive = true;
    InBracket([&] {
        QByteArray scratch;
        TStreamText text;
        const QChar separator = plat::FormatSettings().DecimalSeparator;
        auto readRow = [&] {
            FBuilder.Clear();
            for (const TNField* field : fields)
                AddStreamCell(FBuilder, *field, in.Bytes(scratch), text, separator);
            return FBuilder.Build();
        };
        if (FHasNumField) {
            // Numbering looks at the rows before each one.
            for (qint32 r = 0; r < rowCount; ++r)
                AddBinaryRow(readRow());
        } else {
            // The rows go in first and the indexes are sorted once: inserting a million rows in
            // key order one by one costs many times more.
            std::exception_ptr failure;
            try {
                if (rowCount >= StreamParallelRows &&
                    FCurrentRowID <= std::numeric_limits<qint32>::max() - rowCount) {
                    QByteArray holder;
                    qint64 used = 0;
                    failure = LoadRowsInParallel(in.Rest(holder), rowCount, used);
                    in.Skip(used);
                } else {
                    for (qint32 r = 0; r < rowCount; ++r) {
                        TNBinaryRow row = readRow();
                        FData->PushBack(std::move(row).WithRowID(NextRowID()));
                    }
                }
            } catch (...) {
                failure = std::current_exception();
            }
            IndexLoadedRows();
            if (failure)
                std::rethrow_exception(failure);
        }
        FRecordCount = recordCount;
    });
    FFinished = true;
}

std::exception_ptr TNDataStore::LoadRowsInParallel(QByteArrayView Bytes, qint32 RowCount, qint64& Used) {
    const std::vector<TNField*>& fields = FFields->UtilizedFields();
    std::vector<TNDataType> types;
    for (const TNField* field : fields)
        types.push_back(field->DataType());
    // RowCount has been checked against the bytes left, so what is sized by it is bounded by them.
    const int maxChunks = (RowCount + StreamChunkRows - 1) / StreamChunkRows;
    std::vector<qint64> starts(static_cast<size_t>(maxChunks));
    std::vector<size_t> room(static_cast<size_t>(maxChunks));
    using TSlot = detail::TNRowTable::Slot;
    std::vector<TSlot> rows(static_cast<size_t>(RowCount));
    std::vector<qint32> reached; // the end of the rows each chunk built
    for (int chunk = 0; chunk < maxChunks; ++chunk)
        reached.push_back(chunk * StreamChunkRows);
    // The chunks walked so far, and from bit 32 on that the walk is over; once it is, whole and
    // position are final.
    std::atomic<qint64> walked{0};
    constexpr qint64 WalkOver = qint64(1) << 32;
    qint32 whole = 0;
    qint64 position = 0;

    // Task 0 walks the counts alone: where each chunk of rows starts, the room its rows will take
    // and how many rows the bytes hold whole, every count checked against the bytes left before
    // it is passed over. The other tasks build a chunk each as soon as it has been walked.
    auto walk = [&] {
        // Kept in locals while walking: the waiting threads read what lies beside walked.
        const qint64 size = Bytes.size();
        qint64 at = 0;
        qint32 rowsWhole = 0;
        size_t chunkRoom = 0;
        for (bool cut = false; rowsWhole < RowCount && !cut;) {
            qint64 p = at;
            size_t cellBytes = 0;
            for (size_t c = 0; c < types.size() && !cut; ++c) {
                qint32 count = -1;
                if (size - p >= 4) {
                    count = qFromLittleEndian<qint32>(Bytes.data() + p);
                    p += 4;
                }
                cut = count < 0 || count > size - p;
                if (cut)
                    break;
                p += count;
                // Exact for a code page of one byte per character, more than enough for others.
                cellBytes += types[c] != dtString ? NullCellSize(types[c])
                             : count == 0         ? 2
                                                  : 2 * (size_t(count) + 2);
            }
            if (cut)
                break;
            const int chunk = rowsWhole / StreamChunkRows;
            if (rowsWhole % StreamChunkRows == 0)
                starts[size_t(chunk)] = at;
            chunkRoom += TNRowArena::RecordSize(TNBinaryRowBuilder::BlockSize(types.size(), cellBytes));
            at = p;
            if (++rowsWhole % StreamChunkRows == 0) {
                room[size_t(chunk)] = std::exchange(chunkRoom, 0);
                walked.store(chunk + 1, std::memory_order_release);
                walked.notify_all();
            }
        }
        if (rowsWhole % StreamChunkRows != 0)
            room[size_t(rowsWhole / StreamChunkRows)] = chunkRoom;
        whole = rowsWhole;
        position = at;
        walked.store(WalkOver | ((rowsWhole + StreamChunkRows - 1) / StreamChunkRows),
                     std::memory_order_release);
        walked.notify_all();
    };

    const qint32 firstID = FCurrentRowID + 1;
    const QChar separator = plat::FormatSettings().DecimalSeparator;
    auto build = [&](int chunk) {
        qint64 state = walked.load(std::memory_order_acquire);
        while ((state & (WalkOver - 1)) <= chunk && !(state & WalkOver)) {
            walked.wait(state, std::memory_order_acquire);
            state = walked.load(std::memory_order_acquire);
        }
        if ((state & (WalkOver - 1)) <= chunk)
            return; // past the rows the bytes hold
        const qint32 begin = chunk * StreamChunkRows;
        const qint32 end =
            state & WalkOver ? std::min(whole, begin + StreamChunkRows) : begin + StreamChunkRows;
        TNBinaryRowBuilder builder;
        TStreamText text;
        TNRowArena arena(room[size_t(chunk)]);
        const char* p = Bytes.data() + starts[size_t(chunk)];
        qint32 r = begin;
        try {
            for (; r < end; ++r) {
                for (const TNField* field : fields) {
                    const qint32 count = qFromLittleEndian<qint32>(p);
                    AddStreamCell(builder, *field, QByteArrayView(p + 4, count), text, separator);
                    p += 4 + count;
                }
                rows[size_t(r)] = {firstID + r,
                                   detail::TNRowAccess::Release(builder.Build(arena).WithRowID(firstID + r))};
            }
        } catch (...) {
            // Written at the end only: a counter the threads shared cache lines on would slow
            // every row.
            reached[size_t(chunk)] = r;
            throw;
        }
        reached[size_t(chunk)] = end;
    };
    // Tasks are handed out in order, so the walk is always under way before anyone waits for it.
    const std::vector<std::exception_ptr> errors =
        runTasks(maxChunks + 1, [&](int task) { task == 0 ? walk() : build(task - 1); });

    // The rows before the first failure stay, as when they are read one by one.
    const int chunks = (whole + StreamChunkRows - 1) / StreamChunkRows;
    std::exception_ptr failure = errors.front();
    qint32 kept = whole;
    for (int chunk = 0; chunk < chunks && !failure; ++chunk)
        if (errors[size_t(chunk) + 1]) {
            failure = errors[size_t(chunk) + 1];
            kept = reached[size_t(chunk)];
        }
    if (!failure && whole < RowCount) {
        try {
            raiseReadError();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    FData->AppendSlots(std::span(rows).first(size_t(kept)));
    for (int chunk = 0; chunk < chunks; ++chunk)
        for (qint32 r = std::max(kept, chunk * StreamChunkRows); r < reached[size_t(chunk)]; ++r)
            detail::ReleaseRowBlock(rows[size_t(r)].Block);
    FCurrentRowID = firstID - 1 + kept;
    Used = position;
    return failure;
}

void TNDataStore::IndexLoadedRows() {
    using TRowBlock = detail::TNRowBlock;
    const int count = FData->Count();
    const int indexCount = FIndexDefs->Count();
    // Rows added one by one fail at the first that repeats an earlier row's key in some index,
    // which is reported for the first such index; the rows before it stay.
    qint32 badRowID = std::numeric_limits<qint32>::max();
    TNIndexDef* badIndex = nullptr;
    auto sortedEntries = [&](TNIndexDef& index) {
        std::vector<TNIndexEntry> entries(static_cast<size_t>(count));
        auto fill = [&](int begin, int end) {
            TNIndexEntry* out = entries.data() + begin;
            FData->ForEachIn(begin, end, [&](const TRowBlock* row) { *out++ = {index.EntryKey(row), row}; });
        };
        if (count < StreamParallelRows)
            fill(0, count);
        else
            rethrowFirst(runTasks((count + StreamChunkRows - 1) / StreamChunkRows, [&](int chunk) {
                fill(chunk * StreamChunkRows, std::min(count, (chunk + 1) * StreamChunkRows));
            }));
        // Equal keys in row order: all but the first of them repeat a key. Distinct inline keys
        // decide without reaching the rows.
        const bool inlineKey = index.FInlineKey;
        const bool ascending = index.FFields.front().Ascending;
        auto before = [&index, inlineKey, ascending](const TNIndexEntry& a, const TNIndexEntry& b) {
            if (inlineKey && a.Key != b.Key)
                return ascending ? a.Key < b.Key : a.Key > b.Key;
            const int c = index.CompareBlocks(a.Key, a.Row, b.Key, b.Row);
            return c != 0 ? c < 0 : a.Row->RowID < b.Row->RowID;
        };
        if (!std::is_sorted(entries.begin(), entries.end(), before))
            sortInParallel(entries, before);
        for (size_t j = 1; j < entries.size(); ++j) {
            const TNIndexEntry& a = entries[j - 1];
            const TNIndexEntry& b = entries[j];
            if ((!inlineKey || a.Key == b.Key) && index.CompareBlocks(a.Key, a.Row, b.Key, b.Row) == 0 &&
                b.Row->RowID < badRowID) {
                badRowID = b.Row->RowID;
                badIndex = &index;
            }
        }
        return entries;
    };

    std::vector<std::vector<TNIndexEntry>> lists(static_cast<size_t>(indexCount));
    try {
        for (int i = 0; i < indexCount; ++i)
            if (FIndexDefs->Items(i)->Maintained())
                lists[size_t(i)] = sortedEntries(*FIndexDefs->Items(i));
        for (int i = 0; i < indexCount; ++i) {
            std::vector<TNIndexEntry>& entries = lists[size_t(i)];
            if (badIndex)
                std::erase_if(entries,
                              [badRowID](const TNIndexEntry& e) { return e.Row->RowID >= badRowID; });
            FIndexDefs->Items(i)->FIndexList->Assign(std::move(entries));
        }
    } catch (...) {
        // Out of memory: no row may stay without its index entries.
        for (int i = 0; i < indexCount; ++i)
            FIndexDefs->Items(i)->FIndexList->Clear();
        FData->Clear();
        throw;
    }

    TNBinaryRow badRow;
    if (badIndex) {
        int position = -1;
        GetByRowID(badRowID, position);
        badRow = FData->Row(position);
        for (int last = count - 1; last >= position; --last)
            FData->Erase(last);
        // The failing row had taken its id; the rows after it were never read.
        FCurrentRowID = badRowID;
    }
    // Inside the load's bracket: the inserts are announced together when it ends. When that
    // bracket is the outermost, nobody listens and no handler can run before it ends, the log
    // would be thrown away unread there, so it is not kept.
    const bool unheard = FUpdating == 1 && FEvents.empty() && !OnDataStoreChanged && !badIndex;
    if (!unheard) {
        FLog.reserve(FLog.size() + size_t(FData->Count()));
        FData->ForEach([this](const TRowBlock* row) { AppendLog(crkInsert, row->RowID, {}, {}); });
        if (FData->Count() > 0)
            PostEvent(evData);
    }
    if (badIndex)
        RaiseViolation(*badIndex, badRow);
}

namespace {

bool isDigits(QByteArrayView text, qsizetype from, qsizetype count) {
    for (qsizetype i = from; i < from + count; ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    return true;
}

int digitsAt(QByteArrayView text, qsizetype from, qsizetype count) {
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i)
        value = value * 10 + (text[i] - '0');
    return value;
}

// "[-]digits": the canonical text of an integer; false for anything else.
bool parsePlainInteger(QByteArrayView text, qint64& value) {
    const bool negative = text.startsWith('-');
    const qsizetype first = negative ? 1 : 0;
    if (first == text.size() || text.size() - first > 19 || !isDigits(text, first, text.size() - first))
        return false;
    quint64 magnitude = 0;
    for (qsizetype i = first; i < text.size(); ++i)
        magnitude = magnitude * 10 + quint64(text[i] - '0');
    if (magnitude > quint64(std::numeric_limits<qint64>::max()) + (negative ? 1 : 0))
        return false;
    value = negative ? qint64(0 - magnitude) : qint64(magnitude);
    return true;
}

// "[-]digits[<separator>1 to 4 digits]": a currency amount in ten-thousandths.
bool parsePlainCurrency(QByteArrayView text, char separator, qint64& raw) {
    const qsizetype point = text.indexOf(separator);
    const QByteArrayView whole = point < 0 ? text : text.first(point);
    const QByteArrayView fraction = point < 0 ? QByteArrayView() : text.sliced(point + 1);
    if (point >= 0 && (fraction.isEmpty() || fraction.size() > 4 || !isDigits(fraction, 0, fraction.size())))
        return false;
    qint64 units;
    if (!parsePlainInteger(whole, units))
        return false;
    qint64 fractionValue = fraction.isEmpty() ? 0 : digitsAt(fraction, 0, fraction.size());
    for (qsizetype i = fraction.size(); i < 4; ++i)
        fractionValue *= 10;
    qint64 scaled;
    return !__builtin_mul_overflow(units, qint64(10000), &scaled) &&
           !__builtin_add_overflow(scaled, whole.startsWith('-') ? -fractionValue : fractionValue, &raw);
}

// "YYYY-MM-DD" or "YYYY-MM-DDTHH:MM:SS.ZZZ"; the separators are not looked at, as the N-string
// reader does not look at them.
bool parsePlainDateTime(QByteArrayView text, plat::TDateTime& value) {
    if ((text.size() != 10 && text.size() != 23) || !isDigits(text, 0, 4) || !isDigits(text, 5, 2) ||
        !isDigits(text, 8, 2))
        return false;
    const int year = digitsAt(text, 0, 4);
    const int month = digitsAt(text, 5, 2);
    const int day = digitsAt(text, 8, 2);
    if (text.size() == 10)
        return plat::TryEncodeDate(year, month, day, value);
    if (!isDigits(text, 11, 2) || !isDigits(text, 14, 2) || !isDigits(text, 17, 2) || !isDigits(text, 20, 3))
        return false;
    plat::TDateTime date, time;
    if (!plat::TryEncodeDate(year, month, day, date) ||
        !plat::TryEncodeTime(digitsAt(text, 11, 2), digitsAt(text, 14, 2), digitsAt(text, 17, 2),
                             digitsAt(text, 20, 3), time))
        return false;
    // Before 1899-12-30 the day counts back while the time still counts forward.
    value = date >= 0 ? date + time : date - time;
    return true;
}

} // namespace

// The canonical forms of the values are read here directly; any other text goes the way of
// AddRow, which reads it (or refuses it) as the N-string reader does.
void TNDataStore::AddStreamCell(TNBinaryRowBuilder& Builder, const TNField& Field, QByteArrayView Bytes,
                                TStreamText& Text, QChar DecimalSeparator) const {
    const TNDataType type = Field.DataType();
    if (Bytes.isEmpty()) {
        Builder.AddNull(type);
        return;
    }
    switch (type) {
    case dtString:
        if (const QString* text = Text.Decode(Bytes)) {
            if (Field.Length() != 0 && text->size() > Field.Length())
                throw plat::Exception(fmt(SStringTooLong, {FName, Field.Name()}));
            Builder.AddStr(*text);
            return;
        }
        break;
    case dtLong: {
        qint64 value;
        if (parsePlainInteger(Bytes, value)) {
            Builder.AddLong(false, value);
            return;
        }
        break;
    }
    case dtCurrency: {
        qint64 raw;
        if (DecimalSeparator.unicode() < 0x80 &&
            parsePlainCurrency(Bytes, char(DecimalSeparator.unicode()), raw)) {
            Builder.AddCurrency(false, plat::Currency::FromRaw(raw));
            return;
        }
        break;
    }
    case dtDateTime: {
        plat::TDateTime value;
        if (parsePlainDateTime(Bytes, value)) {
            Builder.AddDateTime(false, value);
            return;
        }
        break;
    }
    default:
        break;
    }
    const QString text = plat::AnsiDecode(Bytes);
    CheckLengthValue(Field, text);
    Builder.AddString(text, type, false);
}

void TNDataStore::LoadFromFile(const QString& FileName) {
    plat::TFileStream stream(FileName, plat::fmOpenRead | plat::fmShareDenyWrite);
    LoadFromStream(stream);
}

void TStringBuilderHelper::WriteToStream(const QString& Text, plat::TStream* Stream,
                                         const plat::TEncoding* Encoding) {
    if (!Stream || Text.isEmpty())
        return;
    QByteArray bytes;
    if (!Encoding || Encoding == &plat::TEncoding::ANSI())
        bytes = plat::AnsiEncode(Text, plat::TUnmappable::Raise);
    else
        bytes = Encoding->GetBytes(Text);
    Stream->WriteBuffer(bytes.constData(), bytes.size());
}

// --- XML --------------------------------------------------------------------------------------------

void TNDataStore::FillXMLRow(int Position, const qo::TXmlElement& Element, bool IncludeLocal) {
    const TNBinaryRow row = GetBinaryRow(Position);
    for (const TNField* field : FFields->UtilizedFields()) {
        if (field->LocalOnly() && !IncludeLocal)
            continue;
        qo::SetXMLValue(Element, field->XMLName(),
                        GetString(row.Cell(field->FieldIndex()), field->DataType(), true),
                        field->XMLStoreType());
    }
}

void TNDataStore::GetXMLData(const qo::TXmlNode& Parent, const QString& RowName) {
    for (int position = 0; position < FData->Count(); ++position)
        GetXMLRow(position, qo::CreateChildElement(Parent, RowName));
}

void TNDataStore::GetXMLRow(int Position, const qo::TXmlElement& Element) {
    FillXMLRow(Position, Element, false);
}

void TNDataStore::GetXMLRowLocal(int Position, const qo::TXmlElement& Element) {
    FillXMLRow(Position, Element, true);
}

TNRow TNDataStore::XMLRow(const qo::TXmlElement& Element, bool IncludeLocal,
                          const QStringList* Defaults) const {
    const std::vector<TNField*>& fields = FFields->UtilizedFields();
    TNRow row(fields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
        const TNField* field = fields[i];
        if (field->LocalOnly() && !IncludeLocal)
            continue;
        const plat::Variant value =
            qo::GetXMLValue(Element, field->XMLName(), field->XMLStoreType(), Defaults != nullptr);
        if (value.IsNull())
            row[i] = i < size_t(Defaults->size()) ? TNRowItem((*Defaults)[qsizetype(i)]) : TNRowItem();
        else
            row[i] = TNRowItem(plat::VarToStr(value));
    }
    return row;
}

int TNDataStore::AddXMLRow(const qo::TXmlElement& Element, bool IncludeLocal) {
    return AddRow(XMLRow(Element, IncludeLocal, nullptr));
}

int TNDataStore::AddXMLRow(const qo::TXmlElement& Element, const QStringList& Defaults) {
    return AddRow(XMLRow(Element, false, &Defaults));
}

void TNDataStore::AddXMLRows(const qo::TXmlElement& Element, const QString& RowName) {
    CheckLocalMode();
    CheckActive(true);
    for (qo::TXmlElement child = Element.FirstChildElement(RowName); child;
         child = child.NextSiblingElement(RowName))
        AddXMLRow(child, false);
}

void TNDataStore::AddXMLRows(const qo::TXmlElement& Element, const QString& RowName,
                             const QStringList& FieldNames, const QStringList& Values) {
    CheckLocalMode();
    CheckActive(true);
    QStringList defaults;
    for (int i = 0; i < FFields->UtilizedCount(); ++i)
        defaults.append(QString());
    for (qsizetype i = 0; i < FieldNames.size() && i < Values.size(); ++i)
        defaults[FieldIndexByName(FieldNames[i])] = Values[i];
    for (qo::TXmlElement child = Element.FirstChildElement(RowName); child;
         child = child.NextSiblingElement(RowName))
        AddXMLRow(child, defaults);
}

void TNDataStore::UpdateXMLRow(int Position, const qo::TXmlElement& Element, bool IncludeLocal) {
    TNRow row = GetRow(Position);
    for (const TNField* field : FFields->UtilizedFields()) {
        if (field->LocalOnly() && !IncludeLocal)
            continue;
        const plat::Variant value = qo::GetXMLValue(Element, field->XMLName(), field->XMLStoreType(), true);
        if (!value.IsNull())
            row[size_t(field->FieldIndex())] = TNRowItem(plat::VarToStr(value));
    }
    UpdateRow(Position, row);
}

void TNDataStore::PutXMLData(const qo::TXmlElement& Element) {
    Clear();
    if (Active())
        Init();
    else
        SetActive(true);
    InBracket([&] {
        for (const qo::TXmlNode& node : Element.ChildNodes())
            if (node.IsElement())
                AddXMLRow(qo::TXmlElement(node), false);
    });
}

void TNDataStore::PutXMLData(const QString& Text) {
    PutXMLData(qo::LoadFromXML(Text).DocumentElement());
}

void TNDataStore::GetXMLDataSortByNum(const qo::TXmlNode& Parent, const QString& RowName,
                                      const QStringList& GroupValues) {
    if (!FHasNumField || !FNumIndex)
        raiseError(SNoNumField.toString());
    TNIndexDef& index = *FNumIndex;
    for (int place = 0; place < index.Count(); ++place) {
        const TNBinaryRow row = index.GetBinaryRow(place);
        // Every given value must match its field, and each row is written once.
        bool matches = true;
        for (qsizetype i = 0; i < GroupValues.size() && i < index.FieldCount() && matches; ++i) {
            const TNIndexField& field = index.Fields()[size_t(i)];
            matches = TNRowItem(GetString(row.Cell(field.FieldIndex), field.DataType, true)) ==
                      TNRowItem(GroupValues[i]);
        }
        if (!matches)
            continue;
        qo::TXmlElement element = Parent.OwnerDocument().CreateElement(RowName);
        Parent.AppendChild(element);
        GetXMLRow(index.Get(place), element);
    }
}

// --- form resources ------------------------------------------------------------------------------

plat::Variant TNPropertyItem::Value(const QString& Name) const {
    for (const auto& [name, value] : Values)
        if (name == Name)
            return value;
    return plat::Variant();
}

void TNPropertyWriter::DefineProperty(const QString& Name, const TReader&, const TWriter& WriteData,
                                      bool HasData) {
    if (HasData)
        Properties.emplace_back(Name, WriteData());
}

void TNPropertyReader::DefineProperty(const QString& Name, const TReader& ReadData, const TWriter&, bool) {
    for (const auto& [name, data] : FProperties)
        if (name == Name)
            ReadData(data);
}

TNPropertyCollection TNDataStore::WriteItems(const TNCustomItems& Items) const {
    TNPropertyCollection data;
    for (int i = 0; i < Items.Count(); ++i) {
        const TNCustomItem* item = Items.CustomItem(i);
        TNPropertyItem out;
        out.Add(QStringLiteral("DataType"), NDataTypeName(item->DataType()));
        out.Add(QStringLiteral("Name"), item->XMLName());
        out.Add(QStringLiteral("Length"), item->Length());
        out.Add(QStringLiteral("Scale"), item->Scale());
        out.Add(QStringLiteral("Utilized"), item->Utilized());
        if (const auto* field = dynamic_cast<const TNField*>(item)) {
            out.Add(QStringLiteral("LocalOnly"), field->LocalOnly());
            out.Add(QStringLiteral("IsNumber"), field->IsNumber());
            out.Add(QStringLiteral("AltFields"), field->AltFields());
            out.Add(QStringLiteral("XMLStoreType"), qo::XMLStoreTypeName(field->XMLStoreType()));
            out.Add(QStringLiteral("FetchRequired"), field->FetchRequired());
        }
        if (const auto* param = dynamic_cast<const TNParam*>(item)) {
            out.Add(QStringLiteral("Value"), param->Value());
            out.Add(QStringLiteral("_Value"), param->AsNString()); // the raw value, always
        }
        data.push_back(std::move(out));
    }
    return data;
}

void TNDataStore::ReadItems(TNCustomItems& Items, const TNPropertyCollection& Data) {
    InBracket([&] {
        Items.BeginUpdate();
        try {
            Items.Clear();
            for (const TNPropertyItem& in : Data) {
                TNCustomItem* item = nullptr;
                if (auto* fields = dynamic_cast<TNFields*>(&Items))
                    item = fields->Add();
                else if (auto* params = dynamic_cast<TNParams*>(&Items))
                    item = params->Add();
                else
                    item = static_cast<TNHeader&>(Items).Add();
                TNDataType type = dtString;
                NDataTypeFromName(plat::VarToStr(in.Value(QStringLiteral("DataType"))), type);
                item->SetName(plat::VarToStr(in.Value(QStringLiteral("Name"))));
                item->SetDataType(type);
                item->SetLength(in.Value(QStringLiteral("Length")).AsInt32());
                item->SetScale(in.Value(QStringLiteral("Scale")).AsInt32());
                item->SetUtilized(in.Value(QStringLiteral("Utilized")).AsBoolean());
                if (auto* field = dynamic_cast<TNField*>(item)) {
                    field->SetLocalOnly(in.Value(QStringLiteral("LocalOnly")).AsBoolean());
                    field->SetIsNumber(in.Value(QStringLiteral("IsNumber")).AsBoolean());
                    field->SetAltFields(plat::VarToStr(in.Value(QStringLiteral("AltFields"))));
                    qo::TXMLStoreType storeType = qo::xstAttribute;
                    qo::XMLStoreTypeFromName(plat::VarToStr(in.Value(QStringLiteral("XMLStoreType"))),
                                             storeType);
                    field->SetXMLStoreType(storeType);
                    field->SetFetchRequired(in.Value(QStringLiteral("FetchRequired")).AsBoolean());
                }
                if (auto* value = dynamic_cast<TNCustomValue*>(item))
                    value->SetAsNString(plat::VarToStr(in.Value(QStringLiteral("_Value"))));
            }
        } catch (...) {
            Items.EndUpdate();
            throw;
        }
        Items.EndUpdate();
    });
}

void TNDataStore::DefineProperties(TNFiler& Filer) {
    const TNDataStore* ancestor = Filer.Ancestor();
    // Written when there is something to write, or, in an inherited form, something that
    // differs from the ancestor.
    auto hasItems = [ancestor](const TNCustomItems& mine, const TNCustomItems* theirs) {
        return ancestor ? !mine.IsEqual(*theirs) : mine.Count() > 0;
    };
    Filer.DefineProperty(
        QStringLiteral("FieldData"), [this](const TNPropertyCollection& data) { ReadItems(*FFields, data); },
        [this] { return WriteItems(*FFields); },
        hasItems(*FFields, ancestor ? &ancestor->Fields() : nullptr));
    Filer.DefineProperty(
        QStringLiteral("ParamData"), [this](const TNPropertyCollection& data) { ReadItems(*FParams, data); },
        [this] { return WriteItems(*FParams); },
        hasItems(*FParams, ancestor ? &ancestor->Params() : nullptr));
    Filer.DefineProperty(
        QStringLiteral("HeadData"), [this](const TNPropertyCollection& data) { ReadItems(*FHeader, data); },
        [this] { return WriteItems(*FHeader); },
        hasItems(*FHeader, ancestor ? &ancestor->Header() : nullptr));
    const bool hasIndexes = ancestor ? !FIndexDefs->IsEqual(ancestor->IndexDefs()) : FIndexDefs->Count() > 0;
    Filer.DefineProperty(
        QStringLiteral("IndexDefData"),
        [this](const TNPropertyCollection& data) {
            InBracket([&] {
                FIndexDefs->BeginUpdate();
                try {
                    FIndexDefs->Clear();
                    for (const TNPropertyItem& in : data) {
                        TNIndexDef* index = FIndexDefs->Add();
                        index->SetName(plat::VarToStr(in.Value(QStringLiteral("Name"))));
                        const QString names = plat::VarToStr(in.Value(QStringLiteral("FieldNames")));
                        if (!names.isEmpty())
                            index->SetFieldNames(names);
                    }
                } catch (...) {
                    FIndexDefs->EndUpdate();
                    throw;
                }
                FIndexDefs->EndUpdate();
            });
        },
        [this] {
            TNPropertyCollection out;
            for (int i = 0; i < FIndexDefs->Count(); ++i) {
                TNPropertyItem item;
                item.Add(QStringLiteral("Name"), FIndexDefs->Items(i)->Name());
                item.Add(QStringLiteral("FieldNames"), FIndexDefs->Items(i)->FieldNames());
                out.push_back(std::move(item));
            }
            return out;
        },
        hasIndexes);
}

// --- bookmarks ------------------------------------------------------------------------------------

namespace {

constexpr int RowIDBookmarkSize = 11;
constexpr int DateTimePieceWidth = 23;
constexpr int NumberPieceWidth = 20;
constexpr QLatin1StringView NullPiece("<null>");

int pieceWidth(const TNIndexField& field) {
    switch (field.DataType) {
    case dtString:
        // A key piece has the field's fixed width, so the field must have one.
        PLAT_ASSERT(field.Length > 0, QStringLiteral("Bookmark key field without a length"));
        return field.Length;
    case dtDateTime:
        return DateTimePieceWidth;
    case dtLong:
    case dtCurrency:
        return NumberPieceWidth;
    default:
        plat::RaiseAssertion(QStringLiteral("Bookmark key field of a type without a bookmark form"), __FILE__,
                             __LINE__);
    }
}

// Always the date and the time, also at midnight: the piece has a fixed width.
QString fullDateTime(plat::TDateTime value) {
    int year, month, day, hour, minute, second, msec;
    plat::DecodeDateTime(value, year, month, day, hour, minute, second, msec);
    return QStringLiteral("%1-%2-%3T%4:%5:%6.%7")
        .arg(year, 4, 10, QLatin1Char('0'))
        .arg(month, 2, 10, QLatin1Char('0'))
        .arg(day, 2, 10, QLatin1Char('0'))
        .arg(hour, 2, 10, QLatin1Char('0'))
        .arg(minute, 2, 10, QLatin1Char('0'))
        .arg(second, 2, 10, QLatin1Char('0'))
        .arg(msec, 3, 10, QLatin1Char('0'));
}

} // namespace

TNIndexDef* TNDataStore::KeyIndex() {
    return FIndexDefs->FindKey(FKeyFields, false, true);
}

int TNDataStore::GetBookmarkSize() {
    if (FKeyFields.isEmpty())
        return RowIDBookmarkSize;
    int size = 0;
    for (const TNIndexField& field : KeyIndex()->Fields())
        size += pieceWidth(field);
    return size;
}

TBookmark TNDataStore::GetBookmark(int Position) {
    const TNBinaryRow row = GetBinaryRow(Position);
    if (FKeyFields.isEmpty())
        return StringToTBookmark(fmt(u"%11d", {row.RowID()}));
    QString text;
    for (const TNIndexField& field : KeyIndex()->Fields()) {
        const int width = pieceWidth(field);
        const TNCellView cell = row.Cell(field.FieldIndex);
        switch (field.DataType) {
        case dtString: {
            // Trimmed on the right only: leading blanks belong to the key.
            const QString value = plat::TrimRight(GetStr(cell));
            PLAT_ASSERT(value.size() <= width, QStringLiteral("Bookmark key value longer than its field"));
            text += value.leftJustified(width, QLatin1Char(' '));
            break;
        }
        case dtDateTime:
            text +=
                cell.IsNull() ? QString(NullPiece).rightJustified(width) : fullDateTime(GetDateTime(cell));
            break;
        default: // dtLong, dtCurrency: the integer (of ten-thousandths for an amount)
            text += cell.IsNull() ? QString(NullPiece).rightJustified(width)
                                  : QString::number(GetLong(cell)).rightJustified(width);
            break;
        }
    }
    return StringToTBookmark(text);
}

bool TNDataStore::FindBookmark(const QString& Bookmark, int& Position) {
    Position = -1;
    if (Bookmark.isEmpty())
        return false;
    if (FKeyFields.isEmpty()) {
        qint64 rowID = -1;
        if (!plat::TryStrToInt64(plat::Trim(Bookmark), rowID) || rowID < 0 ||
            rowID > std::numeric_limits<qint32>::max())
            rowID = -1;
        return GetByRowID(qint32(rowID), Position);
    }
    TNIndexDef* index = KeyIndex();
    QStringList keys;
    int offset = 0;
    for (const TNIndexField& field : index->Fields()) {
        const int width = pieceWidth(field);
        const QString piece = Bookmark.mid(offset, width);
        offset += width;
        if (plat::Trim(piece) == NullPiece) {
            keys.append(QString());
            continue;
        }
        switch (field.DataType) {
        case dtString:
            keys.append(plat::TrimRight(piece));
            break;
        case dtDateTime:
            keys.append(piece);
            break;
        default: {
            qint64 value;
            if (!plat::TryStrToInt64(plat::Trim(piece), value))
                return false;
            keys.append(field.DataType == dtLong ? QString::number(value)
                                                 : plat::CurrToStr(plat::Currency::FromRaw(value)));
            break;
        }
        }
    }
    int place;
    try {
        if (!index->FindByKey(keys, place))
            return false;
    } catch (const plat::EConvertError&) {
        return false; // a damaged piece names no row
    }
    Position = index->Get(place);
    return true;
}

bool TNDataStore::FindBookmark(const TBookmark& Bookmark, int& Position) {
    return FindBookmark(TBookmarkToString(Bookmark), Position);
}

bool TNDataStore::FindBookmark(const void* Bookmark, int& Position) {
    Position = -1;
    if (!Bookmark)
        return false;
    return FindBookmark(QByteArray(static_cast<const char*>(Bookmark), GetBookmarkSize()), Position);
}

// --- packet fetch from server providers ---------------------------------------------------

namespace {

plat::Variant stringArray(const QStringList& values) {
    if (values.isEmpty())
        return plat::Variant();
    plat::Variant array = plat::VarArrayCreate({{0, int(values.size()) - 1}}, plat::varOleStr);
    for (qsizetype i = 0; i < values.size(); ++i)
        plat::VarArrayPut(array, values[i], {int(i)});
    return array;
}

int highBound(const plat::Variant& array, int dimension) {
    return plat::VarIsArray(array) ? plat::VarArrayHighBound(array, dimension) : -1;
}

bool isRestartCode(qint32 code) {
    return code == 420 || code == 442;
}

void processMessages() {
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

} // namespace

struct TNServerDataStoreFetcher::TRequest {
    QString ProviderName;
    plat::Variant ParamNames;
    plat::Variant ParamValues;
    plat::Variant Fields;
    std::vector<bool> Asked; // per utilized field: its value comes in the packet
    plat::Variant IndexFieldNames;
    plat::Variant HeadFields;
};

struct TNServerDataStoreFetcher::TPacket {
    plat::Variant Rows;
    plat::Variant Header;
    plat::Variant Deleted;
    bool Finished = false;
    qint64 Version = 0;
    int RecordCount = -1;
};

void INDataStoreFetcher::GetMetadata(TNDataStore& DataStore, TNServerMetadata& Metadata) {
    NServer.GetMetadata(DataStore.ProviderName(), Metadata);
}

void TNServerDataStoreFetcher::InitServer(TNDataStore& DataStore) {
    if (DataStore.Designing() && !Server().Active())
        Server().OpenForDesign();
}

void TNServerDataStoreFetcher::GetMetadata(TNDataStore& DataStore, TNServerMetadata& Metadata) {
    Server().GetMetadata(DataStore.ProviderName(), Metadata);
}

TNServerDataStoreFetcher::TRequest TNServerDataStoreFetcher::BuildRequest(TNDataStore& DataStore) {
    TRequest request;
    request.ProviderName = DataStore.ProviderName();
    QStringList names;
    QStringList values;
    for (int i = 0; i < DataStore.Params().Count(); ++i) {
        const TNParam* param = DataStore.Params().Items(i);
        if (param->Utilized()) {
            names << param->XMLName();
            values << param->AsNString();
        }
    }
    request.ParamNames = stringArray(names);
    request.ParamValues = stringArray(values);

    DataStore.ReDemand();
    QStringList fields;
    for (const TNField* field : DataStore.Fields().UtilizedFields()) {
        const bool asked = !field->LocalOnly() && field->Demand();
        request.Asked.push_back(asked);
        if (asked)
            fields << field->XMLName();
    }
    request.Fields = stringArray(fields);
    request.IndexFieldNames = stringArray(DataStore.IndexFieldList());

    QStringList headFields;
    for (int i = 0; i < DataStore.Header().Count(); ++i)
        if (const TNHeadValue* item = DataStore.Header().Items(i); item->Utilized())
            headFields << item->XMLName();
    request.HeadFields = stringArray(headFields);
    return request;
}

TNServerDataStoreFetcher::TPacket TNServerDataStoreFetcher::Fetch(const TRequest& Request,
                                                                  const plat::Variant& IndexFieldValues,
                                                                  int MaxRows, qint64 Version) const {
    TPacket packet;
    plat::Currency version = qo::Int64ToCurr(Version);
    packet.Rows =
        Server().Fetch(Request.ProviderName, Request.ParamNames, Request.ParamValues, Request.Fields,
                       Request.IndexFieldNames, IndexFieldValues, MaxRows, Request.HeadFields, packet.Header,
                       packet.Finished, version, packet.RecordCount, packet.Deleted);
    packet.Version = qo::CurrToInt64(version);
    return packet;
}

TNRow TNServerDataStoreFetcher::PacketRow(const TNDataStore& DataStore, const TRequest& Request,
                                          const TPacket& Packet, int Row) {
    TNRow row;
    row.reserve(DataStore.Fields().UtilizedCount());
    // The packet's values lie field by field within a row, row after row: [field, row].
    const std::span<const plat::Variant> values = plat::VarArrayElements(Packet.Rows);
    std::size_t at = std::size_t(Row) * std::size_t(highBound(Packet.Rows, 1) + 1);
    for (const bool asked : Request.Asked) {
        if (asked)
            row.emplace_back(plat::VarToStr(values[at++]));
        else
            row.emplace_back();
    }
    return row;
}

plat::Variant TNServerDataStoreFetcher::LastKey(TNDataStore& DataStore) {
    TNIndexDef* index = DataStore.GetCurIndex();
    const TNRow last = index->GetRow(DataStore.FetchedCount() - 1);
    QStringList key;
    for (QString name : DataStore.IndexFieldList()) {
        if (name.startsWith(QLatin1Char('-')))
            name.remove(0, 1);
        const int position = DataStore.GetFieldIndex(name);
        if (position < 0)
            raiseError(SFetchIndexFieldNotFound.toString());
        key << NRowItemToString(last.at(std::size_t(position)));
    }
    return stringArray(key);
}

void TNServerDataStoreFetcher::TakeRecordCount(TNDataStore& DataStore, const TPacket& Packet,
                                               bool EvenWhenUnknown) {
    int count = Packet.RecordCount;
    if (count == -1)
        count = Packet.Finished ? DataStore.FetchedCount() : -1;
    DataStore.SetServerRecordCount(count);
    if (count >= 0 || EvenWhenUnknown)
        if (TNCustomItem* item = DataStore.Header().FindItem(RecordCountName.toString()))
            static_cast<TNHeadValue*>(item)->SetAsNString(plat::IntToStr(count));
}

bool TNServerDataStoreFetcher::Result(TNDataStore& DataStore, bool More) {
    if (DataStore.MaxSize() >= 1 && DataStore.MaxSize() <= DataStore.FetchedCount()) {
        DataStore.SetFetchLocked(true);
        return false;
    }
    return More;
}

bool TNServerDataStoreFetcher::Refetch(TNDataStore& DataStore) {
    if (DataStore.IsLocal())
        return false;
    const TRequest request = BuildRequest(DataStore);
    const TPacket packet = Fetch(request, plat::Variant(), DataStore.PacketSize(), 0);

    DataStore.BeginUpdate();
    try {
        // Every row held goes, whether the store counts as open or not: a first load that failed
        // before must not leave its rows for this one to collide with.
        DataStore.ClearUnchecked();
        DataStore.Init();
        DataStore.SetActiveState(false);
        for (int j = 0; j <= highBound(packet.Rows, 2); ++j) {
            TNRow row = PacketRow(DataStore, request, packet, j);
            bool processed = false;
            if (DataStore.OnServerInsertRow)
                DataStore.OnServerInsertRow(DataStore, row, processed);
            if (!processed)
                DataStore.AddRowUnchecked(row);
        }
        TNHeader& header = DataStore.Header();
        header.ClearValues();
        int value = 0;
        for (int i = 0; i < header.Count(); ++i)
            if (TNHeadValue* item = header.Items(i); item->Utilized() && value <= highBound(packet.Header, 1))
                item->SetAsNString(plat::VarToStr(plat::VarArrayGet(packet.Header, {value++})));
        DataStore.SetFinished(packet.Finished);
        DataStore.SetVersion(packet.Version);
        DataStore.SetActiveState(true);
        TakeRecordCount(DataStore, packet, true);
        if (packet.Version > 0)
            DataStore.GetCurIndex();
    } catch (...) {
        // Nothing of the failed load stays: the store is empty, closed and can be opened again.
        try {
            DataStore.ClearUnchecked();
            DataStore.SetActiveState(false);
            DataStore.SetVersion(0);
            DataStore.SetFinished(false);
            DataStore.EndUpdate();
        } catch (...) {
        }
        throw;
    }
    DataStore.EndUpdate();
    const bool more = Result(DataStore, !packet.Finished);
    if (DataStore.OnAfterFetch)
        DataStore.OnAfterFetch(DataStore);
    return more;
}

bool TNServerDataStoreFetcher::FetchNextPacket(TNDataStore& DataStore, bool Refresh) {
    if (DataStore.OnBeforeFetch)
        DataStore.OnBeforeFetch(DataStore);
    DataStore.CheckActive(true);
    if (DataStore.IsLocal())
        return false;
    InitServer(DataStore);
    const qint64 version = DataStore.Version();
    if (!DataStore.AlwaysRefresh() &&
        (DataStore.FetchedCount() == 0 || version == 0 || (Refresh && version == -1)))
        return Refetch(DataStore);

    const TRequest request = BuildRequest(DataStore);
    const bool noKey = DataStore.AlwaysRefresh() || (Refresh && DataStore.Finished());
    const plat::Variant lastKey = noKey ? plat::Variant() : LastKey(DataStore);
    int maxRows = 0;
    if (!Refresh) {
        maxRows = DataStore.PacketSize();
        if (DataStore.MaxSize() >= 1)
            maxRows = std::min(maxRows, DataStore.MaxSize() - DataStore.FetchedCount());
    }
    TPacket packet;
    try {
        packet = Fetch(request, lastKey, maxRows, version);
    } catch (const ENError& e) {
        if (!isRestartCode(e.Code()))
            throw;
        return Refetch(DataStore);
    }

    DataStore.BeginUpdate();
    try {
        TNIndexDef* primary = DataStore.GetIDIndex();
        const int idPosition = DataStore.GetFieldIndex(QStringLiteral("ID"));
        // Through the primary index when it leads with ID, else row by row.
        const bool byIndex = primary->FieldCount() > 0 && primary->Field(0) == u"ID";
        const auto findId = [&](const plat::Variant& id, const QString& idText, int& position) {
            if (byIndex)
                return DataStore.FindRecByIndex(primary->FieldNames(), id, position) &&
                       DataStore.GetRowFieldString(position, idPosition) == idText;
            for (position = 0; position < DataStore.FetchedCount(); ++position)
                if (DataStore.GetRowFieldString(position, idPosition) == idText)
                    return true;
            return false;
        };
        for (int k = 0; k <= highBound(packet.Deleted, 1); ++k) {
            const plat::Variant id = plat::VarArrayGet(packet.Deleted, {k});
            bool processed = false;
            if (DataStore.OnServerDeleteRow)
                DataStore.OnServerDeleteRow(DataStore, id, processed);
            if (processed || idPosition < 0)
                continue;
            const QString idText = plat::VarToStr(id);
            int position = -1;
            while (findId(id, idText, position))
                DataStore.DeleteRowUnchecked(position);
        }
        for (int j = 0; j <= highBound(packet.Rows, 2); ++j) {
            TNRow row = PacketRow(DataStore, request, packet, j);
            bool processed = false;
            if (DataStore.OnServerInsertRow)
                DataStore.OnServerInsertRow(DataStore, row, processed);
            if (processed)
                continue;
            // The row is checked and made once, for the search and for the store.
            TNBinaryRow binary = DataStore.CreateBinaryRow(row, true);
            int place = -1;
            if (primary->FindBinaryRow(binary, place))
                DataStore.UpdateBinaryRow(primary->Get(place), std::move(binary));
            else
                DataStore.AddBinaryRow(std::move(binary));
        }
        TNHeader& header = DataStore.Header();
        int value = 0;
        for (int i = 0; i < header.Count(); ++i)
            if (TNHeadValue* item = header.Items(i); item->Utilized() && value <= highBound(packet.Header, 1))
                item->SetAsNString(plat::VarToStr(plat::VarArrayGet(packet.Header, {value++})));
        TakeRecordCount(DataStore, packet, false);
        // Only a packet that merged whole moves the store on to its version.
        DataStore.SetFinished(packet.Finished);
        DataStore.SetVersion(packet.Version);
    } catch (...) {
        try {
            DataStore.EndUpdate();
        } catch (...) {
        }
        throw;
    }
    DataStore.EndUpdate();
    const bool more = Result(DataStore, Refresh ? !DataStore.AllFetched() : !packet.Finished);
    if (DataStore.OnAfterFetch)
        DataStore.OnAfterFetch(DataStore);
    return more;
}

bool TNDataStore::FetchAll(int Count) {
    if (FFinished || (Count >= 0 && Count < FetchedCount()) || FFetchLocked)
        return true;
    if (FForm) {
        FForm->BringToFront();
        processMessages();
        return false;
    }
    CheckActive(true);
    const auto target = [this, Count] {
        const int total = RecordCount();
        return Count >= 0 ? std::min(Count, total) : total;
    };
    std::unique_ptr<IKnownProgress> window;
    QPointer<QWidget> previous;
    QElapsedTimer elapsed;
    if (RecordCount() > FetchAllWindowThreshold) {
        elapsed.start();
        previous = QApplication::activeWindow();
        window = CreateKnownProgress(SFetchAllDescription.toString(), FetchedCount(), target());
        if (window)
            window->SetAction(SFetchAllAction.toString());
        processMessages();
    }
    FForm = window.get();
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
    const bool completed = !window || !window->GetTerminated();
    release();
    return completed;
}

void TNDataStore::StartFromVersion(qint64 Version) {
    FVersion = Version;
    FActive = true;
    FAlwaysRefresh = true;
    Init();
}

void TNDataStore::FetchMetaData() {
    CheckActive(false);
    if (FProviderName.isEmpty())
        raiseError(SProviderNameEmpty.toString());
    InitServer();
    TNServerMetadata metadata;
    Fetcher()->GetMetadata(*this, metadata);

    const QString indexFields = IndexFields();
    const auto utilizedNames = [](const TNCustomItems& items) {
        QStringList names;
        for (int i = 0; i < items.Count(); ++i)
            if (items.CustomItem(i)->Utilized())
                names << items.CustomItem(i)->Name();
        return names;
    };
    const QStringList fields = utilizedNames(*FFields);
    const QStringList params = utilizedNames(*FParams);
    const QStringList header = utilizedNames(*FHeader);

    FIndexDefs->Clear();
    FFields->Clear();
    FHeader->Clear();
    FParams->Clear();
    const auto add = [](const std::vector<TNServerFieldDef>& defs, const QStringList& utilized, auto&& make) {
        for (const TNServerFieldDef& def : defs) {
            TNCustomItem* item = make();
            item->AssignDef(def.Name, def.DataType, def.Length, def.Scale);
            item->SetUtilized(utilized.contains(item->Name(), Qt::CaseInsensitive));
        }
    };
    add(metadata.Fields, fields, [this] { return FFields->Add(); });
    add(metadata.Header, header, [this] { return FHeader->Add(); });
    add(metadata.Params, params, [this] { return FParams->Add(); });
    SetIndexFields(indexFields);
}

} // namespace nux
