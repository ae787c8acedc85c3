#pragma once
// A film stage's kernel that reads its parameters from a private copy of the State when it runs;
// the chain's refresh replaces the copy (set_state).
#include "gpu/Kernel.h"
#include "state/State.h"

namespace lumivant {

class StateKernel : public Kernel {
public:
    StateKernel(const void* command_queue, const std::string& kernel_name, const State& state,
                std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
                bool wait_until_completed, const std::string& library_path)
        : Kernel(command_queue, kernel_name, std::move(source), std::move(destination), wait_until_completed,
                 library_path),
          state_(state) {}

    void set_state(const State& state) { state_ = state; }
    const State& get_state() const { return state_; }

private:
    State state_;
};

} // namespace lumivant
