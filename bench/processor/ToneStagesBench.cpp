// The tone and colour stages of the base chain, each on a 24-megapixel RGBA float image beside the
// memory pass over the same bytes (x_memory_pass: one thread, x_threaded_copy: every thread). The
// target is 2 memory passes per full-size texture a stage touches: "allowed_x" is that budget
// (a pointwise stage reads one image and writes one: 2; the colour head with a full-size mask: 4;
// the 65-point print LUT counts as a small texture). The print LUT build is reported on its own.
// Settings are non-neutral so each stage runs its whole path. Each kernel is warmed once before
// timing (PoCL builds a kernel's machine code at its first launch).
// Run with POCL_MAX_PTHREAD_COUNT=2 (or under taskset -c 0,1) for the two-core figures.
#include "processor/ColorHeadKernel.h"
#include "processor/FilmCompressionKernel.h"
#include "processor/FilmExpandKernel.h"
#include "processor/FilmNormalizeKernel.h"
#include "processor/FilmPrintKernel.h"
#include "processor/FilmSaturationKernel.h"
#include "processor/SourceBoostKernel.h"
#include "processor/WhiteBalanceKernel.h"
#include "support/BenchQueue.h"
#include "support/KernelBench.h"
#include "support/MemoryPass.h"

#include <CL/cl.h>

#include <cstdlib>
#include <string>

namespace {

using namespace lumivant;

constexpr std::size_t kImage = bench::kBytes24MpRgbaFloat;

void finish() { clFinish(static_cast<cl_command_queue>(const_cast<void*>(bench::benchQueue()))); }

State toneState() {
    State s;
    s.input.wb.temperature.value = 40.0f;
    s.input.wb.tint.value = -20.0f;
    s.input.developer.enabled = true;
    s.input.developer.contrast.value = 30.0f;
    s.input.developer.color_boost.value = 20.0f;
    s.input.camera.exposure.compensation = 0.3f;
    s.print_options.exposure = 0.7f;
    s.print_options.tonal_contrast.value = 10.0f;
    s.print_options.color_density.value = 20.0f;
    s.print_options.saturation.value = 80.0f;
    s.print_options.color_head.cyan.value = 10.0f;
    s.print_options.color_head.magenta.value = -5.0f;
    s.print_options.color_head.yellow.value = 5.0f;
    s.print_options.toning.enabled = true;
    s.print_options.toning.shadows.value = 30.0f;
    s.print_options.toning.highlights.value = -20.0f;
    s.expand.blacks.value = 5.0f;
    s.expand.whites.value = 95.0f;
    return s;
}

void label(benchmark::State& state, double allowed) {
    state.counters["allowed_x"] = allowed;
    const char* threads = std::getenv("POCL_MAX_PTHREAD_COUNT");
    state.SetLabel(std::string("PoCL threads: ") + (threads != nullptr ? threads : "all") +
                   ", CPUs: " + std::to_string(bench::copyThreads()));
}

// A pointwise stage made as the chain makes it: reads the image once and writes it once.
template <typename K> void pointwise(benchmark::State& state) {
    const State s = toneState();
    K kernel(bench::benchQueue(), s, bench::benchTexture(bench::kWidth24Mp, bench::kHeight24Mp, true),
             bench::benchTexture(bench::kWidth24Mp, bench::kHeight24Mp, false), true);
    if constexpr (requires { kernel.update(s); }) kernel.update(s);
    bench::timeKernel(state, 2 * kImage, [&] {
        kernel.process();
        finish();
    });
    label(state, 2.0);
}

void BM_WhiteBalance_24Mp(benchmark::State& state) { pointwise<WBKernel>(state); }
BENCHMARK(BM_WhiteBalance_24Mp)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_SourceBoost_24Mp(benchmark::State& state) { pointwise<SourceBoost>(state); }
BENCHMARK(BM_SourceBoost_24Mp)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_FilmCompression_24Mp(benchmark::State& state) { pointwise<FilmCompression>(state); }
BENCHMARK(BM_FilmCompression_24Mp)->Unit(benchmark::kMillisecond)->UseManualTime();

// The LUT is evaluated by the warm-up run; the timed runs look every pixel up in it.
void BM_FilmPrint_24Mp(benchmark::State& state) { pointwise<FilmPrintKernel>(state); }
BENCHMARK(BM_FilmPrint_24Mp)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_FilmExpand_24Mp(benchmark::State& state) { pointwise<FilmExpandKernel>(state); }
BENCHMARK(BM_FilmExpand_24Mp)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_FilmSaturation_24Mp(benchmark::State& state) { pointwise<FilmSaturationKernel>(state); }
BENCHMARK(BM_FilmSaturation_24Mp)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_FilmNormalize_24Mp(benchmark::State& state) {
    FilmNormalizeKernel kernel(bench::benchQueue(), bench::benchTexture(bench::kWidth24Mp, bench::kHeight24Mp, true),
                               bench::benchTexture(bench::kWidth24Mp, bench::kHeight24Mp, false), false, true);
    bench::timeKernel(state, 2 * kImage, [&] {
        kernel.process();
        finish();
    });
    label(state, 2.0);
}
BENCHMARK(BM_FilmNormalize_24Mp)->Unit(benchmark::kMillisecond)->UseManualTime();

// Arg 0: no mask (the 1 x 1 placeholder); arg 1: a full-size overscan mask, read per pixel.
void BM_ColorHead_24Mp(benchmark::State& state) {
    const bool withMask = state.range(0) != 0;
    ColorHeadKernel kernel(bench::benchQueue(), toneState(),
                           bench::benchTexture(bench::kWidth24Mp, bench::kHeight24Mp, true),
                           bench::benchTexture(bench::kWidth24Mp, bench::kHeight24Mp, false), true);
    if (withMask) kernel.set_overscan_mask(bench::benchTexture(bench::kWidth24Mp, bench::kHeight24Mp, true));
    bench::timeKernel(state, (withMask ? 3 : 2) * kImage, [&] {
        kernel.process();
        finish();
    });
    label(state, withMask ? 4.0 : 2.0);
}
BENCHMARK(BM_ColorHead_24Mp)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime();

// The print LUT alone: 65³ cells evaluated from the identity cube (ratios against the 24 MP pass).
void BM_FilmPrintLut_65(benchmark::State& state) {
    impl::FilmPrintKernelProfile profile(bench::benchQueue(), toneState(), true);
    const std::size_t cube = std::size_t{65} * 65 * 65 * 16;
    bench::timeKernel(state, 2 * cube, [&] {
        profile.process();
        finish();
    });
    label(state, 0.0);
}
BENCHMARK(BM_FilmPrintLut_65)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_MemoryPass_24MpRgbaFloat(benchmark::State& state) { bench::memoryPass(state, kImage); }
BENCHMARK(BM_MemoryPass_24MpRgbaFloat)->Unit(benchmark::kMillisecond);

void BM_ThreadedMemoryPass_24MpRgbaFloat(benchmark::State& state) { bench::threadedMemoryPass(state, kImage); }
BENCHMARK(BM_ThreadedMemoryPass_24MpRgbaFloat)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
