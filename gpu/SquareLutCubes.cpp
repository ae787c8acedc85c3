#include "gpu/SquareLutCubes.h"

#include <fmt/format.h>

#include <cmath>

namespace lumivant {

std::uint64_t square_lut_tiles(std::uint64_t width, std::uint64_t height) {
    if (width == 0 || width != height)
        return 0;
    const auto c = static_cast<std::uint64_t>(std::llround(std::cbrt(static_cast<double>(width))));
    return c >= 2 && c * c * c == width ? c : 0;
}

std::vector<float> square_lut_cube(const float* rgba, std::uint64_t tiles) {
    const std::uint64_t n = tiles * tiles;
    const std::uint64_t width = n * tiles;
    std::vector<float> cube(n * n * n * 4);
    float* out = cube.data();
    for (std::uint64_t b = 0; b < n; ++b) {
        const std::uint64_t tile_x = b % tiles, tile_y = b / tiles;
        for (std::uint64_t g = 0; g < n; ++g) {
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
    const std::uint64_t tiles = square_lut_tiles(square.side, square.side);
    if (tiles == 0 || square.rgba.size() != square.side * square.side * 4)
        return std::unexpected(Error(error_code::not_supported_format,
                                     fmt::format("a LUT image of {} x {} texels is no square of c³ x c³ (c ≥ 2)",
                                                 square.side, square.side)));
    auto cube = std::make_shared<CLutCubeInput>(command_queue);
    if (Error error = cube->load_from_cube(square_lut_cube(square.rgba.data(), tiles), tiles * tiles); !error.ok())
        return std::unexpected(error);
    return cube;
}

} // namespace lumivant
