#pragma once
// The radius of a blur: refused before any work when it is not a finite number of at least 0,
// and limited to what the image can show, so that a huge radius still writes the destination
// (a blurred reduced copy must keep at least one texel per side).
#include "gpu/Error.h"

#include <cstdint>
#include <stdexcept>

namespace lumivant {

// Thrown by the blurs' constructors and setters for a radius check_blur_radius refuses.
class InvalidBlurRadius : public std::invalid_argument {
public:
    explicit InvalidBlurRadius(Error error);
    const Error& error() const { return error_; }

private:
    Error error_;
};

// 606 "Lumivant error: Blur radius <value> is not a finite number of at least 0" for NaN,
// infinities and negative values; code 0 otherwise.
Error check_blur_radius(float radius);
// Throws InvalidBlurRadius when check_blur_radius refuses the radius.
void require_blur_radius(float radius);

// The largest extent (a radius or a sigma) worth blurring a width x height image with: the
// image's longer side, and at most full_size_limit times the largest power of two that fits in
// its shorter side (a blur halves the image while the extent exceeds full_size_limit).
float max_blur_extent(std::uint64_t width, std::uint64_t height, float full_size_limit);

} // namespace lumivant
