// A document switch with a column of adjustment tools over the real editing session: two raster
// documents open, the switch timed on the GUI thread, the renderer left to rest (untimed) before
// the next one. Two columns:
//  - the film grain, halation and bloom tools with 50 named profiles per effect (index files
//    written beside this program before the tools are made; wanted: at most 5 ms);
//  - the source, film profile, print and colour head tools with 100 film profiles in the
//    catalogue and 20 colour profiles (5 built-in, 15 registered as images' embedded ones;
//    wanted: at most 10 ms);
//  - the editor's panels: the tools panel with all sixteen tools over both catalogues above, the
//    utility strip (histogram and film strip) and a preset list of 12 presets, 8 switches (each
//    re-renders the preset thumbnails between switches; wanted: at most 50 ms of GUI time, the
//    switch and its queued work together: the iteration time);
//  - the memory of 100 switches between three 24 MP documents with no widget, each switch left to
//    render its full frame and release the renderer it left (wanted: the most resident memory
//    after the tenth switch at most 1.2 times the memory after it).
// Reported, in ms: "switch_*" the GUI thread's time inside the switch (the session's work and
// every subscriber), "tools_*" the part of it inside the tools' refreshes (between an observer
// subscribed just before the tools and one just after them), "queued_*" the posted work the switch
// leaves for the GUI thread (queued refills among it); "_mean", "_median", "_max" over the switches.
// The memory row reports MB: "rss_after_10" resident after the tenth switch, "rss_max_after_10"
// the most after any later one, "rss_after_last" at the end, and "rss_ratio" (max / after ten).
//
// The program runs from a temporary folder of its own (the effect index files are written into the
// resources beside it, and the documents and profile set beside them), removed when it ends.
#include "profiles/ProfileRepositoryJson.h" // cereal's JSON archive first

#include "app/Paths.h"
#include "app/UIStateNames.h"
#include "app/UIStateStore.h"
#include "imaging/IccManager.h"
#include "profiles/CoreAssetsManager.h"
#include "profiles/User.h"
#include "profiles/detail/XmpProfileFile.h"
#include "session/EditorSession.h"
#include "session/Renderer.h"
#include "state/EditSettings.h"
#include "tools/profile_tool/ProfileSet.h"
#include "ui/tools/BloomTool.h"
#include "ui/tools/ColorHeadTool.h"
#include "ui/tools/FilmGrainTool.h"
#include "ui/tools/FilmProfileTool.h"
#include "ui/tools/HalationTool.h"
#include "ui/tools/PrintTool.h"
#include "ui/tools/SourceTool.h"
#include "ui/lists/FilmStrip.h"
#include "ui/lists/PresetList.h"
#include "ui/widgets/ComboBox.h"
#include "ui/widgets/NamedComboBox.h"
#include "ui/workspaces/ToolsPanel.h"
#include "ui/workspaces/UtilityPanel.h"

#include "RasterSceneWriter.h"
#include "imaging/IccProfileBytes.h"
#include "SessionXvfbApplication.h"
#include "UserPresets.h"
#include "session/SessionBenchStartUp.h"
#include "support/PrivateHomes.h"
#include "support/ResidentMemory.h"
#include "support/TemporaryBundle.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QWidget>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace lumivant;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Before main: the run that follows happens in the temporary folder.
[[maybe_unused]] const int bundled = (bench::runFromTemporaryBundle("lumivant-bench-document-switch"), 0);

constexpr int kSwitches = 60;
constexpr int kEffectProfiles = 50;
constexpr int kFilmProfiles = 100;
constexpr int kIccProfiles = 20;

double msBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The program runs from a folder of its own: the application reads its built-in colour profiles
// beside it, so the build's are linked in before the first use of the colour profile registry.
void linkBuiltinIccProfiles() {
    const fs::path icc = bench::bundleFolder() / "Contents" / "Resources" / "icc";
    if (fs::exists(icc)) return;
    fs::create_directories(icc.parent_path());
    fs::create_directory_symlink(LUMIVANT_BUILTIN_ICC_DIR, icc);
}

void startApplication() {
    linkBuiltinIccProfiles();
    bench::startSessionApplicationWithTables("bench_ui_document_switch");
}

// JPEGs of the scene, made once in the run's folder.
std::vector<std::string> documents(const std::vector<std::string>& names, int width, int height) {
    std::vector<std::string> paths;
    for (const std::string& name : names) {
        const std::string path = (bench::bundleFolder() / (name + ".jpg")).string();
        if (!fs::exists(path) && !fixtures::writeSceneImage(path, width, height)) throw std::runtime_error("no JPEG");
        paths.push_back(path);
    }
    return paths;
}

