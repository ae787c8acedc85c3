#include "imaging/UniLoader.h"

#include "app/Log.h"

#include <utility>

namespace lumivant {

UniLoader::UniLoader(std::string path_, EditSettings* settings_)
    : path(std::move(path_)), settings(settings_) {}

UniLoader::~UniLoader() = default;

void UniLoader::load() {
    // A loader may load again (a document opened anew): a failed load must not leave the last
    // load's image behind.
    decodedImage.release();
    failure = Error();
    warningText.clear();
    runPhase(&UniLoader::loadPhase);
}

void UniLoader::decode() { runPhase(&UniLoader::decodePhase); }

// Decoders and conversions may throw (OpenCV errors, allocation failures); callers get an
// empty image and an Error instead.
void UniLoader::runPhase(void (UniLoader::*phase)()) {
    try {
        (this->*phase)();
    } catch (const std::exception& e) {
        decodedImage.release();
        log(levels::error, "[Doc Renderer]", "Image loader failed:", path, e.what());
        fail(Error(error_code::io_failed, e.what()));
    } catch (...) {
        decodedImage.release();
        log(levels::error, "[Doc Renderer]", "Image loader failed:", path);
        fail(Error(error_code::io_failed, "unknown"));
    }
}

void UniLoader::loadPhase() {}

void UniLoader::decodePhase() {}

void UniLoader::fail(Error error) { failure = std::move(error); }

std::unique_ptr<UniLoader> UniLoader::fullSizeLoader(EditSettings*) const { return nullptr; }

bool UniLoader::isReduced() const {
    return false;
}

cv::Mat UniLoader::image() const {
    return decodedImage;
}

} // namespace lumivant
