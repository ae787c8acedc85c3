/*
 * Samples a colour transform on an even grid of red, green and blue, writes the results as tiles
 * into one pixel buffer and has libpng encode that buffer in memory. makeSquareLutPng owns the
 * buffer and a table of pointers to its rows; encodePng16 reads the pixels through that table, so
 * the buffer must stay in place until encoding ends.
 */
#include "tools/profile_tool/SquareLut.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <stdexcept>

namespace lumivant::tools {
namespace {

// libpng calls this for each piece of output; the io pointer is the ByteVector given to
// png_set_write_fn, and appending keeps the pieces in file order.
void appendToBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* bytes = static_cast<ByteVector*>(png_get_io_ptr(png));
    bytes->insert(bytes->end(), data, data + length);
}

void flushNothing(png_structp) {}

// A 16-bit RGB PNG of `rows` (big-endian samples, as PNG keeps them), compression level 6 with the
// default strategy and libpng's default filters: the same bytes as OpenCV's encoder makes of these
// pixels, so the profile set stays what it was, without the codec library in the updater.
ByteVector encodePng16(int size, std::vector<png_bytep>& rows) {
    ByteVector bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    // A failed png struct leaves info null too, so the single check below covers both failures.
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        throw std::runtime_error("the LUT image could not be encoded");
    }
    // No error callbacks were given, so libpng reports a failure by jumping back here; the jump
    // point must be set before the calls below that can fail.
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("the LUT image could not be encoded");
    }
    png_set_write_fn(png, &bytes, appendToBytes, flushNothing);
    png_set_compression_level(png, 6);
    png_set_compression_strategy(png, 0); // Z_DEFAULT_STRATEGY
    png_set_IHDR(png, info, static_cast<png_uint_32>(size), static_cast<png_uint_32>(size), 16, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

} // namespace

ByteVector makeSquareLutPng(const std::function<Rgb(const Rgb&)>& transform, int cubeRoot) {
    const int n = cubeRoot * cubeRoot;
    const int size = cubeRoot * n;
    const std::size_t rowBytes = static_cast<std::size_t>(size) * 3 * 2;
    std::vector<png_byte> pixels(rowBytes * static_cast<std::size_t>(size));
    // Dividing by n - 1 puts the last point at 1.0, so cubeRoot must be at least 2.
    const float step = 1.0f / static_cast<float>(n - 1);
    for (int blue = 0; blue < n; ++blue) {
        // With cubeRoot 8, n is 64 and blue level 10 gets tileX 2 * 64 = 128 and tileY 1 * 64 =
        // 64.
        const int tileX = (blue % cubeRoot) * n;
        const int tileY = (blue / cubeRoot) * n;
        for (int green = 0; green < n; ++green) {
            png_byte* row = pixels.data() + rowBytes * static_cast<std::size_t>(tileY + green) +
                            static_cast<std::size_t>(tileX) * 3 * 2;
            for (int red = 0; red < n; ++red) {
                const Rgb out = transform({red * step, green * step, blue * step});
                for (int c = 0; c < 3; ++c) {
                    // Clamping first keeps the scaled value within 16 bits: 0.5 becomes 32767.5,
                    // rounds to 32768 and is stored as bytes 0x80, 0x00.
                    const auto value =
                        static_cast<std::uint16_t>(std::lround(std::clamp(out[c], 0.0f, 1.0f) * 65535.0f));
                    png_byte* sample = row + (static_cast<std::size_t>(red) * 3 + static_cast<std::size_t>(c)) * 2;
                    sample[0] = static_cast<png_byte>(value >> 8);
                    sample[1] = static_cast<png_byte>(value & 0xff);
                }
            }
        }
    }
    std::vector<png_bytep> rows(static_cast<std::size_t>(size));
    for (int y = 0; y < size; ++y) {
        rows[static_cast<std::size_t>(y)] = pixels.data() + rowBytes * static_cast<std::size_t>(y);
    }
    return encodePng16(size, rows);
}

} // namespace lumivant::tools
