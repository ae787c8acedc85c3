/*
 * Runs up to three GPU steps on one destination: the inherited overlay draws the grey gradient
 * over the source, the colour map replaces luminance with palette colours, and a second overlay
 * adds the scale. With the scale off, only the map runs and it reads the source directly. Setting
 * the destination also rewires the second overlay and chooses both legend images, so it has to
 * happen before processing.
 */
#include "processor/FalseColorsKernel.h"

#include "gpu/CommandEncoder.h"
#include "gpu/OverlayImages.h"
#include "gpu/TextureHolder.h"
#include "gpu/WeightTables.h"

#include <cstdint>
#include <vector>

namespace lumivant {

namespace {

// Opaque legend images fitted to the destination with the bicubic filter.
constexpr OverlayBlending kLegend{.opacity = 1.0f, .horizontal_flip = false, .vertical_flip = false};

// The palette as 48 consecutive floats without padding, so level 5 starts at float 15. The static
// keeps the values alive behind the returned reference.
const std::vector<float>& flat_palette() {
    static const std::vector<float> values = [] {
        std::vector<float> flat;
        for (const auto& colour : FalseColorsKernel::palette())
            flat.insert(flat.end(), colour.begin(), colour.end());
        return flat;
    }();
    return values;
}

} // namespace

const FalseColorsKernel::Palette& FalseColorsKernel::palette() {
    // The position in this list is the level. The array type fixes the count at kLevels: a missing
    // entry would silently become black, while an extra one fails to compile.
    static constexpr Palette colours{{{0.28f, 0.16f, 0.31f},
                                      {0.16f, 0.36f, 0.53f},
                                      {0.22f, 0.48f, 0.61f},
                                      {0.30f, 0.59f, 0.65f},
                                      {0.42f, 0.60f, 0.63f},
                                      {0.51f, 0.55f, 0.48f},
                                      {0.48f, 0.70f, 0.35f},
                                      {0.59f, 0.64f, 0.59f},
                                      {0.84f, 0.53f, 0.50f},
                                      {0.87f, 0.66f, 0.64f},
                                      {0.85f, 0.86f, 0.78f},
                                      {0.95f, 0.93f, 0.52f},
                                      {1.00f, 0.97f, 0.33f},
                                      {0.95f, 0.65f, 0.23f},
                                      {0.93f, 0.27f, 0.18f},
                                      {0.80f, 0.10f, 0.05f}}};
    return colours;
}

FalseColorsKernel::FalseColorsKernel(const void* command_queue, const Options& options,
                                     std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
                                     bool wait_until_completed, const std::string& library_path)
    : OverlayKernel(command_queue, source, nullptr, nullptr, kLegend, LMVT_Bicubic, wait_until_completed,
                    library_path),
      color_map_(weight_table(command_queue, flat_palette())),
      false_color_(command_queue, "kernel_falseColor", wait_until_completed, library_path),
      scale_(command_queue, nullptr, nullptr, nullptr, kLegend, LMVT_Bicubic, wait_until_completed, library_path),
      scale_enabled_(options.scale_enabled) {
    // The base is built without a destination because choosing the legends also touches scale_,
    // which exists only once the members are constructed.
    set_destination(destination);
}

FalseColorsKernel::FalseColorsKernel(const void* command_queue, std::shared_ptr<TextureHolder> source,
                                     std::shared_ptr<TextureHolder> destination, bool wait_until_completed,
                                     const std::string& library_path)
    : FalseColorsKernel(command_queue, Options{}, std::move(source), std::move(destination), wait_until_completed,
                        library_path) {}

FalseColorsKernel::~FalseColorsKernel() = default;

void FalseColorsKernel::set_destination(const std::shared_ptr<TextureHolder>& destination) {
    OverlayKernel::set_destination(destination);
    // The scale overlay reads and writes the same texture, so it draws over the finished map in
    // place.
    scale_.set_source(destination);
    scale_.set_destination(destination);
    // A null destination detaches both overlays and leaves here, before its width is needed; the
    // legend images chosen earlier stay set.
    if (!destination)
        return;
    // The caches hand out one texture per queue and size class: a destination of the same class
    // keeps the fitted legend.
    const void* queue = get_command_queue();
    const int size_class = overlay::image_size_class(destination->get_width());
    const auto gradient = overlay::false_color_gradient_image::instance().get(queue, size_class);
    if (gradient != get_overlay())
        set_overlay(gradient);
    const auto scale = overlay::false_color_scale_image::instance().get(queue, size_class);
    if (scale != scale_.get_overlay())
        scale_.set_overlay(scale);
}

void FalseColorsKernel::process() {
    const auto& source = get_source();
    const auto& destination = get_destination();
    if (!source || !destination)
        return;
    // The gradient has to be in the destination before the map runs, or its greys would never be
    // turned into palette colours.
    if (scale_enabled_)
        OverlayKernel::process();
    // With the scale shown, the map works in place on the destination, since the source does not
    // contain the gradient.
    const auto& map_input = scale_enabled_ ? destination : source;
    false_color_.execute([&](CommandEncoder& encoder) {
        encoder.bind(map_input, destination, color_map_, std::int32_t{kLevels});
        return CommandEncoder::Size{destination->get_width(), destination->get_height(), 1};
    });
    // Drawn last so that the scale keeps its own colours instead of being mapped like the image.
    if (scale_enabled_)
        scale_.process();
}

} // namespace lumivant
