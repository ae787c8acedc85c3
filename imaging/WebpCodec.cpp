/*
 * Converts between OpenCV images and WebP bytes through libwebp. Encoding reports failure as an
 * empty vector, while the size query and the decoder return an Error that ends with the caller's
 * description of the source. Decoding reads the header first, so that room in the decode budget is
 * reserved before any pixels are allocated.
 */
#include "imaging/WebpCodec.h"

#include "imaging/DecodeBudget.h"

#include <opencv2/imgproc.hpp>
#include <webp/decode.h>
#include <webp/encode.h>

namespace lumivant {

std::vector<std::uint8_t> encodeWebp(const cv::Mat& image, int quality) {
    if (image.empty() || image.depth() != CV_8U) return {};
    // Shares the caller's pixels. For grey input cvtColor allocates a new three-channel matrix, so
    // the caller's image is never written.
    cv::Mat colour = image;
    if (image.channels() == 1) {
        cv::cvtColor(image, colour, cv::COLOR_GRAY2BGR);
    } else if (image.channels() != 3 && image.channels() != 4) {
        return {};
    }
    // Quality below 1 is raised to 1 and anything above 100 selects lossless: 0 encodes lossy at
    // 1, 100 lossy at 100, 101 lossless.
    const float q = std::max(1.0f, static_cast<float>(quality));
    const bool lossless = q > 100.0f;
    const int step = static_cast<int>(colour.step);
    std::uint8_t* out = nullptr;
    std::size_t size = 0;
    if (colour.channels() == 3) {
        size = lossless ? WebPEncodeLosslessBGR(colour.data, colour.cols, colour.rows, step, &out)
                        : WebPEncodeBGR(colour.data, colour.cols, colour.rows, step, q, &out);
    } else {
        size = lossless ? WebPEncodeLosslessBGRA(colour.data, colour.cols, colour.rows, step, &out)
                        : WebPEncodeBGRA(colour.data, colour.cols, colour.rows, step, q, &out);
    }
    std::vector<std::uint8_t> bytes;
    if (size > 0 && out != nullptr) bytes.assign(out, out + size);
    // The encoder allocated this buffer, so it is copied out first and then released with
    // libwebp's own function; null is accepted.
    WebPFree(out);
    return bytes;
}

std::expected<DeclaredSize, Error> webpSize(std::span<const std::uint8_t> bytes, const std::string& what) {
    WebPBitstreamFeatures features;
    // Empty input counts as a header cut short without calling libwebp. A short header is a parse
    // failure, anything else unreadable an unsupported format.
    switch (bytes.empty() ? VP8_STATUS_NOT_ENOUGH_DATA : WebPGetFeatures(bytes.data(), bytes.size(), &features)) {
    case VP8_STATUS_OK:
        return DeclaredSize{static_cast<std::uint64_t>(features.width), static_cast<std::uint64_t>(features.height)};
    case VP8_STATUS_NOT_ENOUGH_DATA:
        return std::unexpected(Error(error_code::parse_failed, "Image header cannot be read (WebP header cut short): " + what));
    default:
        return std::unexpected(Error(error_code::not_supported_format, "Not a WebP image: " + what));
    }
}

std::expected<cv::Mat, Error> decodeWebp(std::span<const std::uint8_t> bytes, bool keepAlpha, const std::string& what) {
    WebPBitstreamFeatures features;
    if (bytes.empty() || WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK) {
        return std::unexpected(Error(error_code::not_supported_format, "Not a WebP image: " + what));
    }
    const int channels = keepAlpha && features.has_alpha ? 4 : 3;
    const auto width = static_cast<std::uint64_t>(features.width);
    const auto height = static_cast<std::uint64_t>(features.height);
    // Multiplied in 64 bits: 4000 × 3000 with alpha reserves 48,000,000 bytes. The reservation
    // stays in scope until the function returns, so it covers the whole decode.
    const auto held = DecodeBudget::process().reserve(width, height, width * height * static_cast<std::uint64_t>(channels), what);
    if (!held) {
        return std::unexpected(held.error());
    }
    try {
        cv::Mat image(features.height, features.width, CV_8UC(channels));
        const std::size_t size = image.total() * image.elemSize();
        // WebP sides are at most 16383 pixels, so a row of four channels is at most 65,532 bytes
        // and fits an int.
        const int step = static_cast<int>(image.step);
        const std::uint8_t* done = channels == 3 ? WebPDecodeBGRInto(bytes.data(), bytes.size(), image.data, size, step)
                                                 : WebPDecodeBGRAInto(bytes.data(), bytes.size(), image.data, size, step);
        // Null means the decode failed; the partly filled matrix is dropped, not returned.
        if (done == nullptr) {
            return std::unexpected(Error(error_code::io_failed, "WebP decoder failed: " + what));
        }
        return image;
    } catch (const std::exception& e) {
        return std::unexpected(Error(error_code::io_failed, "WebP decoder failed: " + what + ": " + e.what()));
    }
}

} // namespace lumivant
