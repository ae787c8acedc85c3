#pragma once
// Square 2D LUT images (encoded image files, c x c tiles of N x N texels, N = c²) made into 3D
// LUTs, the images decoded side by side on the host's cores, their texels scaled as TextureInput
// scales them. A square of c³ x c³ texels is laid
// out as its cube on the host: texel (r, g, b) of the cube is texel (r, g) of tile b, the tile at
// column b mod c and row b div c. Those are the very texels kernel_convert2DLut_to_3DLut samples
// at their centres, so the identity cube, the device pass and its wait are spared. A square of
// any other size goes through CLutTransform.
#include "gpu/CLut.h"
#include "gpu/Error.h"

#include <cstdint>
#include <expected>
#include <memory>
#include <vector>

namespace lumivant {

// Entry i: the 3D LUT of image i, or the error that stopped it (an image that cannot be decoded or
// uploaded); the list ends at the first error.
// `caller_pointer` and `caller_value` go to CLutTransform where it converts.
std::vector<std::expected<std::shared_ptr<CLut>, Error>>
square_luts_to_cubes(const void* command_queue, const std::vector<const std::vector<std::uint8_t>*>& images,
                     const void* caller_pointer = nullptr, std::int32_t caller_value = 0);

// c when a square image of width x height texels is c³ x c³, else 0.
std::uint64_t square_lut_tiles(std::uint64_t width, std::uint64_t height);

// The cube (c² texels a side, RGBA, alpha 1 as the conversion writes it) of a decoded square of
// c³ x c³ RGBA float texels.
std::vector<float> square_lut_cube(const float* rgba, std::uint64_t tiles);

} // namespace lumivant
