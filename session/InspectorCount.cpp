/*
 * Films the picture, counts the histogram from the resulting texture, then fetches the picture as
 * BGR for the caller. A failure at any of these steps ends the call with an empty result, so a
 * histogram never comes back without its picture.
 */
#include "session/InspectorCount.h"

#include "app/Log.h"
#include "session/LumivantProcessor.h"
#include "state/ColorSpace.h"

namespace lumivant {

namespace {

constexpr auto kInspectorCountTag = "[Histogram]";

// Takes no parameters, so each caller of countForInspector counts with the same settings.
HistogramOptions countingOptions() {
    HistogramOptions options;
    options.clip_edges = false;
    options.left_edge = 1.0f;
    options.right_edge = 1.0f;
    options.transform.enabled = true;
    options.transform.space = ColorSpace{};
    options.transform.direction = 0;
    options.luma_type = LUMIVANT_LUMA_TYPE_YCbCr;
    return options;
}

} // namespace

std::optional<InspectorCount> countForInspector(const cv::Mat& decoded, State state, const void* commandQueue,
                                                bool checkStatus) {
    LumivantProcessor processor;
    processor.checkStatus(checkStatus);
    processor.setSourcePixels(decoded);
    if (!processor.process(state, commandQueue, false)) {
        return std::nullopt; // reported by the processor
    }
    // Declared after the processor and so destroyed before it: the texture's source outlives the
    // counter that reads it.
    HistogramImage counter(commandQueue, processor.outputTexture(), countingOptions(), true, {});
    if (const Error error = counter.process(); !error.ok()) {
        log(levels::error, kInspectorCountTag, "Histogram count failed:", error.message());
        return std::nullopt;
    }
    cv::Mat picture = processor.outputBGR(commandQueue);
    if (picture.empty()) {
        return std::nullopt; // reported by the processor
    }
    return InspectorCount{counter.get_histogram(), std::move(picture)};
}

} // namespace lumivant
