// The first start's device preparation, cold: each repetition runs bench_startup_first_preparation_run
// in a process of its own over fresh folders (driver kernel folder, program cache, homes), so the
// program is built and every first render's kernel compiled by the real kernel compilers
// (lumivant-kernels) as on a machine that never ran the program. "first_s" is the time to the first
// picture's kernels (the wait window closes), "all_s" to every kernel of the first renders; the
// iteration time is "all_s". Run under taskset -c 0,1 for the two-core figure (the run and its
// helpers inherit the affinity); the machine's load skews both, so take medians of several
// repetitions at a quiet moment.
#include "support/TempFolder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

using namespace lumivant;

struct Times {
    double first = 0;
    double all = 0;
};

Times runOnce() {
    const bench::OwnedFolder root("lumivant-bench-first-preparation");
    const std::string command = std::string("'") + LUMIVANT_FIRST_PREPARATION_RUN + "' '" + root.path().string() + "'";
    FILE* run = ::popen(command.c_str(), "r");
    if (run == nullptr) throw std::runtime_error("the run could not be started");
    Times times;
    int read = 0;
    char line[512];
    while (std::fgets(line, sizeof line, run) != nullptr) { // the log's lines come first
        if (read != 2) read = std::sscanf(line, "first %lf all %lf", &times.first, &times.all);
    }
    if (::pclose(run) != 0 || read != 2) throw std::runtime_error("the preparation failed");
    return times;
}

void BM_ColdFirstPreparation(benchmark::State& state) {
    for (auto _ : state) {
        try {
            const Times times = runOnce();
            state.SetIterationTime(times.all);
            state.counters["first_s"] = times.first;
            state.counters["all_s"] = times.all;
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
    }
}
BENCHMARK(BM_ColdFirstPreparation)->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);

} // namespace
