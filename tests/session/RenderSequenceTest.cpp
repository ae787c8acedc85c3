// The staged job runner: which requests run, at which steps, on how many threads, and that stop,
// destruction and a thread that cannot start leave nothing behind. Steps record what they run and
// may hold on a gate, so that requests arrive while every job slot is busy.
#include "session/RenderSequence.h"

#include "support/Gate.h"
#include "support/ThreadState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

using namespace lumivant;

namespace {

using StepRun = std::pair<int, int>; // (step, input)

using test::Gate;

// Steps 5 to 8 that record (step, input); inputs below `gatedBelow` wait at the gate in step 5.
class RecordedSequence {
    // Steps run on the jobs' threads, two at a time in some tests, while the test thread may read
    // the list.
    std::mutex mutex_;
    std::vector<StepRun> runs_;

public:
    // The steps capture this object and are added before any push. With gatedBelow at 0 the tests'
    // positive inputs pass freely; with 3, inputs 1 and 2 are held and 5 runs through.
    explicit RecordedSequence(std::uint64_t maxRunning, int gatedBelow = 0, RenderJobStarter starter = {})
        : sequence(maxRunning, std::move(starter)) {
        for (int step = 5; step <= 8; ++step) {
            sequence.addStep(step, [this, step, gatedBelow](const int& input) {
                // Recorded before the gate, so a held step already shows in the list. The lock is
                // released when record returns; holding it at the gate would block the other job
                // and any reader.
                record(step, input);
                if (step == 5 && input < gatedBelow) gate.pass();
            });
        }
    }
    // Returns a copy, so the caller can walk it without the lock while jobs go on recording.
    std::vector<StepRun> runs() {
        std::lock_guard lock(mutex_);
        return runs_;
    }
    // Keeps the order within one input. Two jobs side by side interleave in the full list, so
    // tests with two slots compare input by input.
    std::vector<StepRun> runsOf(int input) {
        std::vector<StepRun> found;
        for (const StepRun& run : runs())
            if (run.second == input) found.push_back(run);
        return found;
    }

    // A test that holds jobs has to open this before it waits for idle or lets the sequence go, or
    // the held steps would never end.
    Gate gate;
    RenderSequence<int> sequence; // last: its destructor waits for the steps that use the rest

private:
    void record(int step, int input) {
        std::lock_guard lock(mutex_);
        runs_.emplace_back(step, input);
    }
};

const std::vector<StepRun> kAllSteps(int input) { return {{5, input}, {6, input}, {7, input}, {8, input}}; }

} // namespace

TEST(RenderSequence, PushesWhileBothSlotsAreBusyLeaveOneWaitingRequestWithTheLastInputAtTheEarliestStep) {
    RecordedSequence recorded(2, /*gatedBelow=*/3);
    recorded.sequence.push(5, 1);
    recorded.sequence.push(5, 2);
    // Both jobs must be inside step 5 before the next pushes, otherwise input 3 could find a free
    // slot. Then the waiting request goes from (5, 3), past (7, 4), which starts later, to (5, 5).
    recorded.gate.waitForWaiting(2);
    EXPECT_EQ(recorded.sequence.running(), 2u);
    recorded.sequence.push(5, 3);
    recorded.sequence.push(7, 4);
    recorded.sequence.push(5, 5);
    recorded.gate.open();
    recorded.sequence.waitIdle();

    EXPECT_EQ(recorded.runsOf(1), kAllSteps(1));
    EXPECT_EQ(recorded.runsOf(2), kAllSteps(2));
    EXPECT_EQ(recorded.runsOf(5), kAllSteps(5)) << "the waiting request runs once, from step 5";
    EXPECT_TRUE(recorded.runsOf(3).empty()) << "overtaken by a newer input at the same step";
    EXPECT_TRUE(recorded.runsOf(4).empty()) << "its step 7 runs with the waiting request";
    EXPECT_FALSE(recorded.sequence.isRunning());
}

