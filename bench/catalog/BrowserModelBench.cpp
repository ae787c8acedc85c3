// The browser model's costs on the GUI thread. A refresh of a 5,000-file folder with the rating
// filter and the rating sort on, every third file rated in the catalog (target: at most 200 ms);
// a refresh of 1,000 raw files with no rating filter or sort (at most 30 ms); and counting the
// statistics of 5,000 listed files with 1,000 selected.
#include "app/Settings.h"
#include "app/UIStateStore.h"
#include "catalog/BrowserModel.h"
#include "catalog/CatalogRepository.h"

#include "support/TempFolder.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace lumivant;

using bench::freshFolder;

// `count` small image files named like a camera's, raw or mixed raw and JPEG.
fs::path imageFolder(int count, bool rawOnly) {
    const fs::path folder = freshFolder("lumivant-browser-bench");
    for (int i = 0; i < count; ++i) {
        const char* extension = rawOnly || i % 2 == 0 ? ".CR3" : ".JPG";
        std::ofstream(folder / ("IMG_" + std::to_string(10000 + i) + extension)) << "image " << i;
    }
    return folder;
}

// A model over settings, store and catalog of its own, listing `folder`.
struct Browser {
    explicit Browser(const fs::path& folder) {
        settings.settingsLoaded = true;
        settings.filesReadOnly = true;
        settings.ui.browser.directory.current = folder.string();
    }
    void rateEveryThirdFile() {
        int i = 0;
        for (const auto& item : fs::directory_iterator(settings.ui.browser.directory.current)) {
            if (i++ % 3 == 0) {
                catalog.setRating(catalog.getOrCreateEntryId(item.path().string()), 1 + i % 5);
            }
        }
    }
    Settings settings;
    UIStateStore store{settings};
    CatalogRepository catalog{(freshFolder("lumivant-browser-bench-catalog") / "catalog" / "v1").string()};
    std::unique_ptr<BrowserModel> model;
};

void BM_RefreshWithRatingFilterAndSort_5000(benchmark::State& state) {
    Browser browser(imageFolder(5000, false));
    browser.rateEveryThirdFile();
    UIState::Browser& ui = browser.settings.ui.browser;
    ui.filter.showRating = {true, false, true, true, false, true};
    ui.sorting.mode = sort_modes::ratingDes;
    browser.model = std::make_unique<BrowserModel>(browser.settings, browser.store, browser.catalog);
    for (auto _ : state) {
        browser.model->refresh();
        benchmark::DoNotOptimize(browser.model->visibleItems().data());
    }
    state.counters["listed"] = static_cast<double>(browser.model->allFiles().size());
    state.counters["shown"] = static_cast<double>(browser.model->visibleItems().size());
}
BENCHMARK(BM_RefreshWithRatingFilterAndSort_5000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_RefreshRawFiles_1000(benchmark::State& state) {
    Browser browser(imageFolder(1000, true));
    browser.model = std::make_unique<BrowserModel>(browser.settings, browser.store, browser.catalog);
    for (auto _ : state) {
        browser.model->refresh();
        benchmark::DoNotOptimize(browser.model->visibleItems().data());
    }
    state.counters["shown"] = static_cast<double>(browser.model->visibleItems().size());
}
BENCHMARK(BM_RefreshRawFiles_1000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_UpdateStatistics_5000(benchmark::State& state) {
    Browser browser(imageFolder(5000, false));
    browser.rateEveryThirdFile();
    browser.model = std::make_unique<BrowserModel>(browser.settings, browser.store, browser.catalog);
    const std::vector<std::string>& shown = browser.model->visibleItems();
    browser.model->setSelection(std::vector<std::string>(shown.begin(), shown.begin() + 1000));
    for (auto _ : state) {
        browser.model->updateStatistics();
        benchmark::DoNotOptimize(browser.model->statistics().totalMiB);
    }
}
BENCHMARK(BM_UpdateStatistics_5000)->Unit(benchmark::kMicrosecond);

} // namespace
