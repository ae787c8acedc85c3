// Colour conversion of a 24 MP working image (eight concurrent bands against one thread, and on the
// device through the pair's cube as the batch export converts) and
// the decode of a 24 MP camera raw file at full and half size, and both at once as the renderer
// opens a raw file, beside a plain memory pass.
#include "BenchImageFiles.h"
#include "imaging/IccManager.h"
#include "imaging/IccTransform.h"
#include "imaging/WorkingSpace.h"
#include "gpu/TextureHolder.h"
#include "support/BenchQueue.h"
#include "support/KernelBench.h"
#include "imaging/UniLoader.h"
#include "state/EditSettings.h"
#include "support/MemoryPass.h"

#include <opencv2/core.hpp>

#include <thread>

#include <benchmark/benchmark.h>

#include <CL/cl.h>

namespace {

constexpr int kWidth = lumivant::bench::kFileWidth;
constexpr int kHeight = lumivant::bench::kFileHeight;

const lumivant::IccManager& registry() {
    static const lumivant::IccManager icc(LUMIVANT_BENCH_ICC_DIR, {});
    return icc;
}

const cv::Mat& working24Mp() {
    static const cv::Mat image = [] {
        cv::Mat rgba(kHeight, kWidth, CV_32FC4);
        cv::randu(rgba, 0.0f, 1.0f);
        return rgba;
    }();
    return image;
}

void convert(benchmark::State& state, bool (*transform)(const cv::Mat&, lumivant::IccProfileHandle, cv::Mat&,
                                                        lumivant::IccProfileHandle)) {
    const auto srgb = registry().findProfile("sRGB IEC61966-2.1");
    const auto p3 = registry().findProfile("Display P3");
    const cv::Mat& source = working24Mp();
    cv::Mat destination;
    for (auto _ : state) {
        if (!transform(source, srgb, destination, p3))
            state.SkipWithError("transform failed");
        benchmark::DoNotOptimize(destination.data);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * source.total() * source.elemSize());
}

void BM_IccSrgbToDisplayP3Bands24MpRgbaFloat(benchmark::State& state) {
    convert(state, lumivant::iccTransformParallel);
}

void BM_IccSrgbToDisplayP3OneThread24MpRgbaFloat(benchmark::State& state) {
    convert(state, lumivant::iccTransformLinear);
}

// Display P3 into the working space in place on a 24 MP texture: one pointwise kernel.
void BM_IccDisplayP3ToWorkingOnDevice24MpRgbaFloat(benchmark::State& state) {
    const auto texture = lumivant::bench::picture24Mp();
    lumivant::bench::timeKernel(state, lumivant::bench::kBytes24MpRgbaFloat * 2, [&] {
        if (!lumivant::convertToWorkingSpaceOnDevice(lumivant::bench::benchQueue(), texture, "Display P3", registry()))
            state.SkipWithError("no cube");
        clFinish(static_cast<cl_command_queue>(const_cast<void*>(lumivant::bench::benchQueue())));
    });
}

void BM_MemoryPass24MpRgbaFloat(benchmark::State& state) {
    lumivant::bench::memoryPass(state, lumivant::bench::kBytes24MpRgbaFloat);
}

bool decodeOnce(bool halfSize) {
    EditSettings edit;
    auto loader = lumivant::UniLoader::create(lumivant::bench::dng24Mp(), &edit, halfSize, false);
    loader->load();
    loader->decode();
    const cv::Mat image = loader->image();
    benchmark::DoNotOptimize(image.data);
    return !image.empty();
}

void decodeRaw(benchmark::State& state, bool halfSize) {
    lumivant::bench::dng24Mp(); // written before the clock runs
    for (auto _ : state) {
        if (!decodeOnce(halfSize))
            state.SkipWithError("decode failed");
    }
}

void BM_RawFullDecode24Mp(benchmark::State& state) {
    decodeRaw(state, false);
}

void BM_RawHalfSizeDecode24Mp(benchmark::State& state) {
    decodeRaw(state, true);
}

// The renderer's quick (half-size) and full decodes of one file on two threads at once: each spreads
// its work over every core by itself.
void BM_RawQuickAndFullDecodesAtOnce24Mp(benchmark::State& state) {
    lumivant::bench::dng24Mp(); // written before the clock runs
    for (auto _ : state) {
        bool quick = false;
        std::thread reduced([&quick] { quick = decodeOnce(true); });
        const bool full = decodeOnce(false);
        reduced.join();
        if (!quick || !full)
            state.SkipWithError("decode failed");
    }
}

} // namespace

BENCHMARK(BM_IccSrgbToDisplayP3Bands24MpRgbaFloat)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IccSrgbToDisplayP3OneThread24MpRgbaFloat)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IccDisplayP3ToWorkingOnDevice24MpRgbaFloat)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MemoryPass24MpRgbaFloat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawFullDecode24Mp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawHalfSizeDecode24Mp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawQuickAndFullDecodesAtOnce24Mp)->Unit(benchmark::kMillisecond)->UseRealTime();
