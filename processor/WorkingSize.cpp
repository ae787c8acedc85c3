/*
 * Computes working sizes and blur radii that remain usable for odd input. Both size functions end
 * with sides of at least 1, even for a source side of 0.
 */
#include "processor/WorkingSize.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lumivant {

float at_least_one_pixel(float length) {
    // Tested first because std::clamp would hand a NaN back unchanged.
    if (std::isnan(length)) return 1.0f;
    return std::clamp(length, 1.0f, std::numeric_limits<float>::max());
}

namespace {
std::uint64_t scaled_side(std::uint64_t side, float s) {
    const double scaled = static_cast<double>(side) * static_cast<double>(s);
    // The negated test also catches NaN, which a side of 0 times an infinite scale produces.
    if (!(scaled >= 1.0)) return 1;
    // The limit is applied in double before the cast, since converting a double beyond the
    // integer's range is undefined.
    return std::min(side, static_cast<std::uint64_t>(std::min(scaled, static_cast<double>(side))));
}
} // namespace

WorkingSize scaled_size(std::uint64_t width, std::uint64_t height, float s) {
    if (std::isnan(s)) s = 1.0f;
    return {std::max<std::uint64_t>(1, scaled_side(width, s)), std::max<std::uint64_t>(1, scaled_side(height, s))};
}

WorkingSize at_most_rows(std::uint64_t width, std::uint64_t height, float rows) {
    // In double precision: 720 rows of 3000 must not come out as 719.
    const double r = at_least_one_pixel(rows);
    if (!(r < static_cast<double>(height))) return scaled_size(width, height, 1.0f);
    // For example, 4000 x 2000 at 1000 rows gives s = 0.5 and a size of 2000 x 1000.
    const double s = r / static_cast<double>(height);
    return {std::max<std::uint64_t>(1, static_cast<std::uint64_t>(static_cast<double>(width) * s)),
            static_cast<std::uint64_t>(r)};
}

float usable_radius(float radius) { return std::isfinite(radius) && radius > 0.0f ? radius : 0.0f; }

} // namespace lumivant
