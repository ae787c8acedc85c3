#pragma once
// The LUT images of film, print and camera profiles (encoded square images, PNG as the profile
// files carry them) decoded into the float texels the GPU library makes cubes of, and refused
// when they are no LUT: not a square of c³ x c³ texels with c ≥ 2 (one texel would turn every
// picture one flat colour, another side would mix the tiles), not colour (grey would drop the
// picture's colour), or not 8 or 16 bits. The message says which.
#include "gpu/CLut.h"
#include "gpu/Error.h"
#include "gpu/SquareLutCubes.h"
#include "profiles/PayloadCodec.h"

#include <expected>
#include <memory>
#include <vector>

namespace lumivant {

// The texels of one LUT image, scaled as a texture input scales them (8-bit samples by 1/256,
// 16-bit by 1/65536).
std::expected<SquareLutTexels, Error> decode_lut_image(const ByteVector& encoded);

// The 3D LUTs of a profile's images on the queue, decoded side by side and made into cubes in
// order; the list ends at the first image that fails, with its error.
std::vector<std::expected<std::shared_ptr<CLut>, Error>> lut_images_to_cubes(const void* command_queue,
                                                                             const std::vector<const ByteVector*>& images);

} // namespace lumivant
