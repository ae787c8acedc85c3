// The whole main window with its browser and editor workspaces, on a private Xvfb of 1920 x 1080,
// over the real session, command tables, browser model and catalog, the browser showing a folder
// of 1,000 JPEGs (hard links to one small file):
// - from construction to the completed window ("Initialized": every workspace built and the first
//   publication handed round), which includes the 100 ms the window waits before building them;
//   wanted: 1.5 s or less;
// - one UIState publication with the whole window subscribed (every panel, tool, list and bar,
//   the browser grid over the 1,000 files, the command manager's refresh), in the browser and in
//   the editor workspace; wanted: 5 ms or less.
// LUMIVANT_BENCH_TWO_CORES=1 keeps the process and its server to two cores (or run it under
// `taskset -c 0,1`).
#include "app/ServiceConnections.h"
#include "app/UIStateNames.h"
#include "app/UIStateStore.h"
#include "catalog/BrowserModel.h"
#include "ui/MainWindow.h"

#include "SessionXvfbApplication.h"
#include "support/TempFolder.h"

#include <QApplication>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using namespace lumivant;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFiles = 1000;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The application, the services and the folder of 1,000 JPEGs, made once per process.
const fs::path& imageFolder() {
    static const fs::path* const folder = [] {
        bench::startSessionApplicationOnXvfb("bench_ui_workspaces", "1920x1080x24");
        connectServices();
        auto* made = new fs::path(bench::freshFolder("lumivant-bench-workspaces"));
        const fs::path original = *made / "original.jpg";
        cv::Mat picture(120, 180, CV_8UC3);
        cv::randu(picture, cv::Scalar::all(0), cv::Scalar::all(255));
        if (!cv::imwrite(original.string(), picture)) std::abort();
        const fs::path images = *made / "images";
        fs::create_directories(images);
        for (int i = 0; i < kFiles; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "IMG_%05d.jpg", i);
            fs::create_hard_link(original, images / name);
        }
        fs::remove(original);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(folder->parent_path(), ec);
        });
        return new fs::path(images);
    }();
    return *folder;
}

void showTheFolder() {
    UIState& ui = UIStateStore::instance().uiState();
    ui.workspace = workspaces::browser;
    ui.browser.panels.function = panels::functionFolders;
    ui.browser.directory.current = imageFolder().string();
    ui.window = UIState::Window{0, 0, 1600, 1000, 0};
}

std::unique_ptr<MainWindow> completeWindow() {
    auto window = std::make_unique<MainWindow>();
    window->initialize();
    window->show();
    while (!window->complete()) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    QApplication::processEvents(); // the workspaces shown and drawn
    return window;
}

void BM_ConstructionToInitializedWithAllWorkspaces(benchmark::State& state) {
    showTheFolder();
    double totalMs = 0.0;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto window = completeWindow();
        totalMs += msSince(start);
        state.PauseTiming();
        window.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["total_ms"] = totalMs / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ConstructionToInitializedWithAllWorkspaces)->Unit(benchmark::kMillisecond)->Iterations(5);

// Argument 0: the browser workspace over the folder; 1: the editor workspace (no document open).
void BM_OnePublicationWithTheWholeWindowSubscribed(benchmark::State& state) {
    showTheFolder();
    const auto window = completeWindow();
    UIStateStore& store = UIStateStore::instance();
    if (state.range(0) == 1) store.uiState().workspace = workspaces::editor;
    store.publish();
    QApplication::processEvents();
    if (BrowserModel::instance().visibleItems().size() != static_cast<std::size_t>(kFiles)) {
        state.SkipWithError("the folder was not listed");
        return;
    }
    for (auto _ : state) {
        store.publish();
    }
    state.counters["files"] = kFiles;
    store.uiState().workspace = workspaces::browser;
}
BENCHMARK(BM_OnePublicationWithTheWholeWindowSubscribed)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
