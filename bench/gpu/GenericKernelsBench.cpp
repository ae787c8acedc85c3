// The generic kernels on a 24-megapixel RGBA float image. Each reports its mean time in memory
// passes over the image (one thread: x_memory_pass; every thread: x_threaded_copy), and as bytes
// processed its reads plus writes halved (the memory pass convention).
#include "gpu/FastBlur.h"
#include "gpu/Histogram.h"
#include "gpu/PassKernel.h"
#include "gpu/ResampleKernel.h"
#include "gpu/TextureHolder.h"
#include "gpu/UnaryKernel.h"
#include "support/BenchQueue.h"
#include "support/KernelBench.h"
#include "support/MemoryPass.h"
#include "support/ProcessCpuTime.h"

#include <CL/cl.h>

#include <thread>
#include <vector>

namespace {

using namespace lumivant;

constexpr std::uint64_t kWidth = bench::kWidth24Mp;
constexpr std::uint64_t kHeight = bench::kHeight24Mp;
constexpr std::size_t kTexture24Mp = bench::kBytes24MpRgbaFloat;
constexpr std::size_t kTexture6Mp = kTexture24Mp / 4;

// Each output texel reads its 2 x 2 source texels (the whole source once) and is written once.
void BM_Resample_Bilinear_24MpTo6Mp(benchmark::State& state) {
    ResampleKernel kernel(bench::benchQueue(), bench::benchTexture(kWidth, kHeight, true), bench::benchTexture(kWidth / 2, kHeight / 2, false),
                          LMVT_Bilinear, true);
    bench::timeKernel(state, kTexture24Mp + kTexture6Mp, [&] { kernel.process(); });
}
BENCHMARK(BM_Resample_Bilinear_24MpTo6Mp)->Unit(benchmark::kMillisecond)->UseManualTime();

// Bytes the channel-plane blur moves per image texel, for each blurred channel with a plane of
// fraction f of the image: the split reads the texel (16 bytes) and writes the plane (4), each
// convolution direction reads and writes the plane (4 + 4), and the merge reads the destination
// (16) and the plane (4) and writes the destination (16): 40 f + 32 bytes.
std::size_t gaussianTraffic(const GaussianBlur& blur) {
    double perTexel = 0.0;
    for (int c = 0; c < 4; ++c) {
        if (blur.get_row_size(c) == 0) continue;
        const auto scale = blur.get_channel_scale(c);
        perTexel += 40.0 * scale[0] * scale[1] + 32.0;
    }
    return static_cast<std::size_t>(perTexel * static_cast<double>(kWidth * kHeight));
}

void gaussian(benchmark::State& state, float radius) {
    GaussianBlur blur(bench::benchQueue(), bench::benchTexture(kWidth, kHeight, true), bench::benchTexture(kWidth, kHeight, false), radius, {},
                      LMVT_ADDRESS_CLAMP, 0.001f, true);
    bench::timeKernel(state, gaussianTraffic(blur), [&] { blur.process(); });
}

void BM_GaussianBlur_Radius8_24Mp(benchmark::State& state) { gaussian(state, 8.0f); }
BENCHMARK(BM_GaussianBlur_Radius8_24Mp)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(6.0);

void BM_GaussianBlur_Radius64_24Mp(benchmark::State& state) { gaussian(state, 64.0f); }
BENCHMARK(BM_GaussianBlur_Radius64_24Mp)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(6.0);

// The fast blur (kernel_convolve2_line, rows then columns) as the bloom's glow and emitter use it,
// at 24 MP and at a drag's reduced preview of it (550 x 366: the bloom's working size there is the
// preview's), each beside the memory pass over its own image: the same multiple of it at both
// sizes is a blur that costs what its pixels cost. Arguments: preview width (0: 24 MP), radius
// (the glow's 25.2 at the default diffusion, which blurs a half-size copy, and the emitter's 8.4).
// Bytes: each line pass reads and writes the image.
void BM_FastBlur(benchmark::State& state) {
    const auto width = state.range(0) > 0 ? static_cast<std::uint64_t>(state.range(0)) : kWidth;
    const auto height = state.range(0) > 0 ? width * 2 / 3 : kHeight;
    const std::size_t bytes = width * height * 16;
    FastBlur blur(bench::benchQueue(), bench::benchTexture(width, height, true), bench::benchTexture(width, height, false),
                  static_cast<float>(state.range(1)) / 10.0f, true);
    bench::timeStage(state, blur, 4 * bytes, bytes);
}
BENCHMARK(BM_FastBlur)
    ->Args({0, 252})
    ->Args({550, 252})
    ->Args({0, 84})
    ->Args({550, 84})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(2.0);

// Reads the image once (the bins it writes are negligible).
void BM_Histogram_24Mp(benchmark::State& state) {
    HistogramImage histogram(bench::benchQueue(), bench::benchTexture(kWidth, kHeight, true), {}, true);
    bench::timeKernel(state, kTexture24Mp, [&] { benchmark::DoNotOptimize(histogram.process()); });
}
BENCHMARK(BM_Histogram_24Mp)->Unit(benchmark::kMillisecond)->UseManualTime();

// The cost of a launch itself: the pass kernel over a 64 x 64 image (a few microseconds of work),
// launched 500 times per thread and run, enqueued back to back (first argument 0) or each waited
// for (1), from one thread or from two threads on queues of their own (second argument). Reports
// wall and processor microseconds (every thread of the process, the driver's included) per launch,
// and the first launching thread's own processor microseconds per launch.
void BM_PassKernel_Launches_64x64(benchmark::State& state) {
    const bool waited = state.range(0) != 0;
    const auto threads = static_cast<std::size_t>(state.range(1));
    constexpr int kLaunches = 500;
    static const void* second = bench::anotherBenchQueue();
    std::vector<const void*> queues{bench::benchQueue(), second};
    queues.resize(threads);
    std::vector<std::unique_ptr<PassKernel>> kernels;
    for (const void* queue : queues)
        kernels.push_back(std::make_unique<PassKernel>(queue, bench::benchTexture(64, 64, true),
                                                       bench::benchTexture(64, 64, false), waited));
    auto launches = [&](std::size_t t) {
        for (int i = 0; i < kLaunches; ++i) kernels[t]->process();
        clFinish(static_cast<cl_command_queue>(const_cast<void*>(queues[t])));
    };
    auto run = [&] {
        std::vector<std::thread> others;
        for (std::size_t t = 1; t < threads; ++t) others.emplace_back(launches, t);
        launches(0);
        for (auto& thread : others) thread.join();
    };
    run(); // machine code, and every launch after this one is as wide as the first
    const double cpuBefore = bench::processCpuSeconds();
    double total_ms = 0.0, launching_s = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double threadBefore = bench::threadCpuSeconds();
        run();
        launching_s += bench::threadCpuSeconds() - threadBefore;
        const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count() / 1000.0);
        total_ms += elapsed.count();
    }
    const double perRun = static_cast<double>(kLaunches * threads);
    state.counters["us_per_launch"] = benchmark::Counter(1000.0 * total_ms / perRun, benchmark::Counter::kAvgIterations);
    state.counters["cpu_us_per_launch"] = benchmark::Counter(
        1e6 * (bench::processCpuSeconds() - cpuBefore) / perRun, benchmark::Counter::kAvgIterations);
    // The launching thread alone (the first one): binding, enqueueing and waiting, without the
    // driver's workers.
    state.counters["launching_cpu_us_per_launch"] =
        benchmark::Counter(1e6 * launching_s / kLaunches, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PassKernel_Launches_64x64)
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 2})
    ->Args({1, 2})
    ->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_MemoryPass_24MpRgbaFloat(benchmark::State& state) { bench::memoryPass(state, kTexture24Mp); }
BENCHMARK(BM_MemoryPass_24MpRgbaFloat)->Unit(benchmark::kMillisecond);

void BM_ThreadedMemoryPass_24MpRgbaFloat(benchmark::State& state) { bench::threadedMemoryPass(state, kTexture24Mp); }
BENCHMARK(BM_ThreadedMemoryPass_24MpRgbaFloat)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
