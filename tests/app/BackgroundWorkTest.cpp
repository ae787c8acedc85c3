// The owner of background work: every kind of job it runs (its own thread, a queued one, a service)
// ends once it is stopped, and the wait for them returns within its bound; jobs queued but not yet
// taken and jobs asked for after the stop never run.
#include "app/BackgroundWork.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

using namespace lumivant;
using namespace std::chrono_literals;

namespace {

// Far beyond what ending a stopped job takes on a loaded machine, far below a job that never ends.
constexpr auto kBound = 2s;

// Blocks until the token's stop is requested: a job waiting for something that never comes.
void waitForStop(std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any never;
    std::unique_lock lock(mutex);
    never.wait(lock, stop, [] { return false; });
}

TEST(BackgroundWork, EveryKindOfJobEndsWithinTheBoundOnceStopped) {
    struct Started {
        std::vector<std::promise<void>> running;
        std::atomic<int> ranAfterStop{0};
    };
    const struct {
        const char* kind;
        std::size_t sharedThreads;
        // Starts the kind's jobs; each blocking job sets one promise once it runs.
        std::function<void(BackgroundWork&, Started&)> begin;
        int blocking; // jobs that must be running before the stop
        int waiting;  // queued behind them
    } cases[] = {
        {"a job on its own thread", 1,
         [](BackgroundWork& work, Started& s) {
             EXPECT_TRUE(work.start("own", [&](std::stop_token stop) {
                 s.running[0].set_value();
                 waitForStop(stop);
             }).started());
         },
         1, 0},
        {"a service thread", 1,
         [](BackgroundWork& work, Started& s) {
             EXPECT_TRUE(work.startService("service", [&](std::stop_token stop) {
                 s.running[0].set_value();
                 waitForStop(stop);
             }).started());
         },
         1, 0},
        {"several jobs on their own threads", 1,
         [](BackgroundWork& work, Started& s) {
             for (int i = 0; i < 3; ++i) {
                 EXPECT_TRUE(work.start("own", [&s, i](std::stop_token stop) {
                     s.running[i].set_value();
                     waitForStop(stop);
                 }).started());
             }
         },
         3, 0},
        {"queued jobs on every shared thread", 2,
         [](BackgroundWork& work, Started& s) {
             for (int i = 0; i < 2; ++i) {
                 EXPECT_TRUE(work.queue("shared", [&s, i](std::stop_token stop) {
                     s.running[i].set_value();
                     waitForStop(stop);
                 }));
             }
         },
         2, 0},
        {"queued jobs behind a busy shared thread", 1,
         [](BackgroundWork& work, Started& s) {
             EXPECT_TRUE(work.queue("shared", [&](std::stop_token stop) {
                 s.running[0].set_value();
                 waitForStop(stop);
             }));
             for (int i = 0; i < 3; ++i) {
                 EXPECT_TRUE(work.queue("behind", [&](std::stop_token) { ++s.ranAfterStop; }));
             }
         },
         1, 3},
        {"jobs of both kinds", 1,
         [](BackgroundWork& work, Started& s) {
             EXPECT_TRUE(work.start("own", [&](std::stop_token stop) {
                 s.running[0].set_value();
                 waitForStop(stop);
             }).started());
             EXPECT_TRUE(work.queue("shared", [&](std::stop_token stop) {
                 s.running[1].set_value();
                 waitForStop(stop);
             }));
         },
         2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        Started started;
        started.running.resize(static_cast<std::size_t>(c.blocking));
        BackgroundWork work(c.sharedThreads);
        c.begin(work, started);
        for (std::promise<void>& running : started.running) {
            ASSERT_EQ(running.get_future().wait_for(60s), std::future_status::ready) << "a job never ran";
        }
        EXPECT_FALSE(work.waitUntilIdle(1ms)) << "idle while its jobs run";
        EXPECT_EQ(work.running().size(), static_cast<std::size_t>(c.blocking + c.waiting));

        const auto stopped = std::chrono::steady_clock::now();
        work.stop();
        EXPECT_TRUE(work.waitUntilIdle(kBound)) << "still running after the stop";
        EXPECT_LT(std::chrono::steady_clock::now() - stopped, kBound);
        EXPECT_TRUE(work.running().empty());

        // Nothing starts once stopped, of either kind, nor what was queued behind.
        std::atomic<bool> ranLate{false};
        EXPECT_FALSE(work.start("late", [&](std::stop_token) { ranLate = true; }).started());
        EXPECT_FALSE(work.queue("late", [&](std::stop_token) { ranLate = true; }));
        EXPECT_TRUE(work.waitUntilIdle(kBound));
        EXPECT_FALSE(ranLate.load());
        EXPECT_EQ(started.ranAfterStop.load(), 0) << "a queued job ran after the stop";
    }
}

// A service (a thread that serves until stopped) is not work the jobs' wait waits for; a job is.
TEST(BackgroundWork, TheJobsWaitLeavesOutTheServicesUntilTheStop) {
    BackgroundWork work;
    std::promise<void> serving;
    ASSERT_TRUE(work.startService("service", [&](std::stop_token stop) {
        serving.set_value();
        waitForStop(stop);
    }).started());
    ASSERT_EQ(serving.get_future().wait_for(60s), std::future_status::ready);
    EXPECT_TRUE(work.waitForJobs(kBound)) << "a service counted as a job";
    EXPECT_FALSE(work.waitUntilIdle(1ms)) << "a service left out of the whole";
    std::promise<void> go;
    std::shared_future<void> released = go.get_future().share();
    ASSERT_TRUE(work.start("job", [released](std::stop_token) { released.wait(); }).started());
    EXPECT_FALSE(work.waitForJobs(1ms)) << "a running job left out";
    go.set_value();
    EXPECT_TRUE(work.waitForJobs(kBound));
    work.stop();
    EXPECT_TRUE(work.waitUntilIdle(kBound));
}

// A job's end can be waited for by itself; a job that throws is logged and still counts as ended.
TEST(BackgroundWork, AJobsEndIsWaitedForAndAThrowingJobEndsToo) {
    BackgroundWork work;
    std::promise<void> go, running;
    std::shared_future<void> released = go.get_future().share();
    std::atomic<bool> returned{false};
    const BackgroundJob job = work.start("waits", [&](std::stop_token) {
        running.set_value();
        released.wait();
        returned = true;
    });
    const BackgroundJob throwing = work.start("throws", [](std::stop_token) { throw std::runtime_error("broken"); });
    ASSERT_TRUE(job.started());
    // Asked once its body runs: a job counted ended as its thread starts is caught whatever the timing.
    ASSERT_EQ(running.get_future().wait_for(60s), std::future_status::ready);
    EXPECT_FALSE(job.ended()) << "a running job counted as ended";
    go.set_value();
    job.wait();
    EXPECT_TRUE(returned.load());
    throwing.wait();
    EXPECT_TRUE(work.waitUntilIdle(kBound));
}

} // namespace

namespace {

// A lane's job that throws what is no standard exception (an int, as a library may) is logged, and
// the lane goes on: the jobs posted after it run, and the lane's end waits for nothing more.
TEST(BackgroundLane, AJobThrowingAnythingLeavesTheLaneRunningTheNextJob) {
    const struct {
        const char* what;
        std::function<void()> throwIt;
    } throws[] = {
        {"an int", [] { throw 7; }},
        {"a standard exception", [] { throw std::runtime_error("broken"); }},
    };
    for (const auto& t : throws) {
        SCOPED_TRACE(t.what);
        auto lane = std::make_unique<BackgroundLane>("[Test] lane");
        std::promise<void> go;
        std::shared_future<void> released = go.get_future().share();
        // The throwing job waits until the next one is posted, so both are in the lane at once.
        ASSERT_TRUE(lane->post([&, released](std::stop_token) {
            released.wait();
            t.throwIt();
        }));
        std::promise<void> ran;
        ASSERT_TRUE(lane->post([&](std::stop_token) { ran.set_value(); }));
        go.set_value();
        const bool next = ran.get_future().wait_for(30s) == std::future_status::ready;
        EXPECT_TRUE(next) << "the job after the throwing one never ran";
        if (!next) {
            (void)lane.release(); // its end would wait for good
            continue;
        }
        lane.reset();
    }
}

} // namespace
