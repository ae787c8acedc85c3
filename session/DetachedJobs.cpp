/*
 * Runs jobs on the program's background threads and counts those not yet ended, which waiters
 * watch. start() raises the count before handing a job over; the job lowers it as it ends, or
 * start() does when the job was refused. The count, its mutex and its condition live in a block
 * the jobs co-own.
 */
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
};

DetachedJobs::DetachedJobs(std::string tag, std::string what)
    : shared_(std::make_shared<Shared>()) {
    // Both names are set before a job can exist and only read afterwards, so jobs use them without
    // the lock.
    shared_->tag = std::move(tag);
    shared_->what = std::move(what);
}

// Does not wait for running jobs; whoever needs them ended calls waitUntilIdle first.
DetachedJobs::~DetachedJobs() = default;

void DetachedJobs::start(std::function<void()> job) {
    start([job = std::move(job)](std::stop_token) { job(); });
}

void DetachedJobs::start(std::function<void(std::stop_token)> job) {
    {
        std::lock_guard lock(shared_->mutex);
        // Counted before the hand-over, so that a wait begun right after start() sees the job and
        // a quick job cannot lower the count first.
        ++shared_->running;
    }
    const auto started = BackgroundWork::program().start(shared_->tag + " " + shared_->what,
                                                         [shared = shared_, job = std::move(job)](std::stop_token stop) mutable {
        try {
            job(std::move(stop));
        } catch (const std::exception& e) {
            log(levels::error, shared->tag, shared->what, e.what());
        } catch (...) {
            log(levels::error, shared->tag, shared->what, "unknown exception");
        }
        job = nullptr; // what the job holds goes before it counts as ended
        std::lock_guard lock(shared->mutex);
        --shared->running;
        shared->idle.notify_all();
    });
    if (!started.started()) { // the program leaves: the job is dropped unrun
        std::lock_guard lock(shared_->mutex);
        --shared_->running;
        shared_->idle.notify_all();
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
