#pragma once
// Conversion of a decoded host image to the four channels and component type of a texture pixel
// format, with the fixed scale per source depth (8-bit to float divides by 256, 16-bit by 65536,
// and so on). Heavy: include only where OpenCV images are handled.
#include "gpu/Error.h"
#include "gpu/TextureDesc.h"

#include <opencv2/core.hpp>

namespace lumivant {

// In place. 16-bit signed sources: 300 "Image pixel depth is not supported" (checked first);
// other than 1, 3 or 4 channels: 300 "Image channels depth is not supported"; OpenCV failures:
// 400 with their text. The channels are turned into RGBA by OpenCV's colour conversion, which
// takes 8-bit unsigned, 16-bit unsigned and 32-bit float images only (others: 400); gray and BGR
// gain an alpha at the type's maximum.
Error convert_to_rgba(cv::Mat& image, TextureDesc::PixelFormat format);

} // namespace lumivant
