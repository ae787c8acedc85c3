// Loading a 24 MP JPEG into the working format and the geometric edit on 24 MP, each beside a
// plain OpenCV decode of the same file and a plain memory pass over the working image.
#include "BenchImageFiles.h"
#include "imaging/ImageConversions.h"
#include "imaging/ImageGeometry.h"
#include "state/CropSettings.h"
#include "support/MemoryPass.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <benchmark/benchmark.h>

namespace {

using lumivant::bench::jpeg24Mp;
// Taken from the shared file size, so the byte count of the 8-bit memory pass matches the
// generated JPEG's pixels.
constexpr int kWidth = lumivant::bench::kFileWidth;
constexpr int kHeight = lumivant::bench::kFileHeight;

void BM_PlainImread24Mp(benchmark::State& state) {
    // Fetched before the loop because the first call in the process generates and encodes the
    // file.
    const auto& path = jpeg24Mp();
    for (auto _ : state) {
        cv::Mat image = cv::imread(path, cv::IMREAD_COLOR);
        benchmark::DoNotOptimize(image.data);
    }
}

void BM_LoadJpegToFloatRGBA24Mp(benchmark::State& state) {
    const auto& path = jpeg24Mp();
    for (auto _ : state) {
        // Both steps are timed, file read and decode included, so the time compares directly with
        // the plain imread above.
        cv::Mat rgba = lumivant::toFloatRGBA(lumivant::loadImage8BGR(path, false));
        benchmark::DoNotOptimize(rgba.data);
    }
}

void BM_ApplyAllTransformsRotatePerspective24Mp(benchmark::State& state) {
    // Decoded once outside the loop, so only the geometry is timed; every iteration starts from
    // the same const image.
    const cv::Mat image = cv::imread(jpeg24Mp(), cv::IMREAD_COLOR);
    CropSettings settings;
    settings.rotation = 3.5;
    settings.perspective.enabled = true;
    // Four corners slightly off a rectangle, so the perspective step has a real distortion to work
    // on beside the rotation and crop.
    settings.perspective.points = {{0.02, 0.01}, {0.97, 0.03}, {0.99, 0.98}, {0.01, 0.97}};
    settings.crop = CropParams{0.05, 0.05, 0.9, 0.9};
    for (auto _ : state) {
        cv::Mat result = lumivant::applyAllTransforms(image, settings, true);
        benchmark::DoNotOptimize(result.data);
    }
}

void BM_MemoryPass24MpRgbaFloat(benchmark::State& state) {
    lumivant::bench::memoryPass(state, lumivant::bench::kBytes24MpRgbaFloat);
}

void BM_MemoryPass24MpBgr8(benchmark::State& state) {
    // Three bytes a pixel: 6000 * 4000 * 3 = 72,000,000 bytes, the size of the decoded BGR image.
    lumivant::bench::memoryPass(state, std::size_t{kWidth} * kHeight * 3);
}

} // namespace

// On the default clock the iteration count follows the calling thread's CPU time; work on other
// threads shows only in the wall time reported beside it.
BENCHMARK(BM_PlainImread24Mp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadJpegToFloatRGBA24Mp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyAllTransformsRotatePerspective24Mp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryPass24MpRgbaFloat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryPass24MpBgr8)->Unit(benchmark::kMillisecond);
