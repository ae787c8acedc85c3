#pragma once
// Decoding PNG files with libpng: every kind a reader meets (1 to 16 bits, grey, grey with alpha,
// palette, RGB, RGBA, interlaced, a transparency chunk), in one of two layouts:
//   PngChannels::asStored    grey stays one channel, colour becomes BGR, and BGRA when the file
//                            has alpha (grey with alpha too) or a colour or palette transparency
//                            chunk (its colour transparent, its palette alphas applied; a grey
//                            file's chunk is dropped); sub-byte samples widen to 8 bits (scaled to
//                            255), palette entries are looked up, 16-bit samples stay 16-bit;
//   PngChannels::greyOrBgr   one grey channel for grey files, else BGR (grey with alpha too);
//                            alpha and transparency are dropped.
// The size the header declares is checked against the pixel limit and the memory budget
// (imaging/DecodeBudget.h) before anything is allocated; a reduced read keeps one block-averaged
// pixel per `reduction` × `reduction` and never holds the full image (except an interlaced one,
// whose passes need it whole).
//
//   auto image = codecs::decodePng(bytes);               // artwork, look-up images
//   auto thumb = codecs::readPngFile(path, {PngChannels::greyOrBgr, 8});
#include "gpu/Error.h"
#include "imaging/DecodeBudget.h"

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include <opencv2/core/mat.hpp>

namespace lumivant::codecs {

enum class PngChannels { asStored, greyOrBgr };

struct PngRead {
    PngChannels channels = PngChannels::asStored;
    int reduction = 1; // 1 reads every pixel
    bool eightBit = false; // 16-bit samples to 8 bits (divided by 257) row by row
};

// Errors: 300 for bytes that are not a PNG or an image above the limits (the message names its
// size), 400 with libpng's reason for a damaged or cut-off file, 602 when the file cannot be opened.
// `what` names the source in messages.
std::expected<cv::Mat, Error> decodePng(std::span<const std::uint8_t> bytes, const PngRead& read = {},
                                        const std::string& what = "PNG data");
std::expected<cv::Mat, Error> readPngFile(const std::string& path, const PngRead& read = {});

// The size the header declares, read by libpng (the chunks before the image data too). Errors:
// 602 when the file cannot be opened, 300 for what is no PNG, 604 with libpng's reason when the
// header cannot be read.
std::expected<DeclaredSize, Error> readPngSize(const std::string& path);

} // namespace lumivant::codecs
