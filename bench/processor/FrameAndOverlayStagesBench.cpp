// The vignette, transformation, gate weave, chromatic aberration reduction, false-colour and
// clipping stages on a 24-megapixel RGBA float image, each beside the memory pass over the image
// (x_memory_pass: one thread; x_threaded_copy: every thread), and the same per kernel it launches
// ("<kernel>_ms", ...). Bytes processed are a run's reads plus writes halved, so a pass reading and
// writing the image once reports the image's bytes.
// Run under taskset -c 0,1 (or with POCL_MAX_PTHREAD_COUNT=2) for the two-core figure.
#include "gpu/Function.h"
#include "processor/CAReductionKernel.h"
#include "processor/ClippingColorsKernel.h"
#include "processor/FalseColorsKernel.h"
#include "processor/GateWeaveKernel.h"
#include "processor/TransformKernel.h"
#include "processor/VignetteKernel.h"
#include "support/BenchQueue.h"
#include "support/KernelBench.h"
#include "support/MemoryPass.h"

#include <vector>

namespace {

using namespace lumivant;

constexpr std::uint64_t kWidth = bench::kWidth24Mp;
constexpr std::uint64_t kHeight = bench::kHeight24Mp;
constexpr std::size_t kImage = bench::kBytes24MpRgbaFloat;

using bench::blank24Mp;
using bench::picture24Mp;

// Reads the image and writes it: two image passes.
void BM_Vignette_24Mp(benchmark::State& state) {
    State s;
    s.vignette_options.exposure.value = -1.0f;
    s.vignette_options.ratio.value = 30.0f;
    VignetteKernel kernel(bench::benchQueue(), s, picture24Mp(), blank24Mp(), true);
    bench::timeStage(state, kernel, 2 * kImage);
}
BENCHMARK(BM_Vignette_24Mp)->Unit(benchmark::kMillisecond)->UseManualTime();

// Source and destination apart: bilinear reads of the image and a write.
void BM_Transformation_24Mp(benchmark::State& state) {
    const TransformKernel::Options options{.x = 0.02f, .angle = 0.05f, .scale_x = 0.9f, .scale_y = 0.9f};
    TransformKernel kernel(bench::benchQueue(), options, picture24Mp(), blank24Mp(), true);
    bench::timeStage(state, kernel, 2 * kImage);
}
BENCHMARK(BM_Transformation_24Mp)->Unit(benchmark::kMillisecond)->UseManualTime();

// In place, as the post chain runs it: the copy (read and write) and the weave (read and write).
void BM_GateWeave_InPlace_24Mp(benchmark::State& state) {
    State s;
    s.gate_weave.translate_x = 0.003f;
    s.gate_weave.angle = 0.002f;
    const auto texture = picture24Mp();
    GateWeaveKernel kernel(bench::benchQueue(), s, texture, texture, true);
    bench::timeStage(state, kernel, 4 * kImage);
}
BENCHMARK(BM_GateWeave_InPlace_24Mp)->Unit(benchmark::kMillisecond)->UseManualTime();

// A photograph-like 24 MP image: smooth gradients with white bars every 500 pixels (hard edges next
// to highlights, without colour fringes), where the fringe mask stays empty almost everywhere.
std::shared_ptr<TextureHolder> smoothPicture() {
    TextureDesc desc;
    desc.width = kWidth;
    desc.height = kHeight;
    std::vector<float> values(kWidth * kHeight * 4);
    for (std::uint64_t y = 0; y < kHeight; ++y)
        for (std::uint64_t x = 0; x < kWidth; ++x) {
            float* p = &values[(y * kWidth + x) * 4];
            const bool bar = x % 500 < 40;
            p[0] = bar ? 1.0f : 0.2f + 0.5f * static_cast<float>(x) / kWidth;
            p[1] = bar ? 1.0f : 0.2f + 0.5f * static_cast<float>(y) / kHeight;
            p[2] = bar ? 1.0f : 0.4f;
            p[3] = 1.0f;
        }
    return TextureHolder::Make(bench::benchQueue(), desc, values.data());
}

// The whole stage in place: the reduction to 1080 x 720 reads the image, the analysis runs on
// working textures of 1/31 of its bytes (about thirty of their passes), and the full-size
// reduction reads the image and two working textures and writes the image. On the bench's noise
// pattern (edges and colours everywhere) nearly every pixel takes the L*a*b* path; on the smooth
// image almost none.
void caReductionStage(benchmark::State& state, const std::shared_ptr<TextureHolder>& texture) {
    State s;
    s.input.ca_reduction.enabled = true;
    CAReductionKernel kernel(bench::benchQueue(), s, texture, texture, true);
    const double working = static_cast<double>(1080 * 720) / static_cast<double>(kWidth * kHeight);
    const auto traffic = static_cast<std::size_t>((3.0 + 30.0 * working) * static_cast<double>(kImage));
    bench::timeStage(state, kernel, traffic);
}
void BM_CAReduction_Stage_Noise_24Mp(benchmark::State& state) { caReductionStage(state, picture24Mp()); }
BENCHMARK(BM_CAReduction_Stage_Noise_24Mp)->Unit(benchmark::kMillisecond)->UseManualTime();
void BM_CAReduction_Stage_Smooth_24Mp(benchmark::State& state) { caReductionStage(state, smoothPicture()); }
BENCHMARK(BM_CAReduction_Stage_Smooth_24Mp)->Unit(benchmark::kMillisecond)->UseManualTime();

// The full-size "kernel_ca_reduction" alone: reads the image, the mask and the averaged image
// (1080 x 720, bilinearly), writes the image. With the mask set everywhere every pixel takes the
// L*a*b* path; with it empty none does.
void caReductionKernel(benchmark::State& state, float mask) {
    const auto source = picture24Mp();
    const auto destination = blank24Mp();
    TextureDesc desc;
    desc.width = 1080;
    desc.height = 720;
    const std::vector<float> maskValues(1080 * 720 * 4, mask);
    const auto maskTexture = TextureHolder::Make(bench::benchQueue(), desc, maskValues.data());
    const auto average = bench::benchTexture(1080, 720, true);
    Function reduction(bench::benchQueue(), "kernel_ca_reduction", true, {});
    const double working = static_cast<double>(1080 * 720) / static_cast<double>(kWidth * kHeight);
    const auto traffic = static_cast<std::size_t>((2.0 + 2.0 * working) * static_cast<double>(kImage));
    bench::timeKernel(state, traffic, [&] {
        reduction.execute([&](CommandEncoder& encoder) {
            encoder.bind(source, destination, maskTexture, average);
            return CommandEncoder::Size{kWidth, kHeight, 1};
        });
    });
}
void BM_CAReduction_FullSizeKernel_MaskEverywhere_24Mp(benchmark::State& state) { caReductionKernel(state, 1.0f); }
BENCHMARK(BM_CAReduction_FullSizeKernel_MaskEverywhere_24Mp)->Unit(benchmark::kMillisecond)->UseManualTime();
void BM_CAReduction_FullSizeKernel_MaskEmpty_24Mp(benchmark::State& state) { caReductionKernel(state, 0.0f); }
BENCHMARK(BM_CAReduction_FullSizeKernel_MaskEmpty_24Mp)->Unit(benchmark::kMillisecond)->UseManualTime();

// Without the scale: one pass reading and writing the image. With it: the legend gradient's
// composite (the image, the fitted legend of 6000 x 3375 and the destination), the map in place,
// and the scale's composite in place (the image, the fitted scale, the image).
void falseColours(benchmark::State& state, bool scale) {
    FalseColorsKernel kernel(bench::benchQueue(), {.scale_enabled = scale}, picture24Mp(), blank24Mp(), true);
    const double legend = 3375.0 / 4000.0;
    const double passes = scale ? (2.0 + legend) + 2.0 + (2.0 + legend) : 2.0;
    bench::timeStage(state, kernel, static_cast<std::size_t>(passes * static_cast<double>(kImage)));
}
void BM_FalseColours_24Mp(benchmark::State& state) { falseColours(state, false); }
BENCHMARK(BM_FalseColours_24Mp)->Unit(benchmark::kMillisecond)->UseManualTime();
void BM_FalseColours_WithScale_24Mp(benchmark::State& state) { falseColours(state, true); }
BENCHMARK(BM_FalseColours_WithScale_24Mp)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_ClippingColours_24Mp(benchmark::State& state) {
    ClippingColorsKernel kernel(bench::benchQueue(), {5.0f / 255.0f, 250.0f / 255.0f}, picture24Mp(), blank24Mp(), true);
    bench::timeStage(state, kernel, 2 * kImage);
}
BENCHMARK(BM_ClippingColours_24Mp)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_MemoryPass_24MpRgbaFloat(benchmark::State& state) { bench::memoryPass(state, kImage); }
BENCHMARK(BM_MemoryPass_24MpRgbaFloat)->Unit(benchmark::kMillisecond);

void BM_ThreadedMemoryPass_24MpRgbaFloat(benchmark::State& state) { bench::threadedMemoryPass(state, kImage); }
BENCHMARK(BM_ThreadedMemoryPass_24MpRgbaFloat)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
