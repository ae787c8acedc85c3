/*
 * Decides which profile name the edit of a decoded file gets, from the ICC profile embedded in it.
 * An RGB profile leads to its own name; the other cases end in the default name, and only a grey
 * profile on a grey file changes the pixels.
 */
#include "imaging/SourceProfile.h"

#include "app/Log.h"
#include "imaging/IccManager.h"
#include "imaging/IccTransform.h"
#include "imaging/ImageInfo.h"

#include <lcms2.h>
#include <opencv2/core.hpp>

#include <cstdint>
#include <memory>
#include <vector>

namespace lumivant {
namespace {

struct CloseProfile {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using OwnedProfile = std::unique_ptr<void, CloseProfile>;

OwnedProfile openProfile(const std::vector<std::uint8_t>& bytes) {
    return OwnedProfile(cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
}

} // namespace

std::string takeSourceProfile(const std::string& path, cv::Mat& bgr, bool grey) {
    IccManager& icc = IccManager::instance();
    std::vector<std::uint8_t> bytes;
    if (!readEmbeddedIccProfile(path, bytes)) {
        return IccManager::defaultProfileName();
    }
    const OwnedProfile profile = openProfile(bytes);
    // A profile that did not open goes the RGB way too, where an empty name falls back to the
    // default. The null test comes first, so the colour space is asked only of an open profile.
    if (profile == nullptr || cmsGetColorSpace(profile.get()) == cmsSigRgbData) {
        const std::string name = icc.profileFromBytes(bytes, true); // logs a profile it cannot read
        return name.empty() ? IccManager::defaultProfileName() : name;
    }
    if (cmsGetColorSpace(profile.get()) == cmsSigGrayData && grey) {
        // Without pixels the conversion is skipped, but the name returned is the same.
        if (!bgr.empty()) {
            cv::Mat levels;
            cv::extractChannel(bgr, levels, 0);
            iccTransformGreyToBgr(levels, profile.get(), bgr, icc.defaultProfile());
        }
        return IccManager::defaultProfileName();
    }
    log(levels::warning, "[ICC]", "Embedded ICC profile does not describe the image's RGB pixels, using",
        IccManager::defaultProfileName() + ":", path, iccColourSpaceName(profile.get()));
    return IccManager::defaultProfileName();
}

} // namespace lumivant
