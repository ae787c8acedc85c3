/*
 * Turns the stored vignette settings into the plain numbers the kernel works with: a centre, the
 * two ends of the falloff, a linear gain, a ratio, an opacity and a region of the frame. A
 * default-constructed vignette serves as the reference for ranges and fallbacks. A single preview
 * flag replaces feather, exposure and opacity together, while size, centre and ratio still follow
 * the edit.
 */
#include "processor/VignetteKernel.h"

#include "gpu/Math.h"
#include "processor/SafeParameters.h"

#include <cmath>
#include <cstdint>

namespace lumivant {

namespace {

// A feather of (almost) 0 still leaves a narrow step, wider outwards than inwards.
constexpr float kFeatherEpsilon = 1.1920929e-7f;
constexpr float kHardEdgeInside = 0.0001f;
constexpr float kHardEdgeOutside = 0.001f;

// In stops; std::exp2 in setup makes it a gain of 0.125.
constexpr float kPreviewExposure = -3.0f;

} // namespace

VignetteKernel::VignetteKernel(const void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
                               std::shared_ptr<TextureHolder> destination, bool wait_until_completed,
                               const std::string& library_path)
    : StateKernel(command_queue, "kernel_vignette", state, std::move(source), std::move(destination),
                  wait_until_completed, library_path) {}

void VignetteKernel::setup(CommandEncoder& encoder) {
    const states::Vignette& vignette = get_state().vignette_options;
    const states::Vignette neutral;
    const bool preview = vignette.mask_view.mode || vignette.position.in_progress;

    states::RangedValue feather = vignette.gradient.feather;
    // Only the local copy changes, so the feather of the edit is back as soon as the preview ends.
    if (preview) feather.value = feather.min;
    const float middle = mapped_within(vignette.gradient.size, neutral.gradient.size);
    const float half_width = mapped_within(feather, neutral.gradient.feather);
    // Written as a negated comparison so that a NaN half width counts as flat too.
    const bool flat = !(std::fabs(half_width) > kFeatherEpsilon);
    // With a middle of 0.5, a half width of 0.2 gives 0.3 to 0.7, and a flat feather gives 0.4999
    // to 0.501; start stays below end in both.
    const float start = middle - (flat ? kHardEdgeInside : half_width);
    const float end = middle + (flat ? kHardEdgeOutside : half_width);

    // [-1, 1] to [0, 1].
    const math::float2 centre{(value_within(vignette.position.coord.x, -1.0f, 1.0f, 0.0f) + 1.0f) * 0.5f,
                              (value_within(vignette.position.coord.y, -1.0f, 1.0f, 0.0f) + 1.0f) * 0.5f};
    // Without a viewport the region is the whole frame; an origin of 0.25 and a size of 0.5 give
    // 0.25 to 0.75.
    math::float2 roi_min{0.0f, 0.0f};
    math::float2 roi_max{1.0f, 1.0f};
    if (const auto& viewport = get_viewport()) {
        const auto& origin = viewport->get_origin();
        const auto& size = viewport->get_size();
        roi_min = math::float2{origin.x, origin.y};
        roi_max = math::float2{origin.x + size.x, origin.y + size.y};
    }
    const float exposure = preview ? kPreviewExposure
                                   : value_within(vignette.exposure.value, neutral.exposure.min,
                                                  neutral.exposure.max, neutral.exposure.value);
    const float opacity = preview ? 1.0f : mapped_within(vignette.opacity, neutral.opacity);
    // Moves the midpoint to zero: a mapped ratio of 0.5 becomes 0, and 0.75 becomes 0.5.
    const float ratio = (mapped_within(vignette.ratio, neutral.ratio) - 0.5f) * 2.0f;

    // No film gate: the gate's rows and columns are 0, its right edge the source's width.
    const auto& source = get_source();
    const auto gate_right = static_cast<std::int32_t>(source ? source->get_width() : 0);
    encoder.bind(centre, start, end, std::exp2(exposure), ratio, opacity, std::int32_t{0}, std::int32_t{0},
                 std::int32_t{0}, std::int32_t{0}, gate_right, roi_min, roi_max);
}

} // namespace lumivant
