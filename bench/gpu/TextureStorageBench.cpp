// Single kernels over a 24-megapixel rgba32float image in either texture storage (argument 0:
// images, 1: buffers), each reported beside a single-thread memcpy of the bytes it reads and
// writes once (384 MB for a pointwise kernel): "ratio" is the mean kernel time over the memcpy's.
// The textures are made once; every iteration is one launch fenced by clFinish. Run under
// `taskset -c 0,1` for the two-core figures.
#include "gpu/FastBlur.h"
#include "gpu/Function.h"
#include "gpu/Math.h"
#include "gpu/TextureHolder.h"
#include "gpu/UnaryKernel.h"
#include "support/BenchQueue.h"

#include <benchmark/benchmark.h>

#include <CL/cl.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <vector>

namespace {

using namespace lumivant;

constexpr std::uint64_t kWidth = 6000;
constexpr std::uint64_t kHeight = 4000;
constexpr std::size_t kImageBytes = std::size_t{kWidth} * kHeight * 16;

TextureStorage storageOf(const benchmark::State& state) {
    return state.range(0) == 0 ? TextureStorage::image : TextureStorage::buffer;
}

std::shared_ptr<TextureHolder> image(std::uint64_t width, std::uint64_t height, bool filled) {
    TextureDesc desc;
    desc.width = width;
    desc.height = height;
    if (!filled) return TextureHolder::Make(bench::benchQueue(), desc);
    std::vector<float> values(width * height * 4);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<float>((i * 2654435761u) % 1000) / 1000.0f;
    return TextureHolder::Make(bench::benchQueue(), desc, values.data());
}

std::shared_ptr<TextureHolder> cube(std::uint64_t n) {
    TextureDesc desc;
    desc.width = desc.height = desc.depth = n;
    desc.type = TextureDesc::i3D;
    std::vector<float> values(n * n * n * 4);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<float>((i * 2246822519u) % 1000) / 1000.0f;
    return TextureHolder::Make(bench::benchQueue(), desc, values.data());
}

// Mean milliseconds of a single-thread memcpy of `bytes`, over a few runs.
double memcpyMs(std::size_t bytes) {
    static std::vector<char> from(2 * kImageBytes, 1), to(2 * kImageBytes, 0);
    const int runs = 5;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / runs;
}

// Times `launch` (one or more kernels), each run fenced by clFinish; `bytes` is what a memcpy
// of the same traffic moves.
void timeLaunches(benchmark::State& state, std::size_t bytes, const std::function<void()>& launch) {
    auto* queue = static_cast<cl_command_queue>(const_cast<void*>(bench::benchQueue()));
    launch(); // the kernel's machine code is built outside the timing
    clFinish(queue);
    double total = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        launch();
        clFinish(queue);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count());
        total += elapsed.count();
    }
    const double meanMs = total * 1000.0 / static_cast<double>(state.iterations());
    const double memoryMs = memcpyMs(bytes);
    state.counters["ms"] = meanMs;
    state.counters["memcpy_ms"] = memoryMs;
    state.counters["ratio"] = meanMs / memoryMs;
    state.SetLabel(to_string(storageOf(state)));
}

void launch(Function& function, std::uint64_t width, std::uint64_t height,
            const std::function<void(CommandEncoder&)>& bind) {
    function.execute([&](CommandEncoder& encoder) {
        bind(encoder);
        return CommandEncoder::Size{width, height, 1};
    });
}

void BM_Pass(benchmark::State& state) {
    ScopedTextureStorage storage(storageOf(state));
    const auto source = image(kWidth, kHeight, true);
    const auto destination = image(kWidth, kHeight, false);
    Function pass(bench::benchQueue(), "kernel_lumivant_pass", false, {});
    timeLaunches(state, kImageBytes,
                 [&] { launch(pass, kWidth, kHeight, [&](CommandEncoder& e) { e.bind(source, destination); }); });
}

// Reads two images and writes one.
void BM_OutputBlend(benchmark::State& state) {
    ScopedTextureStorage storage(storageOf(state));
    const auto processed = image(kWidth, kHeight, true);
    const auto original = image(kWidth, kHeight, true);
    const auto destination = image(kWidth, kHeight, false);
    Function blend(bench::benchQueue(), "kernel_lumivant_output_blend", false, {});
    timeLaunches(state, kImageBytes + kImageBytes / 2, [&] {
        launch(blend, kWidth, kHeight, [&](CommandEncoder& e) { e.bind(processed, destination, original, 0.7f); });
    });
}

// The film profile stage as a film at its own exposure runs it: one 33³ cube read per texel.
void BM_FilmProfile(benchmark::State& state) {
    ScopedTextureStorage storage(storageOf(state));
    const auto source = image(kWidth, kHeight, true);
    const auto destination = image(kWidth, kHeight, false);
    const auto under = cube(33), normal = cube(33), over = cube(33);
    Function profile(bench::benchQueue(), "kernel_lumivant_film_profile", false, {});
    timeLaunches(state, kImageBytes, [&] {
        launch(profile, kWidth, kHeight, [&](CommandEncoder& e) {
            e.bind(source, destination, under, normal, over, 1.0f, 0.0f, 1.0f, std::uint32_t{1}, 0.5f,
                   std::uint32_t{0});
        });
    });
}

// The whole Gaussian blur of red, green and blue (a pass taking the source into a plane, then one
// per direction); the memcpy yardstick is one pass per direction (two image copies).
void gaussian(benchmark::State& state, float radius) {
    ScopedTextureStorage storage(storageOf(state));
    GaussianBlur blur(bench::benchQueue(), image(kWidth, kHeight, true), image(kWidth, kHeight, false), radius);
    timeLaunches(state, 2 * kImageBytes, [&] { blur.process(); });
}
void BM_GaussianBlur_Radius8(benchmark::State& state) { gaussian(state, 8.0f); }
void BM_GaussianBlur_Radius64(benchmark::State& state) { gaussian(state, 64.0f); }

// The fast blur's two line passes (radius 30 runs them on a half-size copy).
void fastBlur(benchmark::State& state, float radius) {
    ScopedTextureStorage storage(storageOf(state));
    FastBlur blur(bench::benchQueue(), image(kWidth, kHeight, true), image(kWidth, kHeight, false), radius);
    timeLaunches(state, 2 * kImageBytes, [&] { blur.process(); });
}
void BM_FastBlur_Radius8(benchmark::State& state) { fastBlur(state, 8.0f); }
void BM_FastBlur_Radius30(benchmark::State& state) { fastBlur(state, 30.0f); }

#define LMVT_STORAGE_BENCH(name)                                                                                       \
    BENCHMARK(name)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0)
LMVT_STORAGE_BENCH(BM_Pass);
LMVT_STORAGE_BENCH(BM_OutputBlend);
LMVT_STORAGE_BENCH(BM_FilmProfile);
LMVT_STORAGE_BENCH(BM_GaussianBlur_Radius8);
LMVT_STORAGE_BENCH(BM_GaussianBlur_Radius64);
LMVT_STORAGE_BENCH(BM_FastBlur_Radius8);
LMVT_STORAGE_BENCH(BM_FastBlur_Radius30);

} // namespace
