#pragma once
// The light that blooms: pixels at or above a luma threshold (the others attenuated by the
// falloff), spread by a blur, brightened by stops and weakened where the emission itself was
// already bright, through a blurred inverted copy of it (FilmBloomInverseMask). The OpenCL kernels
// are in framework/shaders/shared/FilmBloom145.h.
#include "gpu/Function.h"
#include "gpu/Kernel.h"

#include <memory>
#include <string>

namespace lumivant {

// The emission inverted ("kernel_glowReveresedEdges") and blurred by its radius.
class FilmBloomInverseMask : public Kernel {
public:
    FilmBloomInverseMask(const void* command_queue, float radius, std::shared_ptr<TextureHolder> source,
                         std::shared_ptr<TextureHolder> destination, bool wait_until_completed = false,
                         const std::string& library_path = {});

    float get_radius() const { return radius_; }

    using Kernel::process;
    void process() override;
    void setup(CommandEncoder& encoder) override;

private:
    float radius_;
};

class FilmBloomEmitterKernel : public Kernel {
public:
    struct Options {
        float upper = 1.0f;          // luma threshold of the emission, normally 0.5 .. 1
        float blur_radius = 0.0f;    // the spread of the emission
        float brightness = 0.0f;     // gain in units of 2.5 stops
        float inverse_radius = 0.0f; // the blur of the inverted emission
        float falloff = 0.0f;        // 0 keeps pixels below the threshold, 1 removes them
    };

    // Radii must be finite and at least 0 (the blurs refuse others).
    FilmBloomEmitterKernel(const void* command_queue, const Options& options, std::shared_ptr<TextureHolder> source,
                           std::shared_ptr<TextureHolder> destination, bool wait_until_completed = false,
                           const std::string& library_path = {});

    const Options& get_options() const { return options_; }

    using Kernel::process;
    // blur(E) * 2^(2.5 brightness) * luma(clamp(blur(1 - E), 0, 1)), E the thresholded source.
    void process() override;
    // The threshold pass: upper and falloff.
    void setup(CommandEncoder& encoder) override;

private:
    Options options_;
    Function brightness_;
    Function blend_inverse_;
};

} // namespace lumivant
