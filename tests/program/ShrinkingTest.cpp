// The shrinking of a failing list, with fake replays: what remains fails alone and needs each of its
// items, no list is replayed twice, and a sixteen-action list shrinks within the replays a failing
// seed is given.
#include "Shrinking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <set>
#include <string>

namespace {

using lumivant::program::FailureShown;
using lumivant::program::kShrinkReplays;
using lumivant::program::ReplayFails;
using lumivant::program::shrinkFailing;

using List = std::vector<int>;
// A fake program: whether a list shows the fault.
using Shows = std::function<bool(const List&)>;

bool holdsAll(const List& list, const std::set<int>& items) {
    return std::all_of(items.begin(), items.end(),
                       [&](int item) { return std::find(list.begin(), list.end(), item) != list.end(); });
}

// As the driver replays, each item a bunch of its own: the fault shows right after the shortest
// prefix that shows it, the items before it having passed.
std::optional<FailureShown> replay(const List& list, const Shows& shows) {
    for (std::size_t n = 0; n <= list.size(); ++n) {
        if (shows(List(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(n)))) return FailureShown{n, n - 1};
    }
    return std::nullopt;
}

List upTo(int n) {
    List list(static_cast<std::size_t>(n));
    std::iota(list.begin(), list.end(), 1);
    return list;
}

struct ShrinkCase {
    std::string name;
    List failing;
    Shows shows;
    List smallest; // empty: any 1-minimal list will do
};

TEST(Shrinking, LeavesAFailingListThatNeedsEachOfItsItems) {
    const auto needs = [](std::set<int> items) { return Shows([items](const List& l) { return holdsAll(l, items); }); };
    const auto evens = [](const List& l) { return std::count_if(l.begin(), l.end(), [](int i) { return i % 2 == 0; }) >= 3; };
    const auto sumOver = [](const List& l) { return std::accumulate(l.begin(), l.end(), 0) > 40; };
    // Either pair is enough: no single removal tells which one shrinking keeps.
    const auto eitherPair = [](const List& l) { return holdsAll(l, {2, 9}) || holdsAll(l, {5, 14}); };
    // An undo after a look: the order of the items matters.
    const auto inOrder = [](const List& l) {
        const auto four = std::find(l.begin(), l.end(), 4);
        return four != l.end() && std::find(four, l.end(), 11) != l.end();
    };
    const ShrinkCase cases[] = {
        {"one item", upTo(8), needs({3}), {3}},
        {"two items", upTo(8), needs({2, 7}), {2, 7}},
        {"three items, shuffled", {9, 4, 1, 8, 6, 2, 5, 7, 3, 10, 11, 12}, needs({4, 3, 12}), {4, 3, 12}},
        {"the first and the last", upTo(16), needs({1, 16}), {1, 16}},
        {"three of sixteen", upTo(16), needs({3, 8, 13}), {3, 8, 13}},
        {"all needed", upTo(5), needs({1, 2, 3, 4, 5}), upTo(5)},
        {"a pair, all needed", {5, 6}, needs({5, 6}), {5, 6}},
        {"the last alone", upTo(16), needs({16}), {16}},
        {"in order", {11, 4, 2, 11, 7, 4, 9, 1}, inOrder, {4, 11}},
        {"any three evens", upTo(16), evens, {}},
        {"a sum", upTo(16), sumOver, {}},
        {"either pair", upTo(16), eitherPair, {}},
    };
    for (const ShrinkCase& each : cases) {
        SCOPED_TRACE(each.name);
        std::vector<List> asked;
        const ReplayFails<int> fails = [&](const List& list) {
            asked.push_back(list);
            return replay(list, each.shows);
        };
        const List shrunk = shrinkFailing<int>(each.failing, 0, fails, 1000);
        EXPECT_TRUE(each.shows(shrunk));
        for (std::size_t i = 0; i < shrunk.size(); ++i) {
            List without = shrunk;
            without.erase(without.begin() + static_cast<std::ptrdiff_t>(i));
            EXPECT_FALSE(each.shows(without)) << "item " << shrunk[i] << " is not needed";
        }
        if (!each.smallest.empty()) {
            EXPECT_EQ(shrunk, each.smallest);
        }
        for (std::size_t i = 0; i < asked.size(); ++i) {
            EXPECT_EQ(std::count(asked.begin(), asked.end(), asked[i]), 1) << "a list replayed twice";
        }
        // What a failing seed can afford: sixteen actions shrink within the row's default replays.
        EXPECT_LE(asked.size(), static_cast<std::size_t>(kShrinkReplays)) << "replays for " << each.failing.size() << " items";
    }
}

TEST(Shrinking, DropsTheActionsAfterTheFailureShowed) {
    std::vector<List> asked;
    std::optional<std::size_t> firstFailing;
    const ReplayFails<int> fails = [&](const List& list) {
        asked.push_back(list);
        const std::optional<FailureShown> needed = replay(list, [](const List& l) { return holdsAll(l, {3}); });
        if (needed && !firstFailing) firstFailing = asked.size() - 1;
        return needed;
    };
    // The first half fails after its third item: the list is 1, 2, 3 from then on.
    shrinkFailing<int>(upTo(16), 0, fails, 1000);
    ASSERT_TRUE(firstFailing);
    EXPECT_EQ(asked[*firstFailing], upTo(8));
    ASSERT_GT(asked.size(), *firstFailing + 1);
    for (std::size_t i = *firstFailing + 1; i < asked.size(); ++i) {
        EXPECT_TRUE(std::all_of(asked[i].begin(), asked[i].end(), [](int item) { return item <= 3; }))
            << "replay " << i << " holds an action given after the failure showed";
    }
}

TEST(Shrinking, StopsAtItsReplaysWithTheSmallestFailingListFound) {
    int asked = 0;
    const ReplayFails<int> fails = [&](const List& list) -> std::optional<FailureShown> {
        ++asked;
        if (std::find(list.begin(), list.end(), 8) == list.end()) return std::nullopt;
        return FailureShown{list.size(), 0};
    };
    const List shrunk = shrinkFailing<int>(upTo(8), 0, fails, 1);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(shrunk, (List{5, 6, 7, 8}));
}

// A list whose failure showed after its last bunch (the items before it passed) is replayed only
// with some of that bunch: a replay without it is one lost.
TEST(Shrinking, ReplaysOnlyListsHoldingTheBunchTheFailureShowedAfter) {
    struct BunchCase {
        std::string name;
        std::set<int> needed;
        std::size_t passedBefore; // the items before the last bunch
        List smallest;
    };
    const BunchCase cases[] = {
        {"the last item", {3, 12}, 11, {3, 12}},
        {"a bunch of two, its first needed", {3, 11}, 10, {3, 11}},
        {"a bunch of three, its last needed", {5, 12}, 9, {5, 12}},
    };
    for (const BunchCase& each : cases) {
        SCOPED_TRACE(each.name);
        std::vector<List> asked;
        const Shows shows = [&](const List& l) { return holdsAll(l, each.needed); };
        const ReplayFails<int> fails = [&](const List& list) {
            asked.push_back(list);
            return replay(list, shows);
        };
        EXPECT_EQ(shrinkFailing<int>(upTo(12), each.passedBefore, fails, 1000), each.smallest);
        for (const List& list : asked) {
            EXPECT_TRUE(std::any_of(list.begin(), list.end(), [&](int item) { return item > static_cast<int>(each.passedBefore); }))
                << "a replay without the last bunch, of " << list.size() << " items";
        }
    }
}

} // namespace
