// The browser grid over a large folder, on a private Xvfb, as the browser shows it: the real
// browser model, catalog and command tables, a grid 1240 px wide (6 columns) and 1000 px high.
//
// Folders: 1,000 raw files (a small 16-bit Bayer DNG) and 1,000, 3,000, 5,000 and 10,000 JPEGs,
// each folder hard links to one generated file. For each folder:
//   "first_rebuild_ms"   — the publication that lists the folder and makes every cell, the contents
//                          of those near the screen (thumbnails only queued: "decodes_in_rebuild"
//                          counts previews decoded meanwhile); "_cpu_ms" the GUI thread's processor
//                          time of it;
//   "first_frame_ms"     — from there until the grid's first frame is drawn;
//   "shortcut_publish_ms"— median of 20 publications of an unchanged folder;
//   "click_ms"           — median of 10 clicks on a cell (each publishes UIState twice);
//   "wheel_fps"          — frames drawn per second while the wheel scrolls for 2 s and the
//                          thumbnails load; "wheel_step_max_ms" the longest step (a notch and the
//                          event loop's turn after it), "wheel_step_cpu_max_ms" its processor time;
//   "leave_small_*", "leave_empty_*" — after scrolling through the whole folder, the move to a
//                          folder of three images, respectively to an empty one, until every cell of
//                          the large folder is deleted: the GUI thread's processor time ("_cpu_ms")
//                          and its longest piece on the wall clock ("_stall_ms").
// Wanted on two cores: 300 ms to show 5,000 images, 5 ms, 50 ms, 30 frames per second with no step
// over 33 ms, and 100 ms to leave 10,000.
// LUMIVANT_BENCH_CORES=2 keeps the process and its X server to two cores; LUMIVANT_BENCH_JPEGS /
// LUMIVANT_BENCH_RAWS change the folder sizes.
#include "app/ServiceConnections.h"
#include "app/UIStateNames.h"
#include "app/UIStateStore.h"
#include "catalog/BrowserModel.h"
#include "catalog/CatalogRepository.h"
#include "imaging/DisplayScreens.h"
#include "session/EditorSession.h"
#include "ui/lists/BrowserImageList.h"
#include "ui/lists/BrowserItem.h"
#include "ui/widgets/DeferredImage_Loaded.h"
#include "ui/widgets/ScrollArea.h"
#include "ui/widgets/ThumbnailLoad.h"

#include "DngWriter.h"
#include "support/PrivateHomes.h"
#include "support/ProcessCpuTime.h"
#include "support/TempFolder.h"
#include "support/TwoCores.h"
#include "support/WidgetEvents.h"
#include "XvfbApplication.h"

#include <QApplication>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace lumivant;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The private homes, the X server, the application and the services, made once per process.
const fs::path& benchRoot() {
    static const fs::path* const root = [] {
        if (bench::envInt("LUMIVANT_BENCH_CORES", 0) == 2) bench::keepToTwoCores(); // the server it starts too
        auto* made = new fs::path(bench::freshFolder("lumivant-bench-grid"));
        bench::usePrivateHomes(*made);
        bench::startStyledApplicationOnXvfb("bench_ui_browser_grid", "1280x1100x24");
        connectServices();
        // Made once per process, outside the figures.
        CatalogRepository::instance();
        BrowserModel::instance();
        EditorSession::instance();
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(*root, ec);
        });
        return made;
    }();
    return *root;
}

// `count` names in a new folder of their own (each run lists a folder it made: repetitions do
// not meet the links of the run before), all hard links to the one file `write` makes.
fs::path linkedFolder(const std::string& name, const std::string& extension, int count,
                      const std::function<bool(const std::string&)>& write) {
    const fs::path folder = bench::freshFolderIn(benchRoot(), name);
    const std::string original = (benchRoot() / ("original" + extension)).string();
    if (!write(original)) {
        std::fprintf(stderr, "could not write %s\n", original.c_str());
        std::exit(1);
    }
    for (int i = 0; i < count; ++i) {
        char stem[32];
        std::snprintf(stem, sizeof stem, "IMG_%05d", i);
        fs::create_hard_link(original, folder / (stem + extension));
    }
    return folder;
}

