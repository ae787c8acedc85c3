// The owner of background work: every kind of job it runs (its own thread, a queued one, a service)
// ends once it is stopped, and the wait for them returns within its bound; jobs queued but not yet
// taken and jobs asked for after the stop never run.
#include "app/BackgroundWork.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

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

// The jobs that ran on this thread before (a thread's id may come again once it ended; this count
// is this thread's own).
thread_local int tJobsHere = 0;

// Where a job ran: how many jobs its thread ran before, and that thread's nice value.
struct Seat {
    int jobsBefore = -1;
    int nice = 0;
};

Seat seatHere() { return {tJobsHere++, ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()))}; }


// Runs a job (started, or posted to a lane of the given priority) and waits for its end; where it
// ran (nowhere, with a failure, if it never ran).
Seat seatOf(BackgroundWork& work, std::optional<BackgroundWork::Priority> lane, std::function<void()> body = [] {}) {
    auto seat = std::make_shared<std::promise<Seat>>();
    std::future<Seat> ran = seat->get_future();
    BackgroundWork::Job job = [seat, body](std::stop_token) {
        body();
        seat->set_value(seatHere());
    };
    if (lane) {
        BackgroundLane posted("[Test] seat", BackgroundLane::Kind::inOrder, BackgroundLane::End::waits, work, *lane);
        EXPECT_TRUE(posted.post(std::move(job)));
        if (ran.wait_for(60s) != std::future_status::ready) {
            ADD_FAILURE() << "the job never ran";
            return {};
        }
        return ran.get();
    }
    const BackgroundJob started = work.start("[Test] seat", std::move(job));
    EXPECT_TRUE(started.started());
    if (ran.wait_for(60s) != std::future_status::ready) {
        ADD_FAILURE() << "the job never ran";
        return {};
    }
    started.wait();
    return ran.get();
}

// The threads of this process now, of every name or of one.
std::size_t threadsOfProcess(const std::string& named = {}) {
    std::size_t count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        count += named.empty() || name == named ? 1 : 0;
    }
    return count;
}

