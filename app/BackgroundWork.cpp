#include "app/BackgroundWork.h"

#include "app/Log.h"
#include "app/ProcessCores.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <limits>
#include <map>
#include <optional>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace lumivant {

namespace {
constexpr std::string_view kBackgroundWorkTag = "[Background]";

// A job's failures end in the log, never the process nor the thread that runs it (a lane's next
// job runs after it); what it holds goes before it counts as ended.
void runJob(const std::string& what, BackgroundWork::Job& job, std::stop_token stop) {
    try {
        job(std::move(stop));
    } catch (const std::exception& e) {
        log(levels::error, kBackgroundWorkTag, what, "failed:", e.what());
    } catch (...) {
        log(levels::error, kBackgroundWorkTag, what, "failed: unknown exception");
    }
    job = nullptr;
}

// Set on a worker the owner lowered: a thread it made would inherit the lowered nice value, which
// an unprivileged thread can never raise again, so it asks for none.
thread_local bool tLowered = false;

void lowerThisThread() {
    // Linux keeps a nice value per thread; raising it takes no privilege. A failure leaves the
    // thread at the program's priority.
    constexpr int kLoweredNice = 10;
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kLoweredNice);
    tLowered = true;
}

// A kept thread with nothing to do ends after this long; a burst of jobs finds it still there.
constexpr auto kKeptIdle = std::chrono::seconds(30);
} // namespace

struct BackgroundJob::State {
    std::stop_source source;
    mutable std::mutex mutex;
    mutable std::condition_variable endedNow;
    bool ended = false;
};

void BackgroundJob::requestStop() const {
    if (state_) state_->source.request_stop();
}

bool BackgroundJob::ended() const {
    if (!state_) return true;
    std::lock_guard lock(state_->mutex);
    return state_->ended;
}

void BackgroundJob::wait() const {
    if (!state_) return;
    std::unique_lock lock(state_->mutex);
    state_->endedNow.wait(lock, [this] { return state_->ended; });
}

struct BackgroundLane::State {
    std::shared_ptr<BackgroundWork::Shared> owner;
    std::string what;
    Kind kind = Kind::inOrder;
    std::size_t priority = 0;
    struct Request {
        BackgroundWork::Job job;
        std::stop_source source;
        Key key = nullptr;
    };
    // Guarded by the owner's mutex:
    std::deque<Request> waiting;
    // The requests whose stop a newer request or cancel() raises: those not yet ended, and for a
    // newest-wins lane the newest (of each key) even once ended (its result may be on its way).
    std::vector<std::pair<Key, std::stop_source>> posted;
    std::size_t running = 0;      // of its jobs, those a worker runs
    std::vector<Key> runningKeys; // a newestWinsPerKey lane's: the keys of those
    bool ready = false;           // in the owner's ready list

    std::size_t mostRunning() const {
        return kind == Kind::newestWinsPerKey ? std::numeric_limits<std::size_t>::max() : 1;
    }

    // The request a worker may take now: the first waiting, but in a newestWinsPerKey lane the
    // first whose key has none running (a key's request waits for its older one, stopped, to end:
    // a load that cannot be cut short never runs twice for one key).
    std::deque<Request>::iterator nextRunnable() {
        if (kind != Kind::newestWinsPerKey) return waiting.begin();
        return std::ranges::find_if(waiting, [&](const Request& request) {
            return std::ranges::find(runningKeys, request.key) == runningKeys.end();
        });
    }

    // Raises the stop of every request posted so far (of the key's, given one); what waits goes
    // to `dropped`.
    void overtakeLocked(std::deque<Request>& dropped, std::optional<Key> only = std::nullopt) {
        const auto overtaken = [&](Key key) { return !only || key == *only; };
        for (auto at = waiting.begin(); at != waiting.end();) {
            if (!overtaken(at->key)) {
                ++at;
                continue;
            }
            dropped.push_back(std::move(*at));
            at = waiting.erase(at);
        }
        std::erase_if(posted, [&](std::pair<Key, std::stop_source>& request) {
            if (!overtaken(request.first)) return false;
            request.second.request_stop();
            return true;
        });
    }
};

struct BackgroundWork::Shared {
    mutable std::mutex mutex;
    mutable std::condition_variable idle;
    std::array<std::condition_variable, 2> workAvailable; // for each priority's idle workers
    std::condition_variable laneEnded;                    // a lane's job ended
    struct Running {
        std::string what;
        std::stop_source source;
        bool service = false;
        bool lowered = false;
    };
    using Lane = BackgroundLane::State;
    // Guarded by mutex:
    bool stopped = false;
    std::uint64_t nextId = 0;
    std::map<std::uint64_t, Running> running;
    std::deque<std::pair<std::string, Job>> queued;
    std::array<std::deque<std::shared_ptr<Lane>>, 2> readyLanes; // of each priority: a job waits, room to run it
    std::set<Lane*> lanes;                                       // every lane whose holder has not ended it
    std::size_t workers = 0;  // the workers not yet ended
    std::size_t services = 0; // of `running`
    std::size_t lowered = 0;  // of `running`

