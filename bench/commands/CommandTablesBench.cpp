// The program's command tables in a command manager on the GUI thread: one refresh of every enabled
// predicate with an editor document open, one image selected in the browser and 10,000 entries in
// the catalog (meant to stay under 1 ms: it follows every UIState and edit-state publication), and
// the GUI thread's time of "Apply" closing an editor of ten raw documents, one of them edited
// (meant to stay under 300 ms: the saves are queued and the previews made on their own threads).
#include "app/SessionServiceLinks.h"
#include "app/UIStateStore.h"
#include "catalog/BrowserModel.h"
#include "catalog/CatalogRepository.h"
#include "commands/CommandContainer.h"
#include "commands/CommandKeys.h"
#include "commands/CommandManager.h"
#include "commands/handlers/CommandTables.h"
#include "commands/handlers/EditorCommands.h"
#include "session/EditorSession.h"
#include "session/Renderer.h"
#include "session/SessionServices.h"

#include "DngWriter.h"
#include "session/SessionBenchStartUp.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace {

using namespace lumivant;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

fs::path benchFolder() {
    const fs::path folder = fs::temp_directory_path() / "lumivant-bench-command-tables";
    fs::create_directories(folder);
    return folder;
}

// Copies of one DNG (24 MP unless `small`), each its own catalog entry.
std::vector<std::string> rawFiles(int count, bool small = false) {
    const std::string prefix = small ? "small-" : "raw-";
    const fs::path first = benchFolder() / (prefix + "0.dng");
    const fixtures::BayerDngSpec size = small ? fixtures::BayerDngSpec{.width = 600, .height = 400}
                                            : fixtures::BayerDngSpec{.width = 6000, .height = 4000};
    if (!fs::exists(first) && !fixtures::writeBayerDng(first.string(), size)) {
        throw std::runtime_error("no DNG");
    }
    std::vector<std::string> files{first.string()};
    for (int i = 1; i < count; ++i) {
        const fs::path copy = benchFolder() / (prefix + std::to_string(i) + ".dng");
        fs::copy_file(first, copy, fs::copy_options::overwrite_existing);
        files.push_back(copy.string());
    }
    return files;
}

CommandManager& startedManager() {
    static CommandManager* const manager = [] {
        bench::startSessionApplication("bench_command_tables");
        SessionServices::install(
            sessionServicesOver([]() -> const CatalogRepository& { return CatalogRepository::instance(); }));
        UIStateStore::instance().ready = true;
        CommandContainer::installTables(commands::addAllCommandsTo);
        return new CommandManager;
    }();
    return *manager;
}

void BM_RefreshEveryCommandWithADocumentAnd10000Entries(benchmark::State& state) {
    CommandManager& manager = startedManager();
    const CatalogRepository& catalog = CatalogRepository::instance();
    if (!catalog.findEntryByPath("/bench/catalog/image-9999.jpg")) {
        for (int i = 0; i < 10'000; ++i) catalog.getOrCreateEntryId("/bench/catalog/image-" + std::to_string(i) + ".jpg");
    }
    EditorSession& session = EditorSession::instance();
    session.openImages(rawFiles(2, true), "");
    bench::pumpUntil([&] { return session.currentDocument()->renderer->isIdle(); });
    BrowserModel::instance().setSelection({"/bench/catalog/image-5000.jpg"});
    // In the browser the copy command asks the catalog about the selected image at each refresh.
    UIStateStore::instance().state().workspace = state.range(0) ? workspaces::browser : workspaces::editor;
    state.SetLabel(state.range(0) ? "browser" : "editor");
    for (auto _ : state) {
        manager.updateCommandStates();
    }
    state.counters["commands"] = static_cast<double>(manager.registry().commands().size());
    session.closeSession(false);
    BrowserModel::instance().clearSelection();
}
BENCHMARK(BM_RefreshEveryCommandWithADocumentAnd10000Entries)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_ApplyClosesTenRawDocuments(benchmark::State& state) {
    CommandManager& manager = startedManager();
    EditorSession& session = EditorSession::instance();
    const std::vector<std::string> files = rawFiles(10);
    double guiMs = 0;
    for (auto _ : state) {
        UIStateStore::instance().state().workspace = workspaces::editor;
        session.openImages(files, "");
        states::Bloom bloom = session.currentDocument()->editSettings.state.bloom_options;
        bloom.impact.value = 42.0f;
        session.setBloom(bloom, true, false);
        bench::pumpUntil([&] { return session.currentDocument()->renderer->isIdle(); });
        manager.updateCommandStates();
        // The row's action, as the command's timer runs it.
        const auto start = Clock::now();
        commands::closeEditorSave();
        guiMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (!session.waitForBackgroundWork(std::chrono::minutes(5))) throw std::runtime_error("previews hang");
        state.SetIterationTime(guiMs / 1000.0);
    }
    state.counters["gui_ms"] = guiMs;
    state.SetLabel("10 x 24 MP DNG");
}
BENCHMARK(BM_ApplyClosesTenRawDocuments)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
