/*
 * Measures how fast this machine copies memory and expresses kernel times in such copies. The two
 * benchmark passes time a copy per iteration, while the functions returning milliseconds time
 * copies themselves. setTimeCounters divides a benchmark's total by the single-threaded and
 * threaded figures, which are measured at the first request for a size and then kept, so every
 * ratio of that size in a process shares one yardstick.
 */
#include "support/MemoryPass.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace lumivant::bench {

namespace {

void copySlices(const unsigned char* from, unsigned char* to, std::size_t bytes, unsigned threads) {
    std::vector<std::thread> workers;
    workers.reserve(threads);
    // Rounded up so that no tail is lost: 10 bytes over 4 threads give slices of 3, 3, 3 and 1.
    // With 5 bytes the slice is 2 and the fourth thread starts and ends at 5, copying nothing. The
    // thread count must not be zero.
    const std::size_t slice = (bytes + threads - 1) / threads;
    for (unsigned t = 0; t < threads; ++t) {
        const std::size_t begin = std::min(bytes, t * slice);
        const std::size_t end = std::min(bytes, begin + slice);
        workers.emplace_back([=] { std::memcpy(to + begin, from + begin, end - begin); });
    }
    for (auto& worker : workers)
        worker.join();
}

template <typename Copy> double bestMs(std::size_t bytes, Copy copy) {
    // Filling both buffers touches their pages before the clock starts, so page faults stay out of
    // the figure.
    std::vector<unsigned char> from(bytes, 1), to(bytes, 0);
    double best = 1e30;
    for (int i = 0; i < 5; ++i) {
        const auto start = std::chrono::steady_clock::now();
        copy(from.data(), to.data());
        benchmark::DoNotOptimize(to.data());
        const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
        // Other load can only lengthen a copy, so the shortest of the five is the least disturbed.
        best = std::min(best, elapsed.count());
    }
    return best;
}

// Measured once per size and process.
double cachedMs(std::map<std::size_t, double>& cache, std::size_t bytes, double (*measure)(std::size_t)) {
    auto found = cache.find(bytes);
    if (found == cache.end()) found = cache.emplace(bytes, measure(bytes)).first;
    return found->second;
}

} // namespace

unsigned copyThreads() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    // Reached when the affinity can't be read; hardware_concurrency may return 0, and copySlices
    // divides by this count.
    return std::max(1u, std::thread::hardware_concurrency());
}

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

void threadedMemoryPass(benchmark::State& state, std::size_t bytes) {
    std::vector<unsigned char> source(bytes, 1);
    std::vector<unsigned char> target(bytes, 0);
    const unsigned threads = copyThreads();
    for (auto _ : state) {
        // Threads are started and joined in every iteration, so their cost is part of the pass.
        copySlices(source.data(), target.data(), bytes, threads);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
    state.SetLabel(std::to_string(threads) + " threads");
}

double memoryPassMs(std::size_t bytes) {
    static std::map<std::size_t, double> cache;
    return cachedMs(cache, bytes, [](std::size_t n) {
        return bestMs(n, [n](const unsigned char* from, unsigned char* to) { std::memcpy(to, from, n); });
    });
}

double threadedMemoryPassMs(std::size_t bytes) {
    // A cache apart from the single-threaded one, since the key holds only the size.
    static std::map<std::size_t, double> cache;
    return cachedMs(cache, bytes, [](std::size_t n) {
        return bestMs(n, [n](const unsigned char* from, unsigned char* to) { copySlices(from, to, n, copyThreads()); });
    });
}

double freshMemoryPassMs(std::size_t bytes) {
    std::vector<unsigned char> source(bytes, 1);
    const auto start = std::chrono::steady_clock::now();
    // Allocated inside the timed span and left uninitialised, so the copy is the first to touch
    // the memory; make_unique would zero it beforehand.
    std::unique_ptr<unsigned char[]> target(new unsigned char[bytes]);
    std::memcpy(target.get(), source.data(), bytes);
    benchmark::DoNotOptimize(target.get());
    benchmark::ClobberMemory();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void setTimeCounters(benchmark::State& state, double total_ms, std::size_t image_bytes, const std::string& prefix) {
    state.counters[prefix + "ms"] = meanOverIterations(total_ms);
    // With 300 ms over 10 iterations and a pass of 15 ms, 300 / 15 = 20 is averaged to 2 passes.
    state.counters[prefix + "x_memory_pass"] = meanOverIterations(total_ms / memoryPassMs(image_bytes));
    state.counters[prefix + "x_threaded_copy"] = meanOverIterations(total_ms / threadedMemoryPassMs(image_bytes));
}

} // namespace lumivant::bench
