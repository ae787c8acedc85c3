#include "imaging/RasterRead.h"

#include "imaging/ImageCodecs.h"
#include "imaging/ImageHeader.h"
#include "imaging/TiffStrips.h"

#include <fmt/format.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace lumivant {
namespace {

constexpr double k16To8 = 1.0 / 257.0;

// Any depth to 8 bits, or to 16 bits when `keep16Bit` and the file has more than 8.
cv::Mat normaliseDepth(const cv::Mat& read, bool keep16Bit) {
    cv::Mat out;
    switch (read.depth()) {
    case CV_8U:
        return read;
    case CV_16U:
        if (keep16Bit) {
            return read;
        }
        read.convertTo(out, CV_8U, k16To8);
        return out;
    case CV_16F:
    case CV_32F:
    case CV_64F: {
        // Light in 0 … 1: clipped first, so that infinities and not-a-number never reach the
        // integer conversion (which would turn them into black or white at random).
        cv::Mat light;
        read.convertTo(light, CV_32F);
        cv::patchNaNs(light, 0.0);
        cv::min(cv::max(light, 0.0), 1.0, light);
        light.convertTo(out, keep16Bit ? CV_16U : CV_8U, keep16Bit ? 65535.0 : 255.0);
        return out;
    }
    default: // signed integers: values saturate
        read.convertTo(out, CV_8U);
        return out;
    }
}

cv::Mat toBgr(const cv::Mat& image) {
    cv::Mat bgr;
    switch (image.channels()) {
    case 1:
        cv::cvtColor(image, bgr, cv::COLOR_GRAY2BGR);
        break;
    case 4:
        cv::cvtColor(image, bgr, cv::COLOR_BGRA2BGR);
        break;
    default:
        bgr = image;
        break;
    }
    return bgr.isContinuous() ? bgr : bgr.clone();
}

RasterImage normalised(const cv::Mat& read, bool keep16Bit) {
    RasterImage image;
    image.grey = read.channels() == 1;
    image.bgr = toBgr(normaliseDepth(read, keep16Bit));
    return image;
}

std::expected<RasterImage, Error> decode(const std::string& path, const ImageHeader& header, bool reduced,
                                         bool keep16Bit) {
    if (header.format == "TIFF" && !reduced) {
        // The common layouts decode on several threads, with the same pixels.
        auto strips = readTiffStrips(path);
        if (!strips) {
            return std::unexpected(strips.error());
        }
        if (!strips->empty()) {
            return normalised(*strips, keep16Bit);
        }
    }
    // Any colour (one grey channel stays one, so a grey file can be told from a colour one)
    // and any depth (float samples survive the read).
    const int flags = cv::IMREAD_ANYCOLOR | cv::IMREAD_ANYDEPTH | (reduced ? cv::IMREAD_REDUCED_GRAYSCALE_8 : 0);
    const cv::Mat read = codecs::imread(path, flags);
    if (read.empty()) {
        return std::unexpected(Error(error_code::parse_failed, "Image cannot be decoded: " + path));
    }
    return normalised(read, keep16Bit);
}

} // namespace

std::expected<RasterImage, Error> readRasterImage(const std::string& path, bool reduced, bool keep16Bit) {
    const auto header = readImageHeader(path);
    if (!header) {
        return std::unexpected(header.error());
    }
    // Sides are checked alone first (BigTIFF sizes have 64 bits), so the product cannot overflow.
    if (header->width > kMaxRasterPixels || header->height > kMaxRasterPixels ||
        header->width * header->height > kMaxRasterPixels) {
        return std::unexpected(Error(error_code::not_supported_format,
                                     fmt::format("Image too large: {} x {} pixels, the limit is {} pixels: {}",
                                                 header->width, header->height, kMaxRasterPixels, path)));
    }
    // The decoders refuse a longer side with an assertion of their own; the process's entry
    // raises their limits to the pixel limit (codecs::raiseSideLimits), others keep 2^20.
    const codecs::SideLimits sides = codecs::sideLimits();
    if (header->width > sides.width || header->height > sides.height) {
        return std::unexpected(Error(error_code::not_supported_format,
                                     fmt::format("Image too long: {} x {} pixels, the decoder takes at most {} x {} "
                                                 "pixels: {}",
                                                 header->width, header->height, sides.width, sides.height, path)));
    }
    try {
        return decode(path, *header, reduced, keep16Bit);
    } catch (const std::exception& e) { // cv::Exception, std::bad_alloc, …
        return std::unexpected(Error(error_code::io_failed, "Image decoder failed: " + path + ": " + e.what()));
    } catch (...) {
        return std::unexpected(Error(error_code::io_failed, "Image decoder failed: " + path));
    }
}

} // namespace lumivant
