#include "imaging/PngDecode.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

namespace lumivant::codecs {

namespace {

// Larger images go to the general decoder and its limits.
constexpr png_uint_32 kLongestSide = 1u << 16;

struct Source {
    const unsigned char* data;
    std::size_t size;
    std::size_t at;
};

void readFromMemory(png_structp png, png_bytep into, png_size_t count) {
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    if (source->size - source->at < count) {
        png_error(png, "cut short");
    }
    std::memcpy(into, source->data + source->at, count);
    source->at += count;
}

void quietly(png_structp, png_const_charp) {}

[[noreturn]] void jumpBack(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Plain C state between setjmp and longjmp; `rows` and `image` are made before it.
bool decode(Source& source, cv::Mat& image, std::vector<png_bytep>& rows) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, jumpBack, quietly);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
        return false;
    }
    png_set_read_fn(png, &source, readFromMemory);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int bits = 0, colour = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &bits, &colour, &interlace, nullptr, nullptr);
    const bool taken = interlace == PNG_INTERLACE_NONE && (bits == 8 || bits == 16) &&
                       (colour == PNG_COLOR_TYPE_RGB || colour == PNG_COLOR_TYPE_RGB_ALPHA) &&
                       png_get_valid(png, info, PNG_INFO_tRNS) == 0 && width > 0 && height > 0 &&
                       width <= kLongestSide && height <= kLongestSide;
    if (taken) {
        png_set_bgr(png);
        if (bits == 16) png_set_swap(png); // PNG keeps 16-bit samples big-endian
        png_read_update_info(png, info);
        const int channels = colour == PNG_COLOR_TYPE_RGB ? 3 : 4;
        image.create(static_cast<int>(height), static_cast<int>(width), CV_MAKETYPE(bits == 16 ? CV_16U : CV_8U, channels));
        if (png_get_rowbytes(png, info) != image.cols * image.elemSize()) {
            png_longjmp(png, 1);
        }
        rows.resize(height);
        for (png_uint_32 y = 0; y < height; ++y) rows[y] = image.ptr(static_cast<int>(y));
        png_read_image(png, rows.data());
        png_read_end(png, nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return taken;
}

} // namespace

cv::Mat decodePlainPng(const cv::Mat& bytes) {
    static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (!bytes.isContinuous() || bytes.elemSize() != 1 || bytes.total() < 8 ||
        std::memcmp(bytes.data, kSignature, 8) != 0) {
        return {};
    }
    Source source{bytes.data, bytes.total(), 0};
    cv::Mat image;
    std::vector<png_bytep> rows;
    if (!decode(source, image, rows)) return {};
    return image;
}

} // namespace lumivant::codecs
