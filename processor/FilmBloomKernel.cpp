/*
 * Computes a film glow at a reduced working size and blends it over the full-size image.
 * prepare_glow resamples the source, derives edges and emission from that copy, combines them and
 * blurs the result widely; process then mixes the glow into the destination. Between the long
 * passes the run asks whether it may go on, and a refusal ends it early with an empty Glow.
 * bind_glow passes the same glow and strengths to another encoder.
 */
#include "processor/FilmBloomKernel.h"

#include "gpu/CommandEncoder.h"
#include "gpu/EdgesDetector.h"
#include "gpu/FastBlur.h"
#include "gpu/LaunchPriority.h"
#include "gpu/TextureHolder.h"
#include "processor/RangedValueFunctions.h"
#include "state/LightSections.h"

#include <cmath>
#include <cstdint>

namespace lumivant {

FilmBloomKernel::FilmBloomKernel(const void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
                                 std::shared_ptr<TextureHolder> destination, bool wait, const std::string& library_path)
    : WorkingCopyKernel(command_queue, state, std::move(source), std::move(destination), LMVT_BoxAverage, wait,
                        library_path),
      mask_blender_(command_queue, "kernel_glowMaskBlender", wait, library_path),
      glow_blender_(command_queue, "kernel_glowBlender", wait, library_path) {}

FilmBloomKernel::~FilmBloomKernel() = default;

WorkingSize FilmBloomKernel::working_size(std::uint64_t width, std::uint64_t height) const {
    const float basic_size = at_least_one_pixel(state_.bloom_options.basic_size);
    // The working height follows the basic size rather than the image: a basic size of 540, a
    // height of 2160 and a pixel scale of 1 give s = 0.25.
    const float s = basic_size / static_cast<float>(height) * viewport::pixel_scale(get_viewport());
    // The cap at 1 means the working copy is never enlarged. fmin also yields 1 if s is not a
    // number.
    return scaled_size(width, height, std::fmin(s, 1.0f));
}

FilmBloomEmitterKernel::Options FilmBloomKernel::emitter_options() const {
    const states::Bloom& b = state_.bloom_options;
    const float d = b.bloom.diffusion_amount.map_value();
    const auto& t = b.bloom.thresholds;
    FilmBloomEmitterKernel::Options o;
    o.upper = inverse_half_in_range(states::RangedValue{t.upper_value, t.min, t.max});
    o.blur_radius = usable_radius(states::bloom_range_value_x12(b.bloom));
    o.brightness = b.bloom.brightness_amplify.map_value();
    // The mask's blur grows with the diffusion amount: an edge radius of 2 at a diffusion of 0.5
    // gives 12. Radii go through usable_radius because the blurs refuse negative or non-finite
    // ones.
    o.inverse_radius = usable_radius(b.bloom.inverse_mask.edge_radius * 12.0f * d);
    o.falloff = b.falloff.map_value();
    return o;
}

float FilmBloomKernel::glow_radius() const {
    // This wide blur is driven by the whole bloom section, whereas the emitter's blur radius comes
    // from the bloom settings nested inside it.
    return usable_radius(states::bloom_range_value_x36(state_.bloom_options));
}

FilmBloomKernel::Glow FilmBloomKernel::prepare_glow() {
    const auto source = get_source();
    const void* queue = get_command_queue();
    const bool wait = get_wait_completed();
    const std::string& path = get_library_path();
    const states::Bloom& b = state_.bloom_options;

    const WorkingSize size = working_size(source->get_width(), source->get_height());
    const auto [work, blurred, edges, emission] = working_textures(*source, size);

    // The box-averaged source, its edges and its emission.
    resample_into(work);
    EdgesDetector::Options edge_options;
    // fmax followed by fmin turns a value that is not a number into 0, which std::clamp would let
    // through.
    edge_options.details = std::fmin(std::fmax(b.edges_mask.details_radius.map_value(), 0.0f), 1.0f);
    edge_options.edge_radius = usable_radius(b.edges_mask.edge_radius);
    edge_options.edge_width = b.edges_mask.edge_width;
    edge_options.edge_strength = b.edges_mask.edge_strength;
    // A whole frame's pass takes long: a run made stale meanwhile ends between passes, and a
    // background one lets the canvas's runs go first (launch_priority).
    if (!launch_priority::await_turn()) return {};
    EdgesDetector(queue, edge_options, work, edges, wait, path).process();
    if (!launch_priority::await_turn()) return {};
    FilmBloomEmitterKernel(queue, emitter_options(), work, emission, wait, path).process();
    if (!launch_priority::await_turn()) return {};

    // The emission where the edges are, blurred widely.
    const CommandEncoder::Size working{size.width, size.height, 1};
    // The masked emission replaces the resampled image in work, so the edge and emission passes,
    // which both read that image, have to be finished by now.
    mask_blender_.execute([&](CommandEncoder& encoder) {
        encoder.bind(emission, work, edges);
        return working;
    });
    if (!launch_priority::await_turn()) return {};
    // Blurring into a separate texture leaves emission untouched, because the final blend needs it
    // beside the blurred glow.
    FastBlur blur(queue, work, blurred, glow_radius(), wait, path);
    blur.set_maximum_radius(FastBlur::kSoftMaximumRadius); // a glow
    blur.process();
    return Glow{blurred, emission};
}

void FilmBloomKernel::process() {
    const auto source = get_source();
    const auto destination = get_destination();
    if (!source || !destination) return;
    const Glow glow = prepare_glow();
    // An interrupted prepare_glow returns an empty Glow, so the turn is checked again before its
    // textures are bound. Leaving here means the blend writes nothing to the destination.
    if (!launch_priority::await_turn()) return; // the glow is unfinished
    const states::Bloom& b = state_.bloom_options;
    glow_blender_.execute([&](CommandEncoder& encoder) {
        encoder.bind(glow.blurred, destination, source, glow.emission,
                     static_cast<std::uint32_t>(b.mask_view.mode ? 1 : 0), b.lights_mask_level.map_value(),
                     b.impact.map_value(), b.saturation.map_value(),
                     overscan_mask_or_none(get_command_queue(), get_mask()));
        // The blend covers the full destination although the glow textures have the smaller
        // working size.
        return CommandEncoder::Size{destination->get_width(), destination->get_height(), 1};
    });
}

// Binds the glow, the emission and the three strengths in the order used by process(). The image
// textures, the mask view flag and the overscan mask are left to the caller, which must have a
// completed Glow from prepare_glow.
void FilmBloomKernel::bind_glow(CommandEncoder& encoder, const Glow& glow) const {
    const states::Bloom& b = state_.bloom_options;
    encoder.bind(glow.blurred, glow.emission, b.lights_mask_level.map_value(), b.impact.map_value(),
                 b.saturation.map_value());
}

} // namespace lumivant
