/*
 * Finds coloured fringes on a reduced copy of the image and corrects them at full size, all within
 * one call of process. The fringe mask is built up in place in one working texture, while the
 * reduced copy first feeds the blur, the edge search and the overlay and is then overwritten by
 * its own average. That makes the order of the passes binding: averaging any earlier would feed
 * smoothed colours to the mask. The details setting drives the blur radius, an overlay parameter
 * and the averaging window together.
 */
#include "processor/CAReductionKernel.h"

#include "gpu/ChannelImages.h"
#include "gpu/EdgesDetector.h"
#include "gpu/MorphKernel.h"
#include "gpu/TextureHolder.h"
#include "gpu/UnaryKernel.h"
#include "processor/SafeParameters.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace lumivant {

namespace {

// Bright pixels dominate the highlights' blur: it blurs 2^(12.75 x - 1) in place of x.
ChannelTransform highlights_transform() {
    ChannelTransform transform;
    transform.type = LMVT_log_linear;
    // At x = 1 this gives 2^11.75, about 3444, and at x = 0.5 it gives 2^5.375, about 41.5, so a
    // full-scale pixel weighs some 83 times a half-scale one.
    transform.slope = {12.75f, 12.75f, 12.75f, 0.0f};
    transform.offset = {1.0f, 1.0f, 1.0f, 0.0f};
    transform.mask = {1, 1, 1, 0};
    transform.direction = LMVT_Forward;
    return transform;
}

const EdgesDetector::Options kEdges{.details = 1.0f, .edge_radius = 2.0f, .edge_width = 3.0f, .edge_strength = 4.0f};

} // namespace

CAReductionKernel::CAReductionKernel(const void* command_queue, const State& state,
                                     std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
                                     bool wait_until_completed, const std::string& library_path)
    : WorkingCopyKernel(command_queue, state, std::move(source), std::move(destination), LMVT_Bilinear,
                        wait_until_completed, library_path),
      overlay_(command_queue, "kernel_ca_reduction_overlay", wait_until_completed, library_path),
      reduction_(command_queue, "kernel_ca_reduction", wait_until_completed, library_path) {}

CAReductionKernel::~CAReductionKernel() = default;

// With a basic_size of 1000, a 6000 x 4000 source is worked on at 1500 x 1000.
WorkingSize CAReductionKernel::working_size(std::uint64_t width, std::uint64_t height) const {
    return at_most_rows(width, height, state_.input.ca_reduction.basic_size);
}

void CAReductionKernel::process() {
    const auto source = get_source();
    const auto destination = get_destination();
    if (!source || !destination)
        throw std::runtime_error("Unable to run kernel: " + get_name() + " without source and destination");
    const void* queue = get_command_queue();
    const bool wait = get_wait_completed();
    const std::string& library = get_library_path();
    const auto& settings = state_.input.ca_reduction;
    // Kept within the sliders' ranges: the blur radius and the averaging window stay bounded.
    const states::CAReduction neutral;
    const float details = mapped_within(settings.details, neutral.details);

    const WorkingSize size = working_size(source->get_width(), source->get_height());
    auto resampled = working_texture(*source, size);
    auto path = working_texture(*source, size);
    resample_into(resampled);

    // A blur of radius 0 is the image itself.
    auto highlights = resampled;
    // At 0, highlights and resampled are the same texture, so nothing may write to resampled
    // before the overlay has read both.
    if (details > 0.0f) {
        highlights = working_texture(*source, size);
        GaussianBlur(queue, resampled, highlights, {details, details, details, 0.0f}, highlights_transform(),
                     LMVT_ADDRESS_CLAMP, 0.001f, wait, library)
            .process();
    }
    EdgesDetector(queue, kEdges, resampled, path, wait, library).process();
    overlay_.execute([&](CommandEncoder& encoder) {
        // path is bound twice because the pass reads the edges from it and leaves the fringe mask
        // in their place.
        encoder.bind(resampled, path, path, highlights, mapped_within(settings.amount, neutral.amount),
                     details * 0.25f);
        return CommandEncoder::Size{path->get_width(), path->get_height(), 1};
    });
    // No later pass needs the blurred copy, so its reference is dropped here instead of being held
    // to the end of the run.
    highlights.reset();
    DilateKernel(queue, path, path, 1, 1, wait, library).process();
    // The window is at least 1: details 0 gives 0 + 1 = 1, and details 5 gives ceil(2.5) + 1 = 4.
    const auto average_size = static_cast<std::uint64_t>(std::ceil(details * 0.5f) + 1.0f);
    SaturationAverage(queue, resampled, resampled, average_size, 1, wait, library).process();
    reduction_.execute([&](CommandEncoder& encoder) {
        // Only this pass covers the full destination; path and resampled still have the working
        // size.
        encoder.bind(source, destination, path, resampled);
        return CommandEncoder::Size{destination->get_width(), destination->get_height(), 1};
    });
}

} // namespace lumivant
