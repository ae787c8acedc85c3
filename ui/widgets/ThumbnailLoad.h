#pragma once
// One thumbnail load of an image file, run on a load thread: the catalog's stored preview of a
// raw file when there is one, else a decode that stores a small preview back for raw files.
#include "imaging/PreviewImage.h"
#include "state/EditSettings.h"

#include <opencv2/core/mat.hpp>

#include <atomic>
#include <functional>
#include <optional>
#include <string>

namespace lumivant {

struct ThumbnailLoadJob {
    std::string path;
    int width = 0; // device pixels
    int height = 0;
    bool cover = false;
    std::optional<EditSettings> editSettings; // present when the cell shows its own edit
    bool isRaw = false;
    std::string projectEntryId; // read and write this project entry's preview instead
};

// Raw previews are decoded at least this large so the stored copy stays sharp.
inline constexpr int kRawDecodeSide = 800;
// The shorter side of a stored preview.
inline constexpr int kStoredPreviewShortSide = 400;

// Runs the job on the calling thread and returns its result fitted to the job's size.
PreviewImage runThumbnailLoad(const ThumbnailLoadJob& job);

// The source fitted into width × height (cover: filled and centre-cropped), shared when the
// scale is within 1 % of 1.
cv::Mat fitImage(const cv::Mat& source, int width, int height, bool cover);

// Decodes made by runThumbnailLoad since the start of the process (for tests and benchmarks).
int thumbnailDecodeCount();

// Called with the path on the load thread before every load (tests hold loads with it); none by
// default. Set it while no load runs.
void setThumbnailLoadHook(std::function<void(const std::string&)> hook);

} // namespace lumivant
