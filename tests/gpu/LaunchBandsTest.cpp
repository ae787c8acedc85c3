// How a kernel launch is split into bands of rows, as a table of launches.
#include "gpu/LaunchBands.h"

#include <gtest/gtest.h>

#include <string>

namespace lumivant {
namespace {

using launch_bands::Band;
using launch_bands::kBandItems;

// Packs the extents into a ComputeSize: the launch grid first, then the group size. bz defaults to
// 1, so one- and two-dimensional launches need not name a group depth.
CommandEncoder::ComputeSize grid(std::uint64_t x, std::uint64_t y, std::uint64_t z, std::uint64_t bx, std::uint64_t by,
                                 std::uint64_t bz = 1) {
    return {{x, y, z}, {bx, by, bz}, 0};
}

TEST(LaunchBands, ALargeBackgroundLaunchIsSplitIntoWholeGroupsOfRowsThatCoverItOnce) {
    struct Case {
        std::string what;
        CommandEncoder::ComputeSize size;
        unsigned dimensions;
        bool background;
        bool sharesLocal;
        bool split;
    };
    const Case table[] = {
        {"a 24 MP background image", grid(6016, 4000, 1, 128, 32), 2, true, false, true},
        {"a background image of rows whose groups do not divide the band", grid(4104, 3000, 1, 8, 24), 2, true, false,
         true},
        {"a background buffer", grid(24'000'000, 1, 1, 256, 1), 1, true, false, true},
        {"a background volume, across its depth", grid(256, 256, 64, 16, 16, 1), 3, true, false, true},
        {"rows wider than a band: one group of rows each", grid(kBandItems * 2, 64, 1, 64, 8), 2, true, false, true},
        {"the canvas's launch, however large", grid(6016, 4000, 1, 128, 32), 2, false, false, false},
        {"a kernel whose groups share local memory", grid(6016, 4000, 1, 128, 32), 2, true, true, false},
        {"a background launch of one band's items", grid(1024, 1024, 1, 128, 32), 2, true, false, false},
        {"and one item more is two bands", grid(1024 * 1024 + 1, 1, 1, 1, 1), 1, true, false, true},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.what);
        const std::vector<Band> bands = launch_bands::split(c.size, c.dimensions, c.background, c.sharesLocal);
        if (!c.split) {
            // An unsplit launch is still a list of one band, which starts at the origin and has
            // the whole grid.
            EXPECT_EQ(bands, (std::vector<Band>{{{0, 0, 0}, c.size.grid}}));
            continue;
        }
        ASSERT_GT(bands.size(), 1u);
        // Bands are cut along the last dimension in use: x for a buffer, y for an image, z for a
        // volume.
        const unsigned across = c.dimensions - 1;
        // Items in one step along that dimension, so 6016 for the 6016 x 4000 image and 256 * 256
        // = 65536 for the volume.
        const std::uint64_t line = c.size.grid[0] * c.size.grid[1] * c.size.grid[2] / c.size.grid[across];
        std::uint64_t next = 0;
        for (const Band& band : bands) {
            for (unsigned d = 0; d < 3; ++d) {
                if (d == across) continue;
                EXPECT_EQ(band.offset[d], 0u);
                EXPECT_EQ(band.grid[d], c.size.grid[d]);
            }
            EXPECT_EQ(band.offset[across], next) << "bands leave a gap or overlap";
            EXPECT_GT(band.grid[across], 0u);
            // Only the last band may end within a group, since it takes what the grid has left.
            if (&band != &bands.back()) {
                EXPECT_EQ(band.grid[across] % c.size.block[across], 0u) << "a band ends within a group";
            }
            // One group of rows is the smallest band possible. Where rows are 2 * kBandItems wide
            // and groups 8 high, a band holds 16 * kBandItems and the second bound applies.
            EXPECT_LE(band.grid[across] * line, std::max(kBandItems, c.size.block[across] * line));
            next += band.grid[across];
        }
        EXPECT_EQ(next, c.size.grid[across]) << "the bands do not end at the grid's end";
        // As few as the items allow: two bands together would be more than one band's items.
        EXPECT_GT((bands[0].grid[across] + c.size.block[across]) * line, kBandItems);
    }
}

} // namespace
} // namespace lumivant