    // start()'s jobs run on kept threads: a job goes to an idle one, or to a new one. No bound:
    // such jobs may wait for one another (the renderer's steps do), and a bounded set could hold
    // them all waiting.
    struct Handed {
        std::uint64_t id;
        std::string what;
        Job job;
        std::shared_ptr<BackgroundJob::State> end;
    };
    std::deque<Handed> handed; // taken by the idle kept threads
    std::size_t idleKept = 0;
    std::condition_variable keptWake;
    std::size_t keptThreads = 0; // until they end

    bool noLaneReadyLocked() const { return readyLanes[0].empty() && readyLanes[1].empty(); }
    bool idleLocked() const { return running.empty() && queued.empty() && noLaneReadyLocked(); }
    bool jobsIdleLocked() const { return running.size() == services && queued.empty() && noLaneReadyLocked(); }
    bool loweredIdleLocked() const { return lowered == 0 && readyLanes[1].empty() && loweredWaitingLocked() == 0; }
    std::size_t loweredWaitingLocked() const {
        std::size_t waiting = 0;
        for (const Lane* lane : lanes) waiting += lane->priority == 1 ? lane->waiting.size() : 0;
        return waiting;
    }

    std::uint64_t enter(std::string what, std::stop_source source, bool service = false, bool low = false) {
        const std::uint64_t id = nextId++;
        running.emplace(id, Running{std::move(what), std::move(source), service, low});
        services += service ? 1 : 0;
        lowered += low ? 1 : 0;
        return id;
    }

    void leave(std::uint64_t id) {
        const auto found = running.find(id);
        services -= found->second.service ? 1 : 0;
        lowered -= found->second.lowered ? 1 : 0;
        running.erase(found);
        if (jobsIdleLocked() || lowered == 0) idle.notify_all();
    }

    // A kept thread: runs the job it was made for, then each job handed to the idle ones, until it
    // has idled kKeptIdle or the owner stops with nothing handed. A service's thread ends with it:
    // it may leave state of its own on its thread (the write queue does).
    static void keep(const std::shared_ptr<Shared>& shared, Handed first, bool service) {
        Handed handed = std::move(first);
        std::unique_lock lock(shared->mutex, std::defer_lock);
        for (;;) {
            runJob(handed.what, handed.job, handed.end->source.get_token());
            markEnded(*handed.end);
            lock.lock();
            // Idle as the job leaves: one who waited for the jobs' end finds this thread free.
            shared->leave(handed.id);
            if (service) break;
            ++shared->idleKept;
            shared->keptWake.wait_for(lock, kKeptIdle, [&] { return !shared->handed.empty() || shared->stopped; });
            --shared->idleKept;
            if (shared->handed.empty()) break;
            handed = std::move(shared->handed.front());
            shared->handed.pop_front();
            lock.unlock();
        }
        --shared->keptThreads;
        shared->idle.notify_all();
    }

    static void markEnded(BackgroundJob::State& end) {
        {
            std::lock_guard lock(end.mutex);
            end.ended = true;
        }
        end.endedNow.notify_all();
    }

    // The lane's waiting requests dropped and those posted stopped (of the key's, given one); off
    // the ready list once nothing of it waits.
    void withdrawLocked(const std::shared_ptr<Lane>& lane, std::deque<Lane::Request>& dropped,
                        std::optional<BackgroundLane::Key> only = std::nullopt) {
        lane->overtakeLocked(dropped, only);
        if (lane->ready && lane->nextRunnable() == lane->waiting.end()) {
            lane->ready = false;
            std::erase(readyLanes[lane->priority], lane);
        }
        if (jobsIdleLocked() || lowered == 0) idle.notify_all();
    }

    // In line for a worker of its priority while a job of it waits and it may run one more.
    void readyLocked(const std::shared_ptr<Lane>& lane) {
        if (lane->running >= lane->mostRunning() || lane->ready || lane->nextRunnable() == lane->waiting.end()) return;
        lane->ready = true;
        readyLanes[lane->priority].push_back(lane);
        workAvailable[lane->priority].notify_one();
    }

