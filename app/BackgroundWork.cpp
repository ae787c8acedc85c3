#include "app/BackgroundWork.h"

#include "app/Log.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <map>
#include <set>
#include <mutex>
#include <thread>
#include <utility>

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
    struct Request {
        BackgroundWork::Job job;
        std::stop_source source;
    };
    // Guarded by the owner's mutex:
    std::deque<Request> waiting;
    // The requests whose stop a newer request or cancel() raises: those not yet ended, and for a
    // newest-wins lane the newest even once ended (its result may be on its way).
    std::vector<std::stop_source> posted;
    bool running = false;                 // a worker runs one of its jobs
    bool ready = false;                   // in the owner's ready list

    // Raises the stop of every request posted so far; what waits goes to `dropped`.
    void overtakeLocked(std::deque<Request>& dropped) {
        for (Request& request : waiting) dropped.push_back(std::move(request));
        waiting.clear();
        for (std::stop_source& source : posted) source.request_stop();
        posted.clear();
    }
};

struct BackgroundWork::Shared {
    mutable std::mutex mutex;
    mutable std::condition_variable idle;
    std::condition_variable workAvailable; // for the pool's idle workers
    std::condition_variable laneEnded;     // a lane's job ended
    struct Running {
        std::string what;
        std::stop_source source;
        bool service = false;
    };
    using Lane = BackgroundLane::State;
    // Guarded by mutex:
    bool stopped = false;
    std::uint64_t nextId = 0;
    std::map<std::uint64_t, Running> running;
    std::deque<std::pair<std::string, Job>> queued;
    std::deque<std::shared_ptr<Lane>> readyLanes; // lanes with a job waiting and none running
    std::set<Lane*> lanes;                        // every lane whose holder has not ended it
    std::size_t sharedThreads = 0; // the most workers of the pool
    std::size_t workers = 0;       // the pool's threads
    std::size_t idleWorkers = 0;   // of them, waiting for work
    std::size_t services = 0;      // of `running`

    bool idleLocked() const { return running.empty() && queued.empty() && readyLanes.empty(); }
    bool jobsIdleLocked() const { return running.size() == services && queued.empty() && readyLanes.empty(); }

    std::uint64_t enter(std::string what, std::stop_source source, bool service = false) {
        const std::uint64_t id = nextId++;
        running.emplace(id, Running{std::move(what), std::move(source), service});
        services += service ? 1 : 0;
        return id;
    }

    void leave(std::uint64_t id) {
        const auto found = running.find(id);
        services -= found->second.service ? 1 : 0;
        running.erase(found);
        if (jobsIdleLocked()) idle.notify_all();
    }

    // Called with work just added: an idle worker takes it, or a new one while under the bound.
    static void wake(const std::shared_ptr<Shared>& shared, std::unique_lock<std::mutex>& lock) {
        if (shared->queued.size() + shared->readyLanes.size() <= shared->idleWorkers ||
            shared->workers >= shared->sharedThreads) {
            shared->workAvailable.notify_one();
            return;
        }
        ++shared->workers;
        lock.unlock();
        try {
            std::thread([shared] { serve(shared); }).detach();
        } catch (...) {
            lock.lock();
            --shared->workers;
            if (shared->workers == 0) { // nothing would ever take the work
                std::deque<std::pair<std::string, Job>> dropped;
                dropped.swap(shared->queued);
                for (const std::shared_ptr<Lane>& lane : shared->readyLanes) {
                    std::deque<Lane::Request> lost;
                    lane->overtakeLocked(lost);
                    lane->ready = false;
                }
                shared->readyLanes.clear();
                shared->idle.notify_all();
                lock.unlock();
            }
            throw;
        }
    }

    // The lane's waiting requests dropped and every one posted stopped; off the ready list.
    void withdrawLocked(const std::shared_ptr<Lane>& lane, std::deque<Lane::Request>& dropped) {
        lane->overtakeLocked(dropped);
        if (!lane->ready) return;
        lane->ready = false;
        std::erase(readyLanes, lane);
        if (jobsIdleLocked()) idle.notify_all();
    }

    void readyLocked(const std::shared_ptr<Lane>& lane) {
        if (lane->running || lane->ready || lane->waiting.empty()) return;
        lane->ready = true;
        readyLanes.push_back(lane);
    }

