#pragma once
// The staged job runner of the document renderer. It holds an ordered list of numbered steps; a
// request names the step to start at and carries one input. Each job runs at once on a kept
// thread of the program's owner of background work, and runs its request's step and every later
// one, then takes over the request that waited meanwhile, if any. At most `maxRunning` jobs run
// at once; requests that arrive while all of them are busy collapse into one waiting request: the
// lowest start step wins, and among equal start steps the newest input. The stop flag ends all work between steps, for good.
//
//   RenderSequence<int> sequence(1);
//   sequence.addStep(1, [](const int& input) { ... });
//   sequence.addStep(2, [](const int& input) { ... });
//   sequence.push(1, 42);
#include "app/BackgroundWork.h"
#include "app/Log.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace lumivant {

// Runs a job at once on a thread of its own; throws (std::system_error) when none can be had.
using RenderJobStarter = std::function<void(std::function<void()> job)>;

// Not the owner's bounded pool: the renderer's jobs wait for one another (the schedule), so each
// runs on a kept thread of its own (app/BackgroundWork.h); once the program leaves no job starts
// (std::system_error, as when no thread can be had).
inline void startOnKeptThread(std::function<void()> job) {
    if (!BackgroundWork::program().start("[Render] sequence job", [job = std::move(job)](std::stop_token) { job(); }).started()) {
        throw std::system_error(std::make_error_code(std::errc::operation_canceled), "the program leaves");
    }
}

template <class T>
class RenderSequence {
public:
    using Action = std::function<void(const T&)>;

    explicit RenderSequence(std::uint64_t maxRunning, RenderJobStarter startJob = {})
        : maxRunning_(maxRunning), startJob_(startJob ? std::move(startJob) : RenderJobStarter(startOnKeptThread)) {}
    // Stops and waits until every job has ended.
    ~RenderSequence() {
        stop();
        waitIdle();
    }
    RenderSequence(const RenderSequence&) = delete;
    RenderSequence& operator=(const RenderSequence&) = delete;

    // Steps are added before the first push.
    void addStep(std::int32_t step, Action action) {
        std::lock_guard lock(mutex_);
        steps_.push_back({step, std::move(action)});
    }
    bool hasSteps() const {
        std::lock_guard lock(mutex_);
        return !steps_.empty();
    }

    // Any thread. Starts a job when a slot is free, else keeps the request as the waiting one
    // (unless a waiting request starts earlier). Nothing after stop(). When no thread can be
    // started the starter's error reaches the caller and nothing stays counted as running.
    void push(std::int32_t startStep, const T& request) {
        std::unique_lock lock(mutex_);
        if (stop_) {
            return;
        }
        if (running_ < maxRunning_) {
            ++running_;
            lock.unlock();
            try {
                startJob_([this, startStep, request] { run(startStep, request); });
            } catch (...) {
                startFailed();
                throw;
            }
            return;
        }
        if (!hasPending_ || pendingStep_ >= startStep) {
            pendingStep_ = startStep;
            pendingRequest_ = request;
            hasPending_ = true;
        }
    }

    // Running jobs end after their current step; waiting requests are abandoned.
    void stop() { stop_ = true; }
    bool isStopped() const { return stop_; }
    // A request waits for a running job to take it over: that job's current work is stale.
    bool hasWaiting() const {
        std::lock_guard lock(mutex_);
        return hasPending_;
    }
    bool isRunning() const { return running_ != 0; }
    std::uint64_t running() const { return running_; }

    // Blocks until no job runs. Never call it from one of this sequence's own jobs.
    void waitIdle() {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return running_ == 0; });
    }
    // As waitIdle, until the deadline at most; true when no job runs.
    bool waitIdleUntil(std::chrono::steady_clock::time_point deadline) { return waitRunningUntil(0, deadline); }
    // Until at most `count` jobs run, or the deadline; true when no more do.
    bool waitRunningUntil(std::uint64_t count, std::chrono::steady_clock::time_point deadline) {
        std::unique_lock lock(mutex_);
        return idle_.wait_until(lock, deadline, [this, count] { return running_ <= count; });
    }

private:
    struct Entry {
        std::int32_t step;
        Action action;
    };

    void run(std::int32_t startStep, T request) {
        std::vector<Entry> steps;
        {
            std::lock_guard lock(mutex_);
            steps = steps_;
        }
        for (;;) {
            for (const Entry& entry : steps) {
                if (stop_) {
                    break;
                }
                if (entry.step >= startStep) {
                    runAction(entry, request);
                }
            }
            std::lock_guard lock(mutex_);
            if (!hasPending_ || stop_) {
                // Under the same lock as the look at the waiting request: a push in between
                // would otherwise wait for a job that is ending.
                --running_;
                idle_.notify_all();
                return; // the sequence may be gone once the lock is released
            }
            hasPending_ = false;
            startStep = pendingStep_;
            request = std::move(pendingRequest_);
            steps = steps_;
        }
    }

    // Steps catch their own failures; one that does not must still not end the process or leave
    // the job counted forever.
    static void runAction(const Entry& entry, const T& request) {
        try {
            entry.action(request);
        } catch (const std::exception& e) {
            log(levels::error, "[Doc Renderer]", "Render step failed:", entry.step, e.what());
        } catch (...) {
            log(levels::error, "[Doc Renderer]", "Render step failed:", entry.step);
        }
    }

    void startFailed() {
        std::lock_guard lock(mutex_);
        --running_;
        // A request that came while this job was counted waits for nobody when no job is left.
        if (running_ == 0) {
            hasPending_ = false;
        }
        idle_.notify_all();
    }

    std::vector<Entry> steps_;
    const std::uint64_t maxRunning_;
    std::atomic<std::uint64_t> running_{0};
    std::atomic<bool> stop_{false};
    std::int32_t pendingStep_ = 0;
    T pendingRequest_{};
    bool hasPending_ = false;
    mutable std::mutex mutex_;
    std::condition_variable idle_;
    RenderJobStarter startJob_;
};

} // namespace lumivant
