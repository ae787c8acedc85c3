#pragma once
// Small gate bundles for the GPU tests of the overscan kernels: takes and strips are tiny PNGs
// made here, carried by the layers as their own image sets.
#include "gpu/TextureHolder.h"
#include "overscan/GateCatalogue.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace lumivant::test {

using Rgba8 = std::array<std::uint8_t, 4>; // red, green, blue, alpha

// An 8-bit RGBA PNG of the given pixels.
std::vector<std::uint8_t> pngOf(int width, int height, const std::function<Rgba8(int x, int y)>& pixel);
std::vector<std::uint8_t> flatPng(int width, int height, Rgba8 colour);

// A set of the given PNG files, owned.
std::shared_ptr<const ImageSet> imageSet(std::vector<std::vector<std::uint8_t>> pngs);

// A bundle whose one shape "film_gate_neat_normal" has the given takes and whose negative and
// positive perforation layers have the given strips; geometry: a 400 x 300 frame with its window
// from (100, 50) to (340, 250).
std::shared_ptr<OverscanBundleDefinition> testGate(std::vector<std::vector<std::uint8_t>> takes,
                                                   std::vector<std::vector<std::uint8_t>> negativeStrips,
                                                   std::vector<std::vector<std::uint8_t>> positiveStrips);

} // namespace lumivant::test
