#pragma once
// A bound on each step of a test that waits for other processes or threads: a step that lasts
// longer ends the test program at once, saying what did not come, instead of hanging until ctest's
// timeout says nothing. The bound is generous under load; it only catches a wait that never ends.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>

namespace lumivant::test {

inline constexpr std::chrono::seconds kStepBound{90};

class StepBound {
public:
    explicit StepBound(std::string first)
        : step_(std::move(first)), watcher_([this](std::stop_token stop) { watch(stop); }) {}
    // From now on the test waits for `what`, within the bound.
    void next(std::string what) {
        std::lock_guard lock(mutex_);
        step_ = std::move(what);
        ++steps_;
        changed_.notify_all();
    }
    StepBound(const StepBound&) = delete;
    StepBound& operator=(const StepBound&) = delete;

private:
    void watch(std::stop_token stop) {
        std::unique_lock lock(mutex_);
        while (!stop.stop_requested()) {
            const unsigned step = steps_;
            const auto deadline = std::chrono::steady_clock::now() + kStepBound;
            if (!changed_.wait_until(lock, stop, deadline, [&] { return steps_ != step; }) && !stop.stop_requested()) {
                std::fprintf(stderr, "\nFAILED: %s did not come within %lld s\n", step_.c_str(),
                             static_cast<long long>(kStepBound.count()));
                std::fflush(stderr);
                std::_Exit(1);
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::string step_;
    unsigned steps_ = 0;
    std::jthread watcher_; // last: stopped and joined first
};

} // namespace lumivant::test
