// The machine's plain memory bandwidth, the yardstick of every kernel benchmark: one thread, and
// every CPU the process may use.
#include "support/MemoryPass.h"

static void BM_MemoryPass_24MpRgbaFloat(benchmark::State& state) {
    lumivant::bench::memoryPass(state, lumivant::bench::kBytes24MpRgbaFloat);
}
BENCHMARK(BM_MemoryPass_24MpRgbaFloat)->Unit(benchmark::kMillisecond);

static void BM_ThreadedMemoryPass_24MpRgbaFloat(benchmark::State& state) {
    lumivant::bench::threadedMemoryPass(state, lumivant::bench::kBytes24MpRgbaFloat);
}
BENCHMARK(BM_ThreadedMemoryPass_24MpRgbaFloat)->Unit(benchmark::kMillisecond)->UseRealTime();
