#include "gpu/LaunchPriority.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace lumivant::launch_priority {

namespace {
struct Gate {
    std::mutex mutex;
    std::condition_variable closed;
    int interactive = 0;
};

Gate& gate() {
    static Gate* instance = new Gate(); // launches may come from threads that outlive the statics
    return *instance;
}

thread_local bool t_background = false;
// The innermost scope's test with a stale test, if any.
thread_local InteractiveScope::Test* t_test = nullptr;
} // namespace

InteractiveScope::InteractiveScope() : InteractiveScope(std::function<bool()>()) {}

InteractiveScope::InteractiveScope(std::function<bool()> superseded)
    : test_{std::move(superseded)}, previous_(t_test) {
    if (test_.stale) {
        t_test = &test_;
    }
    std::lock_guard lock(gate().mutex);
    ++gate().interactive;
}

InteractiveScope::~InteractiveScope() {
    t_test = previous_;
    std::lock_guard lock(gate().mutex);
    if (--gate().interactive == 0) {
        gate().closed.notify_all();
    }
}

BackgroundScope::BackgroundScope() : BackgroundScope(std::function<bool()>()) {}

BackgroundScope::BackgroundScope(std::function<bool()> superseded)
    : outer_(!t_background), test_{std::move(superseded)}, previous_(t_test) {
    t_background = true;
    if (test_.stale) {
        t_test = &test_;
    }
}

BackgroundScope::~BackgroundScope() {
    t_test = previous_;
    if (outer_) {
        t_background = false;
    }
}

bool is_background_thread() { return t_background; }

bool interactive_open() {
    std::lock_guard lock(gate().mutex);
    return gate().interactive > 0;
}

bool await_turn() {
    if (t_background) {
        std::unique_lock lock(gate().mutex);
        gate().closed.wait_for(lock, std::chrono::milliseconds(kLongestYieldMs),
                               [] { return gate().interactive == 0; });
    }
    if (t_test != nullptr && !t_test->superseded && t_test->stale()) {
        t_test->superseded = true;
    }
    return !superseded();
}

bool superseded() { return t_test != nullptr && t_test->superseded; }

} // namespace lumivant::launch_priority
