// A film-filter-like chain: 20 pointwise kernels over a 24-megapixel rgba32float texture, run
// through Filter (ping/pong, last item into the destination). Reported per kernel pass beside a
// plain memcpy of the same bytes, on one thread and on every thread: a pointwise pass reads and
// writes every byte once, so the ratios show how far a kernel is from the memory limit.
#include "gpu/Filter.h"
#include "support/BenchQueue.h"
#include "support/MemoryPass.h"

#include <CL/cl.h>

#include <chrono>
#include <vector>

namespace {

using namespace lumivant;

constexpr int kPasses = 20;
constexpr std::uint64_t kWidth = 6000;
constexpr std::uint64_t kHeight = 4000;

class Pointwise : public Kernel {
public:
    explicit Pointwise(const void* queue)
        : Kernel(queue, "kernel_bench_pointwise", nullptr, nullptr, false, "bench/gpu/kernels/bench_kernels.cl") {}
    void setup(CommandEncoder& encoder) override { encoder.bind(1.0001f, 0.0f); }
};

void BM_FilterChain20Pointwise_24MpRgbaFloat(benchmark::State& state) {
    const void* queue = bench::benchQueue();
    TextureDesc desc;
    desc.width = kWidth;
    desc.height = kHeight;
    std::vector<float> pixels(kWidth * kHeight * 4, 0.5f);
    auto source = TextureHolder::Make(queue, desc, pixels.data());
    auto destination = TextureHolder::Make(queue, desc);
    Filter filter(queue, source, destination);
    for (int i = 0; i < kPasses; ++i) {
        filter.add(std::make_shared<Pointwise>(queue));
    }
    auto* commandQueue = static_cast<cl_command_queue>(const_cast<void*>(queue));
    filter.process(); // first enqueue compiles the kernel's machine code
    clFinish(commandQueue);
    double total_ms = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        filter.process();
        clFinish(commandQueue);
        const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count() / 1000.0);
        total_ms += elapsed.count();
    }
    // Per pass: the mean time, and in memory passes over the image (one thread, every thread).
    bench::setTimeCounters(state, total_ms / kPasses, bench::kBytes24MpRgbaFloat, "pass_");
    // Each pass reads and writes the image once: one memory pass of bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPasses *
                            static_cast<int64_t>(bench::kBytes24MpRgbaFloat));
}
BENCHMARK(BM_FilterChain20Pointwise_24MpRgbaFloat)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_MemoryPass_24MpRgbaFloat(benchmark::State& state) {
    bench::memoryPass(state, bench::kBytes24MpRgbaFloat);
}
BENCHMARK(BM_MemoryPass_24MpRgbaFloat)->Unit(benchmark::kMillisecond);

void BM_ThreadedMemoryPass_24MpRgbaFloat(benchmark::State& state) {
    bench::threadedMemoryPass(state, bench::kBytes24MpRgbaFloat);
}
BENCHMARK(BM_ThreadedMemoryPass_24MpRgbaFloat)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
