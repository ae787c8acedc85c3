#pragma once
// The one owner of the work the program runs off the GUI thread. Every job and thread the program
// starts is started here, so that the exit can stop all of it and wait for it within a bound:
//
//   BackgroundWork::program().start("[Browser] preview load", [](std::stop_token stop) { ... });
//
// A job runs on a thread of its own (start) or, for many short ones such as the thumbnails'
// conversions, on one of a few shared threads in the order given (queue). Each gets a stop token
// that stop() raises (and, for a job of its own, its BackgroundJob): a job that waits for something long wakes on it (std::stop_callback, or a
// condition_variable_any wait given the token) and returns. After stop() nothing new starts (start
// and queue refuse it and the job is dropped unrun). waitUntilIdle waits on a condition, never by
// polling. What a job throws is logged. Any thread.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace lumivant {

// One job started on a thread of its own, to stop (its token's stop requested) and to wait for its
// end (once its function has returned and let go of what it held): a thread an object owns, ended
// when the object goes. A job never started (the program leaving) counts as ended.
class BackgroundJob {
public:
    bool started() const { return state_ != nullptr; }
    bool ended() const;
    void requestStop() const;
    void wait() const;

private:
    friend class BackgroundWork;
    struct State;
    std::shared_ptr<State> state_;
};

// A job of its own that an object holds as it would a std::jthread: assigning another job to it, or
// its end, stops the job it held and waits for it.
class BackgroundThread {
public:
    BackgroundThread() = default;
    BackgroundThread(BackgroundJob job) : job_(std::move(job)) {} // NOLINT: made from start()
    BackgroundThread(BackgroundThread&& other) noexcept : job_(std::exchange(other.job_, {})) {}
    BackgroundThread& operator=(BackgroundThread&& other) noexcept {
        end();
        job_ = std::exchange(other.job_, {});
        return *this;
    }
    ~BackgroundThread() { end(); }
    // Started and not yet returned.
    bool running() const { return job_.started() && !job_.ended(); }

private:
    void end() {
        job_.requestStop();
        job_.wait();
    }
    BackgroundJob job_;
};

class BackgroundWork {
public:
    using Job = std::move_only_function<void(std::stop_token)>;

    // `sharedThreads`: at most this many threads serve queue() (0: one per core).
    explicit BackgroundWork(std::size_t sharedThreads = 0);
    // Stops and waits for every job (an owner is destroyed only once its work has ended).
    ~BackgroundWork();
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    // The program's owner. Never destroyed: work still running at a forced exit may reach it.
    static BackgroundWork& program();

    // Runs the job on a new thread. `what` names it in the log. Not started after stop().
    BackgroundJob start(std::string what, Job job);
    // As start, for a thread that serves until its token's stop (a pool's thread, an idle release):
    // waitForJobs does not wait for it.
    BackgroundJob startService(std::string what, Job job);
    // Runs the job on a shared thread once the jobs queued before it have been taken. False after stop().
    bool queue(std::string what, Job job);

    // Raises every job's stop token, drops the queued jobs not yet taken, takes no new ones.
    void stop();
    bool stopping() const;
    // True once nothing runs or waits in the queue, within the limit (services end once stopped).
    bool waitUntilIdle(std::chrono::milliseconds limit) const;
    // True once no job but the services runs or waits in the queue, within the limit.
    bool waitForJobs(std::chrono::milliseconds limit) const;
    // The names of the jobs running or queued, for the log.
    std::vector<std::string> running() const;

private:
    BackgroundJob startJob(std::string what, Job job, bool service);

    struct Shared; // outlives this object while a thread of it still ends
    std::shared_ptr<Shared> shared_;
};

// Jobs that must not overlap (a folder's listings), one at a time in the order posted, on jobs of
// the program's owner: a lane an object holds. Its end waits for every job posted to it.
class BackgroundLane {
public:
    explicit BackgroundLane(std::string what);
    ~BackgroundLane();
    BackgroundLane(const BackgroundLane&) = delete;
    BackgroundLane& operator=(const BackgroundLane&) = delete;

    // False (the job dropped) once the program leaves.
    bool post(BackgroundWork::Job job);

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace lumivant
