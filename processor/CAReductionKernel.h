#pragma once
// Chromatic aberration reduction in the base chain: coloured fringes along edges beside highlights
// are found on a copy of the image reduced to at most State.input.ca_reduction.basic_size rows
// (blur in log-linear space, edges, fringe mask "kernel_ca_reduction_overlay", widened by a
// dilation), the reduced image's chroma is averaged, and at full size the masked pixels take the
// averaged chroma (CIE L*a*b* a and b) while keeping their lightness ("kernel_ca_reduction"). The
// working textures come from the memory pool for one run and go back at its end.
#include "gpu/Function.h"
#include "gpu/ResampleKernel.h"
#include "gpu/TextureDesc.h"
#include "state/State.h"

namespace lumivant {

class CAReductionKernel : public ResampleKernel {
public:
    CAReductionKernel(const void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
                      std::shared_ptr<TextureHolder> destination, bool wait_until_completed = false,
                      const std::string& library_path = {});
    ~CAReductionKernel() override;

    void set_state(const State& state) { state_ = state; }

    // The working textures' description for a source: its height reduced to basic_size rows (never
    // enlarged), the width in proportion, both at least 1. A basic_size that is not a positive
    // number (a saved document may hold anything) counts as the default 720.
    static TextureDesc working_desc(const TextureDesc& source, float basic_size);

    // The destination the caller asked for; the resampling base writes the reduced copy.
    const std::shared_ptr<TextureHolder>& get_destination() const override;
    void set_destination(const std::shared_ptr<TextureHolder>& destination) override;

    using Kernel::process;
    void process() override;

private:
    State state_;
    std::shared_ptr<TextureHolder> destination_;
    Function overlay_;
    Function reduction_;
};

} // namespace lumivant
