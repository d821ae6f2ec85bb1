// The chunked array against a plain vector under random inserts, erases and appends: every
// entry at its index, the searches and the range walks.

#include "data/NChunkedArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace nux::detail {
namespace {

void expectSame(const TChunkedArray<int>& array, const std::vector<int>& model) {
    ASSERT_EQ(array.Count(), int(model.size()));
    for (int i = 0; i < array.Count(); ++i)
        ASSERT_EQ(array.At(i), model[size_t(i)]) << "at " << i;
    std::vector<int> walked;
    array.ForEach([&](int value) { walked.push_back(value); });
    ASSERT_EQ(walked, model);
}

TEST(ChunkedArray, AgreesWithAVectorUnderRandomChanges) {
    std::mt19937 random(7);
    TChunkedArray<int> array;
    std::vector<int> model;
    // Sorted values, so that the searches have an order to search.
    std::vector<int> initial(5000);
    for (size_t i = 0; i < initial.size(); ++i)
        initial[i] = int(i) * 10;
    model = initial;
    array.Assign(std::move(initial));
    for (int round = 0; round < 20000; ++round) {
        const int action = int(random() % 10);
        if (action < 5 || model.empty()) {
            // Insert where the value keeps the order: between neighbours, or a duplicate.
            const int value = int(random() % 60000);
            const int place = array.LowerBound([value](int entry) { return entry < value; });
            ASSERT_EQ(place, int(std::lower_bound(model.begin(), model.end(), value) - model.begin()));
            array.Insert(place, value);
            model.insert(model.begin() + place, value);
        } else if (action < 9) {
            const int place = int(random() % model.size());
            array.Erase(place);
            model.erase(model.begin() + place);
        } else {
            const int value = model.empty() ? 0 : model.back() + int(random() % 5);
            array.PushBack(value);
            model.push_back(value);
        }
        if (round % 2500 == 0)
            expectSame(array, model);
        const int probe = int(random() % 60000);
        ASSERT_EQ(array.RankLowerBound([](int entry) { return qint64(entry); }, probe),
                  int(std::lower_bound(model.begin(), model.end(), probe) - model.begin()));
    }
    expectSame(array, model);
    // Searches in a row, which the array answers from its plain starts once they pay, and again
    // after a change in the middle has made part of those stale.
    const auto searchAll = [&] {
        for (int probe = 0; probe < 60000; probe += 37)
            ASSERT_EQ(array.LowerBound([probe](int entry) { return entry < probe; }),
                      int(std::lower_bound(model.begin(), model.end(), probe) - model.begin()));
    };
    searchAll();
    const int middle = array.Count() / 2;
    array.Insert(middle, model[size_t(middle)]);
    model.insert(model.begin() + middle, model[size_t(middle)]);
    searchAll();
    array.Erase(middle / 2);
    model.erase(model.begin() + middle / 2);
    searchAll();
    expectSame(array, model);
    // A walk over a range starts at its first entry and stops before its end.
    const int begin = array.Count() / 3;
    const int end = begin + 777;
    std::vector<int> range;
    array.ForEachIn(begin, end, [&](int value) { range.push_back(value); });
    EXPECT_EQ(range, std::vector<int>(model.begin() + begin, model.begin() + end));
}

TEST(ChunkedArray, EmptiesAndRefillsByAppend) {
    TChunkedArray<int> array;
    std::vector<int> values(1000);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = int(i);
    array.Append(values.data(), values.size());
    for (int i = 999; i >= 0; i -= 2)
        array.Erase(i);
    std::vector<int> model;
    for (int i = 0; i < 1000; i += 2)
        model.push_back(i);
    expectSame(array, model);
    while (array.Count() > 0)
        array.Erase(array.Count() / 2);
    expectSame(array, {});
    array.Append(values.data(), 300);
    expectSame(array, std::vector<int>(values.begin(), values.begin() + 300));
}

} // namespace
} // namespace nux::detail
