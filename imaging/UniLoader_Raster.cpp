/*
 * Reads a raster file's pixels and names its colour profile, both within the load phase. The read
 * comes first because the profile step needs its results: the pixels, whether they were grey, and
 * whether they came from CMYK.
 */
#include "imaging/UniLoader_Raster.h"

#include "app/Log.h"
#include "imaging/IccManager.h"
#include "imaging/RasterRead.h"
#include "imaging/SourceProfile.h"
#include "state/EditSettings.h"

namespace lumivant {

UniLoader_Raster::UniLoader_Raster(std::string path_, EditSettings* settings_, bool prefer16bit_)
    : UniLoader(std::move(path_), settings_), prefer16bit(prefer16bit_) {}

void UniLoader_Raster::loadPhase() {
    const bool grey = loadImage();
    // Also after a failed read: the edit then names the default profile.
    takeIccProfile(grey);
}

bool UniLoader_Raster::loadImage() {
    // A loader may load again: after a CMYK file, a failed read would otherwise still count as
    // CMYK in takeIccProfile.
    fromCmyk = false;
    if (path.empty()) {
        log(levels::error, "[Doc Renderer]", "File name is empty");
        fail(Error(error_code::not_found, "File name is empty"));
        return false;
    }
    // Both preview sides must be above zero, otherwise the full image is read. The preview read
    // does not take prefer16bit.
    auto read = previewWidth > 0 && previewHeight > 0 ? readRasterPreview(path, previewWidth, previewHeight)
                                                      : readRasterImage(path, false, prefer16bit);
    if (!read) {
        log(levels::error, "[Doc Renderer]", "Failed to load image:", path, read.error().message());
        fail(read.error());
        return false;
    }
    decodedImage = std::move(read->bgr);
    fromCmyk = read->fromCmyk;
    if (!read->damage.empty()) {
        log(levels::warning, "[Doc Renderer]", "Damaged image, shown as far as it decodes:", path, read->damage);
        warn("The image file is damaged; it is shown as far as it can be read (" + read->damage + "): " + path);
    }
    return read->grey;
}

void UniLoader_Raster::takeIccProfile(bool grey) {
    // Inks are converted into the working space; their profile does not describe the pixels.
    const std::string name = fromCmyk ? IccManager::defaultProfileName() : takeSourceProfile(path, decodedImage, grey);
    // Without settings only the name is dropped; takeSourceProfile has still run, and with it a
    // grey file's conversion.
    if (settings != nullptr) {
        settings->source.icc_profile = name;
    }
}

} // namespace lumivant
