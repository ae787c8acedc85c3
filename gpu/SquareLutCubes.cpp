/*
 * Turns the texels of a square LUT image into a cube and uploads it to a queue. square_lut_to_cube
 * drives the steps in a fixed order: refusal by size, a check of the float count, the
 * rearrangement on the host, the upload. The rearrangement indexes a bare pointer, so it relies on
 * the two checks before it. Refusals, an exhausted host heap during the rearrangement and a failed
 * upload come back as an Error with a text.
 */
#include "gpu/SquareLutCubes.h"

#include "gpu/ResourceFailure.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace lumivant {

std::uint64_t square_lut_tiles(std::uint64_t width, std::uint64_t height) {
    if (width == 0 || width != height)
        return 0;
    // The floating-point root may land just beside the whole number, so it is rounded and then
    // proved by cubing: 512 gives 8 and passes, 500 gives 7.94, rounds to 8 and fails because 8³
    // is 512.
    const auto c = static_cast<std::uint64_t>(std::llround(std::cbrt(static_cast<double>(width))));
    return c >= 2 && c * c * c == width ? c : 0;
}

std::uint64_t square_lut_held_bytes(std::uint64_t side) {
    constexpr std::uint64_t decoded = 8, texels = 16, cube = 16, device = 16; // bytes a texel, each stage
    // The larger of the two stages counts, not their sum: max(8 + 16, 16 + 16 + 16) = 48 bytes a
    // texel, so a side of 512 holds 12,582,912 bytes.
    return side * side * std::max(decoded + texels, texels + cube + device);
}

std::string square_lut_refusal(std::uint64_t width, std::uint64_t height) {
    const std::uint64_t tiles = square_lut_tiles(width, height);
    if (tiles == 0)
        return fmt::format("{} x {} texels; a LUT image is a square of c³ x c³ texels (c ≥ 2: 8, 27, 64, 125, 216, "
                           "343, 512 …)",
                           width, height);
    if (tiles > kMaxSquareLutTiles) {
        const std::uint64_t largest = kMaxSquareLutTiles * kMaxSquareLutTiles * kMaxSquareLutTiles;
        return fmt::format("{} x {} texels are too large: a cube of {} points a side, the largest taken has {} "
                           "({} x {} texels)",
                           grouped(width), grouped(height), tiles * tiles, kMaxSquareLutTiles * kMaxSquareLutTiles,
                           grouped(largest), grouped(largest));
    }
    return {};
}

std::vector<float> square_lut_cube(const float* rgba, std::uint64_t tiles) {
    const std::uint64_t n = tiles * tiles;
    const std::uint64_t width = n * tiles;
    std::vector<float> cube(n * n * n * 4);
    float* out = cube.data();
    for (std::uint64_t b = 0; b < n; ++b) {
        const std::uint64_t tile_x = b % tiles, tile_y = b / tiles;
        for (std::uint64_t g = 0; g < n; ++g) {
            // Start of row g of tile b, in floats. With 8 tiles a side n is 64, so b = 10 is the
            // tile at column 2, row 1, and g = 3 starts at texel row 67, column 128. Red then runs
            // along the row.
            const float* in = rgba + ((tile_y * n + g) * width + tile_x * n) * 4;
            for (std::uint64_t r = 0; r < n; ++r, in += 4, out += 4) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
                out[3] = 1.0f;
            }
        }
    }
    return cube;
}

std::expected<std::shared_ptr<CLut>, Error> square_lut_to_cube(const void* command_queue,
                                                               const SquareLutTexels& square) {
    if (const std::string refusal = square_lut_refusal(square.side, square.side); !refusal.empty())
        return std::unexpected(Error(error_code::not_supported_format, "LUT image refused: " + refusal));
    // square_lut_cube reads side x side x 4 floats without looking at the vector's length, so
    // another length must stop here.
    if (square.rgba.size() != square.side * square.side * 4)
        return std::unexpected(Error(error_code::not_supported_format,
                                     fmt::format("LUT image refused: {} texels for a square of {} x {}",
                                                 square.rgba.size() / 4, square.side, square.side)));
    const std::uint64_t tiles = square_lut_tiles(square.side, square.side);
    const std::uint64_t points = tiles * tiles;
    std::vector<float> texels;
    try {
        texels = square_lut_cube(square.rgba.data(), tiles);
    } catch (const std::bad_alloc&) {
        return std::unexpected(Error(
            error_code::buffer_missing,
            "out of memory on the host: " +
                not_enough_memory_text(fmt::format("a LUT cube of {} points a side", points), points * points * points * 16)));
    }
    auto cube = std::make_shared<CLutCubeInput>(command_queue);
    if (Error error = cube->load_from_cube(texels, points); !error.ok())
        return std::unexpected(Error(error.code(), fmt::format("the LUT cube of {} points a side could not be made: {}",
                                                              points, error.message())));
    return cube;
}

} // namespace lumivant
