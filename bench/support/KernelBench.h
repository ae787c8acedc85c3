#pragma once
// The harness of the per-kernel benchmarks: a 24-megapixel RGBA float texture (or any size) filled
// with a fixed non-constant pattern, and the timing loop that reports a kernel beside the memory pass.
#include "gpu/Function.h"
#include "gpu/TextureHolder.h"
#include "support/MemoryPass.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace lumivant::bench {

inline constexpr std::uint64_t kWidth24Mp = 6000;
inline constexpr std::uint64_t kHeight24Mp = 4000;

// An rgba32float texture on the bench queue; `filled` uploads a pattern in [0, 1), else leaves it
// uninitialised (a destination).
std::shared_ptr<TextureHolder> benchTexture(std::uint64_t width, std::uint64_t height, bool filled);
// The 24 MP picture with the pattern, and an uninitialised destination of its size.
inline std::shared_ptr<TextureHolder> picture24Mp() { return benchTexture(kWidth24Mp, kHeight24Mp, true); }
inline std::shared_ptr<TextureHolder> blank24Mp() { return benchTexture(kWidth24Mp, kHeight24Mp, false); }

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

// The launches of the timed runs, summed per kernel name (the harness's warm-up run is left out).
class KernelTimes {
public:
    KernelTimes() {
        Function::set_launch_observer([this](const std::string& name, double ms) {
            if (run_ > 1) sums_[name] += ms;
        });
    }
    ~KernelTimes() { Function::set_launch_observer({}); }
    KernelTimes(const KernelTimes&) = delete;
    KernelTimes& operator=(const KernelTimes&) = delete;

    void beginRun() { ++run_; }
    // "<kernel>_ms", "<kernel>_x_memory_pass", ... per kernel (a kernel launched several times per
    // run summed), against the memory pass over image_bytes.
    void report(benchmark::State& state, std::size_t image_bytes = kBytes24MpRgbaFloat) const {
        for (const auto& [name, ms] : sums_)
            setTimeCounters(state, ms, image_bytes, name + "_");
    }

private:
    int run_ = 0;
    std::map<std::string, double> sums_;
};

// timeKernel for a stage of several launches (each with the wait flag set, so each is timed to its
// completion), with the per-kernel counters of KernelTimes and the PoCL threads in the label.
template <typename Stage>
void timeStage(benchmark::State& state, Stage& stage, std::size_t traffic, std::size_t image_bytes = kBytes24MpRgbaFloat) {
    KernelTimes times;
    timeKernel(
        state, traffic,
        [&] {
            times.beginRun();
            stage.process();
        },
        image_bytes);
    times.report(state, image_bytes);
    const char* threads = std::getenv("POCL_MAX_PTHREAD_COUNT");
    state.SetLabel(std::string("PoCL threads: ") + (threads != nullptr ? threads : "all") +
                   ", CPUs: " + std::to_string(copyThreads()));
}

} // namespace lumivant::bench
