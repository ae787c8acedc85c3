#include "app/BackgroundWork.h"

#include "app/Log.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <map>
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

struct BackgroundWork::Shared {
    mutable std::mutex mutex;
    mutable std::condition_variable idle;
    struct Running {
        std::string what;
        std::stop_source source;
        bool service = false;
    };
    // Guarded by mutex:
    bool stopped = false;
    std::uint64_t nextId = 0;
    std::map<std::uint64_t, Running> running;
    std::deque<std::pair<std::string, Job>> queued;
    std::size_t sharedThreads = 0; // the most that serve the queue
    std::size_t serving = 0;       // threads serving the queue now
    std::size_t services = 0;      // of `running`

    bool idleLocked() const { return running.empty() && queued.empty() && serving == 0; }
    bool jobsIdleLocked() const { return running.size() == services && queued.empty() && serving == 0; }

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

    static void serve(const std::shared_ptr<Shared>& shared) {
        std::unique_lock lock(shared->mutex);
        while (!shared->queued.empty()) {
            auto [what, job] = std::move(shared->queued.front());
            shared->queued.pop_front();
            const std::stop_source source;
            const std::uint64_t id = shared->enter(what, source);
            lock.unlock();
            runJob(what, job, source.get_token());
            lock.lock();
            shared->leave(id);
        }
        --shared->serving;
        if (shared->jobsIdleLocked()) shared->idle.notify_all();
    }
};

BackgroundWork::BackgroundWork(std::size_t sharedThreads) : shared_(std::make_shared<Shared>()) {
    shared_->sharedThreads =
        sharedThreads > 0 ? sharedThreads : std::max<std::size_t>(1, std::thread::hardware_concurrency());
}

BackgroundWork::~BackgroundWork() {
    stop();
    std::unique_lock lock(shared_->mutex);
    shared_->idle.wait(lock, [this] { return shared_->idleLocked(); });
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
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->stopped) return false;
        shared_->queued.emplace_back(std::move(what), std::move(job));
        if (shared_->serving >= shared_->sharedThreads) return true; // a serving thread takes it
        ++shared_->serving;
    }
    try {
        std::thread([shared = shared_] { Shared::serve(shared); }).detach();
    } catch (...) {
        std::lock_guard lock(shared_->mutex);
        --shared_->serving;
        if (shared_->serving == 0) {
            shared_->queued.clear();
            if (shared_->jobsIdleLocked()) shared_->idle.notify_all();
        }
        throw;
    }
    return true;
}

void BackgroundWork::stop() {
    std::deque<std::pair<std::string, Job>> dropped; // let go outside the lock
    std::vector<std::stop_source> running;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stopped = true;
        dropped.swap(shared_->queued);
        for (const auto& [id, job] : shared_->running) running.push_back(job.source);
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
    return names;
}

struct BackgroundLane::State {
    std::string what;
    std::mutex mutex;
    std::condition_variable done;
    std::deque<BackgroundWork::Job> waiting;
    bool serving = false; // a job of the owner takes the waiting ones
};

BackgroundLane::BackgroundLane(std::string what) : state_(std::make_shared<State>()) { state_->what = std::move(what); }

BackgroundLane::~BackgroundLane() {
    std::unique_lock lock(state_->mutex);
    state_->done.wait(lock, [this] { return !state_->serving; });
}

bool BackgroundLane::post(BackgroundWork::Job job) {
    {
        std::lock_guard lock(state_->mutex);
        state_->waiting.push_back(std::move(job));
        if (state_->serving) return true;
        state_->serving = true;
    }
    const bool started = BackgroundWork::program()
                             .start(state_->what,
                                    [state = state_](std::stop_token stop) {
                                        std::unique_lock lock(state->mutex);
                                        while (!state->waiting.empty()) {
                                            BackgroundWork::Job next = std::move(state->waiting.front());
                                            state->waiting.pop_front();
                                            lock.unlock();
                                            runJob(state->what, next, stop);
                                            lock.lock();
                                        }
                                        state->serving = false;
                                        state->done.notify_all();
                                    })
                             .started();
    if (!started) { // the program leaves
        std::deque<BackgroundWork::Job> dropped;
        std::lock_guard lock(state_->mutex);
        dropped.swap(state_->waiting);
        state_->serving = false;
        state_->done.notify_all();
    }
    return started;
}

} // namespace lumivant
