/*
 * Turns a raster file into a BGR image of 8 or 16 bits per sample. The header is read first and
 * its declared size checked; its format then selects the codec, whose result goes through depth
 * conversion and then channel conversion. The two public functions share this path and differ in
 * the reduction: a fixed factor, or one worked out from the header. Exceptions thrown while
 * decoding or converting come back as errors.
 */
#include "imaging/RasterRead.h"

#include "imaging/ImageHeader.h"
#include "imaging/JpegFile.h"
#include "imaging/PngDecode.h"
#include "imaging/TiffFile.h"
#include "imaging/TiffStrips.h"
#include "imaging/WebpCodec.h"

#include <fmt/format.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

namespace lumivant {
namespace {

constexpr double kSixteenToEightBit = 1.0 / 257.0;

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
        read.convertTo(out, CV_8U, kSixteenToEightBit);
        return out;
    case CV_16F:
    case CV_32F:
    case CV_64F: {
        // Light in 0 … 1: clipped first, so that infinities and not-a-number never reach the
        // integer conversion (which would turn them into black or white at random).
        cv::Mat light;
        // Half and double precision become 32-bit float, so the steps below serve all three
        // depths.
        read.convertTo(light, CV_32F);
        cv::patchNaNs(light, 0.0);
        cv::min(cv::max(light, 0.0), 1.0, light);
        // 0.2 becomes 51 at 8 bits and 13107 at 16; 3.0 was clipped to 1 and becomes the maximum.
        light.convertTo(out, keep16Bit ? CV_16U : CV_8U, keep16Bit ? 65535.0 : 255.0);
        return out;
    }
    default: // signed integers: values saturate
        // -5 becomes 0 and 300 becomes 255; `keep16Bit` has no effect here.
        read.convertTo(out, CV_8U);
        return out;
    }
}

// Grey is repeated, alpha is dropped without blending, and other channel counts pass through. Only
// an image with gaps between its rows is cloned, to keep RasterImage's pixels continuous.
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
    // Taken from the decoded image, since toBgr gives grey files three channels too.
    image.grey = read.channels() == 1;
    image.bgr = toBgr(normaliseDepth(read, keep16Bit));
    return image;
}

std::expected<std::vector<std::uint8_t>, Error> wholeFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::unexpected(Error(error_code::not_found, "Image file cannot be opened: " + path));
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The file's pixels as its codec gives them: one grey channel or BGR, of the file's depth (8-bit
// unless `keep16Bit`), reduced by `reduction` in each direction.
std::expected<cv::Mat, Error> decode(const std::string& path, const ImageHeader& header, int reduction,
                                     bool keep16Bit, DecodeNotes& notes) {
    if (header.format == "JPEG") {
        return readJpegFile(path, reduction, &notes);
    }
    if (header.format == "PNG") {
        return codecs::readPngFile(path, {codecs::PngChannels::greyOrBgr, reduction, !keep16Bit});
    }
    if (header.format == "TIFF") {
        if (reduction == 1) {
            // The common layouts decode on several threads, with the same pixels.
            auto strips = readTiffStrips(path, 0, &notes);
            // An empty matrix without an error sends the file on to the general reader below; an
            // error is returned at once, with no second try.
            if (!strips || !strips->empty()) {
                return strips;
            }
        }
        return readTiffFile(path, {reduction, !keep16Bit}, &notes);
    }
    if (header.format == "WebP") {
        const auto bytes = wholeFile(path);
        if (!bytes) return std::unexpected(bytes.error());
        auto image = decodeWebp(*bytes, false, path);
        if (image && reduction > 1) {
            cv::Mat reduced;
            // WebP is decoded whole and shrunk afterwards. A 1001 × 5 picture at 8 gives 125 × 1:
            // the lower bound keeps a thin side from reaching zero.
            cv::resize(*image, reduced, cv::Size(std::max(1, image->cols / reduction), std::max(1, image->rows / reduction)),
                       0, 0, cv::INTER_AREA);
            return reduced;
        }
        return image;
    }
    return std::unexpected(Error(error_code::not_supported_format,
                                 fmt::format("{} images are not read: {}", header.format, path)));
}

std::expected<RasterImage, Error> read(const std::string& path, int reduction, bool keep16Bit,
                                       const std::function<int(const ImageHeader&)>& chooseReduction) {
    const auto header = readImageHeader(path);
    if (!header) {
        return std::unexpected(header.error());
    }
    // Refused unread; each codec checks again what it will hold.
    if (const Error e = checkDecodeSize(header->width, header->height, 0, path)) {
        return std::unexpected(e);
    }
    // Replaces the caller's factor, because the choice needs the declared size.
    if (chooseReduction) reduction = chooseReduction(*header);
    try {
        DecodeNotes notes;
        auto image = decode(path, *header, reduction, keep16Bit, notes);
        if (!image) return std::unexpected(image.error());
        // Tested before normalised, whose colour conversion would throw on an empty matrix.
        if (image->empty()) return std::unexpected(Error(error_code::parse_failed, "Image cannot be decoded: " + path));
        RasterImage read = normalised(*image, keep16Bit);
        read.damage = std::move(notes.damage);
        read.fromCmyk = notes.fromCmyk;
        return read;
    } catch (const std::exception& e) { // std::bad_alloc, cv::Exception, …
        return std::unexpected(Error(error_code::io_failed, "Image decoder failed: " + path + ": " + e.what()));
    } catch (...) {
        return std::unexpected(Error(error_code::io_failed, "Image decoder failed: " + path));
    }
}

} // namespace

std::expected<RasterImage, Error> readRasterImage(const std::string& path, bool reduced, bool keep16Bit) {
    return read(path, reduced ? 8 : 1, keep16Bit, {});
}

// Takes the strongest reduction that still covers the box on both sides. For a 4000 × 3000 file
// and an 800 × 800 box, 8 gives 500 × 375 and 4 gives 1000 × 750, both too small, so 2 is used.
std::expected<RasterImage, Error> readRasterPreview(const std::string& path, int width, int height) {
    return read(path, 1, false, [&](const ImageHeader& header) {
        for (const int reduction : {8, 4, 2}) {
            // A box side of zero or less counts as 1; a negative one would become huge in the
            // unsigned comparison.
            if (header.width / reduction >= static_cast<std::uint64_t>(std::max(1, width)) &&
                header.height / reduction >= static_cast<std::uint64_t>(std::max(1, height))) {
                return reduction;
            }
        }
        return 1;
    });
}

} // namespace lumivant
