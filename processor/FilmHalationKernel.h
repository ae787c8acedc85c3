#pragma once
// Halation: the reddish glow bright highlights spread into their surroundings. The source is
// shrunk to at most halation_options.basic_size rows; a highlight mask and a spread copy of the
// highlights are blurred there with log-linear Gaussians of separate red and green radii (blue
// unblurred), and the glow is composed over the full-size source. The OpenCL kernels are in
// framework/shaders/shared/FilmHalation.h.
#include "gpu/BlendKernel.h"
#include "gpu/ChannelImages.h"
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

    // What the composition over the full-size image reads besides the image: the working textures
    // made from the source (all but the composition), and then its values. The mixer composes
    // halation and bloom in one pass with them (FilmHalationBloomMixer.h).
    struct Layer {
        std::shared_ptr<TextureHolder> resampled, halation, mask;
    };
    Layer prepare_layer();
    // The layer's textures, then map(opacity), map(global_diffusion), the scattering amplification
    // and map(blue_compensation), bound in this order from the encoder's next argument.
    void bind_layer(CommandEncoder& encoder, const Layer& layer) const;

    // The working size for a source of width x height: at most basic_size rows (a basic_size
    // that is no number of pixels counts as one), the width scaled alike.
    WorkingSize working_size(std::uint64_t width, std::uint64_t height) const;
    // The red and green blur radii in working pixels for a working height; the size-dependent part
    // follows the share of the frame the view-port holder shows.
    std::array<float, 2> blur_radii(float working_height) const;
    // The size of the dilation that widens the highlight mask: wider the lower map(exposure.high)
    // lies (4 at 1, 7 at 0); a value that is no number counts as 1, and the size stays within 0..64.
    std::uint64_t mask_dilation() const;
    // A blur of the mask and the spread highlights: red and green in the log-linear domain with
    // these slopes (offset 1, blue and alpha untouched), at these red and green radii.
    struct BlurPass {
        ChannelTransform transform;
        std::array<float, 2> radius;
    };
    // The first blur (of the mask, then of the spread highlights) and the second, wider one (of
    // the spread highlights), for a working height.
    std::array<BlurPass, 2> blur_passes(float working_height) const;

private:
    // 1 / (map(power) - power.out_lo + 1).
    float scattering_amp() const;

    Function layer_;
    Function mask_;
    Function contrast_;
    BlendKernel blend_;
};

} // namespace lumivant
