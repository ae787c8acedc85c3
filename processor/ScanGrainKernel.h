#pragma once
// Scan grain ("Noise" grain mode): the image softened by the film type's optical resolution, then
// gradient noise added in one pass at the destination's own resolution, placed by each pixel's
// colour: flat colour shows one coherent field, varying colour fresh noise per pixel. The OpenCL
// kernels are in framework/shaders/shared/ScanGrain.h.
#include "gpu/Kernel.h"
#include "gpu/ViewPortHolder.h"
#include "processor/FilmGrainKernel.h"
#include "state/State.h"

#include <cstdint>
#include <memory>
#include <string>

namespace lumivant {

// The side of the scan grain's noise tile (a power of two): a coherent field repeats after
// 256 noise cells, 614 pixels of a 1920 x 1080 frame.
inline constexpr std::uint64_t scan_grain_tile_size = 1024;

// The scan grain's noise tile on a queue ("kernel_scan_grain_tile"): made once, then kept.
std::shared_ptr<TextureHolder> scan_grain_tile(const void* command_queue);

class ScanGrainKernel : public GrainKernel {
public:
    ScanGrainKernel(const void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
                    std::shared_ptr<TextureHolder> destination, bool wait_until_completed = false,
                    const std::string& library_path = {});

    using Kernel::process;
    // The blur (at any radius, 0 included), then the noise in place on the destination.
    void process() override;

    // For a destination of width x height: the blur radius and the kernel's noise cell in pixels.
    float blur_radius(std::uint64_t width, std::uint64_t height) const;
    float noise_scale(std::uint64_t width, std::uint64_t height) const;
};

} // namespace lumivant
