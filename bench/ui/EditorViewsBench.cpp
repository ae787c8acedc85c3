// The editor image view and the histogram inspector over a 24-megapixel JPEG in the real editing
// session, on a private Xvfb; the process (and the server) kept to two cores unless
// LUMIVANT_BENCH_ALL_CORES is set.
//  - Drag: 120 moves over the fitted image, each delivered as the window system delivers it,
//    painted and synchronised with the server. Counters "frames_per_s" (wanted: 30 or more),
//    "paint_ms" (median wall time of one paint) and "viewports_per_gesture" (wanted: 1).
//  - Exact paint: a 1920 x 1080 view at actual size after an edit; one paint of the processed
//    viewport picture ("paint_ms", wanted: 20 ms or less), and "edit_to_screen_ms": from a State
//    handed to the session to that picture painted and flushed.
//  - Inspector: one computation from its trigger to its installed result ("compute_ms") and the
//    GUI thread's CPU time for it ("gui_ms", wanted: 5 ms or less).
#include "app/Settings.h"
#include "app/UIStateStore.h"
#include "imaging/DisplayScreens.h"
#include "session/EditorSession.h"
#include "session/Renderer.h"
#include "state/State.h"
#include "ui/views/EditorImageView.h"
#include "ui/views/HistogramInspector.h"

#include "../session/SessionBenchStartUp.h"
#include "RasterSceneWriter.h"
#include "support/WidgetEvents.h"
#include "support/TwoCores.h"
#include "support/XvfbServer.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using namespace lumivant;
using Clock = std::chrono::steady_clock;

double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}
double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}
double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
const char* coresLabel() { return std::getenv("LUMIVANT_BENCH_ALL_CORES") ? "all cores" : "two cores"; }

// The server, the application on it and the 24 MP document open in the session; once.
void startOnce() {
    static const bool started = [] {
        if (!std::getenv("LUMIVANT_BENCH_ALL_CORES")) bench::keepToTwoCores();
        auto* server = new test::XvfbServer("2560x1600x24"); // lives until the process ends
        if (!server->running()) throw std::runtime_error("Xvfb did not start");
        server->becomeProcessDisplay();
        bench::startSessionApplication("bench_ui_editor_views");
        const std::string file = (std::filesystem::temp_directory_path() / "lumivant-bench-views-24mp.jpg").string();
        if (!fixtures::writeSceneImage(file, 6000, 4000)) throw std::runtime_error("no 24 MP JPEG");
        EditorSession::instance().openImages({file}, "");
        bench::pumpUntil([] { return EditorSession::instance().currentDocument()->renderer->isIdle(); });
        return true;
    }();
    (void)started;
}

// A shown view with the document's pictures; `actualSize` shows it one to one.
struct ShownView {
    explicit ShownView(QSize size) {
        view.resize(size);
        view.show();
        if (!QTest::qWaitForWindowExposed(&view)) throw std::runtime_error("the view was not shown");
        UIStateStore::instance().mainWindow = &view;
        refreshScreenNames();
        view.setViewportObserver([this](const Viewport&) { ++viewports; });
        // A view hears only pictures made after it: the document opened anew.
        EditorSession::instance().switchDocument(0);
        settle();
    }
    ~ShownView() { UIStateStore::instance().mainWindow = nullptr; }
    void edit() {
        static float exposure = 0.0f;
        State state = EditorSession::instance().editSettings()->state;
        state.film.enabled = true;
        exposure = exposure > 0.5f ? 0.0f : exposure + 0.05f;
        state.bloom_options.enabled = true;
        state.bloom_options.impact.value = 20.0f + 100.0f * exposure;
        EditorSession::instance().setState(state, true, true);
    }
    void settle() {
        bench::pumpUntil([this] {
            const Document* document = EditorSession::instance().currentDocument();
            return document != nullptr && document->renderer->isIdle() && !view.imageSize().isEmpty() &&
                   !view.fullSourceImage().isNull() && !view.fullProcessedImage().isNull() &&
                   !view.viewportProcessedImage().isNull();
        });
        QTest::qWait(50);
    }
    void deliver(QEvent::Type type, QPointF at, Qt::MouseButtons held) { bench::deliverMouse(view, type, at, held); }
    double timedPaint() {
        const auto start = Clock::now();
        view.repaint();
        QGuiApplication::sync();
        return msSince(start);
    }

    EditorImageView view;
    int viewports = 0;
};

