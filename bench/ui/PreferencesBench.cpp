// The preferences dialog on two cores (offscreen): opening it on the Processing page, made, shown
// and drawn once with the device list read from the device manager (wanted: 300 ms or less; the
// counter "first_open_ms" is the process's first opening, before the style has cached anything), and
// one click on a check box, which stores the setting and writes the three settings files, each
// to a temporary name renamed over the old one (wanted: 20 ms or less); opening it on the keyboard
// shortcuts page with the shipped list (wanted: 100 ms or less) and refusing a 2 MiB list. The settings live in a
// private temporary data folder; the device manager is made (and its program built or loaded)
// before the first iteration, as start-up does.
#include "app/Paths.h"
#include "commands/CommandContainer.h"
#include "commands/handlers/CommandTables.h"
#include "gpu/opencl/Program.h"
#include "session/DeviceManager.h"
#include "ui/SettingsDialog.h"
#include "ui/HotkeyListWidget.h"
#include "ui/SettingsPages.h"
#include "ui/widgets/ComboBox.h"
#include "ui/widgets/StyleSheet.h"

#include "support/OffscreenApplication.h"
#include "support/TempFolder.h"
#include "support/TwoCores.h"

#include <QApplication>
#include <QCheckBox>
#include <QTableWidget>
#include <QTest>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

using namespace lumivant;
namespace fs = std::filesystem;

void startUp() {
    static const bool started = [] {
        bench::keepToTwoCores();
        const std::string home = bench::freshFolder("lumivant-bench-preferences").string();
        ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        bench::makeOffscreenApplication("bench_ui_preferences");
        loadAppStyleSheet();
        qApp->setStyleSheet(appStyleSheet());
        CommandContainer::installTables(commands::addAllCommandsTo);
        const fs::path programs = fs::temp_directory_path() / "lumivant-bench-gpu-cache";
        fs::create_directories(programs);
        opencl::set_program_cache_dir(programs.string());
        if (!DeviceManager::instance().hasSavedDevice()) throw std::runtime_error("no OpenCL device");
        DeviceManager::instance().waitForPreparation(); // measured runs do not share the cores with it
        return true;
    }();
    (void)started;
}

void BM_OpenPreferencesOnTheProcessingPage(benchmark::State& state) {
    startUp();
    int listed = 0;
    static double firstOpenMs = -1.0; // the process's first dialog: nothing of the style cached yet
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        SettingsDialog dialog(nullptr, QStringLiteral("Processing"));
        dialog.show();
        QApplication::processEvents(); // laid out, the page's values loaded, drawn
        listed = dialog.findChild<Section_GPU*>()->deviceCombo()->count();
        if (firstOpenMs < 0.0)
            firstOpenMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        dialog.close();
        state.ResumeTiming();
    }
    state.counters["devices_listed"] = listed;
    state.counters["first_open_ms"] = firstOpenMs;
}
BENCHMARK(BM_OpenPreferencesOnTheProcessingPage)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The keyboard shortcuts page: the dialog opened on it, its list read from the shipped file and
// shown (wanted: 100 ms or less), beside reading a list too large to show, which is refused.
void BM_OpenPreferencesOnTheKeyboardShortcutsPage(benchmark::State& state) {
    startUp();
    // The benchmarks' bundle folder holds no resources: the shipped list is put where the page reads.
    fs::create_directories(paths::configDir());
    fs::copy_file(LUMIVANT_SHIPPED_HOTKEYS, paths::configDir() + "/hotkeys.txt", fs::copy_options::overwrite_existing);
    int rows = 0;
    for (auto _ : state) {
        SettingsDialog dialog(nullptr, QStringLiteral("Keyboard Shortcuts"));
        dialog.show();
        QApplication::processEvents();
        rows = dialog.findChild<HotkeyListWidget*>()->table()->rowCount();
        state.PauseTiming();
        dialog.close();
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
    if (rows == 0) state.SkipWithError("the shipped list was not shown");
}
BENCHMARK(BM_OpenPreferencesOnTheKeyboardShortcutsPage)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_RefuseA2MiBShortcutList(benchmark::State& state) {
    startUp();
    const fs::path large = bench::freshFolder("lumivant-bench-hotkeys") / "hotkeys.txt";
    {
        std::ofstream out(large);
        for (int i = 0; out.tellp() < 2 * 1024 * 1024; ++i) out << "Browser | ctrl + " << i << " | Command " << i << "\n";
    }
    HotkeyListWidget list;
    for (auto _ : state) {
        if (list.loadFile(QString::fromStdString(large.string()))) state.SkipWithError("a 2 MiB list was read");
    }
}
BENCHMARK(BM_RefuseA2MiBShortcutList)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_ToggleABoxWritesTheSettingsFiles(benchmark::State& state) {
    startUp();
    SettingsDialog dialog(nullptr, QStringLiteral("Experimental"));
    dialog.show();
    QApplication::processEvents();
    QCheckBox* box = nullptr;
    for (QCheckBox* candidate : dialog.findChildren<QCheckBox*>())
        if (candidate->text() == QStringLiteral("Show Waveform")) box = candidate;
    if (box == nullptr) throw std::runtime_error("no \"Show Waveform\" box");
    int clicks = 0;
    QObject::connect(box, &QCheckBox::clicked, box, [&] { ++clicks; });
    for (auto _ : state) {
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
    }
    // One stored change per iteration, and the file it went to.
    state.counters["clicks_per_iteration"] = static_cast<double>(clicks) / static_cast<double>(state.iterations());
    state.counters["settings_bytes"] = static_cast<double>(fs::file_size(paths::settingsFile()));
}
BENCHMARK(BM_ToggleABoxWritesTheSettingsFiles)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(50)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace
