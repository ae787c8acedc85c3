// A click on a filter box of the browser's "Files" tool on two cores (offscreen), over a folder of
// 5,000 files: the filter is written, the folder listed again (file sizes, kinds and catalog
// ratings read) and the UI state published (wanted: 150 ms or less per click). The settings and
// the catalog live in a private temporary data folder.
#include "app/Settings.h"
#include "app/UIStateStore.h"
#include "catalog/BrowserModel.h"
#include "ui/organiser/FiltersTool.h"
#include "ui/widgets/StyleSheet.h"

#include "support/OffscreenApplication.h"
#include "support/TempFolder.h"
#include "support/TwoCores.h"

#include <QApplication>
#include <QCheckBox>
#include <QTest>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace lumivant;

constexpr int kFiles = 5000;

// Four raster files to one raw file, as a camera folder shot in both might hold.
std::string makeFolder(const std::filesystem::path& home) {
    const std::filesystem::path folder = home / "photos";
    std::filesystem::create_directories(folder);
    for (int i = 0; i < kFiles; ++i) {
        const char* extension = i % 5 == 0 ? ".cr2" : i % 5 == 1 ? ".png" : ".jpg";
        std::ofstream(folder / ("IMG_" + std::to_string(10000 + i) + extension)) << "bench";
    }
    return folder.string();
}

void startUp() {
    static const bool started = [] {
        bench::keepToTwoCores();
        const std::filesystem::path home = bench::freshFolder("lumivant-bench-filter-click");
        ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        bench::makeOffscreenApplication("bench_ui_filter_click");
        loadAppStyleSheet();
        qApp->setStyleSheet(appStyleSheet());
        Settings::instance().settingsLoaded = true; // no first-start favourites
        UIState& ui = UIStateStore::instance().uiState();
        ui.browser.directory.current = makeFolder(home);
        UIStateStore::instance().ready = true;
        return true;
    }();
    (void)started;
}

void BM_FilterClick(benchmark::State& state) {
    startUp();
    FiltersTool tool(StylingCode::Top);
    tool.init();
    tool.setFixedWidth(250);
    tool.show();
    UIStateStore::instance().publish(); // the counts
    QApplication::processEvents();
    QCheckBox& raw = *tool.rawCheck;
    const QPoint onBox(8, raw.height() / 2); // the box takes presses on its indicator and text only
    long publications = 0;
    long listed = 0;
    const rx::Disposable counting = UIStateStore::instance().uiStateSubject().subscribe([&](const UIState&) {
        ++publications;
        listed += static_cast<long>(BrowserModel::instance().visibleItems().size());
    });
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QTest::mouseClick(&raw, Qt::LeftButton, {}, onBox);
        QApplication::processEvents(); // the box drawn in its new state
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    if (publications != state.iterations()) {
        state.SkipWithError("a click did not publish");
    }
    // Half the clicks list the raster files alone: 4,500 on average.
    state.counters["listed"] = publications > 0 ? static_cast<double>(listed) / static_cast<double>(publications) : 0;
}
BENCHMARK(BM_FilterClick)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace
