#pragma once

// The sequence in chunks under the store's row table and its indexes.

#include <QtGlobal>

#include <algorithm>
#include <bit>
#include <vector>

namespace nux::detail {

// A sequence kept in chunks, so that inserting and erasing in the middle of a million entries
// moves a chunk instead of the whole sequence, while the position of an entry is still found
// in logarithmic time (and sequential access in constant time). The last entry of every chunk
// is kept again in one array, so that a search reads the chunks themselves only at its end.
// Where each chunk starts is kept as a Fenwick tree over the chunk sizes: an insert or an erase
// updates a logarithmic number of sums, not the start of every later chunk, and only a change of
// the chunks themselves (a split, a merge) rebuilds the tree.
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
            appendToTree();
            FLast.push_back(value);
        }
        FChunks.back().push_back(value);
        FLast.back() = value;
        ++FCount;
        addSize(FChunks.size() - 1, 1);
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
                addSize(chunk + 1, 1);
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
                ++FCount;
                addSize(chunk - 1, 1);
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
        addSize(chunk, 1);
    }

    void Erase(int index) {
        const auto [chunk, offset] = locate(index);
        std::vector<T>& items = FChunks[chunk];
        items.erase(items.begin() + qsizetype(offset));
        --FCount;
        if (items.empty()) {
            FChunks.erase(FChunks.begin() + qsizetype(chunk));
            FLast.erase(FLast.begin() + qsizetype(chunk));
            rebuildTree();
            return;
        }
        addSize(chunk, -1);
        FLast[chunk] = items.back();
        if (items.size() < MaxChunk / 4)
            mergeSmall(chunk);
    }

    void Clear() {
        FChunks.clear();
        FLast.clear();
        FCount = 0;
        rebuildTree();
    }

    // Appends in bulk, every chunk filled: for sequences that grow only at their end.
    void Append(const T* values, size_t count) {
        while (count > 0) {
            if (FChunks.empty() || FChunks.back().size() >= MaxChunk) {
                FChunks.emplace_back().reserve(MaxChunk);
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
        rebuildTree();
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
            FLast.push_back(items.back());
        }
        FCount = int(values.size());
        rebuildTree();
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
        return hintAt(chunk) + int(it - items.begin());
    }

    // LowerBound over entries whose rank(entry), a 64-bit number, does not fall along the
    // sequence: the first index whose rank is not below target. Evenly spread ranks (row ids,
    // generated keys) are found in a few probes by interpolation, the rest by halving.
    template <class Rank> int RankLowerBound(Rank&& rank, qint64 target) const {
        const size_t chunk = rankLowerBound(FLast.data(), FLast.size(), rank, target);
        if (chunk == FLast.size())
            return FCount;
        const std::vector<T>& items = FChunks[chunk];
        return hintAt(chunk) + int(rankLowerBound(items.data(), items.size(), rank, target));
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
        auto [chunk, offset] = find(begin);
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

    // The chunk of the entry at index, which must be in range. The chunk last found, and the one
    // after it, are tried first: that is where sequential access goes.
    Location locate(int index) const {
        if (FHintStart >= 0) {
            const int size = int(FChunks[FHint].size());
            if (index >= FHintStart && index < FHintStart + size)
                return {FHint, size_t(index - FHintStart)};
            if (FHint + 1 < FChunks.size() && index >= FHintStart + size &&
                index < FHintStart + size + int(FChunks[FHint + 1].size())) {
                FHintStart += size;
                ++FHint;
                return {FHint, size_t(index - FHintStart)};
            }
        }
        const Location found = find(index);
        FHint = found.chunk;
        FHintStart = index - int(found.offset);
        return found;
    }

    // locate down the tree, without the hint: the chunks wholly before index, and what is left.
    Location find(int index) const {
        size_t chunks = 0;
        int rest = index;
        for (size_t step = std::bit_floor(FChunks.size()); step > 0; step >>= 1) {
            if (chunks + step <= FChunks.size() && FTree[chunks + step] <= rest) {
                chunks += step;
                rest -= FTree[chunks];
            }
        }
        return {chunks, size_t(rest)};
    }

    // The start of the chunk a search ended in, kept as the hint: the entry found there is what
    // the caller reads next.
    int hintAt(size_t chunk) const {
        const int first = start(chunk);
        FHint = chunk;
        FHintStart = first;
        return first;
    }

    // The index of the chunk's first entry.
    int start(size_t chunk) const {
        if (FHintStart >= 0 && chunk == FHint)
            return FHintStart;
        int sum = 0;
        for (size_t k = chunk; k > 0; k &= k - 1)
            sum += FTree[k];
        return sum;
    }
    void addSize(size_t chunk, int delta) {
        for (size_t k = chunk + 1; k < FTree.size(); k += k & (~k + 1))
            FTree[k] += delta;
        FHintStart = -1;
    }
    // The tree over the chunks as they are; after a change of the chunks themselves.
    void rebuildTree() {
        FTree.assign(FChunks.size() + 1, 0);
        for (size_t k = 1; k < FTree.size(); ++k) {
            FTree[k] += int(FChunks[k - 1].size());
            if (const size_t parent = k + (k & (~k + 1)); parent < FTree.size())
                FTree[parent] += FTree[k];
        }
        FHint = 0;
        FHintStart = -1;
    }
    // Room in the tree for a chunk just added at the end, empty so far.
    void appendToTree() {
        const size_t k = FTree.size();
        // The node of k sums the chunks from k - lowbit(k) + 1 to k: those before k are all there.
        const size_t low = k - (k & (~k + 1));
        FTree.push_back(start(k - 1) - start(low));
        FHintStart = -1;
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
        const T last = upper.back();
        FLast[chunk] = items.back();
        FChunks.insert(FChunks.begin() + qsizetype(chunk + 1), std::move(upper));
        FLast.insert(FLast.begin() + qsizetype(chunk + 1), last);
        rebuildTree();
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
        FLast.erase(FLast.begin() + qsizetype(into + 1));
        rebuildTree();
    }

    std::vector<std::vector<T>> FChunks; // none of them empty
    std::vector<int> FTree{0};           // 1-based: node k sums the sizes of chunks k - lowbit(k) .. k - 1
    std::vector<T> FLast;                // each chunk's last entry
    int FCount = 0;
    mutable size_t FHint = 0;    // the chunk locate found last
    mutable int FHintStart = -1; // its first index; -1 when not known
};

} // namespace nux::detail
