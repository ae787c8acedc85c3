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
#include "gpu/Function.h"
#include "gpu/MemoryPool.h"
#include "profiles/CoreAssetsManager.h"
#include "session/DeviceManager.h"
#include "session/LumivantProcessor.h"
#include "state/State.h"
#include "state/presets/PresetFile.h"

#include "SessionBenchStartUp.h"
#include "support/MemoryPass.h"
#include "support/ProcessCpuTime.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <numeric>
#include <string>
#include <vector>

namespace {

using namespace lumivant;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Times `run` once per iteration as the benchmark's manual time: the milliseconds of each run.
template <typename Run> std::vector<double> timeEachRun(benchmark::State& state, Run& run) {
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = Clock::now();
        run();
        const double ms = msSince(start);
        state.SetIterationTime(ms / 1000.0);
        times.push_back(ms);
    }
    return times;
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
    const std::vector<double> times = timeEachRun(state, run);
    const double total = std::accumulate(times.begin(), times.end(), 0.0);
    devices.releaseCommandQueue(queue);
    const std::size_t bytes = std::size_t{kWidth} * kHeight * 4 * sizeof(float);
    bench::setTimeCounters(state, total, bytes);
    state.counters["fresh_memory_pass_ms"] = bench::freshMemoryPassMs(bytes);
    state.SetLabel(std::string(state.range(0) != 0 ? "default State, film profile on" : "default State") +
                   ", new processor and input copy per run, PoCL threads: " + threadsLabel());
}
BENCHMARK(BM_ProcessViewport1080p)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A drag's reduced viewport run of a look, as the renderer makes it: the whole 6000 x 4000 image
// fitted to a 1500 x 1000 canvas and filmed at half that size (750 x 500), a new processor per run
// over the same input and output images (the renderer keeps them from run to run). range(0): the
// branded look (0 "Cinema Night", 1 "Instant Memories"); range(1): the canvas width (its half is
// filmed). Beside the memory pass over the reduced picture's float RGBA bytes.
void BM_ReducedViewportOfLook(benchmark::State& state) {
    startUp();
    static const char* const looks[] = {"cinema-night", "instant-memories"};
    const char* look = looks[state.range(0)];
    const int width = static_cast<int>(state.range(1)) / 2, height = width * 2 / 3;
    PresetEntry preset;
    const std::string file = std::string(LUMIVANT_BRANDED_PRESETS_DIR) + "/" + look + ".lvpreset";
    if (!preset_file::read(preset, file)) {
        state.SkipWithError("no preset");
        return;
    }
    State lookState = preset.state;
    CoreAssetsManager::instance().applyProfiles(lookState);
    const cv::Mat input = noisyPhoto(width, height);
    cv::Mat output(height, width, CV_32FC4);
    GpuDeviceManager& devices = DeviceManager::instance();
    devices.waitForPreparation();
    const void* queue = devices.commandQueue();
    auto run = [&] {
        LumivantProcessor processor;
        processor.makeInput(input, output);
        State s = lookState;
        processor.processViewport(s, queue, 6000, 4000, 0.0f, 0.0f, 1.0f, 1.0f, width, height);
    };
    run();
    run();
    const auto poolBefore = MemoryPool::instance().stats();
    std::map<std::string, double> kernelMs;
    std::uint64_t kernelLaunches = 0;
    Function::set_launch_observer([&](const std::string& name, double ms) {
        kernelMs[name] += ms;
        ++kernelLaunches;
    });
    const double cpuBefore = bench::processCpuSeconds();
    std::vector<double> times = timeEachRun(state, run);
    const double total = std::accumulate(times.begin(), times.end(), 0.0);
    // The processor time of the runs (every thread of the process): on a machine others share it
    // counts the work, not the waits for a core.
    state.counters["cpu_ms_per_run"] = bench::meanOverIterations(1000.0 * (bench::processCpuSeconds() - cpuBefore));
    Function::set_launch_observer({});
    const auto poolAfter = MemoryPool::instance().stats();
    devices.releaseCommandQueue(queue);
    // The kernels that take most of a run, each as its mean milliseconds per run, and all of them.
    std::vector<std::pair<double, std::string>> heaviest;
    for (const auto& [name, ms] : kernelMs) heaviest.emplace_back(ms, name);
    std::sort(heaviest.rbegin(), heaviest.rend());
    for (std::size_t i = 0; i < std::min<std::size_t>(heaviest.size(), 12); ++i)
        state.counters[heaviest[i].second + "_ms"] = bench::meanOverIterations(heaviest[i].first);
    double kernelsMs = 0;
    for (const auto& entry : heaviest) kernelsMs += entry.first;
    state.counters["all_kernels_ms"] = bench::meanOverIterations(kernelsMs);
    state.counters["launches_per_run"] = bench::meanOverIterations(static_cast<double>(kernelLaunches));
    const std::size_t bytes = std::size_t(width) * height * 4 * sizeof(float);
    bench::setTimeCounters(state, total, bytes);
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times.empty() ? 0.0 : times[times.size() / 2];
    state.counters["pool_allocations_per_run"] =
        bench::meanOverIterations(static_cast<double>(poolAfter.allocations - poolBefore.allocations));
    state.SetLabel(std::string(look) + " " + std::to_string(width) + " x " + std::to_string(height) +
                   ", PoCL threads: " + threadsLabel());
}
BENCHMARK(BM_ReducedViewportOfLook)
    ->Args({0, 1500})->Args({1, 1500})->Args({0, 750})->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_MemoryPass_24MpRgbaFloat(benchmark::State& state) { bench::memoryPass(state, bench::kBytes24MpRgbaFloat); }
BENCHMARK(BM_MemoryPass_24MpRgbaFloat)->Unit(benchmark::kMillisecond);

void BM_MemoryPass_750x500RgbaFloat(benchmark::State& state) { bench::memoryPass(state, std::size_t{750} * 500 * 16); }
BENCHMARK(BM_MemoryPass_750x500RgbaFloat)->Unit(benchmark::kMillisecond);

void BM_MemoryPass_1080pRgbaFloat(benchmark::State& state) {
    bench::memoryPass(state, std::size_t{1920} * 1080 * 4 * sizeof(float));
}
BENCHMARK(BM_MemoryPass_1080pRgbaFloat)->Unit(benchmark::kMillisecond);

} // namespace
