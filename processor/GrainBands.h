#pragma once
// The film grain of a large image made and laid in bands of rows, so that the grain texture is
// never held whole: a band of the image's rows reads only the grain rows around its own (three
// per pixel, at the grain's magnification), and those are made just before it and dropped after.
// Where the grain is made from the very texture it is laid on (a film run in place), a band's grain
// is made before any band that writes the image rows it reads is laid.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumivant {

struct GrainBand {
    std::uint64_t first_row = 0, rows = 0;             // the image's rows
    std::uint64_t grain_first_row = 0, grain_rows = 0; // the rows of the grain texture they read
};

struct GrainBandStep {
    enum class Kind { make, lay };
    Kind kind = Kind::make;
    std::size_t band = 0;
    bool operator==(const GrainBandStep&) const = default;
};

struct GrainBandPlan {
    std::vector<GrainBand> bands;
    std::vector<GrainBandStep> steps; // each band made once, then laid once
};

// The grain row the resampler centres image row y of an image `height` rows tall on, for a grain
// `grain_height` rows tall at `magnification` (the kernel's own arithmetic).
std::int64_t grain_row_of(std::uint64_t y, std::uint64_t height, std::uint64_t grain_height, float magnification);

// Bands of `band_rows` image rows (one band when that covers the image) over an image `height`
// rows tall, whose grain `grain_height` rows tall is made from a source `source_height` rows tall;
// `in_place`: the source is the image the grain is laid on; `resampled_rows`: the texture holds
// three grain rows per image row (FilmGrainGenerator::Resampled), else the grain's own rows.
// Bands are laid from the bottom up for a magnification of 1 or more (each band's grain reads
// image rows at or above its own), else from the top down.
GrainBandPlan grain_band_plan(std::uint64_t height, std::uint64_t grain_height, std::uint64_t source_height,
                              float magnification, std::uint64_t band_rows, bool in_place,
                              bool resampled_rows = false);

} // namespace lumivant
