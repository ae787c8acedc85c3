// The machine's plain memory bandwidth, the yardstick of every kernel benchmark.
#include "support/MemoryPass.h"

static void BM_MemoryPass_24MpRgbaFloat(benchmark::State& state) {
    lumivant::bench::memoryPass(state, lumivant::bench::kBytes24MpRgbaFloat);
}
BENCHMARK(BM_MemoryPass_24MpRgbaFloat)->Unit(benchmark::kMillisecond);
