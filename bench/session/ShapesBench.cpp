// Images of extreme shape opened in the renderer as the editor opens them (a TIFF with the film
// profile on, the whole image in an 800 x 600 view): per shape the time from setEditSettings to
// the viewport's film-processed picture ("viewport_ms") and to the whole frame's ("full_ms"; the
// full-frame step waits 120 ms for the State to rest, counted here), and how far resident memory
// rose above what it was before the open ("peak_extra_mb", the kernel's high-water mark reset
// before each open; memory the allocator keeps from an earlier open is not counted again). Wanted: every picture in under 3 s on 8 cores. Two-core figures: taskset -c 0,1 with
// POCL_MAX_PTHREAD_COUNT=2.
#include "session/Renderer.h"
#include "session/RendererListener.h"
#include "state/EditSettings.h"

#include "SessionBenchStartUp.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <QImage>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace lumivant;
using Clock = std::chrono::steady_clock;

const cv::Size kShapes[] = {{16385, 16}, {16, 16385}, {1, 10000}, {10000, 1}, {3, 3}, {1, 1}, {6000, 4000}};

class Events : public RendererListener {
public:
    void onSourcePrepared(Renderer&) override {}
    void onViewportSourceReady(Renderer&) override {}
    // Every step tells, also one that had nothing to work on yet: only a stored picture counts.
    void onViewportProcessedReady(Renderer& r) override {
        if (!r.viewportProcessedImage().isNull()) mark(viewport_);
    }
    void onFullSourceReady(Renderer&) override {}
    void onFullProcessedReady(Renderer& r) override {
        if (!r.fullProcessedImage().isNull()) mark(full_);
    }
    // Until both pictures came; their times.
    std::pair<Clock::time_point, Clock::time_point> wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return viewport_ && full_; });
        return {*viewport_, *full_};
    }

private:
    void mark(std::optional<Clock::time_point>& when) {
        std::lock_guard lock(mutex_);
        if (!when) when = Clock::now();
        changed_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Clock::time_point> viewport_, full_;
};

std::string shapeFile(cv::Size shape) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("lumivant-bench-shape-" + std::to_string(shape.width) + "x" +
                               std::to_string(shape.height) + ".tif"))
                                 .string();
    if (!std::filesystem::exists(path)) {
        cv::Mat image(shape, CV_8UC3);
        cv::randu(image, 40, 220);
        if (!cv::imwrite(path, image)) throw std::runtime_error("no TIFF " + path);
    }
    return path;
}

// The kernel's high-water mark of resident memory, reset by writing 5 to clear_refs.
void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

Viewport wholeImage(cv::Size image) {
    const double scale = std::min(800.0 / image.width, 600.0 / image.height);
    const cv::Size display(std::max(1, static_cast<int>(std::lround(image.width * scale))),
                           std::max(1, static_cast<int>(std::lround(image.height * scale))));
    Viewport v;
    v.imageSize = {image.width, image.height};
    v.pixelRect = {0, 0, image.width, image.height};
    v.normalizedRect = {0.0f, 0.0f, 1.0f, 1.0f};
    v.displaySize = {display.width, display.height};
    v.scale = static_cast<float>(scale);
    return v;
}

double rssMb(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word) {
        if (word == key) {
            double kb = 0;
            status >> kb;
            return kb / 1024.0;
        }
    }
    return 0;
}

// Opened twice: the first open also builds the device's code for the new sizes ("first_*"), the
// second is an ordinary open.
void BM_OpenExtremeShape(benchmark::State& state) {
    bench::startSessionProcess();
    const cv::Size shape = kShapes[state.range(0)];
    const std::string path = shapeFile(shape);
    std::vector<double> viewportMs, fullMs, extraMb;
    for (auto _ : state) {
        const double before = rssMb("VmRSS:");
        resetPeakResident();
        const auto events = std::make_shared<Events>();
        EditSettings edit;
        edit.state.film.enabled = true;
        const auto start = Clock::now();
        auto renderer = Renderer::Make(path, decoder_mode::raster, events);
        renderer->setViewport(wholeImage(shape));
        renderer->setEditSettings(edit);
        const auto [viewport, full] = events->wait();
        renderer.reset(); // waits for its jobs: the stop is part of the open
        const auto end = Clock::now();
        viewportMs.push_back(std::chrono::duration<double, std::milli>(viewport - start).count());
        fullMs.push_back(std::chrono::duration<double, std::milli>(full - start).count());
        extraMb.push_back(rssMb("VmHWM:") - before);
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.counters["first_viewport_ms"] = viewportMs.front();
    state.counters["first_full_ms"] = fullMs.front();
    state.counters["viewport_ms"] = viewportMs.back();
    state.counters["full_ms"] = fullMs.back();
    state.counters["peak_extra_mb"] = *std::max_element(extraMb.begin(), extraMb.end());
    state.SetLabel(std::to_string(shape.width) + " x " + std::to_string(shape.height));
}
BENCHMARK(BM_OpenExtremeShape)->DenseRange(0, 6)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
