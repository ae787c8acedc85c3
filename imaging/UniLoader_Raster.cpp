#include "imaging/UniLoader_Raster.h"

#include "app/Log.h"
#include "imaging/ImageConversions.h"
#include "imaging/SourceProfile.h"
#include "state/EditSettings.h"

namespace lumivant {

UniLoader_Raster::UniLoader_Raster(std::string path_, EditSettings* settings_, bool prefer16bit_)
    : UniLoader(std::move(path_), settings_), prefer16bit(prefer16bit_) {}

void UniLoader_Raster::load() {
    loadImage();
    // Also after a failed read: the edit then names the default profile.
    takeIccProfile();
}

void UniLoader_Raster::loadImage() {
    if (path.empty()) {
        log(levels::error, "[Doc Renderer]", "File name is empty");
        return;
    }
    decodedImage = prefer16bit ? loadImage16(path) : loadImage8BGR(path, false);
    if (decodedImage.empty()) {
        log(levels::error, "[Doc Renderer]", "Failed to load image:", path);
    }
}

void UniLoader_Raster::takeIccProfile() {
    if (settings != nullptr) {
        settings->source.icc_profile = sourceProfileName(path);
    }
}

} // namespace lumivant
