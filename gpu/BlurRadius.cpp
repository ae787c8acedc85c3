/*
 * Checks blur radii, reporting a bad one as an Error or an exception, and works out how far a blur
 * of a given image may reach.
 */
#include "gpu/BlurRadius.h"

#include <algorithm>
#include <cmath>

namespace lumivant {

InvalidBlurRadius::InvalidBlurRadius(Error error) : std::invalid_argument(error.message()), error_(std::move(error)) {}

Error check_blur_radius(float radius) {
    if (std::isfinite(radius) && radius >= 0.0f) return {};
    return Error(error_code::invalid_value, format_error_message("Blur radius %g is not a finite number of at least 0",
                                                                 static_cast<double>(radius)));
}

void require_blur_radius(float radius) {
    // An Error converts to true when it holds a failure, so an accepted radius passes through.
    if (Error error = check_blur_radius(radius)) throw InvalidBlurRadius(std::move(error));
}

float max_blur_extent(std::uint64_t width, std::uint64_t height, float full_size_limit) {
    const std::uint64_t shorter = std::min(width, height);
    if (shorter == 0) return 0.0f;
    // For 4000 x 3 and a limit of 10 the power is 2, so the result is min(4000, 20) = 20.
    std::uint64_t power = 1;
    while (power * 2 <= shorter)
        power *= 2;
    return std::min(static_cast<float>(std::max(width, height)), full_size_limit * static_cast<float>(power));
}

} // namespace lumivant
