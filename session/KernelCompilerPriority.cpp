/*
 * Turns a core count into a number of compilers, and who waits into a nice value, keeping no
 * state.
 */
#include "session/KernelCompilerPriority.h"

#include <algorithm>

namespace lumivant {

std::size_t kernelCompilerCount(std::size_t cores) {
    // Floor for the halving below: 0 cores give 1, 3 give 3, 6 give 4, 12 give 6.
    const std::size_t least = std::clamp<std::size_t>(cores, 1, 4);
    return std::clamp(cores / 2, least, kMostKernelCompilers);
}

bool builderLeads(std::size_t compilers) { return compilers >= 3; }

CompilerPriority kernelCompilerPriority(const CompilerWaiters& waiters) {
    if (!waiters.firstPictureReady || waiters.waitingForAll > 0) {
        return CompilerPriority::normal;
    }
    return CompilerPriority::background;
}

int niceOf(CompilerPriority priority) { return priority == CompilerPriority::background ? kBackgroundCompilerNice : 0; }

} // namespace lumivant