std::vector<std::string> twoDocuments() { return documents({"a", "b"}, 1500, 1000); }

struct Series {
    std::vector<double> ms;
    void report(benchmark::State& state, const std::string& name) const {
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        double total = 0;
        for (double m : ms) total += m;
        state.counters[name + "_mean"] = total / static_cast<double>(ms.size());
        state.counters[name + "_median"] = sorted[sorted.size() / 2];
        state.counters[name + "_max"] = sorted.back();
    }
};

// Opens both documents, makes the column with `addTools` between the two bracketing observers,
// lets `prepare` set the documents up through the tools, then switches back and forth. The window
// is a 250 px column, or of `windowSize` when one is given.
void runDocumentSwitches(benchmark::State& state, const std::function<void(QVBoxLayout&)>& addTools,
                         const std::function<void()>& prepare, QSize windowSize = {}, int switchCount = kSwitches) {
    EditorSession& session = EditorSession::instance();
    session.clearDocuments();
    session.openImages(twoDocuments(), "");
    const auto idle = [&] { return session.currentDocument()->renderer->isIdle(); };
    bench::pumpUntil(idle);

    Clock::time_point toolsStart, toolsEnd;
    rx::CompositeDisposable watching;
    watching += session.editSettingsSubject().subscribe([&](const EditSettings&) { toolsStart = Clock::now(); });
    auto window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setAlignment(Qt::AlignTop);
    addTools(*layout);
    watching += session.editSettingsSubject().subscribe([&](const EditSettings&) { toolsEnd = Clock::now(); });
    if (windowSize.isValid()) {
        window->resize(windowSize);
    } else {
        window->setFixedWidth(250);
    }
    window->show();
    QApplication::processEvents();
    prepare();
    bench::pumpUntil(idle);

    Series switches, tools, queued;
    for (auto _ : state) {
        double total = 0;
        for (int i = 0; i < switchCount; ++i) {
            const auto start = Clock::now();
            session.switchDocument(1 - session.currentIndex());
            const auto switched = Clock::now();
            QCoreApplication::processEvents();
            const auto drained = Clock::now();
            switches.ms.push_back(msBetween(start, switched));
            tools.ms.push_back(msBetween(toolsStart, toolsEnd));
            queued.ms.push_back(msBetween(switched, drained));
            total += msBetween(start, drained);
            bench::pumpUntil(idle);
        }
        state.SetIterationTime(total / 1000.0 / switchCount);
    }
    switches.report(state, "switch");
    tools.report(state, "tools");
    queued.report(state, "queued");
    watching.dispose();
    window.reset();
    session.clearDocuments();
    bench::pumpUntil([&] {
        session.purgeRetiredRenderers();
        return session.retiredRenderers().empty();
    });
}

template <class Tool> Tool* addTool(QVBoxLayout& layout, StylingCode styling) {
    auto* tool = new Tool(styling);
    tool->init();
    layout.addWidget(tool);
    return tool;
}

void activateLast(ComboBox& combo) {
    const int last = combo.count() - 1;
    combo.setCurrentIndex(last);
    emit combo.activated(last);
}

// ---- the effect tools ----

template <class List> void writeIndex(const List& list, const std::string& effect) {
    std::ostringstream text;
    write_profile_list(list, text);
    const fs::path dir = fs::path(paths::resourcesDir()) / "profiles" / effect;
    fs::create_directories(dir);
    lumivant::detail::writeFileAtomically((dir / "index_film.json").string(), text.str());
}

// Profiles that differ from each other and from the defaults in a value the match compares, so
// that a match walks the whole list for a document on the defaults.
void writeEffectProfiles() {
    states::detail::GrainProfileList grains;
    states::detail::HalationProfileList halations;
    states::detail::BloomProfileList blooms;
    for (int i = 0; i < kEffectProfiles; ++i) {
        const std::string n = std::to_string(i + 1);
        states::Grain g;
        g.enabled = true;
        g.amount.value = 1.0f + static_cast<float>(i);
        grains.profiles.push_back({"Grain " + n, "grain-" + n, g});
        states::Halation h;
        h.enabled = true;
        h.opacity.value = 1.0f + static_cast<float>(i);
        halations.profiles.push_back({"Halation " + n, "halation-" + n, h});
        states::Bloom b;
        b.enabled = true;
        b.impact.value = 1.0f + static_cast<float>(i);
        blooms.profiles.push_back({"Bloom " + n, "bloom-" + n, b});
    }
    grains.default_id = "grain-1";
    halations.default_id = "halation-1";
    blooms.default_id = "bloom-1";
    writeIndex(grains, "grain");
    writeIndex(halations, "halation");
    writeIndex(blooms, "bloom");
}

