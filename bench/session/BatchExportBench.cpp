// The batch export of ten 24-megapixel JPEGs (generated once into a temporary folder) into JPEGs:
// without edits (load, working space, write), with the product's default State, and with the
// default State and its film profile on. The calling thread stands in for the progress dialog: it
// polls the processor every 150 ms, as the dialog does, and measures how late each poll comes
// (the GUI thread must stay free) and how many different labels it would show.
// Per-image time and the film stage's share: ms_per_image of a film run minus that of the run
// without edits, over the film run's. Two-core figures: taskset -c 0,1 with POCL_MAX_PTHREAD_COUNT=2.
#include "SessionBenchStartUp.h"

#include "session/BatchProcessor.h"
#include "state/State.h"
#include "tools/fixtures/RasterSceneWriter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using namespace lumivant;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kImages = 10;

const char* poclThreads() {
    const char* threads = std::getenv("POCL_MAX_PTHREAD_COUNT");
    return threads != nullptr ? threads : "all";
}

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Ten copies of one 6000 x 4000 scene JPEG, written at the first call of the process.
const std::vector<std::string>& sourceImages() {
    static const std::vector<std::string> files = [] {
        const fs::path folder = fs::temp_directory_path() / "lumivant-bench-batch-sources";
        fs::create_directories(folder);
        std::vector<std::string> paths;
        const fs::path first = folder / "scene_0.jpg";
        if (!fs::exists(first) && !fixtures::writeSceneImage(first.string(), 6000, 4000)) {
            throw std::runtime_error("the source JPEG could not be written");
        }
        for (int i = 0; i < kImages; ++i) {
            const fs::path path = folder / ("scene_" + std::to_string(i) + ".jpg");
            if (!fs::exists(path)) fs::copy_file(first, path);
            paths.push_back(path.string());
        }
        return paths;
    }();
    return files;
}

BatchRequest requestFor(const std::vector<std::string>& paths, int look, const fs::path& destination) {
    BatchRequest request;
    request.exportFormat = "jpeg";
    request.destinationDir = destination.string();
    for (const std::string& path : paths) {
        BatchJob job{path, look != 0, {}};
        job.editSettings.state = State::defaults();
        job.editSettings.state.film.enabled = look == 2;
        request.jobs.push_back(std::move(job));
    }
    return request;
}

struct Polled {
    double maxLatenessMs = 0;
    int labels = 0;
};

// Starts the request and polls like the progress dialog until the run has finished.
Polled runPolling(BatchProcessor& batch, const BatchRequest& request) {
    Polled polled;
    std::set<int> seen;
    batch.start(request);
    auto due = Clock::now();
    while (!batch.isFinished()) {
        due += std::chrono::milliseconds(150);
        std::this_thread::sleep_until(due);
        polled.maxLatenessMs = std::max(polled.maxLatenessMs, msSince(due));
        seen.insert(batch.currentIndex());
    }
    batch.waitForWorker();
    polled.labels = static_cast<int>(seen.size());
    return polled;
}

void BM_BatchExport10x24MpJpeg(benchmark::State& state) {
    bench::startSessionProcess();
    const int look = static_cast<int>(state.range(0));
    const auto& sources = sourceImages();
    const fs::path destination = fs::temp_directory_path() / "lumivant-bench-batch-out";
    BatchProcessor batch;
    if (look != 0) { // the kernels' machine code and the profile's LUTs, on one image
        fs::remove_all(destination);
        runPolling(batch, requestFor({sources.front()}, look, destination));
    }
    double total = 0, lateness = 0;
    int labels = 0, failed = 0;
    for (auto _ : state) {
        fs::remove_all(destination);
        const auto start = Clock::now();
        const Polled polled = runPolling(batch, requestFor(sources, look, destination));
        const double ms = msSince(start);
        state.SetIterationTime(ms / 1000.0);
        total += ms;
        lateness = std::max(lateness, polled.maxLatenessMs);
        labels = polled.labels;
        failed += batch.failedCount();
    }
    fs::remove_all(destination);
    state.counters["ms_per_image"] = total / static_cast<double>(state.iterations()) / kImages;
    state.counters["max_poll_lateness_ms"] = lateness;
    state.counters["labels_seen"] = labels;
    state.counters["failed"] = failed;
    static const char* const looks[] = {"without edits", "default State", "default State, film profile on"};
    state.SetLabel(std::string(looks[look]) + ", PoCL threads: " + poclThreads());
}
BENCHMARK(BM_BatchExport10x24MpJpeg)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
