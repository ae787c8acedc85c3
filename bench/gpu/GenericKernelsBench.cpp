// The generic kernels on a 24-megapixel RGBA float image, each beside a plain memory pass over
// the same bytes: the ratio shows how far a kernel is from the memory limit.
#include "gpu/Histogram.h"
#include "gpu/ResampleKernel.h"
#include "gpu/TextureHolder.h"
#include "gpu/UnaryKernel.h"
#include "support/BenchQueue.h"
#include "support/MemoryPass.h"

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

void finish(benchmark::State& state, std::size_t bytes) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}

// Reads the 24 MP source once and writes 6 MP.
void BM_Resample_Bilinear_24MpTo6Mp(benchmark::State& state) {
    ResampleKernel kernel(bench::benchQueue(), texture(kWidth, kHeight, true), texture(kWidth / 2, kHeight / 2, false),
                          LMVT_Bilinear, true);
    kernel.process(); // machine code of the kernel built outside the timing
    for (auto _ : state)
        kernel.process();
    finish(state, kTexture24Mp + kTexture6Mp);
}
BENCHMARK(BM_Resample_Bilinear_24MpTo6Mp)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MemoryPass_Resample(benchmark::State& state) { bench::memoryPass(state, kTexture24Mp + kTexture6Mp); }
BENCHMARK(BM_MemoryPass_Resample)->Unit(benchmark::kMillisecond);

// Reads the source and writes the destination once (the channel passes come on top).
void gaussian(benchmark::State& state, float radius) {
    GaussianBlur blur(bench::benchQueue(), texture(kWidth, kHeight, true), texture(kWidth, kHeight, false), radius, {},
                      LMVT_ADDRESS_CLAMP, 0.001f, true);
    blur.process();
    for (auto _ : state)
        blur.process();
    finish(state, 2 * kTexture24Mp);
}

void BM_GaussianBlur_Radius8_24Mp(benchmark::State& state) { gaussian(state, 8.0f); }
BENCHMARK(BM_GaussianBlur_Radius8_24Mp)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GaussianBlur_Radius64_24Mp(benchmark::State& state) { gaussian(state, 64.0f); }
BENCHMARK(BM_GaussianBlur_Radius64_24Mp)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MemoryPass_GaussianBlur(benchmark::State& state) { bench::memoryPass(state, 2 * kTexture24Mp); }
BENCHMARK(BM_MemoryPass_GaussianBlur)->Unit(benchmark::kMillisecond);

// Reads the image once.
void BM_Histogram_24Mp(benchmark::State& state) {
    HistogramImage histogram(bench::benchQueue(), texture(kWidth, kHeight, true), {}, true);
    (void)histogram.process();
    for (auto _ : state)
        benchmark::DoNotOptimize(histogram.process());
    finish(state, kTexture24Mp);
}
BENCHMARK(BM_Histogram_24Mp)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MemoryPass_Histogram(benchmark::State& state) { bench::memoryPass(state, kTexture24Mp); }
BENCHMARK(BM_MemoryPass_Histogram)->Unit(benchmark::kMillisecond);

} // namespace
