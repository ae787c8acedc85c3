#pragma once
// Pixels from the colour profile their edit names into the working space, the conversion every
// road from a file to the film run makes. An empty or unknown name means the pixels are in the
// working space already, and the working space into itself converts nothing. On the host with
// Little CMS, or on the device through the pair's cube (gpu/CubeTransform) where the pixels are
// on a device anyway.
//
//   if (!convertToWorkingSpace(image, edit.source.icc_profile, IccManager::instance())) ...
#include "imaging/IccProfileHandle.h"

#include "gpu/CubeTransform.h"

#include <opencv2/core/mat.hpp>

#include <memory>
#include <optional>
#include <string>

namespace lumivant {

class IccManager;
class TextureHolder;

// The profile to convert from: the registry's profile of that name, or null when there is
// nothing to convert (no such profile, or the working space itself).
IccProfileHandle profileToConvertFrom(const std::string& profileName, const IccManager& icc);

// The image (any layout iccTransformParallel takes) converted on the host in place. False when
// the conversion failed (logged with "[ICC]"); the image then stays unconverted.
bool convertToWorkingSpace(cv::Mat& image, const std::string& profileName, const IccManager& icc);

// The RGBA float texture converted on its queue's device in place. False when the pair's cube
// cannot be made; the texture then stays unconverted.
bool convertToWorkingSpaceOnDevice(const void* queue, const std::shared_ptr<TextureHolder>& texture,
                                   const std::string& profileName, const IccManager& icc);

// The cube that converts from the named profile into the working space on the queue's device, for
// the first kernel of a decoded image (gpu/InterleavedTransfer.h): `cube` stays empty when nothing
// converts. False when the pair's cube cannot be made.
bool workingSpaceCubeOnDevice(const void* queue, const std::string& profileName, const IccManager& icc,
                              std::optional<CubeLookup>& cube);

} // namespace lumivant
