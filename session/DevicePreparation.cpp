#include "session/DevicePreparation.h"

#include <algorithm>

namespace lumivant {

PreparationStep nextStep(PreparationStep step, PreparationEvent event) {
    using S = PreparationStep;
    using E = PreparationEvent;
    if (step == S::done || step == S::noRoom || step == S::stopped) {
        return step;
    }
    if (step == S::sharesFailed) { // the owner would compile the failed shares at first use
        return event == E::noRoom ? S::noRoom : step;
    }
    if (event == E::stop) return S::stopped;
    if (event == E::noRoom) return S::noRoom;
    switch (step) {
    case S::helpersBuild:
        if (event == E::programBuilt) return S::ownerBuilds;
        if (event == E::noHelperBuilt) return S::compilesHere;
        break;
    case S::ownerBuilds:
        if (event == E::ownerBuilt) return S::helpersCompile;
        break;
    case S::helpersCompile:
        if (event == E::firstPicture) return S::restCompiles;
        break;
    case S::restCompiles:
        if (event == E::allEnded) return S::done;
        if (event == E::helperFailed) return S::sharesFailed;
        break;
    case S::compilesHere:
        if (event == E::allEnded) return S::done;
        break;
    default:
        break;
    }
    return step;
}

bool waitWindowStands(PreparationStep step) {
    return step == PreparationStep::helpersBuild || step == PreparationStep::ownerBuilds ||
           step == PreparationStep::helpersCompile || step == PreparationStep::compilesHere;
}

bool compilersReleased(bool ownerBuilt, bool programBuilt, bool aHelperEnded) {
    return ownerBuilt || (aHelperEnded && !programBuilt);
}

bool helperWaitsForInput(bool builder, HelperWork work) { return !(builder && work == HelperWork::build); }

std::size_t kernelCompilerCount(std::size_t cores) {
    const std::size_t least = std::clamp<std::size_t>(cores, 1, 4);
    return std::clamp(cores / 2, least, kMostKernelCompilers);
}

CompilerPriority kernelCompilerPriority(const CompilerWaiters& waiters) {
    if (!waiters.firstPictureReady || waiters.waitingForAll > 0) {
        return CompilerPriority::normal;
    }
    return CompilerPriority::background;
}

int niceOf(CompilerPriority priority) { return priority == CompilerPriority::background ? kBackgroundCompilerNice : 0; }

} // namespace lumivant
