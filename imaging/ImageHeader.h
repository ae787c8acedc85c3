#pragma once
// The pixel size a raster file declares, read from its header without decoding anything, so a
// loader can refuse a file before a decoder allocates for it. The format is told by the file's
// first bytes, not its name; each codec reads its own header (readJpegSize, codecs::readPngSize,
// readTiffSize, webpSize), BMP's bitmap info header is read here.
#include "gpu/Error.h"

#include <cstdint>
#include <expected>
#include <string>

namespace lumivant {

struct ImageHeader {
    std::string format; // "JPEG", "PNG", "TIFF", "WebP" or "BMP"
    std::uint64_t width = 0;
    std::uint64_t height = 0;
};

// 602 when the file cannot be opened, 604 for an empty file (emptyFileError), 300 for any other
// format, 604 when the header is cut short or names no size.
std::expected<ImageHeader, Error> readImageHeader(const std::string& path);

// 604 "The file is empty (0 bytes): <path>" for a file of no bytes, so it is not taken for a
// file of an unknown format; no error otherwise (a missing file included).
Error emptyFileError(const std::string& path);

} // namespace lumivant
