#pragma once
// Facts read from an image file's metadata through Exiv2, without decoding pixels.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumivant {

struct ImageInfo {
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool isIPhone = false; // Exif make "Apple" and a model containing "iPhone"
};

// The pixel size and iPhone origin of a file; empty when the size cannot be determined
// or reading fails (each case logged under "[Browser]").
std::optional<ImageInfo> readImageInfo(const std::string& path);

// The bytes of the ICC profile embedded in the image. True when there is a profile of at
// least one byte, which then replaces the array's content; false leaves the array as it was.
bool readEmbeddedIccProfile(std::string path, std::vector<std::uint8_t>& profile);

} // namespace lumivant
