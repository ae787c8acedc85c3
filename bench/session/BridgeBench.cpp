// The processing bridge as the editor uses it: a warm start of the device manager (program binary
// cached) to its first queue; a film run of a 24-megapixel image with the default State (film
// profile off as the product starts, and on), with the bridge's own transfers (uploading the input
// and the destination, reading the result back) measured apart; and a film run of a 1920 x 1080
// viewport. Each beside a plain memory pass over the same bytes, and a pass into freshly allocated
// memory: every run makes its device images anew, and on a CPU device each costs its page faults.
// Two-core figures: taskset -c 0,1 with POCL_MAX_PTHREAD_COUNT=2. Host images of 32 MiB and more
// are mapped afresh by glibc at each allocation; GLIBC_TUNABLES=glibc.malloc.mmap_threshold=
// 4294967295:glibc.malloc.trim_threshold=4294967295 shows the runs without those page faults.
#include "app/Settings.h"
#include "gpu/DeviceCache.h"
#include "session/DeviceManager.h"
#include "session/LumivantProcessor.h"
#include "state/State.h"

#include "SessionBenchStartUp.h"
#include "support/MemoryPass.h"

#include <opencv2/core.hpp>

#include <chrono>
#include <cstdlib>

namespace {

using namespace lumivant;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void startUp() { bench::startSessionProcess(); }

cv::Mat noisyPhoto(int width, int height) {
    cv::Mat image(height, width, CV_32FC4);
    cv::randu(image, cv::Scalar::all(0.0), cv::Scalar::all(1.0));
    return image;
}

State defaultState(bool filmProfile) {
    State state = State::defaults();
    state.film.enabled = filmProfile;
    return state;
}

const char* threadsLabel() {
    const char* threads = std::getenv("POCL_MAX_PTHREAD_COUNT");
    return threads != nullptr ? threads : "all";
}

void BM_WarmStartToFirstQueue(benchmark::State& state) {
    startUp();
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        GpuDeviceManager manager(std::make_shared<gpu_device_cache>());
        const void* queue = manager.commandQueue();
        const double ms = msSince(start);
        if (queue == nullptr) state.SkipWithError("no queue");
        manager.releaseCommandQueue(queue);
        state.SetIterationTime(ms / 1000.0);
        total += ms;
    }
    state.counters["ms"] = bench::meanOverIterations(total);
    state.SetLabel(std::string("PoCL threads: ") + threadsLabel());
}
BENCHMARK(BM_WarmStartToFirstQueue)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_Process24Mp(benchmark::State& state) {
    startUp();
    const bool filmProfile = state.range(0) != 0;
    const cv::Mat input = noisyPhoto(6000, 4000);
    GpuDeviceManager& devices = DeviceManager::instance();
    devices.waitForPreparation(); // measured runs do not share the cores with it
    const void* queue = devices.commandQueue();
    {
        LumivantProcessor warm; // the kernels' machine code and the profile's LUTs
        warm.makeInput(input);
        State s = defaultState(filmProfile);
        warm.process(s, queue, true);
    }
    const State look = defaultState(filmProfile);
    double total = 0, upload = 0, download = 0;
    for (auto _ : state) {
        LumivantProcessor processor;
        processor.makeInput(input);
        State s = look;
        const auto start = Clock::now();
        processor.process(s, queue, true);
        const double ms = msSince(start);
        state.SetIterationTime(ms / 1000.0);
        total += ms;

        // The bridge's own share, on a processor of its own: the uploads, then the read-back (the
        // destination is allocated by the driver at its first use, the read).
        LumivantProcessor transfers;
        transfers.makeInput(input);
        auto at = Clock::now();
        transfers.prepareTextures(queue);
        upload += msSince(at);
        at = Clock::now();
        transfers.prepareOutput(queue);
        download += msSince(at);
    }
    devices.releaseCommandQueue(queue);
    bench::setTimeCounters(state, total, bench::kBytes24MpRgbaFloat);
    bench::setTimeCounters(state, upload, bench::kBytes24MpRgbaFloat, "upload_");
    bench::setTimeCounters(state, download, bench::kBytes24MpRgbaFloat, "download_");
    state.counters["fresh_memory_pass_ms"] = bench::freshMemoryPassMs(bench::kBytes24MpRgbaFloat);
    state.SetLabel(std::string(filmProfile ? "default State, film profile on" : "default State") +
                   ", PoCL threads: " + threadsLabel());
}
BENCHMARK(BM_Process24Mp)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ProcessViewport1080p(benchmark::State& state) {
    startUp();
    constexpr int kWidth = 1920, kHeight = 1080;
    const cv::Mat input = noisyPhoto(kWidth, kHeight);
    GpuDeviceManager& devices = DeviceManager::instance();
    devices.waitForPreparation(); // measured runs do not share the cores with it
    const void* queue = devices.commandQueue();
    const State look = defaultState(state.range(0) != 0);
    auto run = [&] {
        LumivantProcessor processor;
        processor.setInput(input);
        State s = look; // the caller's copy of the document's State
        processor.processViewport(s, queue, 6000, 4000, 0.25f, 0.25f, 0.32f, 0.27f, kWidth, kHeight);
    };
    run();
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        run();
        const double ms = msSince(start);
        state.SetIterationTime(ms / 1000.0);
        total += ms;
    }
    devices.releaseCommandQueue(queue);
    const std::size_t bytes = std::size_t{kWidth} * kHeight * 4 * sizeof(float);
    bench::setTimeCounters(state, total, bytes);
    state.counters["fresh_memory_pass_ms"] = bench::freshMemoryPassMs(bytes);
    state.SetLabel(std::string(state.range(0) != 0 ? "default State, film profile on" : "default State") +
                   ", new processor and input copy per run, PoCL threads: " + threadsLabel());
}
BENCHMARK(BM_ProcessViewport1080p)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_MemoryPass_24MpRgbaFloat(benchmark::State& state) { bench::memoryPass(state, bench::kBytes24MpRgbaFloat); }
BENCHMARK(BM_MemoryPass_24MpRgbaFloat)->Unit(benchmark::kMillisecond);

void BM_MemoryPass_1080pRgbaFloat(benchmark::State& state) {
    bench::memoryPass(state, std::size_t{1920} * 1080 * 4 * sizeof(float));
}
BENCHMARK(BM_MemoryPass_1080pRgbaFloat)->Unit(benchmark::kMillisecond);

} // namespace
