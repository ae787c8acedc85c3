// The browser's commands on the GUI thread, over the application's services (a private data
// folder): pasting the edit clipboard to 500 selected images (target: at most 2 ms per image), the
// one-image context menu built with 200 catalog projects in its "Add To Project" submenu (at most
// 50 ms), and a refresh of the browser table's predicates with 5,000 files shown and one selected
// image that has a stored edit (at most 1 ms; it runs for every UI state publication).
#include "app/Settings.h"
#include "app/UIStateStore.h"
#include "catalog/BrowserModel.h"
#include "catalog/CatalogRepository.h"
#include "commands/Command.h"
#include "commands/CommandContainer.h"
#include "commands/CommandKeys.h"
#include "commands/CommandManager.h"
#include "commands/Menu.h"
#include "commands/MenuBuilder.h"
#include "commands/handlers/BrowserCommandTable.h"
#include "commands/handlers/BrowserCommands.h"
#include "commands/handlers/BrowserMenus.h"
#include "session/EditorSession.h"
#include "state/EditSettings.h"

#include <QApplication>
#include <QWidget>

#include "support/TempFolder.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace lumivant;

using bench::freshFolder;

// The application object, a private data folder for the catalog and the settings, and the command
// manager over the browser's table; once per process.
void startBrowser() {
    static int argc = 1;
    static char name[] = "bench_browser_commands";
    static char* argv[] = {name, nullptr};
    static const bool started = [] {
        ::setenv("XDG_DATA_HOME", freshFolder("lumivant-bench-browser-home").c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        new QApplication(argc, argv); // lives until the process ends, as the commands
        UIStateStore::instance().ready = true;
        BrowserModel::instance(); // made before the state below: a new model sets the first-start folders
        CommandContainer::installTables(commands::addBrowserCommandsTo);
        CommandManager::instance();
        UIState& ui = UIStateStore::instance().state();
        ui.workspace = workspaces::browser;
        ui.browser.panels.function = ui.browser.panels.functionSaved = panels::functionFolders;
        return true;
    }();
    (void)started;
}

// `count` small image files named like a camera's, in a folder of their own that the browser shows.
std::vector<std::string> showImageFolder(int count) {
    const fs::path folder = freshFolder("lumivant-bench-browser-images");
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        const fs::path path = folder / ("IMG_" + std::to_string(10000 + i) + (i % 2 == 0 ? ".CR3" : ".JPG"));
        std::ofstream(path) << "image " << i;
        paths.push_back(path.string());
    }
    UIStateStore::instance().state().browser.directory.current = folder.string();
    BrowserModel::instance().refresh();
    return paths;
}

EditSettings editWithExposure(float exposure) {
    EditSettings edit;
    edit.lum_raw.tone.exposure.value = exposure;
    return edit;
}

void BM_PasteToSelection_500(benchmark::State& state) {
    startBrowser();
    const std::vector<std::string> paths = showImageFolder(500);
    BrowserModel::instance().setSelection(paths);
    const commands::BrowserServices services = commands::BrowserServices::application();
    float exposure = 0.0f;
    for (auto _ : state) {
        // A new edit each time, as after an edit in the editor: its blob is not stored yet.
        state.PauseTiming();
        EditorSession::instance().copyEditSettings(editWithExposure(exposure += 0.01f));
        state.ResumeTiming();
        commands::pasteEditToSelection(services);
    }
    state.counters["per image"] =
        benchmark::Counter(static_cast<double>(state.iterations() * paths.size()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PasteToSelection_500)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_OneImageMenuWith200Projects(benchmark::State& state) {
    startBrowser();
    const std::vector<std::string> paths = showImageFolder(20);
    const CatalogRepository& catalog = CatalogRepository::instance();
    for (auto i = catalog.listProjects().size(); i < 200; ++i) {
        catalog.createProject("Project & " + std::to_string(i));
    }
    BrowserModel::instance().setSelection({paths.front()});
    CommandManager::instance().updateCommandStates();
    QWidget owner;
    const menu::MenuContext context{.item = paths.front(), .flags = 1, .count = 1};
    for (auto _ : state) {
        // As menu::exec builds and drops it, without running it.
        std::unique_ptr<Menu> menu(menu::buildMenu(&owner, menu_defs::browserItemSingleContextMenu(), context));
        benchmark::DoNotOptimize(menu->actions().size());
    }
    state.counters["projects"] = static_cast<double>(catalog.listProjects().size());
}
BENCHMARK(BM_OneImageMenuWith200Projects)->Unit(benchmark::kMillisecond);

void BM_PredicateRefresh_5000Shown_OneSelected(benchmark::State& state) {
    startBrowser();
    const std::vector<std::string> paths = showImageFolder(5000);
    const CatalogRepository& catalog = CatalogRepository::instance();
    catalog.saveEntryEdit(catalog.getOrCreateEntryId(paths[2500]), editWithExposure(0.5f));
    BrowserModel::instance().setSelection({paths[2500]});
    EditorSession::instance().copyEditSettings(editWithExposure(0.25f));
    CommandManager& manager = CommandManager::instance();
    for (auto _ : state) {
        manager.updateCommandStates();
    }
    state.counters["shown"] = static_cast<double>(BrowserModel::instance().visibleItems().size());
    state.counters["copy enabled"] = manager.command(ck::browser::clip::Copy)->isEnabled() ? 1 : 0;
}
BENCHMARK(BM_PredicateRefresh_5000Shown_OneSelected)->Unit(benchmark::kMicrosecond);

} // namespace
