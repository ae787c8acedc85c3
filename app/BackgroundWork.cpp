#include "app/BackgroundWork.h"

#include "app/Log.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <map>
#include <set>
#include <mutex>
#include <thread>
#include <utility>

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

// Set on a thread the owner lowered: a thread it makes would inherit the lowered nice value, which
// an unprivileged thread can never raise again.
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

    // start()'s jobs run on kept threads, one set per priority: a job goes to an idle one of its
    // priority, or to a new one. No bound: such jobs may wait for one another (the renderer's
    // steps do), and a bounded set could hold them all waiting.
    struct Handed {
        std::uint64_t id;
        std::string what;
        Job job;
        std::shared_ptr<BackgroundJob::State> end;
    };
    struct Kept {
        std::deque<Handed> handed; // taken by the idle threads
        std::size_t idle = 0;
        std::condition_variable wake;
    };
    std::array<Kept, 2> kept;
    // Thread-making asked by lowered threads, for the maker (a thread at the program's priority).
    struct Making {
        std::move_only_function<void()> body;
        std::move_only_function<void()> failed;
    };
    std::deque<Making> toMake;
    std::condition_variable makeWanted;
    std::size_t threads = 0; // the kept threads and the maker, until they end
    std::function<void(BackgroundWork::Moment)> seam; // set under the lock, before it is met
    // The process whose threads these counts are. A child forked from it has none of them: its
    // first call forgets them (else a job would be handed to an idle thread that is not there).
    pid_t process = ::getpid();
    bool maker = true; // the maker is a thread of this process

    void forgetForkedThreadsLocked() {
        if (process == ::getpid()) return;
        process = ::getpid();
        maker = false; // a lowered thread of the child makes its threads itself
        for (Kept& set : kept) {
            set.handed.clear();
            set.idle = 0;
        }
        toMake.clear();
        workers = 0;
        idleWorkers = 0;
        threads = 0;
        running.clear(); // the parent's jobs, which nothing here ends
        services = 0;
        for (Lane* lane : lanes) lane->running = false;
    }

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
        shared->forgetForkedThreadsLocked();
        if (shared->queued.size() + shared->readyLanes.size() <= shared->idleWorkers ||
            shared->workers >= shared->sharedThreads) {
            shared->workAvailable.notify_one();
            return;
        }
        ++shared->workers;
        lock.unlock();
        make(shared, [shared] { serve(shared); }, [shared] { workerNotMade(shared); });
    }

    static void workerNotMade(const std::shared_ptr<Shared>& shared) {
        std::deque<std::pair<std::string, Job>> dropped; // let go outside the lock
        std::deque<Lane::Request> lost;
        std::lock_guard lock(shared->mutex);
        --shared->workers;
        if (shared->workers > 0) return;
        // Nothing would ever take the work.
        dropped.swap(shared->queued);
        for (const std::shared_ptr<Lane>& lane : shared->readyLanes) {
            lane->overtakeLocked(lost);
            lane->ready = false;
        }
        shared->readyLanes.clear();
        shared->idle.notify_all();
    }

    // Makes a thread running `body`; false, with `failed` run, once the owner is stopped: nothing
    // starts after the stop, and the maker may have left (a thread queued to it would never be
    // made, nor its job ever end). A thread inherits its maker's nice value, so a lowered thread
    // hands the making to the maker; else it is made here, and a failure (no thread to be had)
    // runs `failed` and reaches the caller. Called without the lock, by a caller that has just
    // forgotten a forked parent's threads.
    static bool make(const std::shared_ptr<Shared>& shared, std::move_only_function<void()> body,
                     std::move_only_function<void()> failed) {
        {
            std::unique_lock lock(shared->mutex);
            // Under the lock the maker decides to leave by: it leaves only once stopped.
            if (shared->stopped) {
                lock.unlock();
                failed();
                return false;
            }
            if (tLowered && shared->maker) {
                shared->toMake.push_back({std::move(body), std::move(failed)});
                shared->makeWanted.notify_one();
                return true;
            }
        }
        try {
            std::thread(std::move(body)).detach();
        } catch (...) {
            failed();
            throw;
        }
        return true;
    }

    // The maker: makes the threads lowered threads ask for, until the stop and nothing is left.
    static void makeThreads(const std::shared_ptr<Shared>& shared) {
        std::unique_lock lock(shared->mutex);
        for (;;) {
            shared->makeWanted.wait(lock, [&] { return !shared->toMake.empty() || shared->stopped; });
            if (shared->toMake.empty()) break;
            Making making = std::move(shared->toMake.front());
            shared->toMake.pop_front();
            lock.unlock();
            try {
                std::thread(std::move(making.body)).detach();
            } catch (const std::exception& e) {
                log(levels::error, kBackgroundWorkTag, "No thread could be made:", e.what());
                making.failed();
            }
            lock.lock();
        }
        --shared->threads;
        shared->idle.notify_all();
        const auto seam = shared->seam;
        lock.unlock();
        if (seam) seam(BackgroundWork::Moment::makerLeft);
    }

    // A kept thread: runs the job it was made for, then each job handed to its priority's idle
    // threads, until it has idled kKeptIdle or the owner stops with nothing handed. A service's
    // thread ends with it: it may leave state of its own on its thread (the write queue does).
    static void keep(const std::shared_ptr<Shared>& shared, BackgroundWork::Priority priority, Handed handed,
                     bool service) {
        if (priority == BackgroundWork::Priority::lowered) lowerThisThread();
        Kept& kept = shared->kept[static_cast<std::size_t>(priority)];
        std::unique_lock lock(shared->mutex, std::defer_lock);
        for (;;) {
            runJob(handed.what, handed.job, handed.end->source.get_token());
            markEnded(*handed.end);
            lock.lock();
            // Idle as the job leaves: one who waited for the jobs' end finds this thread free.
            shared->leave(handed.id);
            if (service) break;
            ++kept.idle;
            kept.wake.wait_for(lock, kKeptIdle, [&] { return !kept.handed.empty() || shared->stopped; });
            --kept.idle;
            if (kept.handed.empty()) break;
            handed = std::move(kept.handed.front());
            kept.handed.pop_front();
            lock.unlock();
        }
        --shared->threads;
        shared->idle.notify_all();
    }

    static void markEnded(BackgroundJob::State& end) {
        {
            std::lock_guard lock(end.mutex);
            end.ended = true;
        }
        end.endedNow.notify_all();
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
    shared_->threads = 1;
    std::thread([shared = shared_] { Shared::makeThreads(shared); }).detach();
}

