// Background launches and the canvas's runs, on a clock that moves only when the test says so.
#include "gpu/LaunchPriority.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <optional>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace lumivant {
namespace {

using std::chrono::milliseconds;

// Background threads that launch item after item, as preset thumbnails, the histogram and the
// whole frame do beside the canvas, counting the items they launched. While held, an item does
// not end.
class BackgroundRuns {
public:
    explicit BackgroundRuns(int threads) {
        for (int i = 0; i < threads; ++i) {
            threads_.emplace_back([this] {
                const launch_priority::BackgroundScope background;
                while (launch_priority::await_turn() && !stop_) {
                    std::unique_lock lock(mutex_);
                    ++items_;
                    changed_.notify_all();
                    changed_.wait(lock, [this] { return !held_; });
                }
            });
        }
    }
    // The caller lets them pass once more (ends the stretch), so that each sees the stop.
    void stop() { stop_ = true; }
    void join() {
        for (std::thread& thread : threads_) thread.join();
    }
    int items() {
        std::lock_guard lock(mutex_);
        return items_;
    }
    void hold(bool held) {
        std::lock_guard lock(mutex_);
        held_ = held;
        changed_.notify_all();
    }
    void awaitItems(int items) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return items_ == items; });
    }

private:
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    int items_ = 0;
    bool held_ = false;
    std::vector<std::thread> threads_;
};

// However many background threads wait, the canvas loses one item of theirs every
// kLongestYieldMs it keeps working, none in its first kLongestYieldMs, none while a taken item
// still runs, and none in the moment between two of its jobs.
TEST(LaunchPriority, BackgroundThreadsShareOneTurnWhileTheCanvasWorks) {
    constexpr int kThreads = 3;
    launch_priority::TestClock clock;
    auto canvas = std::make_unique<launch_priority::InteractiveScope>();
    BackgroundRuns runs(kThreads);
    EXPECT_TRUE(clock.awaitWaiting(kThreads)) << "background threads launch freely";
    EXPECT_EQ(runs.items(), 0) << "the canvas's run goes first";

    clock.advance(milliseconds(launch_priority::kLongestYieldMs - 1));
    EXPECT_TRUE(clock.awaitWaiting(kThreads)) << "background threads launch freely";
    EXPECT_EQ(runs.items(), 0) << "a canvas run shorter than the longest yield loses nothing";

    for (int turn = 1; turn <= 4; ++turn) {
        clock.advance(milliseconds(turn == 1 ? 1 : launch_priority::kLongestYieldMs));
        EXPECT_TRUE(clock.awaitWaiting(kThreads)) << "background threads launch freely";
        EXPECT_EQ(runs.items(), turn) << "one turn for all background threads, not one each";
    }

    // A turn is one item: while it runs, however long, no other starts; after a long one the
    // canvas has kCanvasShare times its length to itself.
    runs.hold(true);
    clock.advance(milliseconds(launch_priority::kLongestYieldMs));
    runs.awaitItems(5);
    const milliseconds item(3 * launch_priority::kLongestYieldMs);
    clock.advance(item);
    EXPECT_TRUE(clock.awaitWaiting(kThreads - 1)) << "background threads launch freely";
    EXPECT_EQ(runs.items(), 5) << "no turn while one is out";
    runs.hold(false);
    EXPECT_TRUE(clock.awaitWaiting(kThreads)) << "background threads launch freely";
    clock.advance(launch_priority::kCanvasShare * item - milliseconds(1));
    EXPECT_TRUE(clock.awaitWaiting(kThreads)) << "background threads launch freely";
    EXPECT_EQ(runs.items(), 5) << "the next turn counts from the end of the last, by its length";
    clock.advance(milliseconds(1));
    EXPECT_TRUE(clock.awaitWaiting(kThreads)) << "background threads launch freely";
    EXPECT_EQ(runs.items(), 6);

    // Between two jobs of the canvas, the stretch goes on.
    canvas.reset();
    clock.advance(milliseconds(launch_priority::kQuietMs - 1));
    EXPECT_TRUE(clock.awaitWaiting(kThreads)) << "background threads launch freely";
    EXPECT_EQ(runs.items(), 6);
    canvas = std::make_unique<launch_priority::InteractiveScope>();
    clock.advance(milliseconds(launch_priority::kQuietMs));
    EXPECT_TRUE(clock.awaitWaiting(kThreads)) << "background threads launch freely";
    EXPECT_EQ(runs.items(), 6) << "the next job of the canvas keeps its stretch";

    runs.stop();
    canvas.reset();
    clock.advance(milliseconds(launch_priority::kQuietMs));
    runs.join();
    EXPECT_FALSE(launch_priority::interactive_open());
}

