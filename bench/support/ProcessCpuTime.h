#pragma once
// Processor seconds of every thread of the process (the driver's workers included): on a shared
// machine the work of a benchmark shows here even when the wall clock waits for other processes.
#include <sys/resource.h>

namespace lumivant::bench {

inline double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec);
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace lumivant::bench