    // A worker: the lanes' jobs of its priority first (each a request someone waits for), then, at
    // the program's priority, the queue's; waits for more until the stop.
    static void serve(const std::shared_ptr<Shared>& shared, std::size_t priority) {
        if (priority == static_cast<std::size_t>(Priority::lowered)) lowerThisThread();
        std::unique_lock lock(shared->mutex);
        std::deque<std::shared_ptr<Lane>>& ready = shared->readyLanes[priority];
        while (!shared->stopped) {
            if (!ready.empty()) {
                const std::shared_ptr<Lane> lane = std::move(ready.front());
                ready.pop_front();
                lane->ready = false;
                const auto next = lane->nextRunnable();
                Lane::Request request = std::move(*next);
                lane->waiting.erase(next);
                ++lane->running;
                lane->runningKeys.push_back(request.key);
                shared->readyLocked(lane); // more of it may run beside this job: back in line
                const std::uint64_t id = shared->enter(lane->what, request.source, false, priority != 0);
                lock.unlock();
                runJob(lane->what, request.job, request.source.get_token());
                lock.lock();
                if (lane->kind == BackgroundLane::Kind::inOrder) {
                    std::erase_if(lane->posted, [&](const auto& posted) { return posted.second == request.source; });
                }
                --lane->running;
                lane->runningKeys.erase(std::ranges::find(lane->runningKeys, request.key));
                if (!shared->stopped) shared->readyLocked(lane);
                shared->laneEnded.notify_all();
                shared->leave(id);
                continue;
            }
            if (priority == 0 && !shared->queued.empty()) {
                auto [what, job] = std::move(shared->queued.front());
                shared->queued.pop_front();
                const std::stop_source source;
                const std::uint64_t id = shared->enter(what, source);
                lock.unlock();
                runJob(what, job, source.get_token());
                lock.lock();
                shared->leave(id);
                continue;
            }
            shared->workAvailable[priority].wait(lock);
        }
        --shared->workers;
        shared->idle.notify_all();
    }
};

BackgroundWork::BackgroundWork(std::size_t normalThreads, std::size_t loweredThreads)
    : shared_(std::make_shared<Shared>()) {
    const auto cores = static_cast<std::size_t>(processCores());
    const std::array<std::size_t, 2> counts{normalThreads > 0 ? normalThreads : cores,
                                            loweredThreads > 0 ? loweredThreads : cores};
    for (std::size_t priority = 0; priority < counts.size(); ++priority) {
        for (std::size_t i = 0; i < counts[priority]; ++i) {
            {
                std::lock_guard lock(shared_->mutex);
                ++shared_->workers;
            }
            try {
                std::thread worker([shared = shared_, priority] { Shared::serve(shared, priority); });
                // Named, so that a look at the process's threads tells the workers apart.
                ::pthread_setname_np(worker.native_handle(), priority == 0 ? "lv-worker" : "lv-lowered");
                workers_.push_back(std::move(worker));
            } catch (...) {
                {
                    std::lock_guard lock(shared_->mutex);
                    --shared_->workers;
                }
                if (i > 0) break; // fewer workers share the work
                // None of a priority: its lanes would never run.
                stop();
                for (std::thread& made : workers_) made.join();
                throw;
            }
        }
    }
}

BackgroundWork::~BackgroundWork() {
    stop();
    std::unique_lock lock(shared_->mutex);
    shared_->idle.wait(lock, [this] {
        return shared_->idleLocked() && shared_->workers == 0 && shared_->keptThreads == 0;
    });
    lock.unlock();
    for (std::thread& worker : workers_) worker.join();
}

BackgroundWork& BackgroundWork::program() {
    static BackgroundWork* const work = new BackgroundWork;
    return *work;
}

BackgroundJob BackgroundWork::start(std::string what, Job job) {
    return startJob(std::move(what), std::move(job), false);
}

BackgroundJob BackgroundWork::startService(std::string what, Job job) {
    return startJob(std::move(what), std::move(job), true);
}

BackgroundJob BackgroundWork::startJob(std::string what, Job job, bool service) {
    BackgroundJob handle;
    handle.state_ = std::make_shared<BackgroundJob::State>();
    std::unique_lock lock(shared_->mutex);
    if (shared_->stopped || tLowered) {
        lock.unlock(); // the job goes outside the lock
        log(levels::warning, kBackgroundWorkTag, what, "not started:",
            tLowered ? "asked for by a lowered worker" : "the program leaves");
        return {};
    }
    const std::uint64_t id = shared_->enter(what, handle.state_->source, service);
    Shared::Handed handed{id, std::move(what), std::move(job), handle.state_};
    if (!service && shared_->handed.size() < shared_->idleKept) {
        shared_->handed.push_back(std::move(handed));
        shared_->keptWake.notify_one();
        return handle;
    }
    ++shared_->keptThreads;
    lock.unlock();
    try {
        std::thread([shared = shared_, handed = std::move(handed), service]() mutable {
            Shared::keep(shared, std::move(handed), service);
        }).detach();
    } catch (...) {
        Shared::markEnded(*handle.state_);
        std::lock_guard relock(shared_->mutex);
        --shared_->keptThreads;
        shared_->leave(id);
        shared_->idle.notify_all();
        throw;
    }
    return handle;
}

