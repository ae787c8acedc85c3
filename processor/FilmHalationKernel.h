#pragma once
// Halation: the reddish glow bright highlights spread into their surroundings. The source is
// shrunk to at most halation_options.basic_size rows; a highlight mask and a spread copy of the
// highlights are blurred there with log-linear Gaussians of separate red and green radii (blue
// unblurred), and the glow is composed over the full-size source. The OpenCL kernels are in
// framework/shaders/shared/FilmHalation.h.
#include "gpu/BlendKernel.h"
#include "gpu/Function.h"
#include "processor/WorkingCopyKernel.h"

#include <array>
#include <memory>
#include <string>

namespace lumivant {

// The copy is bilinear.
class HalationKernel : public WorkingCopyKernel {
public:
    HalationKernel(const void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
                   std::shared_ptr<TextureHolder> destination, bool wait_until_completed = false,
                   const std::string& library_path = {});
    ~HalationKernel() override;

    using Kernel::process;
    void process() override;

    // The working size for a source of width x height: at most basic_size rows (a basic_size
    // that is no number of pixels counts as one), the width scaled alike.
    WorkingSize working_size(std::uint64_t width, std::uint64_t height) const;
    // The red and green blur radii in working pixels for a working height; the size-dependent part
    // follows the share of the frame the view-port holder shows.
    std::array<float, 2> blur_radii(float working_height) const;

private:
    Function layer_;
    Function mask_;
    Function contrast_;
    BlendKernel blend_;
};

} // namespace lumivant
