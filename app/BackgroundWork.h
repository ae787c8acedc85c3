#pragma once
// The one owner of the work the program runs off the GUI thread. Every job and thread the program
// starts is started here, so that the exit can stop all of it and wait for it within a bound.
//
// Its workers are made once, by the thread that makes the owner (the program's: the main thread,
// first thing in main()): a bounded set at the program's priority and a set lowered for life (a
// thread of its own lowers itself once; an unprivileged thread can never raise itself again). No
// worker ever makes a thread, so none inherits a lowered nice value, and none is made while the
// program leaves.
//
// Per-request work (a listing, a preview load, a histogram) runs in a lane: a named queue, held by
// the object that asks, served by the workers of the lane's priority:
//
//   BackgroundLane loads_{"[Browser] preview load", BackgroundLane::Kind::newestWins};
//   loads_.post([link](std::stop_token stop) { ... if (!stop.stop_requested()) deliver ...; });
//
// A lane runs its jobs one at a time, in the order posted. A lane of kind newestWins holds at most
// one waiting request: a new one replaces it (the replaced job is dropped unrun) and raises the
// stop token of every older request, the running one too. So a request's token tells, on any thread,
// whether a newer request (or cancel(), the lane's end, the owner's stop) has overtaken it: a
// result posted to the GUI thread checks it there and is never applied once overtaken. A lane of
// kind newestWinsPerKey does the same for each key (a list's lane keyed by its cells: a cell's new
// request overtakes only that cell's older one, and cancel(key) withdraws a cell that left the
// view); its jobs of different keys run side by side on the lane's workers, in the order posted,
// and a key's request waits for the key's older one, stopped, to end.
// queue() puts many short jobs (the thumbnails' conversions) on the normal workers, taken after the
// lanes'.
//
// start() and startService() are for work that may wait for other work, which a bounded set could
// leave waiting forever: the render sequences' jobs (whose steps wait for one another), the
// previews and releases that wait for a renderer, and long-lived services (the catalog write
// queue, the memory pool's idle release, device preparation, the batch export, the parallel
// loop's threads). A service has a thread of its own, which ends with it. A job's thread is kept
// and reused: a job takes an idle one, else a new one is made by the thread that asks, and a thread
// idle for a while ends; so a job leaves no state on its thread but what a scope of its own
// restores. Only threads at the program's priority ask for them: a lowered worker's request is
// refused at once and logged (its thread would be lowered for life).
//
// Every job gets a stop token that stop() raises: a job that waits for something long wakes on it
// (std::stop_callback, or a condition_variable_any wait given the token) and returns. After stop()
// nothing new starts (start, queue and post refuse it at once and the job is dropped unrun), and
// what waits in the queue and the lanes is dropped. waitUntilIdle waits on a condition, never by
// polling. What a job throws is logged. A process forked from the program has none of its
// threads: a child runs no program code but exec. Any thread.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>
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
    enum class Priority : std::size_t { normal, lowered };

    // Makes the workers here, on the calling thread: `normalThreads` serve the normal lanes and
    // queue(), `loweredThreads` the lowered lanes (0: one per core, each).
    explicit BackgroundWork(std::size_t normalThreads = 0, std::size_t loweredThreads = 0);
    // Stops and waits for every job (an owner is destroyed only once its work has ended).
    ~BackgroundWork();
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    // The program's owner. Never destroyed: work still running at a forced exit may reach it.
    static BackgroundWork& program();

    // Runs the job at once on a kept thread (see above). `what` names it in the log. Refused, logged,
    // after stop() and when asked for by a lowered worker: the job is dropped unrun and the handle
    // is not started (it counts as ended). When no thread can be had it throws.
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
    // The lowered lanes' jobs running or waiting (the thumbnails' loads), and the wait for none.
    std::size_t loweredWork() const;
    bool waitForLoweredWork(std::chrono::milliseconds limit) const;
    // The names of the jobs running or queued, for the log.
    std::vector<std::string> running() const;

private:
    friend class BackgroundLane;
    BackgroundJob startJob(std::string what, Job job, bool service);

    struct Shared; // outlives this object while a thread of it still ends
    std::shared_ptr<Shared> shared_;
    std::vector<std::thread> workers_; // joined at the end
};

// A named queue on the owner's workers of its priority (see the top of this file): its jobs run one
// at a time, in order (a newestWinsPerKey lane's one at a time per key). An object holds it; its end drops what waits, raises the stop of what runs and, with
// End::waits (jobs that use the object), waits for it; with End::leaves (jobs that hold what they
// use) the running job ends on its worker, still waited for by the exit.
class BackgroundLane {
public:
    enum class Kind {
        inOrder,    // every job posted runs
        newestWins, // at most one waits; a new request replaces it and stops the older ones
        newestWinsPerKey, // as newestWins for each key, the keys' jobs side by side
    };
    using Key = const void*;
    enum class End { waits, leaves };

    explicit BackgroundLane(std::string what, Kind kind = Kind::inOrder, End end = End::waits,
                            BackgroundWork& owner = BackgroundWork::program(),
                            BackgroundWork::Priority priority = BackgroundWork::Priority::normal);
    ~BackgroundLane();
    BackgroundLane(const BackgroundLane&) = delete;
    BackgroundLane& operator=(const BackgroundLane&) = delete;

    // False (the job dropped unrun) once the owner is stopped. A newestWinsPerKey lane takes the
    // key's form.
    bool post(BackgroundWork::Job job);
    bool post(Key key, BackgroundWork::Job job);
    // Drops what waits and raises the stop of every request posted so far (a newest-wins lane's
    // results in flight are then stale too); of the key's requests only.
    void cancel();
    void cancel(Key key);

private:
    friend class BackgroundWork;
    friend struct BackgroundWork::Shared;
    struct State;
    std::shared_ptr<State> state_;
    bool waitsAtEnd_ = true;
};

} // namespace lumivant
