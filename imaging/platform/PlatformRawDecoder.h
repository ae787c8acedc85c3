#pragma once
// Hooks to the platform's own camera-raw decoder. Linux has none: the decoder is an
// empty object, its decode returns an empty matrix and both questions answer false.
#include <memory>
#include <string>

#include <opencv2/core/mat.hpp>

class QString;

namespace lumivant::platform {

struct PlatformRawDecoder {};

std::unique_ptr<PlatformRawDecoder> makePlatformRawDecoder();

// The decoded image in BGR order, or an empty matrix.
cv::Mat platformRawDecode(PlatformRawDecoder& decoder, const QString& path, bool autoWhiteBalance);

// Whether the platform offers a native raw decoder at all.
bool platformHasNativeRawDecoder();

// Whether the native decoder accepts this file.
bool platformNativeRawAccepts(const std::string& path);

} // namespace lumivant::platform
