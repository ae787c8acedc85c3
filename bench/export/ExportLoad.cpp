/*
 * Reserves an input image's memory, decodes the file and describes the result as a timed stage.
 * The same load can run on its own thread, started early; collecting it then replaces the stage's
 * duration with the time spent waiting. A failure inside the load leaves as an ExportFailure,
 * which on the early path surfaces only when the result is collected.
 */
#include "ExportLoad.h"

#include "ExportFailure.h"
#include "TimedStage.h"
#include "imaging/UniLoader.h"
#include "imaging/UniLoader_LibRaw.h"
#include "imaging/UniLoader_Raster.h"

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <utility>

namespace lumivant::export_timing {

namespace {

std::string loaderName(const UniLoader& loader) {
    if (dynamic_cast<const UniLoader_Raster*>(&loader) != nullptr) {
        return "raster";
    }
    if (dynamic_cast<const UniLoader_LibRaw*>(&loader) != nullptr) {
        return "LibRaw";
    }
    return "platform raw";
}

} // namespace

LoadedImage loadImage(const std::string& input, bool prefer16bit, const RoadLook& look) {
    LoadedImage image;
    image.stage = timed("load", [&] {
        // Reserved before the loader exists, so a refused image costs no decoding.
        auto reserved = reserveImageRoad(input, ImageRoad::exportFile, prefer16bit, look);
        if (!reserved) throw ExportFailure(kNoFilmRender, reserved.error().message());
        image.memory = std::move(*reserved);
        const std::unique_ptr<UniLoader> loader = UniLoader::create(input, &image.edit, false, prefer16bit);
        loader->load();
        if (loader->error().ok()) {
            loader->decode(); // after a failed load its own failure would hide the first one
        }
        image.bgr = loader->image();
        // Missing pixels decide the failure; the loader's error only adds a reason when it has
        // one.
        if (image.bgr.empty()) {
            const Error& why = loader->error();
            throw ExportFailure(kBadInput, input + ": no loader decodes this file" +
                                               (why.ok() ? std::string() : " (" + why.message() + ")"));
        }
        return fmt::format("{} loader, {}-bit, {}x{}", loaderName(*loader), image.bgr.depth() == CV_16U ? 16 : 8,
                           image.bgr.cols, image.bgr.rows);
    });
    return image;
}

// The start time is taken before the thread launches because started_ is declared first. The
// thread owns its copies of the arguments.
EarlyLoad::EarlyLoad(std::string input, bool prefer16bit, RoadLook look)
    : started_(steadyNowNs()), loading_(std::async(std::launch::async, [input = std::move(input), prefer16bit, look] {
          return loadImage(input, prefer16bit, look);
      })) {}

LoadedImage EarlyLoad::take() {
    const std::uint64_t waiting = steadyNowNs();
    LoadedImage image = loading_.get();
    const double waited = millisecondsSince(waiting);
    const double before = static_cast<double>(waiting - started_) / 1e6;
    // Written while stage.ms still holds the load's full time. A 400 ms load collected after 300
    // ms reads 300 beside; collected after 900 ms, the minimum caps it at 400.
    image.stage.alongside = fmt::format("decoded in {:.1f} ms, {:.1f} of them beside the start-up", image.stage.ms,
                                        std::min(image.stage.ms, before));
    image.stage.ms = waited;
    return image;
}

} // namespace lumivant::export_timing
