#pragma once
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

namespace lumivant::bench {

// Bytes of one 24-megapixel RGBA float image (6000 x 4000 x 4 x 4).
inline constexpr std::size_t kBytes24MpRgbaFloat = std::size_t{6000} * 4000 * 4 * sizeof(float);

// Byte counts: a memory pass over N bytes (a copy: N read, N written) reports N bytes processed,
// so a benchmark reports its reads plus writes halved, and a pointwise pass over an image reports
// the image's bytes, as the memory pass over it does.

// A plain read-and-write pass (memcpy on one thread) over `bytes`: the memory-bandwidth yardstick
// of a pointwise kernel over the same bytes.
void memoryPass(benchmark::State& state, std::size_t bytes);
// The same copy split over copyThreads() threads: what the whole machine moves.
void threadedMemoryPass(benchmark::State& state, std::size_t bytes);
// The threads of the threaded pass: the CPUs this process may run on (taskset limits them).
unsigned copyThreads();

// Best of a few passes, in milliseconds, for ratio counters: one thread, and copyThreads().
double memoryPassMs(std::size_t bytes);
double threadedMemoryPassMs(std::size_t bytes);
// One single-threaded pass into newly allocated memory, in milliseconds: the pass plus the page
// faults that every fresh allocation of that size (a device image or buffer on a CPU device) costs.
double freshMemoryPassMs(std::size_t bytes);

// A counter averaged over the iterations: give it the sum of the iterations' values, and it reports
// their mean (what the reported time is).
inline benchmark::Counter meanOverIterations(double sum) {
    return benchmark::Counter(sum, benchmark::Counter::kAvgIterations);
}

// Counters of a benchmark whose iterations took `total_ms` together, over an image of
// `image_bytes`: "ms" (the mean per iteration) and that mean in memory passes over the image,
// single-threaded ("x_memory_pass") and threaded ("x_threaded_copy"); each name after `prefix`.
void setTimeCounters(benchmark::State& state, double total_ms, std::size_t image_bytes, const std::string& prefix = {});

} // namespace lumivant::bench
