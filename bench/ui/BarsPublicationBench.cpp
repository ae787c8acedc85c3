// One UIState publication with the workspaces' bars and organiser lists subscribed, on a private
// Xvfb over the real session, presets manager and catalog, with a small document open in the
// editor:
//  BM_BarsPublication — the browser and editor toolbars, both status bars, the presets tool (40
//   user presets listed) and the snapshot list (six snapshots of the open image) in one window.
//   Reported: "publish_ms_mean", "publish_ms_max": one publication with the posted work it leaves
//   done (wanted: at most 2 ms); "refresh_ms_mean": the status bars' refreshes that follow 10 ms
//   later, timed on their own; "snapshot_cells" (wanted: 6).
// Set LUMIVANT_BENCH_TWO_CORES=1 to keep the process (and its server) to two cores.
#include "app/UIStateStore.h"
#include "catalog/CatalogRepository.h"
#include "session/EditorSession.h"
#include "state/EditSettings.h"
#include "state/State.h"
#include "ui/BrowserStatusBar.h"
#include "ui/EditorStatusBar.h"
#include "ui/lists/SnapshotList.h"
#include "ui/organiser/PresetsTool.h"
#include "ui/toolbars/BrowserToolbar.h"
#include "ui/toolbars/EditorToolbar.h"

#include "EditorBenchFixtures.h"
#include "SessionXvfbApplication.h"
#include "session/SessionBenchStartUp.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QTest>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <numeric>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace lumivant;
using Clock = std::chrono::steady_clock;

double msBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

constexpr int kPresets = 40;
constexpr std::size_t kSnapshots = 6;

// The image's snapshots in the catalog, each with its own exposure.
void makeSnapshots(const std::string& path) {
    const CatalogRepository& catalog = CatalogRepository::instance();
    const std::string entry = catalog.getOrCreateEntryId(path);
    for (auto have = catalog.listSnapshots(entry).size(); have < kSnapshots; ++have) {
        EditSettings edit;
        edit.state = State::defaults();
        edit.state.input.camera.exposure.compensation = static_cast<float>(have) * 0.25f - 0.5f;
        if (catalog.createSnapshot(entry, "Snapshot " + std::to_string(have), edit).empty())
            throw std::runtime_error("a snapshot was not stored");
    }
}

double mean(const std::vector<double>& values) {
    return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

void BM_BarsPublication(benchmark::State& state) {
    bench::startSessionApplicationOnXvfb("bench_ui_bars_publication", "1920x1080x24");
    UIState& ui = UIStateStore::instance().uiState();
    ui.workspace = workspaces::editor;
    ui.browser.panels.statusBar = true;
    ui.editor.panels.statusBar = true;
    ui.editor.panels.function = panels::functionPresets;
    ui.editor.selection.presetCategory = "my_presets";
    ui.editor.selection.presetSorting = "name_ascending";
    PresetsManager::instance().init();
    bench::saveUserPresets(kPresets);
    const std::string photo = bench::smallPhoto("lumivant-bench-bars");
    makeSnapshots(photo);
    EditorSession& session = EditorSession::instance();
    session.clearDocuments();

    // The bars stacked as the workspaces stack them, the presets tool over the snapshot list beside.
    QWidget window;
    auto* rows = new QVBoxLayout(&window);
    rows->addWidget(new BrowserToolbar);
    rows->addWidget(new EditorToolbar);
    auto* panels = new QHBoxLayout;
    auto* side = new QVBoxLayout;
    auto* presetsTool = new PresetsTool(StylingCode::Single);
    presetsTool->init();
    presetsTool->setFixedWidth(250);
    side->addWidget(presetsTool);
    auto* snapshots = new SnapshotList(BaseListView::Vertical);
    snapshots->setFixedWidth(262);
    side->addWidget(snapshots, 1);
    panels->addLayout(side);
    panels->addStretch();
    rows->addLayout(panels, 1);
    rows->addWidget(new BrowserStatusBar);
    rows->addWidget(new EditorStatusBar);
    window.resize(1400, 1000);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) throw std::runtime_error("the bars were not shown");
    UIStateStore::instance().mainWindow = &window;

    session.openImages({photo}, "");
    bench::pumpUntil([&] { return session.hasDocument(); });
    UIStateStore::instance().publish();
    bench::pumpUntil([&] { return snapshots->items().size() == kSnapshots; });
    QTest::qWait(2000); // the document prepared, the thumbnails rendered, the bars' first texts

    std::vector<double> publications;
    std::vector<double> refreshes;
    for (auto _ : state) {
        const auto start = Clock::now();
        UIStateStore::instance().publish();
        QCoreApplication::sendPostedEvents();
        const double ms = msBetween(start, Clock::now());
        publications.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(15)); // the bars' refreshes are due
        const auto refreshStart = Clock::now();
        QCoreApplication::processEvents();
        refreshes.push_back(msBetween(refreshStart, Clock::now()));
    }
    state.counters["publish_ms_mean"] = mean(publications);
    state.counters["publish_ms_max"] = *std::max_element(publications.begin(), publications.end());
    state.counters["refresh_ms_mean"] = mean(refreshes);
    state.counters["snapshot_cells"] = static_cast<double>(snapshots->items().size());
    UIStateStore::instance().mainWindow = nullptr;
    session.clearDocuments();
    bench::pumpUntil([&] {
        session.purgeRetiredRenderers();
        return session.retiredRenderers().empty();
    });
}
BENCHMARK(BM_BarsPublication)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace
