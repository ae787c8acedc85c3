#pragma once
// The false-colour overlay images as PNG bytes, drawn at build time by
// tools/falsecolor (3840 x 2160, 8-bit RGBA).
#include <cstddef>
#include <cstdint>

namespace lumivant::overlay {

extern const std::uint8_t falsecolor_gradient_png[];
extern const std::size_t falsecolor_gradient_png_size;
extern const std::uint8_t falsecolor_scale_png[];
extern const std::size_t falsecolor_scale_png_size;

} // namespace lumivant::overlay
