// Cost of the patch repository's images: checking, grouping and shuffling the 1,600 built-in
// damage images into three bundles (what the first damage stage of a process waits for; listing
// the kinds, init_patch_repository, decodes nothing).
#include "overscan/DamageImages.h"
#include "overscan/GateRepository.h"
#include "overscan/PatchBundle.h"
#include "overscan/PatchRepository.h"
#include "support/MemoryPass.h"

#include <benchmark/benchmark.h>

namespace {

void BM_PatchRepositoryBuild(benchmark::State& state) {
    for (auto _ : state) {
        auto repository = lumivant::impl::patch_repo_impl::instance();
        for (const auto id : repository->filter({})) {
            benchmark::DoNotOptimize(repository->find(id)->sizes());
        }
    }
}
BENCHMARK(BM_PatchRepositoryBuild)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GateRepositoryBuild(benchmark::State& state) {
    for (auto _ : state) {
        auto repository = lumivant::impl::gate_repo_impl::instance();
        benchmark::DoNotOptimize(repository);
    }
}
BENCHMARK(BM_GateRepositoryBuild)->Unit(benchmark::kMicrosecond);

// A plain copy of the encoded damage images, the bytes the bundles copy.
void BM_DamageBytesMemoryPass(benchmark::State& state) {
    std::size_t bytes = 0;
    for (const auto* set : {&lumivant::dustPatchImages(), &lumivant::hairsPatchImages(), &lumivant::scratchesPatchImages()}) {
        for (const auto image : *set) {
            bytes += image.size();
        }
    }
    lumivant::bench::memoryPass(state, bytes);
}
BENCHMARK(BM_DamageBytesMemoryPass)->Unit(benchmark::kMicrosecond);

} // namespace
