#pragma once
// Square 2D LUTs (c x c tiles of N x N texels, N = c², so c³ x c³ texels) made into 3D LUTs on the
// host from their float texels: texel (r, g, b) of the cube is texel (r, g) of tile b, the tile at
// column b mod c and row b div c. Those are the very texels kernel_convert2DLut_to_3DLut samples
// at their centres, so the identity cube, the device pass and its wait are spared. The images
// themselves are decoded by their callers (the profile caches, profiles/LutImages.h).
#include "gpu/CLut.h"
#include "gpu/Error.h"

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

namespace lumivant {

// A decoded square LUT: side x side RGBA float texels, row by row, as TextureInput scales them.
struct SquareLutTexels {
    std::vector<float> rgba;
    std::uint64_t side = 0;
};

// c when a square image of width x height texels is c³ x c³ with c ≥ 2, else 0: a square of any
// other side is no LUT of this layout, and one texel (c = 1) maps every colour to one.
std::uint64_t square_lut_tiles(std::uint64_t width, std::uint64_t height);

// The most tiles a side a square may have: 11, a cube of 121 points a side from a square of
// 1331 x 1331 texels. The profile set ships cubes of 64 points (8 tiles); about twice that bounds
// what a profile may carry. A few hundred bytes of PNG may declare a legal square of 10648 x 10648
// texels (22 tiles, 484 points), whose float texels alone are 1.8 GB for each copy.
inline constexpr std::uint64_t kMaxSquareLutTiles = 11;

// The bytes the host holds at once while a square of `side` x `side` texels becomes a cube: its
// decoded samples (at most four channels of 16 bits) beside its float texels, then the texels
// beside the cube and the device's copy of it (on a CPU device that is the host's memory too).
std::uint64_t square_lut_held_bytes(std::uint64_t side);

// Empty when a square LUT of width x height texels is taken; otherwise why not, in words: no
// square of c³ x c³ texels (c ≥ 2), or one with more tiles than kMaxSquareLutTiles ("too large").
std::string square_lut_refusal(std::uint64_t width, std::uint64_t height);

// The cube (c² texels a side, RGBA, alpha 1 as the conversion writes it) of a square of c³ x c³
// RGBA float texels.
std::vector<float> square_lut_cube(const float* rgba, std::uint64_t tiles);

// The 3D LUT of a square on the queue; an error for a square that square_lut_refusal refuses, for
// host memory that runs out (naming the cube and its bytes) or an upload that fails.
std::expected<std::shared_ptr<CLut>, Error> square_lut_to_cube(const void* command_queue,
                                                               const SquareLutTexels& square);

} // namespace lumivant
