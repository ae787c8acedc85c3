#include "app/ParallelLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace lumivant {
namespace {

using namespace std::chrono_literals;
constexpr auto kDeadline = 60s; // a busy machine; the loops below end long before it when they are right

// Each index of the range reached exactly once, in parts that tile it.
struct Coverage {
    std::vector<std::atomic<int>> hits;
    std::atomic<int> calls{0};
    explicit Coverage(int n) : hits(static_cast<std::size_t>(n)) {}
    void cover(int first, int end, int offset) {
        ++calls;
        for (int i = first; i < end; ++i)
            ++hits[static_cast<std::size_t>(i - offset)];
    }
    bool once() const {
        return std::all_of(hits.begin(), hits.end(), [](const std::atomic<int>& h) { return h.load() == 1; });
    }
};

TEST(ParallelLoop, EveryIndexOnceWhateverTheRangeAndParts) {
    struct Case {
        int first, end, parts, expectedCalls;
    };
    const int automatic = std::min(1000, parallel_loop_threads() * 4);
    for (const Case c : {Case{0, 0, 0, 0}, Case{5, 5, 3, 0}, Case{7, 3, 0, 0}, Case{5, 6, 0, 1}, Case{5, 6, 8, 1},
                         Case{0, 1000, 0, automatic}, Case{-20, 13, 7, 7}, Case{0, 10, 10, 10}, Case{0, 3, 50, 3},
                         Case{0, 1000, 1, 1}}) {
        SCOPED_TRACE(testing::Message() << c.first << ".." << c.end << " parts " << c.parts);
        Coverage coverage(std::max(0, c.end - c.first));
        parallel_for(c.first, c.end, [&](int first, int end) { coverage.cover(first, end, c.first); }, c.parts);
        EXPECT_TRUE(coverage.once());
        EXPECT_EQ(coverage.calls.load(), c.expectedCalls);
    }
}

TEST(ParallelLoop, LoopsInsideLoopsEnd) {
    // More outer parts than threads, each starting loops of its own two deep: every pool thread is
    // inside an outer body while inner loops wait for their parts.
    const int outer = parallel_loop_threads() * 3;
    std::atomic<long long> sum = 0;
    parallel_for(
        0, outer,
        [&](int first, int end) {
            for (int o = first; o < end; ++o)
                parallel_for(0, 64, [&](int a, int b) {
                    for (int i = a; i < b; ++i)
                        parallel_for(0, 8, [&](int x, int y) { sum += y - x; }, 4);
                });
        },
        outer);
    EXPECT_EQ(sum.load(), static_cast<long long>(outer) * 64 * 8);
}

TEST(ParallelLoop, LoopsFromSeveralThreadsAtOnceEachGetEveryIndex) {
    constexpr int kCallers = 8;
    std::vector<std::unique_ptr<Coverage>> coverages;
    for (int t = 0; t < kCallers; ++t)
        coverages.push_back(std::make_unique<Coverage>(5000));
    {
        std::vector<std::jthread> callers;
        for (int t = 0; t < kCallers; ++t)
            callers.emplace_back([&, t] {
                for (int repeat = 0; repeat < 20; ++repeat) {
                    Coverage round(5000);
                    parallel_for(0, 5000, [&](int a, int b) { round.cover(a, b, 0); }, 37);
                    if (round.once())
                        coverages[t]->cover(repeat * 250, repeat * 250 + 250, 0);
                }
            });
    }
    for (const auto& coverage : coverages)
        EXPECT_TRUE(coverage->once());
}

TEST(ParallelLoop, ASecondLoopBesideABusyOneGetsThePoolsThreadsToo) {
    if (parallel_loop_threads() < 2)
        GTEST_SKIP() << "not run: the process may use one core, so the pool has no thread to share";
    // The first loop keeps the pool busy with short parts until the second has ended. Each part of the
    // second waits until two threads have worked on it: a second loop left to its caller alone (as a
    // pool with a process-wide nesting guard leaves it) never sees a second thread.
    struct Stop {};
    std::atomic<bool> secondEnded = false;
    std::atomic<int> busyParts = 0;
    std::jthread busy([&] {
        try {
            parallel_for(0, 1 << 30, [&](int, int) {
                if (secondEnded)
                    throw Stop{}; // the parts left are skipped
                ++busyParts;
                std::this_thread::sleep_for(100us);
            }, 1 << 30);
        } catch (const Stop&) {
        }
    });
    // The first loop has had every thread of the pool before the second starts.
    const auto until = std::chrono::steady_clock::now() + kDeadline;
    while (busyParts < parallel_loop_threads() * 8 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(1ms);
    std::mutex lock;
    std::condition_variable seen;
    std::set<std::thread::id> threads;
    bool shared = true;
    parallel_for(
        0, 64,
        [&](int, int) {
            std::unique_lock guard(lock);
            threads.insert(std::this_thread::get_id());
            seen.notify_all();
            if (shared && !seen.wait_for(guard, kDeadline, [&] { return threads.size() >= 2; }))
                shared = false; // once: the parts after it need not wait again
        },
        64);
    secondEnded = true;
    EXPECT_TRUE(shared) << "the second loop ran on " << threads.size() << " thread(s)";
}

TEST(ParallelLoop, TheFirstExceptionReachesTheCallerAndThePoolGoesOn) {
    EXPECT_THROW(parallel_for(
                     0, 1000,
                     [&](int first, int) {
                         if (first == 0)
                             throw std::runtime_error("part zero");
                     },
                     1000),
                 std::runtime_error);
    // A throwing inner loop surfaces through the outer one.
    EXPECT_THROW(parallel_for(0, 8, [](int, int) { parallel_for(0, 8, [](int, int) { throw std::logic_error("inner"); }); },
                              8),
                 std::logic_error);
    Coverage coverage(100);
    parallel_for(0, 100, [&](int a, int b) { coverage.cover(a, b, 0); });
    EXPECT_TRUE(coverage.once());
}

} // namespace
} // namespace lumivant
