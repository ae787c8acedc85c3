// The editing session under a slider drag: 200 bloom changes, one every 16 ms (a 60 Hz drag), on
// a 24-megapixel raw document with a 1920 x 1080 viewport, while the renderer's jobs run and its
// calls reach the GUI thread between the changes. Reported:
//  - the GUI thread's time inside each setBloom (mean, median, longest; the target is at most 1 ms);
//  - undo records made during the drag beside the number of save intervals it lasted (the target
//    is at most one record per interval);
//  - renderer steps before the film step (7) started during the drag (the target is none).
#include "session/EditHistory.h"
#include "session/EditorSession.h"
#include "session/Renderer.h"
#include "session/SessionServices.h"
#include "state/EditSettings.h"

#include "DngWriter.h"
#include "SessionBenchStartUp.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace lumivant;
using Clock = std::chrono::steady_clock;
using bench::pumpUntil;

constexpr int kWidth = 6000, kHeight = 4000;
constexpr int kViewWidth = 1920, kViewHeight = 1080;
constexpr int kCalls = 200;
constexpr auto kSliderPeriod = std::chrono::milliseconds(16);

double msBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

const std::string& raw24Mp() {
    static const std::string path = [] {
        const std::string file = (std::filesystem::temp_directory_path() / "lumivant-bench-session-24mp.dng").string();
        if (!fixtures::writeBayerDng(file, {.width = kWidth, .height = kHeight})) throw std::runtime_error("no DNG");
        return file;
    }();
    return path;
}

void startApplication() {
    bench::startSessionApplication("bench_session_editor");
    SessionServices::install({.productState = [] { return State::defaults(); }});
}

void BM_SliderDragOn24MpRaw(benchmark::State& state) {
    startApplication();
    EditorSession& session = EditorSession::instance();
    auto earlySteps = std::make_shared<std::atomic<int>>(0);
    session.setRendererFactory(
        [earlySteps](const std::string& path, std::int32_t mode, std::shared_ptr<RendererListener> listener) {
            RendererHooks hooks;
            hooks.stepStarting = [earlySteps](RenderSequenceId, int step) {
                if (step < 7) ++*earlySteps;
            };
            return Renderer::Make(path, mode, std::move(listener), hooks);
        });
    session.clearDocuments();
    session.openImages({raw24Mp()}, "");
    const auto idle = [&] { return session.currentDocument()->renderer->isIdle(); };
    pumpUntil(idle);
    bench::setCentredViewport(*session.currentDocument()->renderer, kViewWidth, kViewHeight);
    pumpUntil(idle);

    std::vector<double> calls;
    int records = 0, early = 0;
    double dragMs = 0;
    for (auto _ : state) {
        calls.clear();
        *earlySteps = 0;
        const int recordsBefore = static_cast<int>(session.currentDocument()->historyRecords.size());
        states::Bloom bloom = session.currentDocument()->editSettings.state.bloom_options;
        bloom.enabled = true;
        const auto dragStart = Clock::now();
        for (int i = 0; i < kCalls; ++i) {
            const auto due = dragStart + i * kSliderPeriod;
            while (Clock::now() < due) {
                QCoreApplication::processEvents();
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
            bloom.impact.value = static_cast<float>(i % 100);
            const auto start = Clock::now();
            session.setBloom(bloom, true, true);
            calls.push_back(msBetween(start, Clock::now()));
        }
        dragMs = msBetween(dragStart, Clock::now());
        records = static_cast<int>(session.currentDocument()->historyRecords.size()) - recordsBefore;
        early = earlySteps->load();
        pumpUntil(idle);
        double total = 0;
        for (double ms : calls) total += ms;
        state.SetIterationTime(total / 1000.0 / kCalls);
    }
    std::vector<double> sorted = calls;
    std::sort(sorted.begin(), sorted.end());
    double total = 0;
    for (double ms : calls) total += ms;
    state.counters["gui_ms_mean"] = total / kCalls;
    state.counters["gui_ms_median"] = sorted[sorted.size() / 2];
    state.counters["gui_ms_max"] = sorted.back();
    state.counters["records"] = records;
    state.counters["save_intervals"] = dragMs / EditHistory::instance().settings().saveIntervalMs;
    state.counters["steps_before_7"] = early;
    const char* threads = std::getenv("POCL_MAX_PTHREAD_COUNT");
    state.SetLabel(std::string("24 MP DNG, 1080p viewport, PoCL threads: ") + (threads ? threads : "all"));
    bench::closeDocumentsAndWaitForTheirRelease();
}
BENCHMARK(BM_SliderDragOn24MpRaw)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
