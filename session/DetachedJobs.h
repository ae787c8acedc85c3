#pragma once
// A group of short-lived jobs, each run at once on a kept thread of the
// program's owner of background work (app/BackgroundWork.h), that can be waited for as a group:
// each job catches and logs what it throws, and waitUntilIdle waits a bounded time for the
// group's jobs still running. Once the program leaves (the owner stopped) a job is dropped unrun.
// Any thread.
#include "app/BackgroundWork.h"

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

namespace lumivant {

class DetachedJobs {
public:
    // `tag` and `what` name the jobs in the log line of a failure.
    DetachedJobs(std::string tag, std::string what);
    ~DetachedJobs();
    DetachedJobs(const DetachedJobs&) = delete;
    DetachedJobs& operator=(const DetachedJobs&) = delete;

    // Counts the job as running from now on and runs it on a thread of the owner; a job that
    // waits for something long takes the owner's stop token and returns once it is raised.
    void start(std::function<void()> job);
    void start(std::function<void(std::stop_token)> job);
    int running() const;
    // True when no job runs any more within the limit.
    bool waitUntilIdle(std::chrono::milliseconds limit) const;

private:
    struct Shared; // outlives this object while a job runs
    std::shared_ptr<Shared> shared_;
};

} // namespace lumivant
