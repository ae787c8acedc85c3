/*
 * Stub hooks that ignore their arguments: a caller gets an empty matrix whatever path it passes,
 * and never a null decoder.
 */
#include "imaging/platform/PlatformRawDecoder.h"

namespace lumivant::platform {

std::unique_ptr<PlatformRawDecoder> makePlatformRawDecoder() {
    return std::make_unique<PlatformRawDecoder>();
}

cv::Mat platformRawDecode(PlatformRawDecoder&, const QString&, bool) {
    return {};
}

bool platformHasNativeRawDecoder() {
    return false;
}

bool platformNativeRawAccepts(const std::string&) {
    return false;
}

} // namespace lumivant::platform
