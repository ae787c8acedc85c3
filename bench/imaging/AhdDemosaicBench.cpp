// The AHD demosaic of a 24 MP Bayer memory image, alone (the raw decode's largest step), beside a
// plain memory pass over the same memory image (24 MP of four 16-bit samples).
#include "imaging/AhdDemosaic.h"
#include "support/MemoryPass.h"

#include <opencv2/core.hpp>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr unsigned kRggb = 0x94949494; // LibRaw's filters word of an RGGB sensor

// LibRaw's cielab tables: the cube roots of its Lab conversion and a camera matrix near sRGB's.
struct LabTables {
    std::vector<float> cubeRoot = std::vector<float>(0x10000);
    float xyzCam[3][4] = {{0.4338f, 0.3762f, 0.1899f, 0.0f}, {0.2126f, 0.7152f, 0.0722f, 0.0f},
                          {0.0177f, 0.1095f, 0.8728f, 0.0f}};
    LabTables() {
        for (int i = 0; i < 0x10000; ++i) {
            const double r = i / 65535.0;
            cubeRoot[i] = static_cast<float>(r > 0.008856 ? std::cbrt(r) : 7.787 * r + 16 / 116.0);
        }
    }
};

// A mosaic of smooth shading with noise and hard edges, each site's filter colour filled.
cv::Mat mosaic24Mp() {
    cv::Mat noise(kHeight, kWidth, CV_16U);
    cv::randu(noise, 0, 4096);
    cv::Mat image(kHeight, kWidth, CV_16UC4, cv::Scalar::all(0));
    for (int row = 0; row < kHeight; ++row) {
        auto* line = image.ptr<cv::Vec<std::uint16_t, 4>>(row);
        for (int col = 0; col < kWidth; ++col) {
            const int colour = static_cast<int>(kRggb >> ((((row << 1) & 14) | (col & 1)) << 1) & 3);
            const int edge = ((col / 97 + row / 89) & 1) ? 30000 : 6000;
            line[col][colour] = static_cast<std::uint16_t>(edge + col * 3 + noise.at<std::uint16_t>(row, col));
        }
    }
    return image;
}

// Each iteration demosaics a fresh copy of the mosaic; only the demosaic is timed.
void BM_AhdDemosaic24Mp(benchmark::State& state) {
    static const LabTables tables;
    static const cv::Mat mosaic = mosaic24Mp();
    cv::Mat image = mosaic.clone();
    lumivant::AhdMosaic m;
    m.width = kWidth;
    m.height = kHeight;
    m.filters = kRggb;
    m.cubeRoot = tables.cubeRoot.data();
    m.xyzCam = tables.xyzCam;
    double totalMs = 0.0;
    for (auto _ : state) {
        mosaic.copyTo(image);
        m.image = reinterpret_cast<std::uint16_t(*)[4]>(image.data);
        const auto start = std::chrono::steady_clock::now();
        lumivant::ahdDemosaic(m);
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count() / 1000.0);
        totalMs += took.count();
        benchmark::DoNotOptimize(image.data);
    }
    lumivant::bench::setTimeCounters(state, totalMs, image.total() * image.elemSize());
}

} // namespace

BENCHMARK(BM_AhdDemosaic24Mp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