TEST(RenderSequence, TheWaitingRequestIsTheEarliestStartStepAndAmongEqualStepsTheNewestInput) {
    struct Case {
        const char* name;
        std::vector<StepRun> pushes; // (start step, input) behind a busy job
        std::vector<StepRun> waitingRuns;
    };
    const Case cases[] = {
        {"a later step behind an earlier one is dropped", {{5, 2}, {7, 3}}, kAllSteps(2)},
        {"an earlier step replaces a later one", {{7, 2}, {5, 3}}, kAllSteps(3)},
        {"the newest of equal steps", {{7, 2}, {7, 3}}, {{7, 3}, {8, 3}}},
        {"the last step alone", {{8, 2}}, {{8, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One slot, so runs come in a fixed order and the whole list can be compared. Input 1
        // alone is held; the pushes behind it start at 2.
        RecordedSequence recorded(1, /*gatedBelow=*/2);
        recorded.sequence.push(5, 1);
        recorded.gate.waitForWaiting(1);
        for (const StepRun& push : c.pushes)
            recorded.sequence.push(push.first, push.second);
        recorded.gate.open();
        recorded.sequence.waitIdle();
        std::vector<StepRun> expected = kAllSteps(1);
        expected.insert(expected.end(), c.waitingRuns.begin(), c.waitingRuns.end());
        EXPECT_EQ(recorded.runs(), expected);
    }
}

TEST(RenderSequence, StopEndsARunningJobAfterItsCurrentStepAndStartsNothingMore) {
    RecordedSequence recorded(1, /*gatedBelow=*/2);
    recorded.sequence.push(5, 1);
    recorded.gate.waitForWaiting(1);
    recorded.sequence.push(5, 2); // waiting when the stop comes: abandoned
    // Returns while the job is still held at the gate, so stopping does not itself wait for
    // running jobs.
    recorded.sequence.stop();
    recorded.sequence.push(5, 3);
    EXPECT_EQ(recorded.sequence.running(), 1u) << "a push after the stop starts no job";
    recorded.gate.open();
    recorded.sequence.waitIdle();
    // Step 5 was recorded before the stop; once the gate opens it finishes, and steps 6 to 8 are
    // not begun.
    EXPECT_EQ(recorded.runs(), (std::vector<StepRun>{{5, 1}}));
    EXPECT_TRUE(recorded.sequence.isStopped());
}

TEST(RenderSequence, DestructionReturnsOnlyWhenEveryJobHasEnded) {
    auto gate = std::make_shared<Gate>();
    std::atomic<int> ended{0};
    // Held by pointer so that another thread can destroy it while this one watches.
    auto sequence = std::make_unique<RenderSequence<int>>(2);
    sequence->addStep(5, [&](const int&) {
        gate->pass();
        ++ended;
    });
    sequence->push(5, 1);
    sequence->push(5, 2);
    gate->waitForWaiting(2);

    std::atomic<bool> destroyed{false};
    std::atomic<pid_t> destroyerId{0};
    // Needs no atomic: the destroyer writes it and this thread reads it after the join.
    int endedAtDestruction = -1;
    std::thread destroyer([&] {
        destroyerId = test::currentThreadId();
        sequence.reset();
        endedAtDestruction = ended;
        destroyed = true;
    });
    // The destruction waits for the held jobs: its thread goes to sleep instead of returning.
    while (destroyerId == 0) std::this_thread::yield();
    EXPECT_TRUE(test::waitUntilAsleep(destroyerId, [&] { return destroyed.load(); }));
    EXPECT_FALSE(destroyed) << "destruction returned while jobs were still in their step";
    // Must come before the join: the destroyer waits for the jobs, and the jobs wait for this
    // gate.
    gate->open();
    destroyer.join();
    EXPECT_EQ(endedAtDestruction, 2);
}

TEST(RenderSequence, RunningNeverExceedsTheMaximumAndTheLastInputAlwaysRuns) {
    std::atomic<int> inStep{0};
    std::atomic<int> mostInStep{0};
    constexpr int kPushes = 2000;
    std::atomic<bool> lastRan{false};
    {
        // The inner scope ends the sequence before the counters are read, and the counters,
        // declared outside, outlive the steps that refer to them.
        RenderSequence<int> sequence(2);
        sequence.addStep(5, [&](const int& input) {
            const int now = ++inStep;
            int most = mostInStep;
            // Raises the maximum without a lock. A failed exchange reloads most, so the loop ends
            // as soon as another thread has stored a value at least as large.
            while (now > most && !mostInStep.compare_exchange_weak(most, now)) {
            }
            // Gives the other job a chance to enter while this one is still counted.
            std::this_thread::yield();
            --inStep;
            if (input == kPushes - 1) lastRan = true;
        });
        for (int i = 0; i < kPushes; ++i) {
            sequence.push(5, i);
            EXPECT_LE(sequence.running(), 2u);
        }
        sequence.waitIdle();
        // Inputs in between may be overtaken while waiting; nothing comes after 1999 to overtake
        // it.
        EXPECT_TRUE(lastRan) << "the last push either starts a job or waits for one";
    }
    // Two at once is allowed but depends on the scheduler, so the test asks for one at least.
    EXPECT_GE(mostInStep, 1);
    EXPECT_LE(mostInStep, 2);
}

TEST(RenderSequence, AThreadThatCannotStartLeavesNothingRunningAndNothingWaiting) {
    bool failNext = true;
    // The starter needs the sequence before it exists, so it goes through this pointer, set before
    // the first push.
    RenderSequence<int>* self = nullptr;
    RecordedSequence recorded(1, 0, [&](std::function<void()> job) {
        if (failNext) {
            // Cleared before the throw, so that the push after the failure gets a real thread.
            failNext = false;
            // A request that comes while the failing job is counted as running.
            self->push(5, 2);
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        }
        startOnKeptThread(std::move(job));
    });
    self = &recorded.sequence;
    EXPECT_THROW(recorded.sequence.push(5, 1), std::system_error);
    EXPECT_EQ(recorded.sequence.running(), 0u);
    EXPECT_FALSE(recorded.sequence.isRunning());
    recorded.sequence.waitIdle(); // returns at once

    // Starts at step 6 on purpose: had (5, 2) survived the failed start, step 5 or input 2 would
    // show in the list.
    recorded.sequence.push(6, 3);
    recorded.sequence.waitIdle();
    EXPECT_EQ(recorded.runs(), (std::vector<StepRun>{{6, 3}, {7, 3}, {8, 3}}))
        << "the sequence runs again, and the request made during the failed start is gone";
}
