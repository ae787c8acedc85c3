// Start-up loading of a large preset collection, sorting the presets panel's list, and the
// product defaults that every new image and every tool reset builds.
#include "state/presets/PresetFile.h"
#include "state/presets/PresetsManager.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace lumivant;

// 1,000 preset files of varied captions, written once per process.
const std::string& presetFolder() {
    static const std::string folder = [] {
        // The process id keeps benchmark processes running at the same time out of each other's
        // folders.
        const fs::path dir = fs::temp_directory_path() / ("lumivant-bench-presets-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        PresetEntry record = preset_file::fromState(State::defaults());
        for (int i = 0; i < 1000; ++i) {
            // 7919 shares no factor with 1000, so each number from 0 to 999 appears once, in
            // scattered order: i = 1 gives "Look 919", i = 2 "Look 838" and i = 10 "Original190".
            // Sorting by name therefore has real work to do.
            record.caption = (i % 10 == 0 ? "Original" : "Look ") + std::to_string(i * 7919 % 1000);
            // Every time has ten digits, so comparing them as text or as numbers gives the same
            // order.
            record.time = std::to_string(1765000000 + i);
            record.state.grain_options.amount.value = static_cast<float>(i % 100);
            preset_file::write(record, (dir / (std::to_string(i) + ".lvpreset")).string());
        }
        return dir.string();
    }();
    return folder;
}

void BM_LoadThousandPresets(benchmark::State& state) {
    const std::string& folder = presetFolder();
    // The other two paths name a subfolder that presetFolder() does not create.
    PresetsManager manager(folder, folder + "/none", folder + "/none");
    for (auto _ : state) {
        // A fresh list per iteration, so presets never pile up from one load to the next.
        PresetsState list;
        manager.loadPresetFolder(list, PresetsManager::brandedKind, folder);
        benchmark::DoNotOptimize(list.size());
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_LoadThousandPresets)->Unit(benchmark::kMillisecond);

void BM_SortThousandPresets(benchmark::State& state) {
    const std::string& folder = presetFolder();
    PresetsManager manager(folder, folder + "/none", folder + "/none");
    PresetsState loaded;
    manager.loadPresetFolder(loaded, PresetsManager::brandedKind, folder);
    const char* keys[] = {"name_ascending", "name_descending", "date_ascending", "date_descending"};
    std::size_t k = 0;
    for (auto _ : state) {
        // Each sort starts from the loaded order; sorting one list repeatedly would measure input
        // that is already arranged. The copy is part of the measured time.
        PresetsState list = loaded; // copies pointers, never edit states
        // Takes the four orders in turn, so the reported time is a mean across them.
        PresetsManager::sortPresets(list, keys[k++ % 4]);
        benchmark::DoNotOptimize(list.entries().data());
    }
}
BENCHMARK(BM_SortThousandPresets)->Unit(benchmark::kMicrosecond);

void BM_StateDefaults(benchmark::State& state) {
    for (auto _ : state) {
        State defaults = State::defaults();
        benchmark::DoNotOptimize(&defaults);
    }
}
// Fixes the count at 100 constructions instead of letting the library choose it.
BENCHMARK(BM_StateDefaults)->Iterations(100)->Unit(benchmark::kMicrosecond);

} // namespace