void BM_DragOverA24MpImage(benchmark::State& state) {
    startOnce();
    ShownView shown(QSize(1600, 1000));
    constexpr int kMoves = 120;
    double wallMs = 0;
    long frames = 0;
    int gestures = 0;
    std::vector<double> paints;
    const int viewportsBefore = shown.viewports;
    for (auto _ : state) {
        shown.deliver(QEvent::MouseButtonPress, {800, 500}, Qt::LeftButton);
        QApplication::processEvents();
        const auto start = Clock::now();
        for (int i = 0; i < kMoves; ++i) {
            const double t = static_cast<double>(i) / (kMoves - 1);
            const double dx = 300.0 * (t < 0.5 ? 2.0 * t : 2.0 - 2.0 * t);
            shown.deliver(QEvent::MouseMove, {800 + dx, 500 + dx / 3}, Qt::LeftButton);
            const auto paintStart = Clock::now();
            QApplication::processEvents(); // the repaint and its flush
            QGuiApplication::sync();
            paints.push_back(msSince(paintStart));
        }
        wallMs += msSince(start);
        frames += kMoves;
        shown.deliver(QEvent::MouseButtonRelease, {800, 500}, Qt::NoButton);
        QTest::qWait(EditorImageView::kRenderDelayMs + 150);
        ++gestures;
    }
    shown.settle();
    state.counters["frames_per_s"] = static_cast<double>(frames) / (wallMs / 1e3);
    state.counters["paint_ms"] = median(paints);
    state.counters["viewports_per_gesture"] = static_cast<double>(shown.viewports - viewportsBefore) / gestures;
    state.SetLabel(std::string("1600 x 1000 view, fitted 24 MP, ") + coresLabel());
}
BENCHMARK(BM_DragOverA24MpImage)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ExactPaint1080pAfterAnEdit(benchmark::State& state) {
    startOnce();
    ShownView shown(QSize(1920, 1080));
    UIStateStore::instance().state().editor.view.zoomMode = 2; // actual size
    UIStateStore::instance().publish();
    shown.edit();
    shown.settle();
    std::vector<double> paints, toScreen;
    for (auto _ : state) {
        const qint64 before = shown.view.viewportProcessedImage().cacheKey();
        const auto start = Clock::now();
        shown.edit();
        bench::pumpUntil([&] { return shown.view.viewportProcessedImage().cacheKey() != before; });
        QApplication::processEvents(); // its paint
        QGuiApplication::sync();
        toScreen.push_back(msSince(start));
        if (shown.view.paintsInteractiveTier()) state.SkipWithError("not in the exact tier after an edit");
        paints.push_back(shown.timedPaint());
    }
    shown.settle();
    UIStateStore::instance().state().editor.view.zoomMode = 1;
    UIStateStore::instance().publish();
    state.counters["paint_ms"] = median(paints);
    state.counters["edit_to_screen_ms"] = median(toScreen);
    state.SetLabel(std::string("1920 x 1080 at actual size, film on, ") + coresLabel());
}
BENCHMARK(BM_ExactPaint1080pAfterAnEdit)->Unit(benchmark::kMillisecond)->Iterations(4);

void BM_InspectorOnA24MpDocument(benchmark::State& state) {
    startOnce();
    const bool waveform = state.range(0) != 0;
    Settings::instance().system.showWaveform = waveform;
    Settings::instance().system.highResInspector = true;
    HistogramInspector inspector;
    inspector.resize(600, 240);
    inspector.show();
    if (!QTest::qWaitForWindowExposed(&inspector)) throw std::runtime_error("the inspector was not shown");
    bench::pumpUntil([&] { return inspector.resultsInstalled() > 0 && !inspector.isComputing(); });
    std::vector<double> compute, gui;
    // The GUI thread's turns are timed alone: the trigger with its queued request, then, once the
    // worker has ended (waited for without running events), the installing and the repaint.
    const auto guiTurn = [] {
        const double cpuStart = threadCpuMs();
        QApplication::processEvents();
        return threadCpuMs() - cpuStart;
    };
    for (auto _ : state) {
        const int installed = inspector.resultsInstalled();
        const auto start = Clock::now();
        double guiMs = 0;
        {
            const double cpuStart = threadCpuMs();
            UIStateStore::instance().publish(); // one trigger
            QApplication::processEvents();      // its queued request starts the computation
            guiMs += threadCpuMs() - cpuStart;
        }
        while (HistogramInspector::runningComputations() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        guiMs += guiTurn(); // the result installed
        compute.push_back(msSince(start));
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        guiMs += guiTurn(); // the repaint 10 ms later
        if (inspector.resultsInstalled() != installed + 1) state.SkipWithError("no result installed");
        gui.push_back(guiMs);
    }
    Settings::instance().system.showWaveform = false;
    state.counters["compute_ms"] = median(compute);
    state.counters["gui_ms"] = median(gui);
    state.SetLabel(std::string("6 MP counted, waveform ") + (waveform ? "on, " : "off, ") + coresLabel());
}
BENCHMARK(BM_InspectorOnA24MpDocument)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
