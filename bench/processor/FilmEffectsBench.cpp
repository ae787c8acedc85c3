// The grain, halation and bloom stages of the base chain on a 24-megapixel RGBA float image, each
// as one stage run (source and destination apart, as a render's first stage) beside the memory
// pass over the image: "ms", "x_memory_pass" (one thread), "x_threaded_copy" (every thread), and
// the same per kernel it launches ("<kernel>_ms", "<kernel>_x_memory_pass", ...; a kernel launched
// several times per run is summed). The stages run with the wait flag set, so each launch is timed
// to its completion. Bytes processed: the stage's full-size reads plus writes, halved.
// Run with POCL_MAX_PTHREAD_COUNT=2 (or under taskset -c 0,1) for the two-core figures.
#include "gpu/MemoryPool.h"
#include "gpu/TextureHolder.h"
#include "processor/FilmBloomKernel.h"
#include "processor/FilmGrainKernel.h"
#include "processor/FilmHalationBloomMixer.h"
#include "processor/FilmHalationKernel.h"
#include "processor/ScanGrainKernel.h"
#include "support/BenchQueue.h"
#include "support/KernelBench.h"
#include "support/MemoryPass.h"

namespace {

using namespace lumivant;

constexpr std::uint64_t kWidth = bench::kWidth24Mp;
constexpr std::uint64_t kHeight = bench::kHeight24Mp;
constexpr std::size_t kImage = bench::kBytes24MpRgbaFloat;

State effectsState() {
    State s;
    s.grain_options.enabled = true;
    s.grain_options.canvas_size = {static_cast<float>(kWidth), static_cast<float>(kHeight)};
    s.halation_options.enabled = true;
    s.bloom_options.enabled = true;
    return s;
}

// Full size: the blur (read, write), the grain texture written and the image read at grain size,
// the resampler reading the image and the grain texture and writing the image. Arg 0: the grain
// made and laid in bands (as the stage runs), 1: in one texture, for comparing. "pool_peak_mib":
// the most the stage held of the memory pool at once (one run after the timed ones).
void BM_FilmGrain_24Mp(benchmark::State& state) {
    FilmGrainKernel grain(bench::benchQueue(), effectsState(), bench::benchTexture(kWidth, kHeight, true),
                          bench::benchTexture(kWidth, kHeight, false), true);
    if (state.range(0) == 1) grain.set_band_rows(kHeight);
    bench::timeStage(state, grain, 7 * kImage);
    MemoryPool& pool = MemoryPool::instance();
    pool.trim(bench::benchQueue()); // what the timed runs left unused would serve this one
    const std::uint64_t held = pool.stats(bench::benchQueue()).held_bytes;
    pool.reset_peak(bench::benchQueue());
    grain.process();
    state.counters["pool_peak_mib"] =
        static_cast<double>(pool.stats(bench::benchQueue()).peak_bytes - held) / (1024.0 * 1024.0);
}
BENCHMARK(BM_FilmGrain_24Mp)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(4.0);

// The editor's preview of a 24 MP image fitted to a 1100 x 733 canvas, and at half that size (a
// drag): the grain is drawn at the image's scale, but only the grain texels the resampler reads
// (three per pixel along each axis) are made. Bytes as for the full size, over the preview.
void BM_FilmGrain_PreviewOf24Mp(benchmark::State& state) {
    const auto width = static_cast<std::uint64_t>(state.range(0));
    const auto height = width * 2 / 3;
    FilmGrainKernel grain(bench::benchQueue(), effectsState(), bench::benchTexture(width, height, true),
                          bench::benchTexture(width, height, false), true);
    bench::timeStage(state, grain, 7 * width * height * 16);
}
BENCHMARK(BM_FilmGrain_PreviewOf24Mp)->Arg(1100)->Arg(550)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

// The grain texture alone at full size: the noise tile shown in blocks whose fields cross at their
// edges, mixed by the source's luma (read the source, write the grain texture).
void BM_FilmGrainGenerator_24Mp(benchmark::State& state) {
    FilmGrainGenerator generator(bench::benchQueue(), grain_generator_parameters(effectsState().grain_options),
                                 bench::benchTexture(kWidth, kHeight, true), bench::benchTexture(kWidth, kHeight, false),
                                 true);
    bench::timeStage(state, generator, 2 * kImage);
}
BENCHMARK(BM_FilmGrainGenerator_24Mp)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(4.0);

// The grain texture of the preview stage above (1100: the whole grain's columns, three grain rows a
// pixel; 550, a drag: three grain columns and rows a pixel, the columns made texel by texel), the
// source at the preview's size sampled bilinearly at grain size. Beside the memory pass over the
// grain texture written and the source read.
void BM_FilmGrainGenerator_PreviewOf24Mp(benchmark::State& state) {
    const auto width = static_cast<std::uint64_t>(state.range(0));
    const auto height = width * 2 / 3;
    const State s = effectsState();
    const GrainTextureLayout layout = grain_texture_layout(kWidth, kHeight, width, height, grain_magnification(s.grain_options));
    FilmGrainGenerator generator(bench::benchQueue(), grain_generator_parameters(s.grain_options),
                                 bench::benchTexture(width, height, true),
                                 bench::benchTexture(layout.width, layout.height, false), true);
    generator.set_resampled(layout.resampled);
    const std::size_t bytes = (layout.width * layout.height + width * height) * 16;
    bench::timeStage(state, generator, bytes, bytes);
}
BENCHMARK(BM_FilmGrainGenerator_PreviewOf24Mp)->Arg(1100)->Arg(550)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

// The blur (read, write) and the noise pass in place (read, write).
void BM_ScanGrain_24Mp(benchmark::State& state) {
    State s = effectsState();
    s.grain_options.type = 1;
    ScanGrainKernel grain(bench::benchQueue(), s, bench::benchTexture(kWidth, kHeight, true),
                          bench::benchTexture(kWidth, kHeight, false), true);
    bench::timeStage(state, grain, 4 * kImage);
}
BENCHMARK(BM_ScanGrain_24Mp)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(4.0);

// Full size: the shrink and the mask read the image, the softened copy reads it, the layer reads
// it and writes the destination (the working textures of 1080 rows are a twentieth of that).
void BM_Halation_24Mp(benchmark::State& state) {
    HalationKernel halation(bench::benchQueue(), effectsState(), bench::benchTexture(kWidth, kHeight, true),
                            bench::benchTexture(kWidth, kHeight, false), true);
    bench::timeStage(state, halation, 5 * kImage);
}
BENCHMARK(BM_Halation_24Mp)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(4.0);

// Full size: the box average reads the image, the glow blender reads it and writes the destination.
void BM_Bloom_24Mp(benchmark::State& state) {
    FilmBloomKernel bloom(bench::benchQueue(), effectsState(), bench::benchTexture(kWidth, kHeight, true),
                          bench::benchTexture(kWidth, kHeight, false), true);
    bench::timeStage(state, bloom, 3 * kImage);
}
BENCHMARK(BM_Bloom_24Mp)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(4.0);

// Halation and bloom without mask views: their working textures from the image (the shrink, the
// mask, the softened copy and the box average read it at full size), then the one composed pass
// (kernel_halation_bloom_layers) reading the image and writing the destination.
void BM_HalationBloomMixer_24Mp(benchmark::State& state) {
    HalationBloomMixer mixer(bench::benchQueue(), effectsState(), bench::benchTexture(kWidth, kHeight, true),
                             bench::benchTexture(kWidth, kHeight, false), true);
    bench::timeStage(state, mixer, 6 * kImage);
}
BENCHMARK(BM_HalationBloomMixer_24Mp)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(4.0);

void BM_MemoryPass_24MpRgbaFloat(benchmark::State& state) { bench::memoryPass(state, kImage); }
BENCHMARK(BM_MemoryPass_24MpRgbaFloat)->Unit(benchmark::kMillisecond);

void BM_ThreadedMemoryPass_24MpRgbaFloat(benchmark::State& state) { bench::threadedMemoryPass(state, kImage); }
BENCHMARK(BM_ThreadedMemoryPass_24MpRgbaFloat)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
