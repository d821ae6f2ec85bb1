#pragma once

// The sequence in chunks under the store's row table and its indexes.

#include <QtGlobal>

#include <algorithm>
#include <vector>

namespace nux::detail {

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

} // namespace nux::detail
