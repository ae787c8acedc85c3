#pragma once
// The export's input decoded, with the memory its road reserves. The first run's load starts before
// the device is opened (EarlyLoad): it needs no device, so the decode (a raw file's unpack on one
// core, the rest on every core) goes on beside the start-up's own work (the driver's device listing
// and program build, mostly on one core) instead of after it.
#include "StageReport.h"
#include "imaging/ImageRoadMemory.h"
#include "state/EditSettings.h"

#include <opencv2/core/mat.hpp>

#include <cstdint>
#include <future>
#include <string>

namespace lumivant::export_timing {

struct LoadedImage {
    Stage stage;                           // "load": the loader, bit depth and size
    EditSettings edit;                     // the raster loader names the file's colour profile here
    cv::Mat bgr;                           // the decoded pixels, blue first
    ImageMemoryBudget::Reservation memory; // the image's memory through the film, held to the end
};

// Reserves the image's road for `look`, then decodes the file at full size. Throws ExportFailure:
// kNoFilmRender when its memory is refused, kBadInput when no loader decodes it.
LoadedImage loadImage(const std::string& input, bool prefer16bit, const RoadLook& look);

// loadImage on a thread of its own from construction.
class EarlyLoad {
public:
    EarlyLoad(std::string input, bool prefer16bit, RoadLook look);

    // Waits for the load (once) and gives it, or throws what it threw. The stage's time is the wait
    // (the part of the load the road waited for); beside its note it says how long the load took.
    LoadedImage take();

private:
    std::uint64_t started_;
    std::future<LoadedImage> loading_;
};

} // namespace lumivant::export_timing
