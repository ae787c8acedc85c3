/*
 * Builds a halation glow from a shrunk copy of the source and composes it over the full-size
 * image. prepare_layer() runs the working-size passes and the final softening, and its result is
 * composed either by process() with this class's own kernel or by a caller that binds it through
 * bind_layer(). A run that goes stale yields an empty or unfinished Layer, so callers ask
 * launch_priority again before composing. The radii, slopes and dilation are worked out from the
 * current state by small const methods.
 */
#include "processor/FilmHalationKernel.h"

#include "gpu/CommandEncoder.h"
#include "gpu/LaunchPriority.h"
#include "gpu/MorphKernel.h"
#include "gpu/TextureHolder.h"
#include "gpu/UnaryKernel.h"

#include <algorithm>
#include <cmath>

namespace lumivant {

namespace {

// The log-linear transform of red and green around the blurs: highlights dominate the result.
ChannelTransform log_linear_red_green(float red_slope, float green_slope, float blue_slope) {
    ChannelTransform t;
    t.type = LMVT_log_linear;
    t.slope = math::float4{red_slope, green_slope, blue_slope, 0.0f};
    t.offset = math::float4{1.0f, 1.0f, 1.0f, 0.0f};
    // Red and green alone go through the transform, which leaves blue's slope without effect.
    t.mask = {1, 1, 0, 0};
    t.direction = LMVT_Forward;
    t.use_on_input = true;
    t.use_on_output = true;
    return t;
}

float finite_or(float value, float fallback) { return std::isfinite(value) ? value : fallback; }

} // namespace

HalationKernel::HalationKernel(const void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
                               std::shared_ptr<TextureHolder> destination, bool wait, const std::string& library_path)
    : WorkingCopyKernel(command_queue, state, std::move(source), std::move(destination), LMVT_Bilinear, wait,
                        library_path),
      layer_(command_queue, "kernel_halation_layer", wait, library_path),
      mask_(command_queue, "kernel_halation_mask", wait, library_path),
      contrast_(command_queue, "kernel_halation_contrast", wait, library_path),
      blend_(command_queue, nullptr, nullptr, nullptr, nullptr, 0.0f, LMVT_Normal, LMVT_Bicubic, wait, library_path) {}

HalationKernel::~HalationKernel() = default;

WorkingSize HalationKernel::working_size(std::uint64_t width, std::uint64_t height) const {
    return at_most_rows(width, height, state_.halation_options.basic_size);
}

// Both radii are returned in working pixels. The local part scales with f, while the global part
// is a constant number of working pixels. With a working height of 512, a basic_size of 1024 and
// no view-port, f is 0.5; a local diffusion of 6, smoothness 0 and global diffusion 0 then give
// red 3, and a hue of 0.5 gives green 1.5, before usable_radius().
std::array<float, 2> HalationKernel::blur_radii(float working_height) const {
    const states::Halation& h = state_.halation_options;
    float f = working_height;
    if (const auto& viewport = get_viewport()) {
        const auto& view = viewport->get_viewport_size();
        const auto& size = viewport->get_size();
        // Dividing by the shown share enlarges the radius: with half the frame in view the same
        // working rows cover half as much of it, so f doubles.
        f /= view.y > view.x ? size.x : size.y;
    }
    f /= at_least_one_pixel(h.basic_size);
    const float red = h.local_diffusion.map_value() * (h.smoothness.map_value() / 3.0f + 1.0f) * f +
                      h.global_diffusion.map_value() * 0.7734f;
    return {usable_radius(red), usable_radius(red * h.hue.map_value())};
}

std::uint64_t HalationKernel::mask_dilation() const {
    const float high = state_.halation_options.exposure.high.map_value();
    const float dilation = std::floor((1.0f - high) * 3.0f) + 4.0f;
    // finite_or() has to come first, since std::clamp passes a NaN through and converting that to
    // an integer is undefined. As an example, a high of 0.5 gives floor(1.5) + 4 = 5.
    return static_cast<std::uint64_t>(std::clamp(finite_or(dilation, 4.0f), 0.0f, 64.0f));
}

std::array<HalationKernel::BlurPass, 2> HalationKernel::blur_passes(float working_height) const {
    const auto [red, green] = blur_radii(working_height);
    const float power = finite_or(state_.halation_options.power.map_value(), 0.0f);
    // Power steepens the slopes of the first pass and widens the radii of the second. At 0.5 the
    // first slopes become 9.525 and 6.525 and the second radii 1.5 times the first; at 0 the radii
    // agree and only the slopes differ.
    return {BlurPass{log_linear_red_green(6.35f * (1.0f + power), 4.35f * (1.0f + power), 4.0f), {red, green}},
            BlurPass{log_linear_red_green(3.35f, 2.35f, 1.0f),
                     {usable_radius(red * (1.0f + power)), usable_radius(green * (1.0f + power))}}};
}

HalationKernel::Layer HalationKernel::prepare_layer() {
    // The source is dereferenced unchecked, so callers make sure that one is set.
    const auto source = get_source();
    const void* queue = get_command_queue();
    const bool wait = get_wait_completed();
    const std::string& path = get_library_path();
    const states::Halation& h = state_.halation_options;

    const WorkingSize size = working_size(source->get_width(), source->get_height());
    const auto [resampled, halation, halation_mask, eroded] = working_textures(*source, size);

    // The shrunk source, softened towards its erosion.
    resample_into(resampled);
    // The halation texture serves as scratch for the erosion here; the contrast pass overwrites it
    // later.
    ErodeKernel(queue, resampled, halation, 1, 1, wait, path).process();
    const float smoothness = h.smoothness.map_value();
    blend_.set_opacity(smoothness);
    blend_.set_overlay(halation);
    blend_.process(resampled, resampled);
    // A whole frame's pass takes long: a run made stale meanwhile ends between passes, and a
    // background one lets the canvas's runs go first (launch_priority).
    if (!launch_priority::await_turn()) return {};

    // The highlight mask, dilated.
    const float low = h.exposure.low.map_value();
    const float high = h.exposure.high.map_value();
    const auto bind_thresholds = [&](Function& function, const std::shared_ptr<TextureHolder>& from,
                                     const std::shared_ptr<TextureHolder>& to) {
        function.execute([&](CommandEncoder& encoder) {
            encoder.bind(from, to, low, high);
            // The launch is sized by the target, so the mask pass reads the full-size source but
            // runs once per working pixel.
            return CommandEncoder::Size{to->get_width(), to->get_height(), 1};
        });
    };
    bind_thresholds(mask_, source, halation_mask);
    DilateKernel(queue, halation_mask, halation_mask, mask_dilation(), 1, wait, path).process();
    if (!launch_priority::await_turn()) return {};

    // The mask and the spread highlights, blurred in the log-linear domain of red and green.
    const auto [first, second] = blur_passes(static_cast<float>(size.height));
    GaussianBlur blur(queue, halation_mask, halation_mask, {first.radius[0], first.radius[1], 0.0f, 0.0f},
                      first.transform, LMVT_ADDRESS_CLAMP, 1e-8f, wait, path);
    // The mask and the spread highlights share this first transform and radii, so both calls must
    // precede the change to the second pass, which only the highlights go through.
    blur.process();
    // This needs the shrunk copy in resampled, which the last blend replaces.
    bind_thresholds(contrast_, resampled, halation);
    blur.process(halation, halation);
    blur.set_transform(second.transform);
    blur.set_radius({second.radius[0], second.radius[1], 0.0f, 0.0f});
    blur.process(halation, halation);
    if (!launch_priority::await_turn()) return {};

    // The source softened towards the eroded working copy, read from a texture of its own: the
    // blend samples its overlay around each pixel and must not read what it writes.
    ErodeKernel(queue, resampled, eroded, 1, 1, wait, path).process();
    blend_.set_opacity(smoothness);
    blend_.set_overlay(eroded);
    // From here on resampled holds the softened full-size source rather than the shrunk copy, so
    // the erosion and contrast passes that read it must already have been launched.
    blend_.process(source, resampled);
    // Nothing of this run stays held: the working textures go back to the pool.
    blend_.set_overlay(nullptr);
    blend_.set_source(nullptr);
    blend_.set_destination(nullptr);
    return Layer{resampled, halation, halation_mask};
}

float HalationKernel::scattering_amp() const {
    const states::Halation& h = state_.halation_options;
    // More power lowers the amplification: it is 1 when the mapped power equals out_lo and 0.5
    // when it lies 1 above.
    return 1.0f / (h.power.map_value() - h.power.out_lo + 1.0f);
}

void HalationKernel::process() {
    const auto source = get_source();
    const auto destination = get_destination();
    if (!source || !destination) return;
    const Layer layer = prepare_layer();
    // Returning here leaves the destination unwritten and keeps the null textures of an empty
    // Layer from being bound.
    if (!launch_priority::await_turn()) return; // the layer is unfinished
    const states::Halation& h = state_.halation_options;
    layer_.execute([&](CommandEncoder& encoder) {
        encoder.bind(source, destination, layer.resampled, layer.halation, layer.mask,
                     static_cast<std::uint32_t>(h.mask_view.mode ? 1 : 0), h.opacity.map_value(),
                     h.exposure.threshold.map_value(), h.exposure.low.map_value(), h.exposure.high.map_value(),
                     h.global_diffusion.map_value(), scattering_amp(), h.blue_compensation.map_value(),
                     h.power.map_value(), overscan_mask_or_none(get_command_queue(), get_mask()));
        return CommandEncoder::Size{destination->get_width(), destination->get_height(), 1};
    });
}

void HalationKernel::bind_layer(CommandEncoder& encoder, const Layer& layer) const {
    const states::Halation& h = state_.halation_options;
    encoder.bind(layer.resampled, layer.halation, layer.mask, h.opacity.map_value(), h.global_diffusion.map_value(),
                 scattering_amp(), h.blue_compensation.map_value());
}

} // namespace lumivant