    // A worker of the pool: the lanes' jobs first (each a request someone waits for), then the
    // queue's; waits for more until the stop.
    static void serve(const std::shared_ptr<Shared>& shared) {
        std::unique_lock lock(shared->mutex);
        while (!shared->stopped) {
            if (!shared->readyLanes.empty()) {
                const std::shared_ptr<Lane> lane = std::move(shared->readyLanes.front());
                shared->readyLanes.pop_front();
                lane->ready = false;
                Lane::Request request = std::move(lane->waiting.front());
                lane->waiting.pop_front();
                lane->running = true;
                const std::uint64_t id = shared->enter(lane->what, request.source);
                lock.unlock();
                runJob(lane->what, request.job, request.source.get_token());
                lock.lock();
                if (lane->kind == BackgroundLane::Kind::inOrder) std::erase(lane->posted, request.source);
                lane->running = false;
                if (!shared->stopped) shared->readyLocked(lane);
                shared->laneEnded.notify_all();
                shared->leave(id);
                continue;
            }
            if (!shared->queued.empty()) {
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
            ++shared->idleWorkers;
            shared->workAvailable.wait(lock);
            --shared->idleWorkers;
        }
        --shared->workers;
        shared->idle.notify_all();
    }
};

BackgroundWork::BackgroundWork(std::size_t sharedThreads) : shared_(std::make_shared<Shared>()) {
    shared_->sharedThreads =
        sharedThreads > 0 ? sharedThreads : std::max<std::size_t>(1, std::thread::hardware_concurrency());
}

BackgroundWork::~BackgroundWork() {
    stop();
    std::unique_lock lock(shared_->mutex);
    shared_->idle.wait(lock, [this] { return shared_->idleLocked() && shared_->workers == 0; });
}

BackgroundWork& BackgroundWork::program() {
    static BackgroundWork* const work = new BackgroundWork;
    return *work;
}

BackgroundJob BackgroundWork::start(std::string what, Job job) { return startJob(std::move(what), std::move(job), false); }

BackgroundJob BackgroundWork::startService(std::string what, Job job) {
    return startJob(std::move(what), std::move(job), true);
}

BackgroundJob BackgroundWork::startJob(std::string what, Job job, bool service) {
    BackgroundJob handle;
    handle.state_ = std::make_shared<BackgroundJob::State>();
    std::uint64_t id = 0;
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->stopped) return {};
        id = shared_->enter(what, handle.state_->source, service);
    }
    try {
        std::thread([shared = shared_, id, what = std::move(what), job = std::move(job),
                     end = handle.state_]() mutable {
            runJob(what, job, end->source.get_token());
            {
                std::lock_guard lock(end->mutex);
                end->ended = true;
            }
            end->endedNow.notify_all();
            std::lock_guard lock(shared->mutex);
            shared->leave(id);
        }).detach();
    } catch (...) {
        std::lock_guard lock(shared_->mutex);
        shared_->leave(id);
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
    Shared::wake(shared_, lock);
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
        shared_->readyLanes.clear();
        for (const auto& [id, job] : shared_->running) running.push_back(job.source);
        shared_->workAvailable.notify_all();
        if (shared_->jobsIdleLocked()) shared_->idle.notify_all();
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

std::vector<std::string> BackgroundWork::running() const {
    std::lock_guard lock(shared_->mutex);
    std::vector<std::string> names;
    for (const auto& [id, job] : shared_->running) names.push_back(job.what);
    for (const auto& [what, job] : shared_->queued) names.push_back(what);
    for (const BackgroundLane::State* lane : shared_->lanes) names.insert(names.end(), lane->waiting.size(), lane->what);
    return names;
}

BackgroundLane::BackgroundLane(std::string what, Kind kind, End end, BackgroundWork& owner)
    : state_(std::make_shared<State>()) {
    state_->owner = owner.shared_;
    state_->what = std::move(what);
    state_->kind = kind;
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
    if (waitsAtEnd_) owner.laneEnded.wait(lock, [this] { return !state_->running; });
}

bool BackgroundLane::post(BackgroundWork::Job job) {
    std::deque<State::Request> dropped;
    const std::shared_ptr<BackgroundWork::Shared>& owner = state_->owner;
    std::unique_lock lock(owner->mutex);
    if (owner->stopped) {
        lock.unlock(); // the job goes outside the lock
        return false;
    }
    if (state_->kind == Kind::newestWins) state_->overtakeLocked(dropped);
    State::Request request{std::move(job), std::stop_source()};
    state_->posted.push_back(request.source);
    state_->waiting.push_back(std::move(request));
    owner->readyLocked(state_);
    if (state_->ready) BackgroundWork::Shared::wake(owner, lock);
    return true;
}

void BackgroundLane::cancel() {
    std::deque<State::Request> dropped; // let go outside the lock
    std::lock_guard lock(state_->owner->mutex);
    state_->owner->withdrawLocked(state_, dropped);
}

} // namespace lumivant
