// The overscan stage with the default gate and the film-damage stage with the default kinds and
// amounts on a 24-megapixel RGBA float image, each beside the memory pass over the image
// (x_memory_pass: one thread; x_threaded_copy: every thread) and per kernel it launches
// ("<kernel>_ms", ...); the new kernels alone; the gate cache's first request (decode, fit,
// defocus, cut) and a cached one. Bytes processed are a run's reads plus writes halved.
// Run with POCL_MAX_PTHREAD_COUNT=2 (or under taskset -c 0,1) for the two-core figures.
#include "framework/shaders/shared/PatchParams.h"
#include "gpu/Function.h"
#include "gpu/Hash.h"
#include "gpu/MemoryHolder.h"
#include "gpu/PassKernel.h"
#include "overscan/GateCache.h"
#include "overscan/GateCatalogue.h"
#include "overscan/GateRepository.h"
#include "overscan/OverscanAssembleKernel.h"
#include "overscan/OverscanKernel.h"
#include "overscan/OverscanOverlayKernel.h"
#include "overscan/ViewportOverlayKernel.h"
#include "processor/FilmDamageKernel.h"
#include "processor/WarpKernel.h"
#include "support/BenchQueue.h"
#include "support/KernelBench.h"
#include "support/MemoryPass.h"

#include <algorithm>

