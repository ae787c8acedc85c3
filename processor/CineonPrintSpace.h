#pragma once
// The Cineon print-log colour space of the print stage: an identity transfer function and a
// pair of 65³ cubes (forward: the print's S-shaped log-to-display curve; inverse: display back
// to the lifted print log). Made once per process.
#include "state/ColorSpace.h"

#include <array>

namespace lumivant::processor {

inline constexpr std::uint32_t cineon_lut_size = 65;

// Grey-axis points of the two cubes at 0, 0.25, 0.5, 0.75 and 1.
inline constexpr std::array<double, 5> cineon_forward_grey{0.0, 0.1218, 0.4590, 0.8404, 1.0};
inline constexpr std::array<double, 5> cineon_inverse_grey{0.092866, 0.3589, 0.5249, 0.6802, 1.0};

// "cineon_print_log", "Cineon Film Log".
const ColorSpace& cineon_print_space();

} // namespace lumivant::processor
