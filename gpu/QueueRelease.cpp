#include "gpu/QueueRelease.h"

#include <mutex>
#include <vector>

namespace lumivant::queue_release {

namespace {

struct Forgetters {
    std::mutex mutex;
    std::vector<std::function<void(const void*)>> all;
};

Forgetters& forgetters() {
    static auto* instance = new Forgetters(); // never destroyed: queues may be released after the statics
    return *instance;
}

} // namespace

void forget_on_release(std::function<void(const void* queue)> forget) {
    auto& f = forgetters();
    std::lock_guard lock(f.mutex);
    f.all.push_back(std::move(forget));
}

void released(const void* queue) {
    // Called outside the lock, so that a forgetter never waits for its cache's lock while holding
    // this one.
    std::vector<std::function<void(const void*)>> all;
    {
        auto& f = forgetters();
        std::lock_guard lock(f.mutex);
        all = f.all;
    }
    for (const auto& forget : all) forget(queue);
}

} // namespace lumivant::queue_release
