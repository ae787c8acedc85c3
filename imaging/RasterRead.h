#pragma once
// Decoding a raster file (JPEG, PNG, TIFF, WebP) into a BGR host image, safely: the size its
// header declares is checked against kMaxRasterPixels before any decoder allocates, each codec
// checks the bytes it will hold against the memory budget (imaging/DecodeBudget.h), and
// whatever a decoder throws comes back as an Error. One codec module per format:
// imaging/JpegFile, imaging/PngDecode, imaging/TiffStrips then imaging/TiffFile, imaging/WebpCodec.
//
//   auto read = readRasterImage(path, false, prefer16bit);
//   if (!read) log(levels::error, tag, "Failed to load image:", path, read.error().message());
#include "gpu/Error.h"
#include "imaging/DecodeBudget.h"

#include <cstdint>
#include <expected>
#include <string>

#include <opencv2/core/mat.hpp>

namespace lumivant {

struct RasterImage {
    cv::Mat bgr;       // continuous CV_8UC3, or CV_16UC3 when 16 bits were kept
    bool grey = false; // the file holds one grey channel (spread over blue, green and red here)
    // What of a damaged file could not be decoded, in the decoder's words (the picture shows the
    // rest); empty for a whole file.
    std::string damage;
    // The file's CMYK inks were converted into "sRGB IEC61966-2.1": its own profile no longer
    // describes the pixels.
    bool fromCmyk = false;
};

// `reduced` decodes at one eighth of the size in each direction (JPEG scales its DCT, PNG and
// TIFF average blocks of 8 × 8 as the rows are read). Samples become 8-bit unless `keep16Bit`:
// 16-bit samples are divided by 257; float samples (0 … 1) are scaled to the integer range,
// values outside it clipped and not-a-number black; 8-bit samples are kept.
//
// Errors: those of readImageHeader (602 missing, 300 unknown format, 604 an empty file or an
// unreadable header); 300 when the declared size exceeds kMaxRasterPixels or its decode the
// memory budget (the message names the size), and for BMP; 400 naming the file (and the strip
// or tile) with the decoder's reason when it fails.
std::expected<RasterImage, Error> readRasterImage(const std::string& path, bool reduced, bool keep16Bit);

// For a picture of at least `width` × `height` (a thumbnail): 8-bit, decoded at 1/2, 1/4 or 1/8
// of the size in each direction when that still covers it, so a large file never decodes whole.
std::expected<RasterImage, Error> readRasterPreview(const std::string& path, int width, int height);

} // namespace lumivant
