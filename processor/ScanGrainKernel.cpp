/*
 * Adds scan grain in two steps: a blur from source to destination, then a noise launch that reads
 * and writes that destination. Blur radius and noise cell are both derived from the destination's
 * size, so grain follows the frame's resolution. The noise tile is shared per queue, while each
 * launch draws a fresh random number.
 */
#include "processor/ScanGrainKernel.h"

#include "gpu/CommandEncoder.h"
#include "processor/NoiseTileCache.h"
#include "processor/RandomTimer.h"
#include "processor/RangedValueFunctions.h"
#include "processor/WorkingSize.h"

#include <cmath>

namespace lumivant {

std::shared_ptr<TextureHolder> scan_grain_tile(const void* command_queue) {
    return noise_tile(command_queue, "kernel_scan_grain_tile", scan_grain_tile_size, 0,
                      [](CommandEncoder& encoder) { encoder.bind(random_timer()); });
}

ScanGrainKernel::ScanGrainKernel(const void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
                                 std::shared_ptr<TextureHolder> destination, bool wait, const std::string& library_path)
    : GrainKernel(command_queue, "kernel_scan_grain", state, std::move(source), std::move(destination), wait,
                  library_path) {}

float ScanGrainKernel::blur_radius(std::uint64_t width, std::uint64_t height) const {
    const states::Grain& g = state_.grain_options;
    // The viewport region is not read here: the canvas against the destination.
    const float s = std::fmax(canvas_.x / static_cast<float>(width), canvas_.y / static_cast<float>(height));
    // A canvas twice the destination's size makes s = 2 and halves the radius, so a reduced render
    // is softened in proportion.
    const float size = normalize_in_range(g.scale) * g.resolution_factor.map_value() / s;
    // fmax returns its other argument for NaN, so a negative or NaN size becomes 0 before the
    // amount scales it.
    return usable_radius(std::fmax(0.0f, size) * 1.87f * grain_response_curve(g.amount));
}

float ScanGrainKernel::noise_scale(std::uint64_t width, std::uint64_t height) const {
    // The larger ratio wins: 3840 x 1080 gives 2, and a normalized scale of 1 then makes a cell of
    // 4.8 pixels.
    const float frame = std::fmax(static_cast<float>(width) / 1920.0f, static_cast<float>(height) / 1080.0f);
    const float scale = frame * normalize_in_range(state_.grain_options.scale) * 2.4f;
    // The kernel divides by it: a size that is no positive number counts as the smallest.
    return std::isfinite(scale) && scale > 0.0f ? scale : frame * 2.4f;
}

void ScanGrainKernel::process() {
    const auto source = get_source();
    const auto destination = get_destination();
    if (!source || !destination) return;
    const std::uint64_t width = destination->get_width();
    const std::uint64_t height = destination->get_height();
    // Has to come before the noise launch, which takes its image from the destination and never
    // sees the source; the other order would also blur the grain.
    grain_blur(get_command_queue(), source, destination, blur_radius(width, height),
               state_.grain_options.resolution_type, get_wait_completed(), get_library_path());
    const states::Grain& g = state_.grain_options;
    const auto tile = scan_grain_tile(get_command_queue());
    execute([&](CommandEncoder& encoder) {
        // The destination is bound as both input and output, which works because the blurred image
        // is already there.
        encoder.bind(destination, destination, tile, noise_scale(width, height), grain_response_curve(g.amount) * 0.5f,
                     grain_response_curve(g.shadows), grain_response_curve(g.midtones),
                     grain_response_curve(g.highlights), parameters_.cluster_size, parameters_.colored,
                     parameters_.color, random_timer());
        return CommandEncoder::Size{width, height, 1};
    });
}

} // namespace lumivant
