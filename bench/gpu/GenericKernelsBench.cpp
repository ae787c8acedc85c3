// The generic kernels on a 24-megapixel RGBA float image. Each reports its mean time in memory
// passes over the image (one thread: x_memory_pass; every thread: x_threaded_copy), and as bytes
// processed its reads plus writes halved (the memory pass convention).
#include "gpu/Histogram.h"
#include "gpu/ResampleKernel.h"
#include "gpu/TextureHolder.h"
#include "gpu/UnaryKernel.h"
#include "support/BenchQueue.h"
#include "support/MemoryPass.h"

#include <chrono>
#include <vector>

namespace {

using namespace lumivant;

constexpr std::uint64_t kWidth = 6000;
constexpr std::uint64_t kHeight = 4000;
constexpr std::size_t kTexture24Mp = bench::kBytes24MpRgbaFloat;
constexpr std::size_t kTexture6Mp = kTexture24Mp / 4;

std::shared_ptr<TextureHolder> texture(std::uint64_t width, std::uint64_t height, bool filled) {
    TextureDesc desc;
    desc.width = width;
    desc.height = height;
    if (!filled)
        return TextureHolder::Make(bench::benchQueue(), desc);
    std::vector<float> values(width * height * 4);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<float>((i * 2654435761u) % 1000) / 1000.0f;
    return TextureHolder::Make(bench::benchQueue(), desc, values.data());
}

// Times `run` (which returns when the device is done) per iteration; `traffic` is the bytes one
// run reads plus writes.
template <typename Run> void timed(benchmark::State& state, std::size_t traffic, Run run) {
    run(); // the kernels' machine code is built outside the timing
    double total_ms = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        run();
        const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count() / 1000.0);
        total_ms += elapsed.count();
    }
    bench::setTimeCounters(state, total_ms, kTexture24Mp);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(traffic / 2));
}

// Each output texel reads its 2 x 2 source texels (the whole source once) and is written once.
void BM_Resample_Bilinear_24MpTo6Mp(benchmark::State& state) {
    ResampleKernel kernel(bench::benchQueue(), texture(kWidth, kHeight, true), texture(kWidth / 2, kHeight / 2, false),
                          LMVT_Bilinear, true);
    timed(state, kTexture24Mp + kTexture6Mp, [&] { kernel.process(); });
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
    GaussianBlur blur(bench::benchQueue(), texture(kWidth, kHeight, true), texture(kWidth, kHeight, false), radius, {},
                      LMVT_ADDRESS_CLAMP, 0.001f, true);
    timed(state, gaussianTraffic(blur), [&] { blur.process(); });
}

void BM_GaussianBlur_Radius8_24Mp(benchmark::State& state) { gaussian(state, 8.0f); }
BENCHMARK(BM_GaussianBlur_Radius8_24Mp)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(6.0);

void BM_GaussianBlur_Radius64_24Mp(benchmark::State& state) { gaussian(state, 64.0f); }
BENCHMARK(BM_GaussianBlur_Radius64_24Mp)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(6.0);

// Reads the image once (the bins it writes are negligible).
void BM_Histogram_24Mp(benchmark::State& state) {
    HistogramImage histogram(bench::benchQueue(), texture(kWidth, kHeight, true), {}, true);
    timed(state, kTexture24Mp, [&] { benchmark::DoNotOptimize(histogram.process()); });
}
BENCHMARK(BM_Histogram_24Mp)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_MemoryPass_24MpRgbaFloat(benchmark::State& state) { bench::memoryPass(state, kTexture24Mp); }
BENCHMARK(BM_MemoryPass_24MpRgbaFloat)->Unit(benchmark::kMillisecond);

void BM_ThreadedMemoryPass_24MpRgbaFloat(benchmark::State& state) { bench::threadedMemoryPass(state, kTexture24Mp); }
BENCHMARK(BM_ThreadedMemoryPass_24MpRgbaFloat)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
