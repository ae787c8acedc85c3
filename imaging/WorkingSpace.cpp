/*
 * Converts pixels from a named ICC profile to the registry's default profile, on the host or on a
 * device. The three conversion functions ask profileToConvertFrom first, and a null answer counts
 * as success with no conversion made. Their false therefore means a failed conversion, not a
 * needless one.
 */
#include "imaging/WorkingSpace.h"

#include "imaging/IccCube.h"
#include "imaging/IccManager.h"
#include "imaging/IccTransform.h"

namespace lumivant {

IccProfileHandle profileToConvertFrom(const std::string& profileName, const IccManager& icc) {
    const IccProfileHandle source = icc.findProfile(profileName);
    return source != icc.defaultProfile() ? source : nullptr;
}

bool convertToWorkingSpace(cv::Mat& image, const std::string& profileName, const IccManager& icc) {
    const IccProfileHandle source = profileToConvertFrom(profileName, icc);
    if (source == nullptr || image.empty()) {
        return true;
    }
    // A separate matrix takes the result, so a failure leaves the caller's pixels as they were.
    cv::Mat converted;
    if (!iccTransformParallel(image, source, converted, icc.defaultProfile())) {
        return false;
    }
    image = std::move(converted);
    return true;
}

bool convertToWorkingSpaceOnDevice(const void* queue, const std::shared_ptr<TextureHolder>& texture,
                                   const std::string& profileName, const IccManager& icc) {
    const IccProfileHandle source = profileToConvertFrom(profileName, icc);
    return source == nullptr || iccTransformOnDevice(queue, texture, texture, source, icc.defaultProfile());
}

bool workingSpaceCubeOnDevice(const void* queue, const std::string& profileName, const IccManager& icc,
                              std::optional<CubeLookup>& cube) {
    // Emptied first, so a cube from an earlier call cannot pass for this profile's.
    cube.reset();
    const IccProfileHandle source = profileToConvertFrom(profileName, icc);
    if (source == nullptr) {
        return true;
    }
    cube = iccCubeOnDevice(queue, source, icc.defaultProfile());
    return cube.has_value();
}

} // namespace lumivant
