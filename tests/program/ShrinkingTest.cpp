// The shrinking of a failing list: what remains fails alone and needs each of its items.
#include "Shrinking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

using lumivant::program::shrinkFailing;

struct ShrinkCase {
    std::vector<int> failing;
    std::set<int> needed; // the list fails when it holds all of these
    std::vector<int> smallest;
};

TEST(Shrinking, LeavesTheItemsTheFailureNeedsInTheirOrder) {
    const ShrinkCase cases[] = {
        {{1, 2, 3, 4, 5, 6, 7, 8}, {3}, {3}},
        {{1, 2, 3, 4, 5, 6, 7, 8}, {2, 7}, {2, 7}},
        {{9, 4, 1, 8, 6, 2, 5, 7, 3, 10, 11, 12}, {4, 3, 12}, {4, 3, 12}},
        {{5, 6}, {5, 6}, {5, 6}},
        {{1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}},
    };
    for (const ShrinkCase& each : cases) {
        int asked = 0;
        const auto fails = [&](const std::vector<int>& list) {
            ++asked;
            return std::all_of(each.needed.begin(), each.needed.end(),
                               [&](int item) { return std::find(list.begin(), list.end(), item) != list.end(); });
        };
        EXPECT_EQ(shrinkFailing<int>(each.failing, fails, 1000), each.smallest);
        EXPECT_LE(asked, 100) << "too many replays for " << each.failing.size() << " items";
    }
}

TEST(Shrinking, StopsAtItsReplaysWithTheSmallestFailingListFound) {
    int asked = 0;
    const auto fails = [&](const std::vector<int>& list) {
        ++asked;
        return std::find(list.begin(), list.end(), 1) != list.end();
    };
    const std::vector<int> shrunk = shrinkFailing<int>({1, 2, 3, 4, 5, 6, 7, 8}, fails, 1);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(shrunk, (std::vector<int>{1, 2, 3, 4}));
}

} // namespace
