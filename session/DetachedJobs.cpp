#include "session/DetachedJobs.h"

#include "app/BackgroundWork.h"
#include "app/Log.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <utility>

namespace lumivant {

struct DetachedJobs::Shared {
    std::string tag;
    std::string what;
    mutable std::mutex mutex;
    mutable std::condition_variable idle;
    int running = 0;
    Runs runs = Runs::ownThreads;
};

DetachedJobs::DetachedJobs(std::string tag, std::string what, Runs runs) : shared_(std::make_shared<Shared>()) {
    shared_->tag = std::move(tag);
    shared_->what = std::move(what);
    shared_->runs = runs;
}

DetachedJobs::~DetachedJobs() = default;

void DetachedJobs::start(std::function<void()> job) {
    start([job = std::move(job)](std::stop_token) { job(); });
}

void DetachedJobs::start(std::function<void(std::stop_token)> job) {
    {
        std::lock_guard lock(shared_->mutex);
        ++shared_->running;
    }
    // Counted until the job has run or is dropped unrun (the program leaving): the count goes with it.
    std::shared_ptr<void> counted(nullptr, [shared = shared_](std::nullptr_t) {
        std::lock_guard lock(shared->mutex);
        --shared->running;
        shared->idle.notify_all();
    });
    BackgroundWork::Job run = [shared = shared_, job = std::move(job), counted = std::move(counted)](
                                  std::stop_token stop) mutable {
        try {
            job(std::move(stop));
        } catch (const std::exception& e) {
            log(levels::error, shared->tag, shared->what, e.what());
        } catch (...) {
            log(levels::error, shared->tag, shared->what, "unknown exception");
        }
        job = nullptr; // what the job holds goes before it counts as ended
        counted.reset();
    };
    BackgroundWork& owner = BackgroundWork::program();
    std::string name = shared_->tag + " " + shared_->what;
    if (shared_->runs == Runs::pool) {
        owner.queue(std::move(name), std::move(run));
    } else {
        owner.start(std::move(name), std::move(run));
    }
}

int DetachedJobs::running() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->running;
}

bool DetachedJobs::waitUntilIdle(std::chrono::milliseconds limit) const {
    std::unique_lock lock(shared_->mutex);
    return shared_->idle.wait_for(lock, limit, [this] { return shared_->running == 0; });
}

} // namespace lumivant