struct Figures {
    int cells = 0;
    double firstRebuildMs = 0;
    double firstRebuildCpuMs = 0;
    double firstFrameMs = 0;
    int decodesInRebuild = 0;
    double shortcutMs = 0;
    double clickMs = 0;
    double wheelFps = 0;
    double wheelStepMaxMs = 0;
    double wheelStepCpuMaxMs = 0;
    double leaveSmallCpuMs = 0;
    double leaveSmallStallMs = 0;
    double leaveEmptyCpuMs = 0;
    double leaveEmptyStallMs = 0;
};

// A move of the browser: the publication, then the event loop's turns until `settled`. The GUI
// thread's processor time, and the longest single piece of it on the wall clock (the stall).
struct Move {
    double cpuMs = 0;
    double stallMs = 0;
};

template <class Settled>
Move timedMove(UIStateStore& store, Settled settled) {
    const double cpuStart = bench::threadCpuSeconds();
    Clock::time_point start = Clock::now();
    store.publish();
    double stall = ms(Clock::now() - start);
    while (!settled()) {
        start = Clock::now();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        stall = std::max(stall, ms(Clock::now() - start));
    }
    return {(bench::threadCpuSeconds() - cpuStart) * 1e3, stall};
}

// Scrolls through every cell a screen at a time, as a hand dragging the bar to the end would show
// them: each cell gets its contents.
void scrollToTheEnd(BrowserImageList& grid) {
    QScrollBar& bar = *grid.scrollArea()->verticalScrollBar();
    for (int value = 0; value < bar.maximum(); value += bar.pageStep()) {
        bar.setValue(value);
        QCoreApplication::processEvents();
    }
    bar.setValue(bar.maximum());
    QCoreApplication::processEvents();
}

Figures visit(const fs::path& folder) {
    benchRoot();
    UIStateStore& store = UIStateStore::instance();
    UIState& ui = store.uiState();
    ui.workspace = workspaces::browser;
    ui.browser.panels.function = panels::functionFolders;
    ui.browser.sorting.mode = sort_modes::nameAsc;
    const std::string empty = (benchRoot() / "empty").string();
    ui.browser.directory.current = empty;
    fs::create_directories(ui.browser.directory.current);
    store.ready = true;
    BrowserModel::instance().setSelection({});

    BrowserImageList grid(nullptr);
    grid.resize(1240, 1000);
    grid.show();
    store.mainWindow = &grid;
    refreshScreenNames();
    if (!QTest::qWaitForWindowExposed(&grid)) std::fprintf(stderr, "the grid was not shown\n");
    QWidget* viewport = grid.scrollArea()->viewport();
    bench::PaintCounter painted;
    viewport->installEventFilter(&painted);

    Figures figures;
    ui.browser.directory.current = folder.string();
    const int decodesBefore = thumbnailDecodeCount();
    const double cpuStart = bench::threadCpuSeconds();
    Clock::time_point start = Clock::now();
    store.publish();
    figures.firstRebuildMs = ms(Clock::now() - start);
    figures.firstRebuildCpuMs = (bench::threadCpuSeconds() - cpuStart) * 1e3;
    figures.decodesInRebuild = thumbnailDecodeCount() - decodesBefore;
    figures.cells = static_cast<int>(grid.items().size());
    const long paintsBefore = painted.paints;
    while (painted.paints == paintsBefore) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    figures.firstFrameMs = ms(Clock::now() - start) - figures.firstRebuildMs;

    std::vector<double> times;
    for (int i = 0; i < 20; ++i) {
        start = Clock::now();
        store.publish();
        times.push_back(ms(Clock::now() - start));
    }
    figures.shortcutMs = median(times);

    times.clear();
    for (int i = 0; i < 10; ++i) {
        QWidget* cell = grid.items()[static_cast<std::size_t>(i % 6)];
        start = Clock::now();
        bench::deliverMouse(*cell, QEvent::MouseButtonPress, QPointF(100, 100), Qt::LeftButton);
        bench::deliverMouse(*cell, QEvent::MouseButtonRelease, QPointF(100, 100), Qt::NoButton);
        times.push_back(ms(Clock::now() - start));
    }
    figures.clickMs = median(times);

    // Two seconds of wheel turns, one notch per turn of the event loop, while previews load.
    QScrollBar& bar = *grid.scrollArea()->verticalScrollBar();
    int notch = -120;
    const long paintsAtWheel = painted.paints;
    start = Clock::now();
    while (Clock::now() - start < std::chrono::seconds(2)) {
        if (bar.value() == bar.maximum()) notch = 120;
        if (bar.value() == bar.minimum()) notch = -120;
        const QPointF at(600, 500);
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, notch), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        const double stepCpu = bench::threadCpuSeconds();
        const Clock::time_point step = Clock::now();
        QApplication::sendEvent(viewport, &wheel);
        QCoreApplication::processEvents();
        figures.wheelStepMaxMs = std::max(figures.wheelStepMaxMs, ms(Clock::now() - step));
        figures.wheelStepCpuMaxMs =
            std::max(figures.wheelStepCpuMaxMs, (bench::threadCpuSeconds() - stepCpu) * 1e3);
    }
    figures.wheelFps = (painted.paints - paintsAtWheel) / (ms(Clock::now() - start) / 1e3);

    // Leaving the folder, after scrolling through it, for a folder of three images, then again for
    // an empty one: until every cell of the large folder is deleted.
    const fs::path small = benchRoot() / "three";
    if (!fs::exists(small)) {
        fs::create_directories(small);
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
            fs::copy_file(grid.items().front()->identifier(), small / name);
    }
    std::vector<QPointer<QWidget>> large(grid.items().begin(), grid.items().end());
    const auto allGone = [&] {
        return std::all_of(large.begin(), large.end(), [](const auto& cell) { return cell.isNull(); });
    };
    scrollToTheEnd(grid);
    ui.browser.directory.current = small.string();
    const Move toSmall = timedMove(store, allGone);
    figures.leaveSmallCpuMs = toSmall.cpuMs;
    figures.leaveSmallStallMs = toSmall.stallMs;

    ui.browser.directory.current = folder.string();
    store.publish();
    large.assign(grid.items().begin(), grid.items().end());
    scrollToTheEnd(grid);
    ui.browser.directory.current = empty;
    const Move toEmpty = timedMove(store, allGone);
    figures.leaveEmptyCpuMs = toEmpty.cpuMs;
    figures.leaveEmptyStallMs = toEmpty.stallMs;

    viewport->removeEventFilter(&painted);
    store.mainWindow = nullptr;
    return figures;
}

