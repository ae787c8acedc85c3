#pragma once
// Square 2D LUT images, the payload of profile files: for c = cube root of the image width,
// N = c² points per axis, a c³ × c³ image of c × c tiles of N × N texels. Tile t (blue level
// t / (N − 1)) lies at column t mod c, row t div c; inside a tile x is red and y is green,
// texel i standing for i / (N − 1). Encoded as a 16-bit 3-channel PNG.
#include "profiles/PayloadCodec.h"
#include "tools/profile_tool/FilmLook.h"

#include <functional>

namespace lumivant::tools {

inline constexpr int kLutCubeRoot = 8; // N = 64 points per axis, a 512 × 512 image

// The PNG bytes of the square LUT of `transform` (display-encoded RGB in and out).
ByteVector makeSquareLutPng(const std::function<Rgb(const Rgb&)>& transform, int cubeRoot = kLutCubeRoot);

} // namespace lumivant::tools
