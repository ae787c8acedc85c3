#pragma once
// The white balance stage: temperature and tint as a von Kries adaptation in LMS cone space.
#include "gpu/Kernel.h"
#include "state/State.h"

namespace lumivant {

class WBKernel : public Kernel {
public:
    WBKernel(const void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
             std::shared_ptr<TextureHolder> destination, bool wait_until_completed = false,
             const std::string& library_path = {});

    void set_state(const State& state) { state_ = state; }
    void setup(CommandEncoder& encoder) override;

private:
    State state_;
};

} // namespace lumivant