// start()'s jobs run on kept threads: a job after another's end takes its thread; a job while it is
// busy gets one at once (jobs may wait for one another); a service's thread is never handed a job
// after it (what it left on its thread stays with it). A lowered lane's jobs run on workers lowered
// for life that no normal lane or queued job takes; what a lowered job asks for runs at the
// program's priority (a queued job, a normal lane's) or is refused at once (a thread of its own,
// which would inherit its nice value).
TEST(BackgroundWork, JobsServeTheirOwnPriorityAndNoneInheritsALoweredOne) {
    using Priority = BackgroundWork::Priority;
    const int own = seatHere().nice;
    const struct {
        const char* row;
        std::function<void(BackgroundWork&)> check;
    } rows[] = {
        {"a job after another's end runs on its thread",
         [](BackgroundWork& work) {
             EXPECT_EQ(seatOf(work, std::nullopt).jobsBefore, 0);
             ASSERT_TRUE(work.waitForJobs(kBound));
             EXPECT_EQ(seatOf(work, std::nullopt).jobsBefore, 1);
         }},
        {"a job while the kept thread is busy runs at once beside it",
         [](BackgroundWork& work) {
             std::promise<void> second;
             std::future<void> secondRan = second.get_future();
             const BackgroundJob waiting = work.start("[Test] waits for the next", [&](std::stop_token) {
                 EXPECT_EQ(secondRan.wait_for(60s), std::future_status::ready) << "the next job never ran";
             });
             work.start("[Test] next", [&](std::stop_token) { second.set_value(); });
             waiting.wait();
             EXPECT_TRUE(work.waitForJobs(60s));
         }},
        {"a lowered lane's job runs lowered, on a worker no normal lane takes",
         [own](BackgroundWork& work) {
             const Seat lowered = seatOf(work, Priority::lowered);
             EXPECT_GT(lowered.nice, own);
             const Seat normal = seatOf(work, Priority::normal);
             EXPECT_EQ(normal.jobsBefore, 0) << "a normal job on the lowered worker";
             EXPECT_EQ(normal.nice, own);
             const Seat again = seatOf(work, Priority::lowered);
             EXPECT_EQ(again.jobsBefore, 1) << "the lowered worker not kept";
             EXPECT_EQ(again.nice, lowered.nice);
         }},
        {"a service's thread ends with it: a job after it finds no state the service left",
         [](BackgroundWork& work) {
             std::promise<void> served;
             ASSERT_TRUE(work.startService("[Test] service", [&](std::stop_token) {
                 seatHere();
                 served.set_value();
             }).started());
             ASSERT_EQ(served.get_future().wait_for(60s), std::future_status::ready);
             ASSERT_TRUE(work.waitUntilIdle(kBound));
             EXPECT_EQ(seatOf(work, std::nullopt).jobsBefore, 0);
         }},
        {"a queued job and a normal lane's asked for by a lowered job run at the program's priority",
         [own](BackgroundWork& work) {
             std::vector<std::future<Seat>> asked;
             BackgroundLane normal("[Test] normal", BackgroundLane::Kind::inOrder, BackgroundLane::End::waits, work);
             seatOf(work, Priority::lowered, [&] {
                 auto queued = std::make_shared<std::promise<Seat>>();
                 auto posted = std::make_shared<std::promise<Seat>>();
                 asked.push_back(queued->get_future());
                 asked.push_back(posted->get_future());
                 work.queue("[Test] asked", [queued](std::stop_token) { queued->set_value(seatHere()); });
                 normal.post([posted](std::stop_token) { posted->set_value(seatHere()); });
             });
             for (std::future<Seat>& seat : asked) {
                 ASSERT_EQ(seat.wait_for(60s), std::future_status::ready) << "an asked-for job never ran";
                 EXPECT_EQ(seat.get().nice, own);
             }
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.row);
        BackgroundWork work(1, 1);
        row.check(work);
        work.stop();
        EXPECT_TRUE(work.waitUntilIdle(kBound));
    }
}

// A thread asked for by a lowered worker (a job, a service), as the owner runs or as it stops, is
// refused at once: not started, counted as ended, never run, and the owner idles. Made there it
// would be lowered for life; handed to another thread to make, it could be left unmade by a stop.
TEST(BackgroundWork, AJobAskedForFromALoweredThreadAsTheOwnerStopsIsRefusedAtOnce) {
    for (const bool stopFirst : {false, true}) {
        for (const bool service : {false, true}) {
            SCOPED_TRACE(std::string(stopFirst ? "while stopping" : "while running") + (service ? ", a service" : ", a job"));
            BackgroundWork work(1, 1);
            BackgroundLane lowered("[Test] lowered", BackgroundLane::Kind::inOrder, BackgroundLane::End::waits, work,
                                   BackgroundWork::Priority::lowered);
            std::atomic<bool> askedRan{false};
            BackgroundJob asked;
            std::promise<void> askedReturned;
            ASSERT_TRUE(lowered.post([&](std::stop_token) {
                if (stopFirst) work.stop();
                const auto job = [&](std::stop_token) { askedRan = true; };
                asked = service ? work.startService("[Test] asked", job) : work.start("[Test] asked", job);
                askedReturned.set_value();
            }));
            ASSERT_EQ(askedReturned.get_future().wait_for(90s), std::future_status::ready);
            EXPECT_FALSE(asked.started()) << "the job looks started, though nothing will run it";
            EXPECT_TRUE(asked.ended()) << "the job's wait would never return";
            asked.wait();
            work.stop();
            EXPECT_TRUE(work.waitUntilIdle(kBound)) << "the owner counts a job that will never run";
            EXPECT_FALSE(askedRan);
        }
    }
}

// The workers are made with the owner, by the thread that makes it: a burst of lane posts, queued
// jobs and lowered work afterwards makes no thread, and the owner's end lets every worker go.
TEST(BackgroundWork, TheWorkersAreMadeOnceWithTheOwner) {
    const auto workers = [] { return std::pair{threadsOfProcess("lv-worker"), threadsOfProcess("lv-lowered")}; };
    const auto [normalBefore, loweredBefore] = workers();
    auto work = std::make_unique<BackgroundWork>(3, 2);
    EXPECT_EQ(workers(), std::pair(normalBefore + 3, loweredBefore + 2));
    const std::size_t made = threadsOfProcess();
    {
        BackgroundLane normal("[Test] normal", BackgroundLane::Kind::inOrder, BackgroundLane::End::waits, *work);
        BackgroundLane lowered("[Test] lowered", BackgroundLane::Kind::newestWinsPerKey, BackgroundLane::End::waits,
                               *work, BackgroundWork::Priority::lowered);
        std::atomic<int> ran{0};
        std::atomic<std::size_t> most{0};
        const auto job = [&](std::stop_token) {
            ++ran;
            std::size_t now = threadsOfProcess();
            for (std::size_t seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
            }
        };
        static const char keys[50] = {};
        for (int i = 0; i < 50; ++i) {
            ASSERT_TRUE(normal.post(job));
            ASSERT_TRUE(work->queue("[Test] queued", job));
            ASSERT_TRUE(lowered.post(&keys[i], job));
        }
        ASSERT_TRUE(work->waitForJobs(60s));
        EXPECT_EQ(ran.load(), 150);
        EXPECT_LE(most.load(), made) << "a thread was made after the owner";
    }
    work.reset();
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (workers() != std::pair(normalBefore, loweredBefore) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(workers(), std::pair(normalBefore, loweredBefore)) << "a worker outlived its owner";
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

namespace {

// What the lane table's jobs did: the order they started in, whether their token was raised, and
// which were dropped unrun. A held job waits until released or stopped, as a real job waits for
// something long; a deaf one until released only, so that a row's next request finds it running
// though its stop was raised.
class LaneProbe {
public:
    enum class Hold { no, untilReleasedOrStopped, untilReleased };
    BackgroundWork::Job job(const std::string& id, Hold hold) {
        // Goes with the job: a job destroyed without having run was dropped.
        struct Unrun {
            LaneProbe* probe;
            std::string id;
            bool ran = false;
            ~Unrun() {
                if (ran) return;
                std::lock_guard lock(probe->mutex_);
                probe->dropped_.push_back(id);
            }
        };
        return [this, id, hold, unrun = std::unique_ptr<Unrun>(new Unrun{this, id})](std::stop_token stop) {
            unrun->ran = true;
            std::unique_lock lock(mutex_);
            started_.push_back(id);
            tokens_.emplace(id, stop);
            changed_.notify_all();
            if (hold == Hold::untilReleasedOrStopped) changed_.wait_for(lock, stop, 60s, [&] { return released_; });
            if (hold == Hold::untilReleased) changed_.wait_for(lock, 60s, [&] { return released_; });
            ended_.push_back(id);
            changed_.notify_all();
        };
    }
    bool awaitStarted(const std::string& id) { return await(started_, id); }
    bool awaitEnded(const std::string& id) { return await(ended_, id); }
    bool ended(const std::string& id) {
        std::lock_guard lock(mutex_);
        return std::ranges::find(ended_, id) != ended_.end();
    }
    void releaseAll() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    std::vector<std::string> started() {
        std::lock_guard lock(mutex_);
        return started_;
    }
    std::vector<std::string> stopped() {
        std::lock_guard lock(mutex_);
        std::vector<std::string> ids;
        for (const auto& [id, token] : tokens_)
            if (token.stop_requested()) ids.push_back(id);
        return ids;
    }
    std::vector<std::string> dropped() {
        std::lock_guard lock(mutex_);
        std::vector<std::string> ids = dropped_;
        std::ranges::sort(ids);
        return ids;
    }

private:
    bool await(const std::vector<std::string>& seen, const std::string& id) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 60s, [&] { return std::ranges::find(seen, id) != seen.end(); });
    }
    std::mutex mutex_;
    std::condition_variable_any changed_;
    bool released_ = false;
    std::vector<std::string> started_, ended_, dropped_;
    std::map<std::string, std::stop_token> tokens_;
};

// The lane's rule as a table. Each row drives the order it needs through jobs held until the
// stop or the row's end (never a sleep): requests arriving while one runs, replaced, cancelled,
// stopped by the owner's stop or the lane's end, refused after the stop. Then every job is
// released, and the row checks which jobs ran in which order, whose stop token was raised and
// which were dropped unrun.
TEST(BackgroundLane, TheLaneRuleAsATable) {
    using Kind = BackgroundLane::Kind;
    enum class Do { post, postHeld, postDeaf, awaitStarted, awaitEnded, notStarted, cancel, cancelKey, stopOwner, endLane };
    struct Step {
        Do what;
        const char* id = ""; // a newestWinsPerKey lane's key is the id's letter
    };
    static const std::string letters = "abcdefghijklmnopqrstuvwxyz";
    const auto keyOf = [](const char* id) -> BackgroundLane::Key { return &letters[letters.find(id[0])]; };
    using Ids = std::vector<std::string>;
    const struct {
        const char* name;
        Kind kind;
        std::vector<Step> steps;
        Ids ran;     // in the order started
        Ids stopped; // tokens raised at the end of the row
        Ids dropped; // never ran (sorted)
        Ids refused; // post returned false
    } rows[] = {
        {"in order: requests while one runs wait and run in the order posted", Kind::inOrder,
         {{Do::postHeld, "a"}, {Do::awaitStarted, "a"}, {Do::post, "b"}, {Do::post, "c"}, {Do::post, "d"}},
         {"a", "b", "c", "d"}, {}, {}, {}},
        {"newest wins: a request while one runs replaces the waiting one and stops the running one",
         Kind::newestWins,
         {{Do::postDeaf, "a"}, {Do::awaitStarted, "a"}, {Do::post, "b"}, {Do::post, "c"}},
         {"a", "c"}, {"a"}, {"b"}, {}},
        {"newest wins: the running one ends at its stop, then the newest runs", Kind::newestWins,
         {{Do::postHeld, "a"}, {Do::awaitStarted, "a"}, {Do::postHeld, "b"}, {Do::awaitEnded, "a"},
          {Do::awaitStarted, "b"}, {Do::post, "c"}},
         {"a", "b", "c"}, {"a", "b"}, {}, {}},
        {"newest wins: a request ended is overtaken by the next (its result on its way is stale)", Kind::newestWins,
         {{Do::post, "a"}, {Do::awaitEnded, "a"}, {Do::post, "b"}, {Do::awaitEnded, "b"}},
         {"a", "b"}, {"a"}, {}, {}},
        {"newest wins: cancel drops the waiting one and stops the running one", Kind::newestWins,
         {{Do::postDeaf, "a"}, {Do::awaitStarted, "a"}, {Do::post, "b"}, {Do::cancel}},
         {"a"}, {"a"}, {"b"}, {}},
        {"in order: cancel drops every waiting one and stops the running one", Kind::inOrder,
         {{Do::postHeld, "a"}, {Do::awaitStarted, "a"}, {Do::post, "b"}, {Do::post, "c"}, {Do::cancel},
          {Do::post, "d"}},
         {"a", "d"}, {"a"}, {"b", "c"}, {}},
        {"the owner's stop (the exit) stops the running one, drops the waiting ones, refuses new ones",
         Kind::inOrder,
         {{Do::postHeld, "a"}, {Do::awaitStarted, "a"}, {Do::post, "b"}, {Do::stopOwner}, {Do::post, "c"}},
         {"a"}, {"a"}, {"b", "c"}, {"c"}},
        {"newest wins at the exit likewise", Kind::newestWins,
         {{Do::postDeaf, "a"}, {Do::awaitStarted, "a"}, {Do::post, "b"}, {Do::stopOwner}, {Do::post, "c"}},
         {"a"}, {"a"}, {"b", "c"}, {"c"}},
        {"refused after the stop, unrun", Kind::newestWins, {{Do::stopOwner}, {Do::post, "a"}}, {}, {}, {"a"}, {"a"}},
        {"per key: a key's new request replaces its waiting one and stops its running one, another key runs beside",
         Kind::newestWinsPerKey,
         {{Do::postDeaf, "a1"}, {Do::awaitStarted, "a1"}, {Do::postHeld, "b1"}, {Do::awaitStarted, "b1"},
          {Do::post, "a2"}, {Do::post, "a3"}},
         {"a1", "b1", "a3"}, {"a1"}, {"a2"}, {}},
        {"per key: cancelling a key drops its waiting one and stops its running one, no other key's",
         Kind::newestWinsPerKey,
         {{Do::postDeaf, "a1"}, {Do::awaitStarted, "a1"}, {Do::postDeaf, "b1"}, {Do::awaitStarted, "b1"},
          {Do::post, "a2"}, {Do::post, "c1"}, {Do::cancelKey, "a"}},
         {"a1", "b1", "c1"}, {"a1"}, {"a2"}, {}},
        {"per key: a key's next request waits for its running one, though stopped, to end; other keys go by",
         Kind::newestWinsPerKey,
         {{Do::postDeaf, "a1"}, {Do::awaitStarted, "a1"}, {Do::post, "a2"}, {Do::postHeld, "b1"}, {Do::awaitStarted, "b1"},
          {Do::notStarted, "a2"}},
         {"a1", "b1", "a2"}, {"a1"}, {}, {}},
        {"per key: an answered request is overtaken by its key's next one only", Kind::newestWinsPerKey,
         {{Do::post, "a1"}, {Do::awaitEnded, "a1"}, {Do::post, "b1"}, {Do::awaitEnded, "b1"}, {Do::post, "a2"},
          {Do::awaitEnded, "a2"}},
         {"a1", "b1", "a2"}, {"a1"}, {}, {}},
        {"the lane's end stops the running one, drops the waiting ones and waits for the running one",
         Kind::inOrder,
         {{Do::postHeld, "a"}, {Do::awaitStarted, "a"}, {Do::post, "b"}, {Do::endLane}},
         {"a"}, {"a"}, {"b"}, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LaneProbe probe;      // outlives the owner's workers
        BackgroundWork owner(2); // a second worker would take a job the lane must hold back
        auto lane = std::make_unique<BackgroundLane>("[Test] lane", row.kind, BackgroundLane::End::waits, owner);
        Ids refused;
        for (const Step& step : row.steps) {
            switch (step.what) {
            case Do::post:
            case Do::postHeld:
            case Do::postDeaf: {
                using Hold = LaneProbe::Hold;
                const Hold hold = step.what == Do::post       ? Hold::no
                                  : step.what == Do::postHeld ? Hold::untilReleasedOrStopped
                                                              : Hold::untilReleased;
                BackgroundWork::Job job = probe.job(step.id, hold);
                const bool posted = row.kind == Kind::newestWinsPerKey ? lane->post(keyOf(step.id), std::move(job))
                                                                      : lane->post(std::move(job));
                if (!posted) refused.push_back(step.id);
                break;
            }
            case Do::awaitStarted: ASSERT_TRUE(probe.awaitStarted(step.id)) << step.id << " never started"; break;
            case Do::awaitEnded: ASSERT_TRUE(probe.awaitEnded(step.id)) << step.id << " never ended"; break;
            case Do::notStarted:
                EXPECT_EQ(std::ranges::count(probe.started(), step.id), 0) << step.id << " started beside its key's older one";
                break;
            case Do::cancel: lane->cancel(); break;
            case Do::cancelKey: lane->cancel(keyOf(step.id)); break;
            case Do::stopOwner: owner.stop(); break;
            case Do::endLane:
                lane.reset();
                EXPECT_TRUE(probe.ended("a")) << "the lane's end did not wait for its running job";
                break;
            }
        }
        probe.releaseAll();
        EXPECT_TRUE(owner.waitForJobs(kBound + 60s));
        EXPECT_EQ(probe.started(), row.ran);
        EXPECT_EQ(probe.stopped(), row.stopped);
        EXPECT_EQ(probe.dropped(), row.dropped);
        EXPECT_EQ(refused, row.refused);
    }
}

// Lanes and the queue share the owner's bounded pool: with one worker, a lane's job waits for the
// one running and then runs; the lanes' jobs are taken before the queue's.
TEST(BackgroundLane, LanesShareTheOwnersBoundedPoolAndGoBeforeTheQueue) {
    LaneProbe probe;
    BackgroundWork owner(1);
    BackgroundLane first("[Test] first", BackgroundLane::Kind::inOrder, BackgroundLane::End::waits, owner);
    BackgroundLane second("[Test] second", BackgroundLane::Kind::newestWins, BackgroundLane::End::waits, owner);
    ASSERT_TRUE(first.post(probe.job("a", LaneProbe::Hold::untilReleasedOrStopped)));
    ASSERT_TRUE(probe.awaitStarted("a"));
    ASSERT_TRUE(owner.queue("[Test] queued", probe.job("q", LaneProbe::Hold::no)));
    ASSERT_TRUE(second.post(probe.job("b", LaneProbe::Hold::no)));
    ASSERT_TRUE(first.post(probe.job("c", LaneProbe::Hold::no)));
    EXPECT_EQ(owner.running().size(), 4u) << "a running, q, b and c waiting";
    probe.releaseAll();
    ASSERT_TRUE(owner.waitForJobs(60s));
    // b and c before q; between lanes, in the order they became ready.
    EXPECT_EQ(probe.started(), (std::vector<std::string>{"a", "b", "c", "q"}));
}

} // namespace
