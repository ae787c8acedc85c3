/*
 * Passes the path to the platform's raw decoder and keeps the picture it returns as the loader's
 * image. Both phases run the same full decode, so decode replaces what load produced and nothing
 * is carried between them.
 */
#include "imaging/UniLoader_MacosApi.h"

#include "app/Log.h"
#include "imaging/Stopwatch.h"
#include "imaging/platform/PlatformRawDecoder.h"
#include "state/EditSettings.h"

#include <QString>

namespace lumivant {

UniLoader_MacosApi::UniLoader_MacosApi(std::string path_, EditSettings* settings_)
    : UniLoader(std::move(path_), settings_) {}

void UniLoader_MacosApi::loadPhase() { decodeWithPlatform(); }

void UniLoader_MacosApi::decodePhase() { decodeWithPlatform(); }

void UniLoader_MacosApi::decodeWithPlatform() {
    // Without settings, or with any mode other than "auto", the flag is false.
    const bool autoWhiteBalance = settings != nullptr && settings->apple_raw.white_balance == "auto";
    Stopwatch stopwatch("UL macOS RAW load");
    auto decoder = platform::makePlatformRawDecoder();
    decodedImage = platform::platformRawDecode(*decoder, QString::fromStdString(path), autoWhiteBalance);
    if (decodedImage.empty()) {
        log(levels::warning, "[Doc Renderer]", "MacOS loader returned empty image for:", path);
        fail(Error(error_code::not_supported_format, "No platform raw decoder"));
    }
    // Destroyed before the clock stops, so its teardown counts in the measured time.
    decoder.reset();
    stopwatch.stop();
}

} // namespace lumivant
