#pragma once
// Bloom: a soft glow around bright areas, stronger along bright edges. The source is box-averaged
// to at most bloom_options.basic_size rows; there its luma edges are found, the bright emission
// extracted (FilmBloomEmitterKernel) and kept where the edges are, blurred widely, and the glow is
// composed over the full-size source. The OpenCL kernels are in
// framework/shaders/shared/FilmBloom145.h.
#include "gpu/Function.h"
#include "processor/FilmBloomEmitterKernel.h"
#include "processor/WorkingCopyKernel.h"

#include <memory>
#include <string>

namespace lumivant {

// The copy is box-averaged.
class FilmBloomKernel : public WorkingCopyKernel {
public:
    FilmBloomKernel(const void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
                    std::shared_ptr<TextureHolder> destination, bool wait_until_completed = false,
                    const std::string& library_path = {});
    ~FilmBloomKernel() override;

    using Kernel::process;
    void process() override;

    // What the composition over the full-size image reads besides the image: the widely blurred
    // glow and the emission, made from the source (all but the composition), and then its values.
    // The mixer composes halation and bloom in one pass with them (FilmHalationBloomMixer.h).
    struct Glow {
        std::shared_ptr<TextureHolder> blurred, emission;
    };
    Glow prepare_glow();
    // The glow's textures, then map(lights_mask_level), map(impact) and map(saturation), bound in
    // this order from the encoder's next argument.
    void bind_glow(CommandEncoder& encoder, const Glow& glow) const;

    // The working size for a source of width x height: basic_size rows scaled by the full image's
    // pixels per viewport pixel (view-port holder), never above the source; a basic_size that is
    // no number of pixels counts as one.
    WorkingSize working_size(std::uint64_t width, std::uint64_t height) const;
    // The emitter's options from the bloom section (radii finite and at least 0).
    FilmBloomEmitterKernel::Options emitter_options() const;
    // The wide blur of the glow in working pixels: 36 map(diffusion_amount).
    float glow_radius() const;

private:
    Function mask_blender_;
    Function glow_blender_;
};

} // namespace lumivant
