/*
 * Decodes PNG data from memory or an open file into an OpenCV matrix, or reads only the size its
 * header declares. Both sources go through one runner that owns the libpng structs and turns
 * libpng's errors, which arrive as a long jump, into a false return. The decode step picks the
 * transformations, reserves memory, then hands the rows in ascending order to a store that yields
 * the finished image. Its buffers and the failure text belong to the runner's callers, so they
 * outlive the jump.
 */
#include "imaging/PngDecode.h"

#include "imaging/DecodeBudget.h"
#include "imaging/DecodedRows.h"

#include <fmt/format.h>
#include <opencv2/core.hpp>

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace lumivant::codecs {

namespace {

// A read position over borrowed bytes, which must stay valid until the decode ends. `at` never
// exceeds `size`, since it advances only after a request is known to fit.
struct MemorySource {
    const unsigned char* data;
    std::size_t size;
    std::size_t at;
};

void readFromMemory(png_structp png, png_bytep into, png_size_t count) {
    auto* source = static_cast<MemorySource*>(png_get_io_ptr(png));
    // Compared by subtraction because `at + count` could wrap. With 100 bytes and `at` 96, a
    // request for 4 passes and one for 5 fails; png_error does not return, so the copy is never
    // reached then.
    if (source->size - source->at < count) {
        png_error(png, "the data ends early");
    }
    std::memcpy(into, source->data + source->at, count);
    source->at += count;
}

// libpng's reason for the failure, kept for the message; warnings change nothing.
struct Failure {
    char text[256] = {};
};

// libpng requires its error handler not to return. The message is copied, cut to 255 characters,
// because run destroys the png struct once the jump lands at its setjmp.
[[noreturn]] void keepAndJumpBack(png_structp png, png_const_charp message) {
    auto* failure = static_cast<Failure*>(png_get_error_ptr(png));
    std::snprintf(failure->text, sizeof failure->text, "%s", message != nullptr ? message : "unknown error");
    png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp) {}

// The read of one file, outside the function that calls setjmp: everything with a destructor
// lives here, so a longjmp back skips no destructor that matters.
struct Decoding {
    PngRead request;
    std::string what;
    Error error;
    DecodeBudget::Reservation held; // until the decode ends
    std::unique_ptr<DecodedRows> rows;
    cv::Mat fileRow;    // one row as libpng gives it, when it is converted before keeping
    cv::Mat wholeImage; // an interlaced file's passes
    std::vector<png_bytep> wholeRows;
};

// The transformations asked of libpng, and the layout they give.
int prepare(png_structp png, png_infop info, Decoding& decoding) {
    png_uint_32 width = 0, height = 0;
    int bits = 0, colour = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &bits, &colour, &interlace, nullptr, nullptr);
    int channels = 1;
    if (decoding.request.channels == PngChannels::asStored) {
        png_bytep alpha = nullptr;
        int transparent = 0;
        png_color_16p values = nullptr;
        switch (colour) {
        case PNG_COLOR_TYPE_RGB:
        case PNG_COLOR_TYPE_PALETTE:
            png_get_tRNS(png, info, &alpha, &transparent, &values);
            // For RGB the count is 1 when a transparency chunk exists, for a palette it is the
            // number of alpha entries; either one asks for a fourth channel.
            channels = transparent > 0 ? 4 : 3;
            break;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
        case PNG_COLOR_TYPE_RGB_ALPHA: channels = 4; break;
        default: channels = 1; break;
        }
    } else {
        channels = (colour & PNG_COLOR_MASK_COLOR) != 0 || colour == PNG_COLOR_TYPE_GRAY_ALPHA ? 3 : 1;
    }
    const bool sixteen = bits == 16;
    if (sixteen) png_set_swap(png); // PNG keeps 16-bit samples big-endian
    if (channels < 4) {
        png_set_strip_alpha(png);
    } else {
        png_set_tRNS_to_alpha(png);
    }
    if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if ((colour & PNG_COLOR_MASK_COLOR) == 0 && bits < 8) png_set_expand_gray_1_2_4_to_8(png);
    const bool colourOut = channels > 1;
    // Blue and red are exchanged only for colour files; grey widened to three channels has equal
    // samples, so their order does not matter.
    if ((colour & PNG_COLOR_MASK_COLOR) != 0 && colourOut) {
        png_set_bgr(png);
    } else if (colourOut) {
        png_set_gray_to_rgb(png);
    }
    if (interlace != PNG_INTERLACE_NONE) png_set_interlace_handling(png);
    // Has to follow the requests above: it applies them to `info`, so the row size that decode
    // checks is that of the converted rows.
    png_read_update_info(png, info);
    return CV_MAKETYPE(sixteen ? CV_16U : CV_8U, channels);
}

// Runs inside run's setjmp guard. It returns false only when the budget refuses the image; a
// libpng error leaves by the jump, a failed allocation by an exception.
bool decode(png_structp png, png_infop info, Decoding& decoding) {
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const bool interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    const int fileType = prepare(png, info, decoding);
    const int keptType = decoding.request.eightBit ? CV_MAKETYPE(CV_8U, CV_MAT_CN(fileType)) : fileType;
    const int reduction = std::max(1, decoding.request.reduction);
    // What is held at once: the kept image, and an interlaced file's passes whole.
    const std::uint64_t kept = std::uint64_t{static_cast<unsigned>(DecodedRows::reducedSide(static_cast<int>(width), reduction))} *
                               static_cast<unsigned>(DecodedRows::reducedSide(static_cast<int>(height), reduction)) *
                               CV_ELEM_SIZE(keptType);
    // An interlaced 1000 × 800 file in 16-bit BGR adds 1000 × 800 × 6 = 4,800,000 bytes. The
    // product starts in 64 bits so that large sides do not wrap.
    const std::uint64_t passes = interlaced ? std::uint64_t{width} * height * CV_ELEM_SIZE(fileType) : 0;
    if (!DecodeBudget::process().reserveInto(decoding.held, decoding.error, width, height, kept + passes, decoding.what))
        return false;
    // libpng writes this many bytes per row into buffers sized from `fileType`; a larger row would
    // run past their end, so a mismatch stops the decode before the first one.
    if (png_get_rowbytes(png, info) != std::size_t{width} * CV_ELEM_SIZE(fileType)) {
        png_error(png, "unexpected row size");
    }
    decoding.rows = std::make_unique<DecodedRows>(static_cast<int>(width), static_cast<int>(height), keptType, reduction);
    const bool convert = keptType != fileType;
    if (convert) decoding.fileRow.create(1, static_cast<int>(width), fileType);
    // Puts one decoded row in its place and commits it. `into` is a header over the store's memory
    // with size and type already right, so the conversion or copy writes there without allocating.
    const auto keep = [&](int y, const void* fileRow) {
        cv::Mat into(1, static_cast<int>(width), keptType, decoding.rows->row(y));
        const cv::Mat from(1, static_cast<int>(width), fileType, const_cast<void*>(fileRow));
        if (convert) {
            // 65535 becomes 255, 32896 becomes 128 and 257 becomes 1.
            from.convertTo(into, CV_8U, 1.0 / 257.0);
        } else if (from.data != into.data) {
            // Interlaced rows come from `wholeImage` and need copying; a row libpng wrote straight
            // into the store has the same address and is left alone.
            from.copyTo(into);
        }
        decoding.rows->commit(y);
    };
    if (interlaced) {
        decoding.wholeImage.create(static_cast<int>(height), static_cast<int>(width), fileType);
        decoding.wholeRows.resize(height);
        for (png_uint_32 y = 0; y < height; ++y) decoding.wholeRows[y] = decoding.wholeImage.ptr(static_cast<int>(y));
        png_read_image(png, decoding.wholeRows.data());
        for (png_uint_32 y = 0; y < height; ++y) keep(static_cast<int>(y), decoding.wholeRows[y]);
        decoding.wholeImage.release();
    } else {
        for (png_uint_32 y = 0; y < height; ++y) {
            void* target = convert ? decoding.fileRow.data : decoding.rows->row(static_cast<int>(y));
            png_read_row(png, static_cast<png_bytep>(target), nullptr);
            keep(static_cast<int>(y), target);
        }
    }
    // Reads the chunks after the pixels too, so an error there fails the decode although its rows
    // are already kept.
    png_read_end(png, nullptr);
    return true;
}

// Plain C state between setjmp and longjmp: `step` reads what it needs of the file (its objects
// with destructors live outside).
template <class Step> bool run(MemorySource* memory, std::FILE* file, Failure& failure, Step&& step) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &failure, keepAndJumpBack, ignoreWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    // setjmp gives 0 at first and non-zero when keepAndJumpBack returns here, so one branch cleans
    // up after a missing info struct and after any later libpng error.
    if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
        return false;
    }
    // No limit of libpng's own on sides: the pixel limit and the memory budget decide.
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    if (memory != nullptr) {
        png_set_read_fn(png, memory, readFromMemory);
    } else {
        png_init_io(png, file);
    }
    const bool done = step(png, info);
    png_destroy_read_struct(&png, &info, nullptr);
    return done;
}

constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// A budget refusal also arrives with `decoded` false, so its own error is tested first. An empty
// failure text means libpng gave no reason, as when its structs could not be created.
std::expected<cv::Mat, Error> finish(Decoding& decoding, bool decoded, const Failure& failure) {
    if (decoding.error) return std::unexpected(decoding.error);
    if (!decoded) {
        return std::unexpected(Error(error_code::io_failed,
                                     fmt::format("PNG decoder failed: {}: {}", decoding.what,
                                                 failure.text[0] != '\0' ? failure.text : "out of memory")));
    }
    return decoding.rows->take();
}

std::expected<cv::Mat, Error> decodeFrom(MemorySource* memory, std::FILE* file, const PngRead& read,
                                         const std::string& what) {
    Decoding decoding{read, what, {}, {}, nullptr, {}, {}, {}};
    Failure failure;
    bool decoded = false;
    try {
        decoded = run(memory, file, failure, [&](png_structp png, png_infop info) { return decode(png, info, decoding); });
    } catch (const std::exception& e) { // std::bad_alloc, cv::Exception from an allocation
        return std::unexpected(Error(error_code::io_failed, fmt::format("PNG decoder failed: {}: {}", what, e.what())));
    }
    return finish(decoding, decoded, failure);
}

} // namespace

