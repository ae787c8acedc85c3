#pragma once
// The gate layer in one pass ("kernel_lumivant_overscan"): the four sides of a fitted gate frame
// and the two perforation strips composed with straight alpha, and the perforation mask beside it.
#include "framework/shaders/shared/OverscanParams.h"
#include "gpu/Kernel.h"

namespace lumivant {

class MemoryHolder;

// Every strip drawn, nothing shifted, full opacity, no exposure.
extern const overscan_params_t defaultOverscanParams;

class OverscanAssembleKernel : public Kernel {
public:
    // The source is not read (the layer is drawn afresh); the destination receives the layer.
    OverscanAssembleKernel(const void* command_queue, std::shared_ptr<TextureHolder> source,
                           std::shared_ptr<TextureHolder> destination, std::shared_ptr<TextureHolder> gate_left,
                           std::shared_ptr<TextureHolder> gate_right, std::shared_ptr<TextureHolder> gate_top,
                           std::shared_ptr<TextureHolder> gate_bottom, std::shared_ptr<TextureHolder> perforation_left,
                           std::shared_ptr<TextureHolder> perforation_right, const overscan_params_t& params,
                           bool wait_until_completed = false, const std::string& library_path = {});
    ~OverscanAssembleKernel() override;

    using Kernel::process;
    // Makes the mask (the destination's description) on the first run and writes layer and mask.
    void process() override;

    // The perforation mask: 1 where film is, 0 in the holes; empty until the first run.
    const std::shared_ptr<TextureHolder>& damage_mask() const { return damage_mask_; }

private:
    overscan_params_t params_;
    std::shared_ptr<TextureHolder> gate_left_, gate_right_, gate_top_, gate_bottom_;
    std::shared_ptr<TextureHolder> perforation_left_, perforation_right_;
    std::shared_ptr<TextureHolder> damage_mask_;
    std::shared_ptr<MemoryHolder> params_buffer_;
};

} // namespace lumivant
