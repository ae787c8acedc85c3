#pragma once
// Chromatic aberration reduction in the base chain: coloured fringes along edges beside highlights
// are found on a copy of the image reduced to at most State.input.ca_reduction.basic_size rows
// (blur in log-linear space, edges, fringe mask "kernel_ca_reduction_overlay", widened by a
// dilation), the reduced image's chroma is averaged, and at full size the masked pixels take the
// averaged chroma (CIE L*a*b* a and b) while keeping their lightness ("kernel_ca_reduction"). The
// working textures come from the memory pool for one run and go back at its end; the overscan mask
// is not used.
#include "gpu/Function.h"
#include "processor/WorkingCopyKernel.h"

namespace lumivant {

class CAReductionKernel : public WorkingCopyKernel {
public:
    CAReductionKernel(const void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
                      std::shared_ptr<TextureHolder> destination, bool wait_until_completed = false,
                      const std::string& library_path = {});
    ~CAReductionKernel() override;

    // The working size for a source of width x height: at most basic_size rows, never enlarged (a
    // basic_size that is no number of pixels counts as one), the width scaled alike.
    WorkingSize working_size(std::uint64_t width, std::uint64_t height) const;

    using Kernel::process;
    void process() override;

private:
    Function overlay_;
    Function reduction_;
};

} // namespace lumivant
