#include "support/MemoryPass.h"

#include <cstring>
#include <vector>

namespace lumivant::bench {

void memoryPass(benchmark::State& state, std::size_t bytes) {
    std::vector<unsigned char> source(bytes, 1);
    std::vector<unsigned char> target(bytes, 0);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), bytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

} // namespace lumivant::bench
