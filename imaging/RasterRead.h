#pragma once
// Decoding a raster file (JPEG, PNG, TIFF, WebP, BMP) into a BGR host image, safely: the size
// its header declares is checked against kMaxRasterPixels before any decoder allocates, and
// whatever a decoder throws comes back as an Error.
//
//   auto read = readRasterImage(path, false, prefer16bit);
//   if (!read) log(levels::error, tag, "Failed to load image:", path, read.error().message());
#include "gpu/Error.h"

#include <cstdint>
#include <expected>
#include <string>

#include <opencv2/core/mat.hpp>

namespace lumivant {

// The most pixels a raster file may declare: 500 million. The largest single frames cameras
// write today are pixel-shift composites of about 400 MP (23,296 × 17,472); stitched panoramas
// of 50,000 × 10,000 also fit. Decoded as 16-bit BGR such an image takes 3 GB, and the film
// pipeline's float RGBA copies several times that, so a file claiming more (the 30,000 ×
// 30,000 of a few-hundred-byte decompression bomb is 900 MP) is refused unread.
inline constexpr std::uint64_t kMaxRasterPixels = 500'000'000;

struct RasterImage {
    cv::Mat bgr;       // continuous CV_8UC3, or CV_16UC3 when 16 bits were kept
    bool grey = false; // the file holds one grey channel (spread over blue, green and red here)
};

// `reduced` decodes at one eighth of the size in each direction (JPEG decodes that small,
// other formats are scaled after decoding). Samples become 8-bit unless `keep16Bit`:
// 16-bit samples are divided by 257; float samples (0 … 1) are scaled to the integer range,
// values outside it clipped and not-a-number black; 8-bit samples are kept.
//
// Errors: those of readImageHeader (602 missing, 300 unknown format, 604 unreadable header);
// 300 when the declared size exceeds kMaxRasterPixels, or a side the decoders' limits
// (codecs::sideLimits); 604 when the decoder gives no image;
// 400 with the decoder's text when it throws.
std::expected<RasterImage, Error> readRasterImage(const std::string& path, bool reduced, bool keep16Bit);

} // namespace lumivant
