/*
 * Cuts a large background launch into bands along its last dimension, or returns the grid as one
 * band. For example, 6000x4000 items in groups 16 lines high: 1048576 / 6000 gives 174 lines,
 * rounded down to 160, so 25 bands.
 */
#include "gpu/LaunchBands.h"

#include <algorithm>

namespace lumivant::launch_bands {

std::vector<Band> split(const CommandEncoder::ComputeSize& size, unsigned dimensions, bool background,
                        bool groupsShareLocalMemory) {
    const Band whole{{0, 0, 0}, size.grid};
    const std::uint64_t items = size.grid[0] * size.grid[1] * size.grid[2];
    // An empty grid also returns here, so the divisions below never meet a zero extent.
    if (!background || groupsShareLocalMemory || items <= kBandItems || dimensions < 1 || dimensions > 3) {
        return {whole};
    }
    const unsigned across = dimensions - 1;
    const std::uint64_t extent = size.grid[across];
    // A block of 0 counts as 1, as it is a divisor below.
    const std::uint64_t block = std::max<std::uint64_t>(size.block[across], 1);
    const std::uint64_t perLine = items / extent;
    // Whole groups: as many lines as fit in kBandItems, at least one group's.
    const std::uint64_t lines = std::max(block, kBandItems / perLine / block * block);
    std::vector<Band> bands;
    for (std::uint64_t start = 0; start < extent; start += lines) {
        Band band = whole;
        band.offset[across] = start;
        band.grid[across] = std::min(lines, extent - start);
        bands.push_back(band);
    }
    return bands;
}

} // namespace lumivant::launch_bands