bool BackgroundWork::queue(std::string what, Job job) {
    std::unique_lock lock(shared_->mutex);
    if (shared_->stopped) {
        lock.unlock(); // the job goes outside the lock
        return false;
    }
    shared_->queued.emplace_back(std::move(what), std::move(job));
    shared_->workAvailable[0].notify_one();
    return true;
}

void BackgroundWork::stop() {
    std::deque<std::pair<std::string, Job>> dropped; // let go outside the lock
    std::deque<BackgroundLane::State::Request> droppedRequests;
    std::vector<std::stop_source> running;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stopped = true;
        dropped.swap(shared_->queued);
        for (BackgroundLane::State* lane : shared_->lanes) {
            lane->overtakeLocked(droppedRequests);
            lane->ready = false;
        }
        for (auto& ready : shared_->readyLanes) ready.clear();
        for (const auto& [id, job] : shared_->running) running.push_back(job.source);
        for (auto& available : shared_->workAvailable) available.notify_all();
        shared_->keptWake.notify_all();
        shared_->idle.notify_all();
    }
    for (std::stop_source& source : running) source.request_stop();
}

bool BackgroundWork::stopping() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->stopped;
}

bool BackgroundWork::waitUntilIdle(std::chrono::milliseconds limit) const {
    std::unique_lock lock(shared_->mutex);
    return shared_->idle.wait_for(lock, limit, [this] { return shared_->idleLocked(); });
}

bool BackgroundWork::waitForJobs(std::chrono::milliseconds limit) const {
    std::unique_lock lock(shared_->mutex);
    return shared_->idle.wait_for(lock, limit, [this] { return shared_->jobsIdleLocked(); });
}

std::size_t BackgroundWork::loweredWork() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->lowered + shared_->loweredWaitingLocked();
}

bool BackgroundWork::waitForLoweredWork(std::chrono::milliseconds limit) const {
    std::unique_lock lock(shared_->mutex);
    return shared_->idle.wait_for(lock, limit, [this] { return shared_->loweredIdleLocked(); });
}

std::vector<std::string> BackgroundWork::running() const {
    std::lock_guard lock(shared_->mutex);
    std::vector<std::string> names;
    for (const auto& [id, job] : shared_->running) names.push_back(job.what);
    for (const auto& [what, job] : shared_->queued) names.push_back(what);
    for (const BackgroundLane::State* lane : shared_->lanes) names.insert(names.end(), lane->waiting.size(), lane->what);
    return names;
}

BackgroundLane::BackgroundLane(std::string what, Kind kind, End end, BackgroundWork& owner,
                               BackgroundWork::Priority priority)
    : state_(std::make_shared<State>()) {
    state_->owner = owner.shared_;
    state_->what = std::move(what);
    state_->kind = kind;
    state_->priority = static_cast<std::size_t>(priority);
    std::lock_guard lock(state_->owner->mutex);
    state_->owner->lanes.insert(state_.get());
    waitsAtEnd_ = end == End::waits;
}

BackgroundLane::~BackgroundLane() {
    std::deque<State::Request> dropped; // let go outside the lock
    BackgroundWork::Shared& owner = *state_->owner;
    std::unique_lock lock(owner.mutex);
    owner.lanes.erase(state_.get());
    owner.withdrawLocked(state_, dropped);
    if (waitsAtEnd_) owner.laneEnded.wait(lock, [this] { return state_->running == 0; });
}

bool BackgroundLane::post(BackgroundWork::Job job) { return post(nullptr, std::move(job)); }

bool BackgroundLane::post(Key key, BackgroundWork::Job job) {
    std::deque<State::Request> dropped; // let go outside the lock
    const std::shared_ptr<BackgroundWork::Shared>& owner = state_->owner;
    std::unique_lock lock(owner->mutex);
    if (owner->stopped) {
        lock.unlock(); // the job goes outside the lock
        return false;
    }
    if (state_->kind == Kind::newestWins) state_->overtakeLocked(dropped);
    if (state_->kind == Kind::newestWinsPerKey) state_->overtakeLocked(dropped, key);
    State::Request request{std::move(job), std::stop_source(), key};
    state_->posted.emplace_back(key, request.source);
    state_->waiting.push_back(std::move(request));
    owner->readyLocked(state_);
    return true;
}

void BackgroundLane::cancel() {
    std::deque<State::Request> dropped; // let go outside the lock
    std::lock_guard lock(state_->owner->mutex);
    state_->owner->withdrawLocked(state_, dropped);
}

void BackgroundLane::cancel(Key key) {
    std::deque<State::Request> dropped; // let go outside the lock
    std::lock_guard lock(state_->owner->mutex);
    state_->owner->withdrawLocked(state_, dropped, key);
}

} // namespace lumivant
