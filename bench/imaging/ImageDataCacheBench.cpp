// One million get/put operations on a full metadata cache. The argument is the capacity: the
// cost per operation must not grow with it. Beside it, the same operations on a plain hash map
// of the same paths: once the paths outgrow the processor's caches both slow down alike, from
// memory latency rather than from work that grows with the number of entries.
#include "imaging/ImageDataCache.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kOperations = 1'000'000;

// Paths drawn from twice the capacity: about half the gets miss and half the puts evict.
struct Workload {
    std::vector<std::string> paths;
    std::vector<std::uint32_t> picks;

    explicit Workload(std::size_t capacity) : picks(kOperations) {
        for (std::size_t i = 0; i < 2 * capacity; ++i) {
            paths.push_back("/Users/someone/Pictures/2024/roll " + std::to_string(i % 97) + "/IMG_" +
                            std::to_string(i) + ".CR3");
        }
        std::mt19937 random(5);
        for (auto& pick : picks) {
            pick = static_cast<std::uint32_t>(random() % paths.size());
        }
    }
};

void BM_ImageDataCacheMillionGetPutWhenFull(benchmark::State& state) {
    const auto capacity = static_cast<std::size_t>(state.range(0));
    const Workload work(capacity);
    const auto& paths = work.paths;
    const auto& picks = work.picks;
    lumivant::ImageDataCache cache(capacity);
    lumivant::ImageDataCache::Entry entry;
    entry.width = 6000;
    entry.height = 4000;
    entry.metadata.make = "Camera Maker";
    entry.metadata.model = "Model 24";
    for (std::size_t i = 0; i < capacity; ++i) {
        cache.put(paths[i], entry);
    }
    for (auto _ : state) {
        std::size_t hits = 0;
        for (int i = 0; i < kOperations; ++i) {
            const std::string& path = paths[picks[i]];
            if (i % 2 == 0) {
                hits += cache.get(path).has_value();
            } else {
                cache.put(path, entry);
            }
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * kOperations);
}

void BM_PlainHashMapMillionFindAssign(benchmark::State& state) {
    const auto capacity = static_cast<std::size_t>(state.range(0));
    const Workload work(capacity);
    std::unordered_map<std::string, int> map;
    map.reserve(4 * capacity);
    for (const std::string& path : work.paths) {
        map.emplace(path, 0);
    }
    for (auto _ : state) {
        std::size_t hits = 0;
        for (int i = 0; i < kOperations; ++i) {
            const auto found = map.find(work.paths[work.picks[i]]);
            if (i % 2 == 0) {
                hits += found->second;
            } else {
                found->second = i;
            }
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * kOperations);
}

// Capacities around the application's 1500.
void capacities(benchmark::internal::Benchmark* bench) {
    for (const int capacity : {15, 150, 1500, 15000, 150000}) {
        bench->Arg(capacity);
    }
    bench->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_ImageDataCacheMillionGetPutWhenFull)->Apply(capacities);
BENCHMARK(BM_PlainHashMapMillionFindAssign)->Apply(capacities);
