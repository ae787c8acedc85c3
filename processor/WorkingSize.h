#pragma once
// Sizes and radii of the stages that work on a reduced copy of the image (halation, bloom) or on
// a grain texture at the full image's scale, made safe against values read from saved documents:
// a size of 0, a negative, NaN or infinite value never makes an empty texture, a division by zero
// or a radius a blur refuses.
#include <cstdint>

namespace lumivant {

struct WorkingSize {
    std::uint64_t width = 1;
    std::uint64_t height = 1;
    bool operator==(const WorkingSize&) const = default;
};

// A length in pixels of at least one: NaN gives 1, infinity the largest float.
float at_least_one_pixel(float length);

// The source scaled by s (NaN: 1), each side truncated and kept within [1, the source's side].
WorkingSize scaled_size(std::uint64_t width, std::uint64_t height, float s);

// The size reduced to at most `rows` rows (at least one; never enlarged), the width alike.
WorkingSize at_most_rows(std::uint64_t width, std::uint64_t height, float rows);

// A blur radius as the blurs take it: finite and at least 0 (anything else is 0).
float usable_radius(float radius);

} // namespace lumivant
