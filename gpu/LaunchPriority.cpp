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
thread_local const std::function<bool()>* t_superseded = nullptr;
} // namespace

InteractiveScope::InteractiveScope() : InteractiveScope(std::function<bool()>()) {}

InteractiveScope::InteractiveScope(std::function<bool()> superseded)
    : superseded_(std::move(superseded)), previous_(t_superseded) {
    if (superseded_) {
        t_superseded = &superseded_;
    }
    std::lock_guard lock(gate().mutex);
    ++gate().interactive;
}

InteractiveScope::~InteractiveScope() {
    t_superseded = previous_;
    std::lock_guard lock(gate().mutex);
    if (--gate().interactive == 0) {
        gate().closed.notify_all();
    }
}

BackgroundScope::BackgroundScope() : BackgroundScope(std::function<bool()>()) {}

BackgroundScope::BackgroundScope(std::function<bool()> superseded)
    : outer_(!t_background), superseded_(std::move(superseded)), previous_(t_superseded) {
    t_background = true;
    if (superseded_) {
        t_superseded = &superseded_;
    }
}

BackgroundScope::~BackgroundScope() {
    t_superseded = previous_;
    if (outer_) {
        t_background = false;
    }
}

bool is_background_thread() { return t_background; }

void await_turn() {
    if (t_background) {
        std::unique_lock lock(gate().mutex);
        gate().closed.wait_for(lock, std::chrono::milliseconds(kLongestYieldMs),
                               [] { return gate().interactive == 0; });
    }
    if (t_superseded != nullptr && (*t_superseded)()) {
        throw Superseded{};
    }
}

} // namespace lumivant::launch_priority
