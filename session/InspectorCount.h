#pragma once
// What the histogram inspector runs on the device for one picture: the film of its State with the
// result kept on the device, then the histogram of that result as the inspector counts it. The
// inspector and the first renders' preparation (session/FirstRenders.h) share it, so the wait at
// start-up compiles exactly the kernels the inspector launches.
#include "gpu/Histogram.h"
#include "state/State.h"

#include <opencv2/core.hpp>

#include <optional>

namespace lumivant {

struct InspectorCount {
    Histogram histogram;
    cv::Mat output; // the filmed picture, 8-bit BGR
};

// Films `decoded` (8- or 16-bit BGR as LumivantProcessor::setSourcePixels takes it, made float on
// the device; the caller leaves it unchanged until the call returns) with `state` (profiles
// applied) on the queue and counts the result. No float image of the picture on the host.
// Empty when the film or the count failed (both report and log their own failures).
// `checkStatus`: as LumivantProcessor::checkStatus.
std::optional<InspectorCount> countForInspector(const cv::Mat& decoded, State state, const void* commandQueue,
                                                bool checkStatus = true);

} // namespace lumivant
