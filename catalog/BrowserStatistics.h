#pragma once
// The browser's counters over the listed files and the selection, shown by the filter tool and
// the status bar.
#include <array>
#include <cstdint>

namespace lumivant {

struct BrowserStatistics {
    std::int32_t rasterCount = 0;              // listed files of a raster extension
    std::int32_t rawCount = 0;                 // listed files of a camera raw extension
    std::array<std::int32_t, 6> ratingCounts{}; // listed files by catalog rating; no entry counts as 0
    std::int32_t fileCount = 0;                // listed files, before the filters
    std::int32_t selectedCount = 0;
    std::int32_t selectedMiB = 0; // like totalMiB, over the selection
    // The sum of each listed file's size in whole MiB (bytes >> 20): a file under 1 MiB adds 0.
    std::int32_t totalMiB = 0;
    bool operator==(const BrowserStatistics&) const = default;
};

} // namespace lumivant
