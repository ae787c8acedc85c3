#pragma once
// The steps a renderer starts, in order, told by its stepStarting hook from the job threads, and
// gates at which chosen steps wait before their work.
#include "session/Renderer.h"

#include "support/Gate.h"

#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace lumivant::test {

using StepId = std::pair<RenderSequenceId, int>;

class StepRecord {
public:
    // Any thread: records the step, then waits at its gate when it has one.
    void started(StepId step) {
        Gate* gate = nullptr;
        {
            std::lock_guard lock(mutex_);
            steps_.push_back(step);
            if (auto found = gates_.find(step); found != gates_.end()) gate = &found->second;
        }
        if (gate != nullptr) gate->pass();
    }
    // Steps started since the last clear.
    std::vector<StepId> steps() {
        std::lock_guard lock(mutex_);
        return steps_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        steps_.clear();
    }
    // From now on the step waits at the gate before its work.
    Gate& hold(StepId step) {
        std::lock_guard lock(mutex_);
        return gates_[step];
    }

private:
    std::mutex mutex_;
    std::vector<StepId> steps_;
    std::map<StepId, Gate> gates_; // a map: its elements never move
};

} // namespace lumivant::test