std::expected<cv::Mat, Error> decodePng(std::span<const std::uint8_t> bytes, const PngRead& read,
                                        const std::string& what) {
    if (bytes.size() < 8 || std::memcmp(bytes.data(), kSignature, 8) != 0) {
        return std::unexpected(Error(error_code::not_supported_format, "Not a PNG image: " + what));
    }
    MemorySource source{bytes.data(), bytes.size(), 0};
    return decodeFrom(&source, nullptr, read, what);
}

namespace {

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// The file opened at its start when it begins with PNG's signature.
std::expected<File, Error> openPng(const std::string& path) {
    File file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        return std::unexpected(Error(error_code::not_found, "Image file cannot be opened: " + path));
    }
    unsigned char signature[8] = {};
    // A file shorter than eight bytes, an empty one included, is reported as not a PNG rather than
    // as damaged.
    if (std::fread(signature, 1, 8, file.get()) != 8 || std::memcmp(signature, kSignature, 8) != 0) {
        return std::unexpected(Error(error_code::not_supported_format, "Not a PNG image: " + path));
    }
    // libpng checks the signature itself, so it must see the file from its first byte.
    std::rewind(file.get());
    return file;
}

} // namespace

std::expected<cv::Mat, Error> readPngFile(const std::string& path, const PngRead& read) {
    auto file = openPng(path);
    if (!file) return std::unexpected(file.error());
    return decodeFrom(nullptr, file->get(), read, path);
}

// Uses the same guard with a step that stops before the pixels, so no row is decoded and no budget
// reserved. That step never returns false, so a failure here is libpng's.
std::expected<DeclaredSize, Error> readPngSize(const std::string& path) {
    auto file = openPng(path);
    if (!file) return std::unexpected(file.error());
    DeclaredSize size;
    Failure failure;
    const bool read = run(nullptr, file->get(), failure, [&](png_structp png, png_infop info) {
        png_read_info(png, info);
        size = {png_get_image_width(png, info), png_get_image_height(png, info)};
        return true;
    });
    if (!read) {
        return std::unexpected(Error(error_code::parse_failed,
                                     fmt::format("Image header cannot be read ({}): {}",
                                                 failure.text[0] != '\0' ? failure.text : "out of memory", path)));
    }
    return size;
}

} // namespace lumivant::codecs
