// A user's two-second drag over the output tool's "Total impact" slider with a 24-megapixel JPEG
// open at the default film state and a 1920 x 1080 viewport, on a private Xvfb: one mouse move
// every 16 ms, each delivered as the window system delivers it; between the moves the GUI thread
// runs the renderer's calls. Reported:
//  - "commits_per_s": EditSettings publications of the session during the drag;
//  - "gui_ms_mean", "gui_ms_median", "gui_ms_max": the GUI thread's time inside each move (the
//    tool's read, the session's commit, the undo history's offer and the renderer's restart;
//    wanted: at most 8 ms);
//  - "frames_per_s": processed viewport images the renderer delivered during the drag (wanted: at
//    least 5 on 8 cores), and "frames_after_release" (those of the release, until the renderer rests).
// Set LUMIVANT_BENCH_TWO_CORES=1 to keep the process (and its server) to two cores.
#include "session/EditorSession.h"
#include "session/Renderer.h"
#include "state/EditSettings.h"
#include "ui/tools/OutputTool.h"
#include "ui/widgets/Slider.h"
#include "ui/widgets/SliderTextInput.h"

#include "RasterSceneWriter.h"
#include "ToolBenchApplication.h"
#include "session/SessionBenchStartUp.h"
#include "support/WidgetEvents.h"
#include "support/TwoCores.h"
#include "support/XvfbServer.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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
constexpr auto kMovePeriod = std::chrono::milliseconds(16);
constexpr auto kDrag = std::chrono::seconds(2);

double msBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

const std::string& photo24Mp() {
    static const std::string path = [] {
        const std::string file = (std::filesystem::temp_directory_path() / "lumivant-bench-renderer-24mp.jpg").string();
        if (!std::filesystem::exists(file) && !fixtures::writeSceneImage(file, kWidth, kHeight)) {
            throw std::runtime_error("no 24 MP JPEG");
        }
        return file;
    }();
    return path;
}

void startApplication() {
    static const bool started = [] {
        const char* two = std::getenv("LUMIVANT_BENCH_TWO_CORES");
        if (two != nullptr && std::string(two) == "1") bench::keepToTwoCores();
        auto* server = new test::XvfbServer("2560x1440x24"); // lives until the process ends
        if (!server->running()) throw std::runtime_error("Xvfb did not start");
        server->becomeProcessDisplay();
        bench::startToolBenchApplication("bench_ui_tool_slider_drag");
        return true;
    }();
    (void)started;
}

void BM_ToolSliderDragOn24MpJpeg(benchmark::State& state) {
    startApplication();
    EditorSession& session = EditorSession::instance();
    session.clearDocuments();
    session.openImages({photo24Mp()}, "");
    const auto idle = [&] { return session.currentDocument()->renderer->isIdle(); };
    pumpUntil(idle);
    bench::setCentredViewport(*session.currentDocument()->renderer, kViewWidth, kViewHeight);
    pumpUntil(idle);

    OutputTool tool(StylingCode::Bottom);
    tool.init();
    tool.setFixedWidth(250);
    tool.show();
    if (!QTest::qWaitForWindowExposed(&tool)) throw std::runtime_error("the tool was not shown");
    Slider& slider = *tool.findChild<SliderTextInput*>()->slider();
    const double width = slider.width();

    std::atomic<int> frames{0};
    int commits = 0;
    rx::CompositeDisposable watching;
    watching += session.viewportProcessedSubject().subscribe([&](int) { ++frames; });
    watching += session.editSettingsSubject().subscribe([&](const EditSettings&) { ++commits; });

    std::vector<double> steps;
    double dragMs = 0;
    int dragFrames = 0, dragCommits = 0, framesAfter = 0;
    for (auto _ : state) {
        steps.clear();
        frames = 0;
        commits = 0;
        bench::deliverMouse(slider, QEvent::MouseButtonPress, {width - 5.0, 5.0}, Qt::LeftButton);
        const auto dragStart = Clock::now();
        for (int i = 0; Clock::now() - dragStart < kDrag; ++i) {
            const auto due = dragStart + i * kMovePeriod;
            while (Clock::now() < due) {
                QCoreApplication::processEvents();
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
            // Back and forth over the right half of the track, a few pixels a move.
            const double t = static_cast<double>(i % 60) / 59.0;
            const double x = width - 5.0 - (width / 2.0) * (t < 0.5 ? 2.0 * t : 2.0 - 2.0 * t);
            const auto start = Clock::now();
            bench::deliverMouse(slider, QEvent::MouseMove, {x, 5.0}, Qt::LeftButton);
            steps.push_back(msBetween(start, Clock::now()));
        }
        dragMs = msBetween(dragStart, Clock::now());
        dragFrames = frames.load();
        dragCommits = commits;
        bench::deliverMouse(slider, QEvent::MouseButtonRelease, {width / 2.0, 5.0}, Qt::NoButton);
        pumpUntil(idle);
        framesAfter = frames.load() - dragFrames;
        double total = 0;
        for (double ms : steps) total += ms;
        state.SetIterationTime(total / 1000.0 / static_cast<double>(steps.size()));
    }
    std::vector<double> sorted = steps;
    std::sort(sorted.begin(), sorted.end());
    double total = 0;
    for (double ms : steps) total += ms;
    state.counters["moves"] = static_cast<double>(steps.size());
    state.counters["commits_per_s"] = dragCommits / (dragMs / 1000.0);
    state.counters["gui_ms_mean"] = total / static_cast<double>(steps.size());
    state.counters["gui_ms_median"] = sorted[sorted.size() / 2];
    state.counters["gui_ms_max"] = sorted.back();
    state.counters["gui_ms_max_at_move"] = static_cast<double>(std::max_element(steps.begin(), steps.end()) - steps.begin());
    state.counters["frames_per_s"] = dragFrames / (dragMs / 1000.0);
    state.counters["frames_after_release"] = framesAfter;
    const char* threads = std::getenv("POCL_MAX_PTHREAD_COUNT");
    state.SetLabel(std::string("24 MP JPEG, 1080p viewport, PoCL threads: ") + (threads ? threads : "all"));
    watching.dispose();
    session.clearDocuments();
    pumpUntil([&] {
        session.purgeRetiredRenderers();
        return session.retiredRenderers().empty();
    });
}
BENCHMARK(BM_ToolSliderDragOn24MpJpeg)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
