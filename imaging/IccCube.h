#pragma once
// Profile conversions on the device: the conversion between two profiles is sampled once with
// Little CMS (the same perceptual transform iccTransformLinear runs on host images) at size³
// colours, kept per pair for the process, and applied to float RGBA textures by trilinear lookup.
// Colours are clamped to [0, 1] before the lookup, so this serves images whose colours lie in
// [0, 1] (decoded files, displayed and exported results); the host transforms stay where no device
// is involved. Between matrix-shaper profiles with parametric curves (the built-in spaces) the
// cube's grid is even in linear light on both sides, so the interpolation reproduces the
// conversion's matrix. For other profiles the grid is dense near black and the sRGB curve stands
// in for the destination's during interpolation.
//
//   iccTransformOnDevice(queue, texture, texture, icc.findProfile(name), icc.defaultProfile());
#include "imaging/IccProfileHandle.h"

#include "gpu/CubeTransform.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace lumivant {

class TextureHolder;

// 33 points per axis: the interpolation is exact between known curves; 17 left 2 steps in bright
// saturated colours where it is not.
inline constexpr std::uint64_t kIccCubeSize = 33;

struct IccCube {
    std::uint64_t size = 0;
    // The curves CubeTransform decodes the input and encodes the output with: the source's and the
    // destination's when they are matrix-shaper profiles whose curves CubeCurve follows; else the
    // square root for the input and the sRGB curve standing in for the output.
    CubeCurve input_curve = CubeCurve::squareRoot();
    CubeCurve output_curve = CubeCurve::srgb();
    // size³ RGBA float colours, red fastest, then green, then blue: entry (r, g, b) is the
    // conversion of input_curve.encode((r, g, b) / (size - 1)), channel by channel, as linear
    // values: a destination's with a known curve before that curve, any other's decoded by the
    // sRGB curve; alpha 1.
    std::vector<float> texels;
};

// The cube of the conversion from `source` to `destination`, sampled on the first request for the
// pair and size and kept for the process (any thread). Null when either profile is null or the
// transform cannot be created (logged by the transform).
std::shared_ptr<const IccCube> iccCube(IccProfileHandle source, IccProfileHandle destination,
                                       std::uint64_t size = kIccCubeSize);

// The pair's cube on the queue's device with its curves, for a kernel that converts on its way
// (uploaded per call). Empty when the cube cannot be made.
std::optional<CubeLookup> iccCubeOnDevice(const void* queue, IccProfileHandle sourceProfile,
                                          IccProfileHandle destinationProfile);

// `destination` = `source` (RGBA float textures of one size on `queue`; they may be one texture)
// converted from `sourceProfile` to `destinationProfile` through the pair's cube (uploaded per
// call). The same profile on both sides copies. False (nothing run) when the
// cube cannot be made.
bool iccTransformOnDevice(const void* queue, const std::shared_ptr<TextureHolder>& source,
                          const std::shared_ptr<TextureHolder>& destination, IccProfileHandle sourceProfile,
                          IccProfileHandle destinationProfile);

} // namespace lumivant
