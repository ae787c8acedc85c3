#pragma once
// Halation and bloom together: both computed from the same source side by side, halation giving
// the image with halation and bloom its glow alone, then combined, with the mask views of both.
// Bloom thus sees the image without halation and neither glow feeds the other. Without mask views
// one pass composes the effects that are on over the image from their working textures; with one,
// each effect that is on is composed into an intermediate of its own in compact_float_format and
// one pass mixes them. The
// OpenCL kernels are in framework/shaders/shared/FilmHalationBloomMixer.h.
#include "gpu/Function.h"
#include "gpu/Kernel.h"
#include "state/State.h"

#include <memory>
#include <string>

namespace lumivant {

class HalationKernel;
class FilmBloomKernel;

class HalationBloomMixer : public Kernel {
public:
    HalationBloomMixer(const void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
                       std::shared_ptr<TextureHolder> destination, bool wait_until_completed = false,
                       const std::string& library_path = {});
    ~HalationBloomMixer() override;

    // Takes both mask views for the mix; the effects themselves run without the halation mask
    // view and with the bloom mask view (bloom gives its glow alone).
    void update(const State& state);
    const State& get_state() const { return state_; }
    bool bloom_mask_mode() const { return bloom_mask_mode_; }
    bool halation_mask_mode() const { return halation_mask_mode_; }

    void set_overscan_mask(const std::shared_ptr<TextureHolder>& mask) { overscan_mask_ = mask; }
    const std::shared_ptr<TextureHolder>& get_overscan_mask() const { return overscan_mask_; }

    using Kernel::process;
    // With neither effect enabled the source is copied, without intermediates.
    void process() override;
    void setup(CommandEncoder& encoder) override;

private:
    State state_;
    bool bloom_mask_mode_ = false;
    bool halation_mask_mode_ = false;
    std::shared_ptr<TextureHolder> bloom_;
    std::shared_ptr<TextureHolder> halation_;
    std::shared_ptr<TextureHolder> overscan_mask_;
    std::shared_ptr<HalationKernel> halation_kernel_;
    std::shared_ptr<FilmBloomKernel> bloom_kernel_;
    Function layers_; // kernel_halation_bloom_layers
};

} // namespace lumivant
