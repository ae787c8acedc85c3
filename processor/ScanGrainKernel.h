#pragma once
// Scan grain ("Noise" grain mode): the image softened by the film type's optical resolution, then
// gradient noise added in one pass at the destination's own resolution, its coordinates rotated by
// an angle that follows each pixel's colour. The OpenCL kernel is in
// framework/shaders/shared/ScanGrain.h.
#include "gpu/Kernel.h"
#include "gpu/ViewPortHolder.h"
#include "processor/FilmGrainKernel.h"
#include "state/State.h"

#include <cstdint>
#include <memory>
#include <string>

namespace lumivant {

class ScanGrainKernel : public Kernel {
public:
    ScanGrainKernel(const void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
                    std::shared_ptr<TextureHolder> destination, bool wait_until_completed = false,
                    const std::string& library_path = {});

    // Takes the State and the generator parameters; the canvas size stays the one of construction.
    void update(const State& state);

    using Kernel::process;
    // The blur (at any radius, 0 included), then the noise in place on the destination.
    void process() override;

    // For a destination of width x height: the blur radius and the kernel's noise cell in pixels.
    float blur_radius(std::uint64_t width, std::uint64_t height) const;
    float noise_scale(std::uint64_t width, std::uint64_t height) const;

    const GrainGeneratorParameters& generator_parameters() const { return parameters_; }

private:
    State state_;
    ViewPortHolder::Pair canvas_;
    GrainGeneratorParameters parameters_;
};

} // namespace lumivant
