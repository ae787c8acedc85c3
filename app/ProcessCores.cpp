/*
 * Counts the cores in the affinity mask, falling back on the hardware thread count, where an
 * unknown 0 becomes 1.
 */
#include "app/ProcessCores.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace lumivant {

int processCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

} // namespace lumivant
