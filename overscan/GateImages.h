#pragma once
// The 42 built-in gate image sets: for format f (catalogue order) and layer r, set 6 f + r holds
// the Neat Normal, Neat Sharp, Neat Rounded and OFF frames (r = 0-3), then the negative and
// positive perforation strips (r = 4, 5). 8-bit RGBA PNG files, embedded in the executable.
#include "overscan/ImageSet.h"

#include <cstddef>

namespace lumivant {

// The set of `index` (0 to 41); read-only for the life of the process. Out of range: std::out_of_range.
const GateImageSet& gate_image_set(std::size_t index);

} // namespace lumivant
