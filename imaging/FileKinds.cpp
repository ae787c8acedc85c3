/*
 * Sorts image paths by lower-cased extension and chooses the loader for a path. The extension
 * tests share fixed lists; imageFileKind() builds on them and adds the preferences, the platform's
 * decoder and, for a DNG, the file's metadata. It tries the iPhone DNG case first, then raster,
 * then the platform decoder for raw files, and falls back to the raw library.
 */
#include "imaging/FileKinds.h"

#include "app/Settings.h"
#include "catalog/FsUtil.h"
#include "imaging/ImageInfo.h"
#include "imaging/platform/PlatformRawDecoder.h"

#include <algorithm>

namespace lumivant {

namespace {

// The "native iphone" and "native raw" preferences. They matter only where the platform
// has a raw decoder of its own; on Linux they are read and change nothing.
struct NativeRawPreferences {
    bool nativeIphone = false;
    bool nativeRaw = false;
};

// Read anew on each call, so a changed preference applies to the next path classified.
NativeRawPreferences nativeRawPreferences() {
    const auto& system = Settings::instance().system;
    return {system.nativeIphone, system.nativeRaw};
}

// The comparison is exact, so list entries must be lower case without a dot; a path with no
// extension matches nothing.
bool listContains(const std::vector<std::string>& list, const std::string& ext) {
    return !ext.empty() && std::find(list.begin(), list.end(), ext) != list.end();
}
} // namespace

const std::vector<std::string>& rasterFileExtensions() {
    static const std::vector<std::string> list{"jpg", "jpeg", "jpe", "tif", "tiff", "png"};
    return list;
}

const std::vector<std::string>& rawFileExtensions() {
    static const std::vector<std::string> list{"raf", "nef", "cr2", "cr3", "dng", "arw", "nrw",
                                               "srf", "sr2", "orf", "orw", "pef", "ptx", "rw2",
                                               "raw", "3fr", "gpr", "mrw", "kdc", "x3f", "ari"};
    return list;
}

const std::vector<std::string>& supportedFileExtensions() {
    // Initialised once on first use and never changed, so callers can keep the reference.
    static const std::vector<std::string> list = [] {
        std::vector<std::string> all = rasterFileExtensions();
        const auto& raw = rawFileExtensions();
        all.insert(all.end(), raw.begin(), raw.end());
        return all;
    }();
    return list;
}

bool isRasterFile(const std::string& path) {
    return listContains(rasterFileExtensions(), fsutil::lowerExtension(path));
}

bool isRawFile(const std::string& path) {
    return listContains(rawFileExtensions(), fsutil::lowerExtension(path));
}

bool isSupportedFile(const std::string& path) {
    return listContains(supportedFileExtensions(), fsutil::lowerExtension(path));
}

bool isDngFile(const std::string& path) {
    return fsutil::lowerExtension(path) == "dng";
}

std::vector<std::string> filterSupportedFiles(const std::vector<std::string>& paths) {
    std::vector<std::string> supported;
    std::copy_if(paths.begin(), paths.end(), std::back_inserter(supported),
                 [](const std::string& path) { return isSupportedFile(path); });
    return supported;
}

ImageFileKind imageFileKind(const std::string& path) {
    using namespace platform;
    const NativeRawPreferences prefs = nativeRawPreferences();
    if (isDngFile(path)) {
        // The metadata is read for every DNG: iPhone DNGs may go to the platform decoder.
        const auto info = readImageInfo(path);
        // Unreadable metadata leaves `info` empty, and the DNG goes on to the general rules.
        if (info && info->isIPhone && prefs.nativeIphone && platformHasNativeRawDecoder()) {
            return kPlatformRawFileKind;
        }
    }
    // A DNG passes as raw here, since "dng" is in the raw list: with nativeIphone off and
    // nativeRaw on, an iPhone DNG can still reach the platform decoder below.
    if (!isRawFile(path)) {
        return kRasterFileKind;
    }
    if (prefs.nativeRaw && platformHasNativeRawDecoder() && platformNativeRawAccepts(path)) {
        return kPlatformRawFileKind;
    }
    return kRawFileKind;
}

} // namespace lumivant