namespace {

using namespace lumivant;

constexpr std::uint64_t kWidth = bench::kWidth24Mp;
constexpr std::uint64_t kHeight = bench::kHeight24Mp;
constexpr std::size_t kImage = bench::kBytes24MpRgbaFloat;

using bench::blank24Mp;
using bench::picture24Mp;

State overscanOn() {
    State state;
    state.overscan.enabled = true;
    return state;
}

// The fitted gate layer's height over the image's: the default gate frame at the image's width.
double layerShare() {
    const auto gate = gate_repository()->find(impl::gate_repo_impl::default_gate_key());
    const double frameHeight = static_cast<double>(kWidth) * gate->geometry.size[1] / gate->geometry.size[0];
    return frameHeight / static_cast<double>(kHeight);
}

// The stage reads and writes: the framing (the image read, framed written), the assembly (three
// quarters of the fitted frame and two strips read, layer and layer mask written), the two
// composites (framed and the layer read, the result written; framed and the layer mask read, the
// mask written). About 2 + 2.75 g + 3 + 3 image passes, g the layer's share of the image.
void BM_OverscanStage_DefaultGate_24Mp(benchmark::State& state) {
    OverscanKernel kernel(bench::benchQueue(), overscanOn(), picture24Mp(), blank24Mp(), true);
    const double g = layerShare();
    const double passes = 2.0 + 2.75 * g + (2.0 + g) * 2.0;
    state.counters["image_passes"] = passes;
    bench::timeStage(state, kernel, static_cast<std::size_t>(passes * static_cast<double>(kImage)));
}
BENCHMARK(BM_OverscanStage_DefaultGate_24Mp)->Unit(benchmark::kMillisecond)->UseManualTime();

// The default kinds at their default amounts.
void BM_FilmDamageStage_DefaultKinds_24Mp(benchmark::State& state) {
    State s;
    s.film_damage.enabled = true;
    const auto texture = picture24Mp();
    FilmDamageKernel kernel(bench::benchQueue(), s, texture, texture, true);
    // Every pass reads and writes the image in place.
    bench::timeStage(state, kernel, 2 * kImage);
}
BENCHMARK(BM_FilmDamageStage_DefaultKinds_24Mp)->Unit(benchmark::kMillisecond)->UseManualTime();

// kernel_lumivant_overscan alone over a layer of the image's size: six pieces (three quarters of a
// frame and two strips) read, layer and mask written.
void BM_OverscanAssembleKernel_24Mp(benchmark::State& state) {
    const auto side = bench::benchTexture(kWidth / 4, kHeight, true);
    const auto edge = bench::benchTexture(kWidth / 2, kHeight / 4, true);
    const auto strip = bench::benchTexture(kWidth / 24, kHeight, true);
    const auto layer = blank24Mp();
    OverscanAssembleKernel kernel(bench::benchQueue(), layer, layer, side, side, edge, edge, strip, strip,
                                  defaultOverscanParams, true);
    bench::timeKernel(state, static_cast<std::size_t>((0.75 + 2.0 / 24.0 + 2.0) * static_cast<double>(kImage)),
                      [&] { kernel.process(); });
}
BENCHMARK(BM_OverscanAssembleKernel_24Mp)->Unit(benchmark::kMillisecond)->UseManualTime();

// The overscan overlay: the picture and a layer 80 % as tall (repeated above and below) read, the
// result written.
void BM_OverscanOverlayKernel_24Mp(benchmark::State& state) {
    const auto layer = bench::benchTexture(kWidth, kHeight * 4 / 5, true);
    OverscanOverlayKernel kernel(bench::benchQueue(), picture24Mp(), blank24Mp(), layer, {}, true);
    bench::timeKernel(state, static_cast<std::size_t>(2.8 * static_cast<double>(kImage)), [&] { kernel.process(); });
}
BENCHMARK(BM_OverscanOverlayKernel_24Mp)->Unit(benchmark::kMillisecond)->UseManualTime();

// The viewport overlay as the stage's final copy: a cropped result of the image's size read, the
// destination written.
void BM_ViewportOverlayKernel_24Mp(benchmark::State& state) {
    const auto result = picture24Mp();
    ViewportOverlayKernel kernel(bench::benchQueue(), result, blank24Mp(), result, math::float2(0.0f, 0.0f), true);
    bench::timeKernel(state, 2 * kImage, [&] { kernel.process(); });
}
BENCHMARK(BM_ViewportOverlayKernel_24Mp)->Unit(benchmark::kMillisecond)->UseManualTime();

// kernel_lumivant_patch06_overlay in place with six 64 x 64 patches of the usual size: the image
// read and written.
void BM_PatchSixKernel_24Mp(benchmark::State& state) {
    const auto texture = picture24Mp();
    const auto patch = bench::benchTexture(64, 64, true);
    const auto mask = bench::benchTexture(1, 1, true);
    std::vector<std::shared_ptr<MemoryHolder>> params;
    for (int i = 0; i < 6; ++i) {
        patch_params_t p{};
        p.position[0] = 0.1f + 0.15f * static_cast<float>(i);
        p.position[1] = 0.5f;
        p.scale[0] = p.scale[1] = 1.5625f; // 6000 / 3840
        p.viewport_scale = 1.5625f;
        std::copy(WarpKernel::kIdentity.begin(), WarpKernel::kIdentity.end(), p.warp);
        p.opacity = 0.8f;
        p.chromaticity = 1.0f;
        params.push_back(MemoryHolder::Make(bench::benchQueue(), &p, sizeof(p), 1));
    }
    Function kernel(bench::benchQueue(), "kernel_lumivant_patch06_overlay", true, {});
    bench::timeKernel(state, 2 * kImage, [&] {
        kernel.execute([&](CommandEncoder& encoder) {
            encoder.bind(texture, texture);
            for (const auto& p : params)
                encoder.bind(patch, p);
            encoder.bind(mask);
            return CommandEncoder::Size{kWidth, kHeight, 1};
        });
    });
}
BENCHMARK(BM_PatchSixKernel_24Mp)->Unit(benchmark::kMillisecond)->UseManualTime();

// The gate cache: a first request decodes the take, fits it to the image, defocuses and cuts it (a
// changed setting empties the cache before each); a cached request only looks it up.
void gateCacheRequest(benchmark::State& state, bool first) {
    auto& cache = *impl::gates_cache::instance();
    cache.set_gate(gate_repository()->find(impl::gate_repo_impl::default_gate_key()));
    states::Overscan overscan;
    overscan.gate_defocus.value = 20.0f;
    TextureDesc target;
    target.width = kWidth;
    target.height = kHeight;
    int round = 0;
    cache.set_overscan(overscan);
    const auto texel = bench::benchTexture(1, 1, false);
    bench::timeKernel(state, 0, [&] {
        if (first) {
            overscan.offset_x.value = static_cast<float>(++round % 2); // empties the cache
            cache.set_overscan(overscan);
        }
        const auto split = cache.next_frame(bench::benchQueue(), target, false);
        if (first) // one texel after the cut, waited for: the queue is done
            PassKernel(bench::benchQueue(), split->left, texel, true).process();
    });
}
void BM_GateCache_FirstRequest_24Mp(benchmark::State& state) { gateCacheRequest(state, true); }
BENCHMARK(BM_GateCache_FirstRequest_24Mp)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
void BM_GateCache_CachedRequest_24Mp(benchmark::State& state) { gateCacheRequest(state, false); }
BENCHMARK(BM_GateCache_CachedRequest_24Mp)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_MemoryPass_24MpRgbaFloat(benchmark::State& state) { bench::memoryPass(state, kImage); }
BENCHMARK(BM_MemoryPass_24MpRgbaFloat)->Unit(benchmark::kMillisecond);

void BM_ThreadedMemoryPass_24MpRgbaFloat(benchmark::State& state) { bench::threadedMemoryPass(state, kImage); }
BENCHMARK(BM_ThreadedMemoryPass_24MpRgbaFloat)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