void report(benchmark::State& state, const Figures& f) {
    state.counters["cells"] = f.cells;
    state.counters["first_rebuild_ms"] = f.firstRebuildMs;
    state.counters["first_rebuild_cpu_ms"] = f.firstRebuildCpuMs;
    state.counters["first_frame_ms"] = f.firstFrameMs;
    state.counters["decodes_in_rebuild"] = f.decodesInRebuild;
    state.counters["shortcut_publish_ms"] = f.shortcutMs;
    state.counters["click_ms"] = f.clickMs;
    state.counters["wheel_fps"] = f.wheelFps;
    state.counters["wheel_step_max_ms"] = f.wheelStepMaxMs;
    state.counters["wheel_step_cpu_max_ms"] = f.wheelStepCpuMaxMs;
    state.counters["leave_small_cpu_ms"] = f.leaveSmallCpuMs;
    state.counters["leave_small_stall_ms"] = f.leaveSmallStallMs;
    state.counters["leave_empty_cpu_ms"] = f.leaveEmptyCpuMs;
    state.counters["leave_empty_stall_ms"] = f.leaveEmptyStallMs;
}

void BM_RawFolder(benchmark::State& state) {
    static const fs::path folder = linkedFolder("raws", ".dng", bench::envInt("LUMIVANT_BENCH_RAWS", 1000),
                                                [](const std::string& path) {
                                                    fixtures::BayerDngSpec sensor;
                                                    sensor.width = 1200;
                                                    sensor.height = 800;
                                                    return fixtures::writeBayerDng(path, sensor);
                                                });
    for (auto _ : state) report(state, visit(folder));
}
BENCHMARK(BM_RawFolder)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_JpegFolder(benchmark::State& state) {
    const int count = bench::envInt("LUMIVANT_BENCH_JPEGS", static_cast<int>(state.range(0)));
    const fs::path folder =
        linkedFolder("jpegs" + std::to_string(count), ".jpg", count, [](const std::string& path) {
            if (fs::exists(path)) return true;
            cv::Mat image(1600, 2400, CV_8UC3);
            cv::randu(image, cv::Scalar::all(0), cv::Scalar::all(255));
            cv::GaussianBlur(image, image, cv::Size(0, 0), 8);
            return cv::imwrite(path, image, {cv::IMWRITE_JPEG_QUALITY, 90});
        });
    for (auto _ : state) report(state, visit(folder));
}
BENCHMARK(BM_JpegFolder)->Arg(1000)->Arg(3000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
