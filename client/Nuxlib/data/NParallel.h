#pragma once

// Work spread over the machine's cores: the store's stream form, loads and index sorts.

#include <QtGlobal>

#include <algorithm>
#include <exception>
#include <functional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace nux::detail {

// Runs task(i) for every i below count on the machine's cores, the calling thread among them, and
// returns each task's exception by task. The helpers read the caller's format settings. Tasks
// are handed out in the order of i, and none of them may run tasks itself.
std::vector<std::exception_ptr> runTasks(int count, const std::function<void(int)>& task);

// Raises the first of the errors runTasks handed back, if any.
void rethrowFirst(const std::vector<std::exception_ptr>& errors);

// std::sort of a strict total order on the machine's cores: a sample of the items picks one
// splitter per core, each core deals its share of the items out to the buckets between the
// splitters, and the buckets, which follow one another in order, are sorted side by side. Fewer
// items than serialBelow are sorted on the calling thread.
template <class T, class Less>
void sortInParallel(std::vector<T>& items, const Less& less, size_t serialBelow) {
    static_assert(std::is_trivially_copyable_v<T>);
    const size_t count = items.size();
    const int buckets = int(std::clamp(std::thread::hardware_concurrency(), 2u, 64u)) * 2;
    if (count < serialBelow) {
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

} // namespace nux::detail
