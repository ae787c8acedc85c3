#include "processor/GrainBands.h"

#include <algorithm>
#include <cmath>

namespace lumivant {

std::int64_t grain_row_of(std::uint64_t y, std::uint64_t height, std::uint64_t grain_height, float magnification) {
    const float last = static_cast<float>(std::max<std::uint64_t>(height, 2) - 1);
    return static_cast<std::int64_t>(static_cast<float>(y) / last * static_cast<float>(grain_height) / magnification);
}

namespace {

std::uint64_t clamp_row(std::int64_t row, std::uint64_t rows) {
    return static_cast<std::uint64_t>(std::clamp<std::int64_t>(row, 0, static_cast<std::int64_t>(rows) - 1));
}

// The source rows the generator reads for grain rows first..last: the same rows where the sizes
// agree, else those around the bilinear reads at the grain rows' places in the source.
struct Rows {
    std::uint64_t first = 0, last = 0;
};
Rows source_rows(Rows grain, std::uint64_t grain_height, std::uint64_t source_height) {
    const std::uint64_t first = grain.first;
    const std::uint64_t last = grain.last;
    if (source_height == grain_height) return {first, last};
    const double step = static_cast<double>(source_height - 1) / static_cast<double>(std::max<std::uint64_t>(grain_height, 2) - 1);
    return {clamp_row(static_cast<std::int64_t>(std::floor(static_cast<double>(first) * step)) - 1, source_height),
            clamp_row(static_cast<std::int64_t>(std::ceil(static_cast<double>(last) * step)) + 1, source_height)};
}

} // namespace

GrainBandPlan grain_band_plan(std::uint64_t height, std::uint64_t grain_height, std::uint64_t source_height,
                              float magnification, std::uint64_t band_rows, bool in_place, bool resampled_rows) {
    GrainBandPlan plan;
    std::vector<Rows> read; // the source rows each band's grain reads
    height = std::max<std::uint64_t>(height, 1);
    grain_height = std::max<std::uint64_t>(grain_height, 1);
    band_rows = std::clamp<std::uint64_t>(band_rows, 1, height);
    for (std::uint64_t y0 = 0; y0 < height; y0 += band_rows) {
        GrainBand band;
        band.first_row = y0;
        band.rows = std::min(band_rows, height - y0);
        // The resampler reads the rows around its centre row; one more on each side covers a
        // rounding of the device's float arithmetic that differs from the host's.
        const std::uint64_t first = clamp_row(grain_row_of(y0, height, grain_height, magnification) - 2, grain_height);
        const std::uint64_t last =
            clamp_row(grain_row_of(y0 + band.rows - 1, height, grain_height, magnification) + 2, grain_height);
        const bool whole = band.rows == height;
        if (resampled_rows) {
            band.grain_first_row = 3 * y0;
            band.grain_rows = 3 * band.rows;
        } else {
            band.grain_first_row = whole ? 0 : first;
            band.grain_rows = whole ? grain_height : last - first + 1;
        }
        plan.bands.push_back(band);
        read.push_back(source_rows({first, last}, grain_height, source_height));
    }
    const std::size_t count = plan.bands.size();
    std::vector<bool> made(count, false);
    const auto make = [&](std::size_t b) {
        if (made[b]) return;
        made[b] = true;
        plan.steps.push_back({GrainBandStep::Kind::make, b});
    };
    const bool bottom_up = magnification >= 1.0f;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t b = bottom_up ? count - 1 - i : i;
        const GrainBand& laid = plan.bands[b];
        // Every band whose grain reads rows this band is about to write is made first.
        if (in_place)
            for (std::size_t j = 0; j < count; ++j)
                if (read[j].first < laid.first_row + laid.rows && read[j].last >= laid.first_row) make(j);
        make(b);
        plan.steps.push_back({GrainBandStep::Kind::lay, b});
    }
    return plan;
}

} // namespace lumivant
