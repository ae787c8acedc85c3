#pragma once
// Work on short-lived detached threads that the process can still wait for when it quits: each
// job catches and logs what it throws (a thread that lets an exception escape ends the process),
// and waitUntilIdle waits a bounded time for the jobs still running, so that none of them uses
// a service that exit is tearing down. Any thread.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace lumivant {

class DetachedJobs {
public:
    // `tag` and `what` name the jobs in the log line of a failure.
    DetachedJobs(std::string tag, std::string what);
    ~DetachedJobs();
    DetachedJobs(const DetachedJobs&) = delete;
    DetachedJobs& operator=(const DetachedJobs&) = delete;

    // Counts the job as running from now on and runs it on a new detached thread.
    void start(std::function<void()> job);
    int running() const;
    // True when no job runs any more within the limit.
    bool waitUntilIdle(std::chrono::milliseconds limit) const;

private:
    struct Shared; // outlives this object while a job runs
    std::shared_ptr<Shared> shared_;
};

} // namespace lumivant
