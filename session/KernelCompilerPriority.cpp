#include "session/KernelCompilerPriority.h"

namespace lumivant {

CompilerPriority kernelCompilerPriority(const CompilerWaiters& waiters) {
    if (!waiters.firstPictureReady || waiters.waitingForAll > 0) {
        return CompilerPriority::normal;
    }
    return CompilerPriority::background;
}

int niceOf(CompilerPriority priority) { return priority == CompilerPriority::background ? kBackgroundCompilerNice : 0; }

} // namespace lumivant
