#pragma once
// The lens vignette of the base chain ("kernel_vignette"): the image darkened or brightened towards
// its edges along an ellipse, in whole-frame coordinates through the view-port region
// (Kernel::set_viewport). While the vignette's mask view is on or its centre is being dragged, it
// previews a hard edge at -3 stops and full opacity. The overscan stage runs one of its own inside
// the film gate.
#include "gpu/Kernel.h"
#include "gpu/OverscanMask.h"
#include "state/State.h"

namespace lumivant {

class VignetteKernel : public Kernel, public OverscanMask {
public:
    VignetteKernel(const void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
                   std::shared_ptr<TextureHolder> destination, bool wait_until_completed = false,
                   const std::string& library_path = {});

    // The vignette is read from the State when the kernel runs.
    void set_state(const State& state) { state_ = state; }
    const State& get_state() const { return state_; }

    void setup(CommandEncoder& encoder) override;

private:
    State state_;
};

} // namespace lumivant
