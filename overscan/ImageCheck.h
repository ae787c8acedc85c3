#pragma once
// Whether encoded images decode, and their pixel size: the check that decides which artwork a
// patch bundle keeps.
#include "overscan/ImageSet.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace lumivant {

struct ImageCheck {
    bool ok = false;
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::string error; // why the image is unusable
};

// Decodes the image with every channel and its sample depth, as the texture upload does, and
// rejects what the upload rejects: signed 16-bit samples, channel counts other than 1, 3 and 4.
// The decoded pixels are dropped (no conversion to float is made only to be thrown away).
ImageCheck check_image(std::span<const std::uint8_t> encoded);

// check_image for every image of the set, on all cores; results in set order.
std::vector<ImageCheck> check_images(const ImageSet& images);

} // namespace lumivant
