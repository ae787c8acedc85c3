// Loading a 24 MP JPEG into the working format and the geometric edit on 24 MP, each beside a
// plain OpenCV decode of the same file and a plain memory pass over the working image.
#include "imaging/ImageConversions.h"
#include "imaging/ImageGeometry.h"
#include "state/CropSettings.h"
#include "support/MemoryPass.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// A photograph-like 24 MP JPEG (gradients plus noise), written once per process.
const std::string& jpeg24Mp() {
    static const std::string path = [] {
        cv::Mat image(kHeight, kWidth, CV_8UC3);
        for (int y = 0; y < kHeight; ++y) {
            auto* row = image.ptr<cv::Vec3b>(y);
            for (int x = 0; x < kWidth; ++x) {
                row[x] = cv::Vec3b(static_cast<uchar>(x * 255 / kWidth), static_cast<uchar>(y * 255 / kHeight),
                                   static_cast<uchar>((x + y) & 0xFF));
            }
        }
        cv::Mat noise(image.size(), CV_8UC3);
        cv::randn(noise, 0, 12);
        image += noise;
        const auto file = std::filesystem::temp_directory_path() /
                          ("lumivant-bench-24mp-" + std::to_string(::getpid()) + ".jpg");
        cv::imwrite(file.string(), image, {cv::IMWRITE_JPEG_QUALITY, 92});
        return file.string();
    }();
    return path;
}

void BM_PlainImread24Mp(benchmark::State& state) {
    const auto& path = jpeg24Mp();
    for (auto _ : state) {
        cv::Mat image = cv::imread(path, cv::IMREAD_COLOR);
        benchmark::DoNotOptimize(image.data);
    }
}

void BM_LoadJpegToFloatRGBA24Mp(benchmark::State& state) {
    const auto& path = jpeg24Mp();
    for (auto _ : state) {
        cv::Mat rgba = lumivant::toFloatRGBA(lumivant::loadImage8BGR(path, false));
        benchmark::DoNotOptimize(rgba.data);
    }
}

void BM_ApplyAllTransformsRotatePerspective24Mp(benchmark::State& state) {
    const cv::Mat image = cv::imread(jpeg24Mp(), cv::IMREAD_COLOR);
    CropSettings settings;
    settings.rotation = 3.5;
    settings.perspective.enabled = true;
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
    lumivant::bench::memoryPass(state, std::size_t{kWidth} * kHeight * 3);
}

} // namespace

BENCHMARK(BM_PlainImread24Mp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadJpegToFloatRGBA24Mp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyAllTransformsRotatePerspective24Mp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryPass24MpRgbaFloat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryPass24MpBgr8)->Unit(benchmark::kMillisecond);
