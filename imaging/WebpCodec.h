#pragma once
// WebP images with libwebp: the stored previews of the catalog, and raster files that hold WebP
// whatever their name, through libwebp's simple encoding and decoding calls: BGR, or BGRA when the
// image has alpha (kept whole also in a lossy file); a quality above 100 encodes losslessly (every
// sample but the colour of wholly transparent pixels).
#include "gpu/Error.h"
#include "imaging/DecodeBudget.h"

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

namespace lumivant {

// `image` is 8-bit grey, BGR or BGRA. Empty when libwebp refuses it.
std::vector<std::uint8_t> encodeWebp(const cv::Mat& image, int quality);

// BGR, or BGRA with `keepAlpha` and an image that has alpha (BGR otherwise); the declared size
// is checked against the pixel limit and the memory budget first. `what` names the source in
// messages. Errors: 300 for bytes that are no WebP or an image above the limits, 400 when libwebp
// cannot decode them.
// The canvas size the first bytes of a file declare (its VP8, VP8L or VP8X chunk), read by
// libwebp. Errors: 300 for bytes that are no WebP, 604 when they end before the size.
std::expected<DeclaredSize, Error> webpSize(std::span<const std::uint8_t> bytes, const std::string& what);

std::expected<cv::Mat, Error> decodeWebp(std::span<const std::uint8_t> bytes, bool keepAlpha,
                                         const std::string& what = "WebP data");

} // namespace lumivant
