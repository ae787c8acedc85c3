#pragma once
// The harness of the per-kernel benchmarks: a 24-megapixel RGBA float texture (or any size) filled
// with a fixed non-constant pattern, and the timing loop that reports a kernel beside the memory pass.
#include "gpu/TextureHolder.h"
#include "support/MemoryPass.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>

namespace lumivant::bench {

inline constexpr std::uint64_t kWidth24Mp = 6000;
inline constexpr std::uint64_t kHeight24Mp = 4000;

// An rgba32float texture on the bench queue; `filled` uploads a pattern in [0, 1), else leaves it
// uninitialised (a destination).
std::shared_ptr<TextureHolder> benchTexture(std::uint64_t width, std::uint64_t height, bool filled);

// Times `run` (which returns when the device is done) per iteration after one untimed warm-up run
// (PoCL builds a kernel's machine code at its first launch); `traffic` is the bytes one run reads
// plus writes. Reports "ms", "x_memory_pass" and "x_threaded_copy" against a memory pass over
// `image_bytes` (the 24 MP image unless given) and bytes processed as traffic halved.
template <typename Run>
void timeKernel(benchmark::State& state, std::size_t traffic, Run run, std::size_t image_bytes = kBytes24MpRgbaFloat) {
    run();
    double total_ms = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        run();
        const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count() / 1000.0);
        total_ms += elapsed.count();
    }
    setTimeCounters(state, total_ms, image_bytes);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(traffic / 2));
}

} // namespace lumivant::bench
