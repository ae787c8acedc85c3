#pragma once
// Gate weave in the post chain ("kernel_gate_weave"): the frame scaled, rotated about its centre and
// shifted by State.gate_weave's scale, angle, translate_x and translate_y. Pixels the moved frame
// does not cover show the unmoved image, whether it runs in place or not.
#include "processor/StateKernel.h"

namespace lumivant {

class GateWeaveKernel : public StateKernel {
public:
    GateWeaveKernel(const void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
                    std::shared_ptr<TextureHolder> destination, bool wait_until_completed = false,
                    const std::string& library_path = {});

    using Kernel::process;
    void process() override;
};

} // namespace lumivant