// Background film runs (the whole frame, the histogram, a thumbnail) one at a time: a second
// waits while the first holds its turn, and runs once it lets go; the holder's nested run does
// not wait for itself.
TEST(LaunchPriority, BackgroundFilmRunsTakeTurnsOneAtATime) {
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    std::atomic<bool> secondRan{false};
    const auto run = [&] {
        most = std::max(most.load(), ++running);
    };
    std::thread second;
    {
        const launch_priority::BackgroundFilmTurn first;
        {
            const launch_priority::BackgroundFilmTurn nested;
            run();
        }
        second = std::thread([&] {
            const launch_priority::BackgroundFilmTurn film;
            run();
            secondRan = true;
            --running;
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (launch_priority::background_film_waiters() != 1 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        EXPECT_EQ(launch_priority::background_film_waiters(), 1) << "the second run did not wait for its turn";
        EXPECT_FALSE(secondRan.load());
        --running;
    }
    second.join();
    EXPECT_TRUE(secondRan.load());
    EXPECT_EQ(most.load(), 1) << "two background film runs ran side by side";
    EXPECT_EQ(launch_priority::background_film_waiters(), 0);
}

// A background run that newer inputs have made stale ends at its next item at once, even while
// the canvas works: waiting for its turn first would keep its images beside the canvas's runs. One
// that is not stale still waits for its turn.
TEST(LaunchPriority, AStaleBackgroundRunEndsWithoutWaitingForTheCanvas) {
    launch_priority::TestClock clock; // the canvas's quiet time never passes by itself
    std::optional<launch_priority::InteractiveScope> canvas(std::in_place);
    for (const bool stale : {true, false}) {
        SCOPED_TRACE(stale);
        std::promise<bool> answered;
        std::future<bool> answer = answered.get_future();
        std::thread run([&] {
            const launch_priority::BackgroundScope background([stale] { return stale; });
            answered.set_value(launch_priority::await_turn());
        });
        if (stale) {
            const bool ended = answer.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
            EXPECT_TRUE(ended) << "the stale run waited for the canvas";
            if (!ended) {
                canvas.reset(); // let it go, so that it can be joined
                clock.advance(milliseconds(60000));
            }
            EXPECT_FALSE(answer.get());
            canvas.emplace();
        } else {
            EXPECT_EQ(answer.wait_for(milliseconds(200)), std::future_status::timeout) << "it took the canvas's turn";
            canvas.reset();
            clock.advance(milliseconds(60000));
            EXPECT_TRUE(answer.get());
        }
        run.join();
    }
}

// A background run already waiting for its turn when it turns stale (the canvas's next run is what
// makes a whole frame stale) ends its wait as that interactive run opens: it does not hold its images
// until the background's turn comes.
TEST(LaunchPriority, AWaitingBackgroundRunMadeStaleEndsAsTheCanvasRunOpens) {
    launch_priority::TestClock clock; // the background's turn never comes by itself
    std::optional<launch_priority::InteractiveScope> canvas(std::in_place);
    std::atomic<bool> stale{false};
    std::promise<bool> answered;
    std::future<bool> answer = answered.get_future();
    std::thread run([&] {
        const launch_priority::BackgroundScope background([&stale] { return stale.load(); });
        answered.set_value(launch_priority::await_turn());
    });
    ASSERT_TRUE(clock.awaitWaiting(1)) << "the run did not wait for the canvas";
    stale = true;
    std::optional<launch_priority::InteractiveScope> nextCanvasRun(std::in_place);
    const bool ended = answer.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    EXPECT_TRUE(ended) << "the stale run went on waiting beside the canvas's run";
    nextCanvasRun.reset();
    canvas.reset();
    if (!ended) clock.advance(milliseconds(60000)); // let it go, so that it can be joined
    EXPECT_FALSE(answer.get());
    run.join();
}

} // namespace
} // namespace lumivant
