#pragma once
#include <benchmark/benchmark.h>

#include <cstddef>

namespace lumivant::bench {

// Bytes of one 24-megapixel RGBA float image (6000 x 4000 x 4 x 4).
inline constexpr std::size_t kBytes24MpRgbaFloat = std::size_t{6000} * 4000 * 4 * sizeof(float);

// A plain read-and-write pass (memcpy) over `bytes`: the memory-bandwidth limit that a
// pointwise kernel over the same bytes is measured against. Reports bytes per second.
void memoryPass(benchmark::State& state, std::size_t bytes);

} // namespace lumivant::bench
