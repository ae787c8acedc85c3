#pragma once
// A stage body timed to its end, with the fresh memory the process touched meanwhile.
#include "StageReport.h"
#include "app/LargeMemory.h"

#include <fmt/format.h>

#include <sys/resource.h>

#include <string>
#include <utility>

namespace lumivant::export_timing {

inline long pageFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// A stage body returns its note; the stage is timed around it, and the large buffers it mapped
// afresh (each of their pages zeroed by the kernel on its first write) and the process's page
// faults in it (a huge page counts once) are counted: the whole process's, also what ran beside it.
template <class Body> Stage timed(std::string name, Body&& body) {
    const std::uint64_t mapped = large_memory_mapped_bytes();
    const long faults = pageFaults();
    const std::uint64_t start = steadyNowNs();
    std::string note = body();
    const double ms = millisecondsSince(start);
    std::string memory = fmt::format("{} MB of large buffers mapped, {} page faults",
                                     (large_memory_mapped_bytes() - mapped) >> 20, pageFaults() - faults);
    return Stage{std::move(name), ms, std::move(note), std::move(memory)};
}

} // namespace lumivant::export_timing
