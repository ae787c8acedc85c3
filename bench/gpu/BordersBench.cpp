// The borders of a film run on a 24-megapixel RGBA float image, beside the memory pass: a texture
// made from host pixels (a copy) against one made over them (gpu/HostTexture.h), and the read back
// into other host memory against the read back into the pixels the texture lies over. Run under
// `taskset -c 0,1` for the two-core figures.
#include "gpu/HostTexture.h"
#include "gpu/TextureHolder.h"
#include "support/BenchQueue.h"
#include "support/KernelBench.h"

#include <benchmark/benchmark.h>

#include <CL/cl.h>

#include <memory>
#include <vector>

namespace {

using namespace lumivant;

std::shared_ptr<std::vector<float>> pixels24Mp() {
    auto pixels = std::make_shared<std::vector<float>>(bench::kWidth24Mp * bench::kHeight24Mp * 4);
    for (std::size_t i = 0; i < pixels->size(); ++i) (*pixels)[i] = static_cast<float>(i % 251) / 251.0f;
    return pixels;
}

TextureDesc desc24Mp() {
    TextureDesc desc;
    desc.width = bench::kWidth24Mp;
    desc.height = bench::kHeight24Mp;
    return desc;
}

void finish() { clFinish(static_cast<cl_command_queue>(const_cast<void*>(bench::benchQueue()))); }

void BM_UploadCopy24Mp(benchmark::State& state) {
    const auto pixels = pixels24Mp();
    bench::timeKernel(state, bench::kBytes24MpRgbaFloat * 2, [&] {
        const auto texture = TextureHolder::Make(bench::benchQueue(), desc24Mp(), pixels->data());
        finish();
    });
}

void BM_UploadOverHost24Mp(benchmark::State& state) {
    const auto pixels = pixels24Mp();
    bench::timeKernel(state, bench::kBytes24MpRgbaFloat * 2, [&] {
        const auto texture = makeTextureOverHost(bench::benchQueue(), desc24Mp(), pixels->data(), pixels);
        if (!texture) state.SkipWithError("no texture over host memory in this storage");
        finish();
    });
}

void BM_DownloadRead24Mp(benchmark::State& state) {
    const auto pixels = pixels24Mp();
    const auto texture = TextureHolder::Make(bench::benchQueue(), desc24Mp(), pixels->data());
    std::vector<float> host(pixels->size());
    bench::timeKernel(state, bench::kBytes24MpRgbaFloat * 2, [&] {
        if (!texture->get_contents(host.data(), host.size() * sizeof(float)).ok()) state.SkipWithError("read");
    });
}

void BM_DownloadOverHost24Mp(benchmark::State& state) {
    const auto pixels = pixels24Mp();
    const auto texture = makeTextureOverHost(bench::benchQueue(), desc24Mp(), pixels->data(), pixels);
    if (!texture) {
        state.SkipWithError("no texture over host memory in this storage");
        return;
    }
    bench::timeKernel(state, bench::kBytes24MpRgbaFloat * 2, [&] {
        if (!texture->get_contents(pixels->data(), pixels->size() * sizeof(float)).ok()) state.SkipWithError("map");
    });
}

BENCHMARK(BM_UploadCopy24Mp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_UploadOverHost24Mp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DownloadRead24Mp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DownloadOverHost24Mp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