void ensureEffectProfiles() {
    static const bool written = (writeEffectProfiles(), true); // before any repository is read
    (void)written;
}

void BM_EffectToolsDocumentSwitch(benchmark::State& state) {
    startApplication();
    ensureEffectProfiles();
    std::vector<ComboBox*> combos;
    runDocumentSwitches(
        state,
        [&](QVBoxLayout& layout) {
            combos = {addTool<FilmGrainTool>(layout, StylingCode::Top)->profileCombo(),
                      addTool<HalationTool>(layout, StylingCode::Middle)->profileCombo(),
                      addTool<BloomTool>(layout, StylingCode::Bottom)->profileCombo()};
        },
        [&] {
            // The second document on each effect's last profile; the first stays on the defaults.
            EditorSession::instance().switchDocument(1);
            bench::pumpUntil([] { return EditorSession::instance().currentDocument()->renderer->isIdle(); });
            for (ComboBox* combo : combos) activateLast(*combo);
        });
    state.SetLabel(std::to_string(kEffectProfiles) + " profiles per effect, grain + halation + bloom");
}
BENCHMARK(BM_EffectToolsDocumentSwitch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- the film profile, source, print and colour head tools ----

// The built-in set with its films copied under new ids and captions up to `films`, installed
// over the built-in one, and the catalogue reloaded.
void installFilmProfiles(int films) {
    const fs::path original = LUMIVANT_FILM_PROFILES_DIR;
    std::ifstream in(original / tools::kManifestName);
    nlohmann::json manifest = nlohmann::json::parse(in);
    const nlohmann::json builtIn = manifest.at("film");
    if (builtIn.empty()) throw std::runtime_error("no film profile in the set");
    for (int k = 0; static_cast<int>(manifest["film"].size()) < films; ++k) {
        nlohmann::json copy = builtIn[static_cast<std::size_t>(k) % builtIn.size()];
        const std::string n = std::to_string(k + 1);
        copy["id"] = copy["id"].get<std::string>() + "-bench-" + n;
        copy["caption"] = copy["caption"].get<std::string>() + " " + n;
        manifest["film"].push_back(copy);
    }
    const fs::path set = bench::bundleFolder() / "profile-set";
    fs::remove_all(set);
    fs::create_directories(set);
    for (const char* kind : {"film", "print"}) fs::create_directory_symlink(original / kind, set / kind);
    {
        std::ofstream out(set / tools::kManifestName, std::ios::trunc);
        out << manifest.dump();
    }
    const std::string folder = std::make_shared<platform::User>(paths::bundleIdV7(), 14)->userDataFolder();
    const Error installed = tools::installProfileSet(set, folder);
    if (!installed.ok()) throw std::runtime_error("profile set not installed: " + installed.message());
    CoreAssetsManager::instance().init();
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

void registerIccProfiles(int total) {
    IccManager& icc = IccManager::instance();
    for (const BuiltinIccProfileRow& row : IccManager::builtinProfileTable()) {
        if (icc.findBuiltinProfile(row.name) == nullptr)
            throw std::runtime_error("built-in colour profile missing: " + std::string(row.name));
    }
    for (int k = 0; static_cast<int>(icc.profileNames().size()) < total; ++k) {
        const std::string name = "Bench RGB " + std::to_string(k + 1);
        if (icc.profileFromBytes(test::describedProfileBytes(cmsCreate_sRGBProfile(), name), true) != name)
            throw std::runtime_error("colour profile not registered: " + name);
    }
}

void ensureFilmAndIccProfiles() {
    static const bool installed = [] {
        installFilmProfiles(kFilmProfiles);
        registerIccProfiles(kIccProfiles);
        return true;
    }();
    (void)installed;
}

void BM_FilmAndPrintToolsDocumentSwitch(benchmark::State& state) {
    startApplication();
    ensureFilmAndIccProfiles();
    FilmProfileTool* film = nullptr;
    runDocumentSwitches(
        state,
        [&](QVBoxLayout& layout) {
            addTool<SourceTool>(layout, StylingCode::Top);
            film = addTool<FilmProfileTool>(layout, StylingCode::Middle);
            addTool<PrintTool>(layout, StylingCode::Middle);
            addTool<ColorHeadTool>(layout, StylingCode::Bottom);
        },
        [&] {
            // The second document on the catalogue's last film; the first keeps the default film.
            EditorSession::instance().switchDocument(1);
            bench::pumpUntil([] { return EditorSession::instance().currentDocument()->renderer->isIdle(); });
            activateLast(*film->profileCombo()->comboBox());
        });
    const auto films = CoreAssetsManager::instance().filmProfiles().size();
    state.counters["film_profiles"] = static_cast<double>(films);
    state.counters["icc_profiles"] = static_cast<double>(IccManager::instance().profileNames().size());
    state.SetLabel("source + film profile + print + colour head");
}
BENCHMARK(BM_FilmAndPrintToolsDocumentSwitch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- the editor's panels ----

constexpr int kPresets = 12;
constexpr int kPanelSwitches = 8;

void BM_EditorPanelsDocumentSwitch(benchmark::State& state) {
    startApplication();
    ensureEffectProfiles();
    ensureFilmAndIccProfiles();
    UIState& ui = UIStateStore::instance().uiState();
    ui.workspace = workspaces::editor;
    ui.editor.selection.presetCategory = "my_presets";
    ui.editor.selection.presetSorting = "name_ascending";
    bench::saveUserPresets(kPresets);
    ToolsPanel* tools = nullptr;
    UtilityPanel* utility = nullptr;
    PresetList* presets = nullptr;
    std::size_t toolCount = 0;
    runDocumentSwitches(
        state,
        [&](QVBoxLayout& layout) {
            auto* row = new QHBoxLayout;
            row->setContentsMargins(0, 0, 0, 0);
            presets = new PresetList;
            presets->setFixedWidth(250);
            row->addWidget(presets);
            utility = new UtilityPanel;
            row->addWidget(utility, 1, Qt::AlignBottom);
            tools = new ToolsPanel;
            tools->setFixedWidth(250);
            row->addWidget(tools);
            layout.addLayout(row, 1);
        },
        [&] {
            EditorSession& session = EditorSession::instance();
            UIStateStore::instance().publish();
            // The second document on the last film and the effects' last profiles.
            session.switchDocument(1);
            bench::pumpUntil([&] { return session.currentDocument()->renderer->isIdle(); });
            for (Tool* tool : tools->tools()) {
                if (auto* film = qobject_cast<FilmProfileTool*>(tool)) activateLast(*film->profileCombo()->comboBox());
                if (auto* grain = qobject_cast<FilmGrainTool*>(tool)) activateLast(*grain->profileCombo());
                if (auto* halation = qobject_cast<HalationTool*>(tool)) activateLast(*halation->profileCombo());
                if (auto* bloom = qobject_cast<BloomTool*>(tool)) activateLast(*bloom->profileCombo());
            }
            bench::pumpUntil([&] { return presets->items().size() >= static_cast<std::size_t>(kPresets); });
            toolCount = tools->tools().size();
        },
        QSize(1400, 900), kPanelSwitches);
    state.counters["tools"] = static_cast<double>(toolCount);
    state.counters["presets"] = static_cast<double>(kPresets);
    state.SetLabel("tools panel + utility strip (film strip, histogram) + preset list");
    ui.workspace = workspaces::browser;
}
BENCHMARK(BM_EditorPanelsDocumentSwitch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- memory over many switches ----

void BM_DocumentSwitchMemory(benchmark::State& state) {
    startApplication();
    const int switches = bench::envInt("LUMIVANT_BENCH_SWITCHES", 100);
    constexpr int kSettled = 10;
    EditorSession& session = EditorSession::instance();
    session.clearDocuments();
    session.openImages(documents({"p1", "p2", "p3"}, 6000, 4000), "");
    // The switch's renderer has made its pictures, and the one it left is gone.
    const auto settled = [&] {
        bench::pumpUntil([&] {
            session.purgeRetiredRenderers();
            return session.currentDocument()->renderer->isIdle() && session.retiredRenderers().empty();
        });
        session.waitForRendererReleases(std::chrono::minutes(5));
    };
    settled();
    double afterSettled = 0, maxAfterSettled = 0, afterLast = 0;
    for (auto _ : state) {
        for (int i = 1; i <= switches; ++i) {
            session.switchDocument((session.currentIndex() + 1) % session.documentCount());
            settled();
            const double resident = bench::residentMb();
            if (i == kSettled) afterSettled = resident;
            if (i > kSettled) maxAfterSettled = std::max(maxAfterSettled, resident);
            afterLast = resident;
        }
    }
    session.clearDocuments();
    bench::pumpUntil([&] {
        session.purgeRetiredRenderers();
        return session.retiredRenderers().empty();
    });
    session.waitForRendererReleases(std::chrono::minutes(5));
    state.counters["switches"] = switches;
    state.counters["rss_after_10"] = afterSettled;
    state.counters["rss_max_after_10"] = maxAfterSettled;
    state.counters["rss_after_last"] = afterLast;
    state.counters["rss_after_close"] = bench::residentMb();
    state.counters["rss_ratio"] = afterSettled > 0 ? maxAfterSettled / afterSettled : 0;
    state.SetLabel("three 24 MP JPEGs, the full frame rendered after each switch");
}
BENCHMARK(BM_DocumentSwitchMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