BackgroundWork::~BackgroundWork() {
    stop();
    std::unique_lock lock(shared_->mutex);
    shared_->idle.wait(lock, [this] { return shared_->idleLocked() && shared_->workers == 0 && shared_->threads == 0; });
}

BackgroundWork& BackgroundWork::program() {
    static BackgroundWork* const work = new BackgroundWork;
    return *work;
}

BackgroundJob BackgroundWork::start(std::string what, Job job, Priority priority) {
    return startJob(std::move(what), std::move(job), false, priority);
}

BackgroundJob BackgroundWork::startService(std::string what, Job job) {
    return startJob(std::move(what), std::move(job), true, Priority::normal);
}

BackgroundJob BackgroundWork::startJob(std::string what, Job job, bool service, Priority priority) {
    BackgroundJob handle;
    handle.state_ = std::make_shared<BackgroundJob::State>();
    std::unique_lock lock(shared_->mutex);
    if (shared_->stopped) {
        lock.unlock(); // the job goes outside the lock
        return {};
    }
    shared_->forgetForkedThreadsLocked();
    const std::uint64_t id = shared_->enter(what, handle.state_->source, service);
    Shared::Handed handed{id, std::move(what), std::move(job), handle.state_};
    Shared::Kept& kept = shared_->kept[static_cast<std::size_t>(priority)];
    if (!service && kept.handed.size() < kept.idle) {
        kept.handed.push_back(std::move(handed));
        kept.wake.notify_one();
        return handle;
    }
    ++shared_->threads;
    const auto seam = shared_->seam;
    lock.unlock();
    if (seam) seam(Moment::beforeMaking);
    const bool made = Shared::make(
        shared_,
        [shared = shared_, priority, handed = std::move(handed), service]() mutable {
            Shared::keep(shared, priority, std::move(handed), service);
        },
        [shared = shared_, id, end = handle.state_] {
            Shared::markEnded(*end);
            std::lock_guard lock(shared->mutex);
            --shared->threads;
            shared->leave(id);
            shared->idle.notify_all();
        });
    if (!made) return {}; // stopped meanwhile: refused, as after the stop, and counted as ended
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
        for (Shared::Kept& kept : shared_->kept) kept.wake.notify_all();
        shared_->makeWanted.notify_all();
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

void BackgroundWork::setSeamForTests(std::function<void(Moment)> seam) {
    std::lock_guard lock(shared_->mutex);
    shared_->seam = std::move(seam);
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
