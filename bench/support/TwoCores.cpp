/*
 * Narrows the calling thread's affinity mask, which threads and processes it starts later inherit.
 */
#include "support/TwoCores.h"

#include <sched.h>

namespace lumivant::bench {

void keepToTwoCores() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
    cpu_set_t two;
    CPU_ZERO(&two);
    // With cores 3, 5 and 8 allowed, this takes 3 and 5.
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &two);
            ++taken;
        }
    }
    sched_setaffinity(0, sizeof two, &two);
}

} // namespace lumivant::bench
