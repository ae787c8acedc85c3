#pragma once
// The stored preview of a raw document that the editor closes: its decoded source with the
// document's raw tone, without crop or film processing, 8-bit BGR with the shorter side at most
// 400 pixels, kept in preview slot 1 of its catalog entry (or project entry). Runs on its own
// thread and works only on its own copy.
#include "session/SessionServices.h"
#include "state/EditSettings.h"

#include <opencv2/core/mat.hpp>

#include <string>

namespace lumivant {

struct PreviewJob {
    std::string path{};
    EditSettings editSettings{};  // its raw sections give the decoder's settings and the tone
    std::string entryId{};
    std::string projectEntryId{}; // empty outside projects
    cv::Mat image{};              // the decoded source when the session had it at hand, else empty
};

namespace preview_job {
inline constexpr int shorterSide = 400;
inline constexpr int slot = 1;

// The preview of the job, decoding the file at half size when it has no image; empty when the
// file does not load.
cv::Mat makeImage(PreviewJob& job);
// makeImage, then stores a non-empty result through the hooks closing took for it.
void run(PreviewJob job, const SessionServiceHooks& services);
} // namespace preview_job

} // namespace lumivant
