#pragma once
// A background kernel over a large grid is launched in bands of rows, one after another, each
// waited for before the next is queued: on a CPU device the canvas's kernel queued behind a 24 MP
// launch waited for all of it (600 ms under load, at a drag's first step); behind a band it waits
// for that band only. Interactive launches and kernels whose work groups share local memory (a
// group's partial sums, counted by group number) are one launch, as are grids of at most
// kBandItems items.
//
//   for (const launch_bands::Band& band : launch_bands::split(size, dimensions, background, sharesLocal)) ...
#include "gpu/CommandEncoder.h"

#include <array>
#include <cstdint>
#include <vector>

namespace lumivant::launch_bands {

// The most work items of one band (a band of a 24 MP per-pixel kernel: about 1 MP).
inline constexpr std::uint64_t kBandItems = std::uint64_t{1} << 20;

struct Band {
    std::array<std::uint64_t, 3> offset{0, 0, 0};
    std::array<std::uint64_t, 3> grid{0, 0, 0};

    friend bool operator==(const Band&, const Band&) = default;
};

// The launches of one kernel over `size` in `dimensions` (1 to 3): bands across the last
// dimension, each a whole number of work groups, together the whole grid once; or the one launch.
std::vector<Band> split(const CommandEncoder::ComputeSize& size, unsigned dimensions, bool background,
                        bool groupsShareLocalMemory);

} // namespace lumivant::launch_bands
