// Preview images of a 24 MP JPEG and a 24 MP DNG into an 800 box. Beside them: the plain OpenCV
// imread of the JPEG (BM_PlainImread24Mp in ImagingBench.cpp); OpenCV cannot decode a Bayer DNG
// (it refuses photometric 32803), so the DNG's floor is the half-size raw decode alone
// (BM_RawHalfSizeDecode24Mp in bench_colour_raw).
#include "BenchImageFiles.h"
#include "imaging/PreviewImage.h"

#include <benchmark/benchmark.h>

#include <iostream>

namespace {

void previewInto800Box(benchmark::State& state, const std::string& path) {
    std::streambuf* console = std::cout.rdbuf(nullptr); // the loaders' stopwatch lines
    for (auto _ : state) {
        const lumivant::PreviewImage preview = lumivant::loadPreviewImage(path, 800, 800, false, nullptr);
        if (preview.image.empty()) {
            state.SkipWithError("preview failed");
        }
        benchmark::DoNotOptimize(preview.image.data);
    }
    std::cout.rdbuf(console);
}

void BM_PreviewImageJpeg24MpInto800Box(benchmark::State& state) {
    previewInto800Box(state, lumivant::bench::jpeg24Mp());
}

void BM_PreviewImageDng24MpInto800Box(benchmark::State& state) { previewInto800Box(state, lumivant::bench::dng24Mp()); }

} // namespace

BENCHMARK(BM_PreviewImageJpeg24MpInto800Box)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PreviewImageDng24MpInto800Box)->Unit(benchmark::kMillisecond)->UseRealTime();
