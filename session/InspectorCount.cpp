#include "session/InspectorCount.h"

#include "app/Log.h"
#include "session/LumivantProcessor.h"
#include "state/ColorSpace.h"

namespace lumivant {

namespace {

constexpr auto kInspectorCountTag = "[Histogram]";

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

std::optional<InspectorCount> countForInspector(const cv::Mat& rgba, State state, const void* commandQueue,
                                                bool checkStatus) {
    LumivantProcessor processor;
    processor.checkStatus(checkStatus);
    processor.makeInput(rgba); // its own pixels: the film only reads them
    if (!processor.process(state, commandQueue, false) || !processor.prepareOutput(commandQueue)) {
        return std::nullopt; // reported by the processor
    }
    HistogramImage counter(commandQueue, processor.outputTexture(), countingOptions(), true, {});
    if (const Error error = counter.process(); !error.ok()) {
        log(levels::error, kInspectorCountTag, "Histogram count failed:", error.message());
        return std::nullopt;
    }
    return InspectorCount{counter.get_histogram(), processor.output()};
}

} // namespace lumivant
