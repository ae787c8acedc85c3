#pragma once
// The lens vignette of the base chain ("kernel_vignette"): the image darkened or brightened towards
// its edges along an ellipse, in whole-frame coordinates through the view-port region
// (Kernel::set_viewport). While the vignette's mask view is on or its centre is being dragged, it
// previews a hard edge at -3 stops and full opacity. The overscan stage runs one of its own inside
// the film gate.
#include "gpu/OverscanMask.h"
#include "processor/StateKernel.h"

namespace lumivant {

class VignetteKernel : public StateKernel, public OverscanMask {
public:
    VignetteKernel(const void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
                   std::shared_ptr<TextureHolder> destination, bool wait_until_completed = false,
                   const std::string& library_path = {});

    // Reads State.vignette_options (values of a stored edit kept within their sliders' ranges).
    void setup(CommandEncoder& encoder) override;
};

} // namespace lumivant
