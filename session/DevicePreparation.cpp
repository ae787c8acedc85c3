/*
 * Answers the questions about a step by looking it up in the header's two tables, so a change of
 * plan is mostly a change of rows. nextStep only computes the step an event leads to and stores
 * nothing; the caller keeps the current step and passes it in each time. The compiler count and
 * priority depend on their arguments alone.
 */
#include "session/DevicePreparation.h"

#include <algorithm>
#include <iterator>

namespace lumivant {

namespace {

// The search result is dereferenced unchecked, so every PreparationStep needs its row in
// kPreparationSteps.
const PreparationStepRules& rulesOf(PreparationStep step) {
    return *std::find_if(std::begin(kPreparationSteps), std::end(kPreparationSteps),
                         [&](const PreparationStepRules& rules) { return rules.step == step; });
}

} // namespace

// Relies on the enum's order: steps under way stand before done, the ends from done on.
bool preparationEnded(PreparationStep step) { return step >= PreparationStep::done; }

std::optional<PreparationStep> nextStep(PreparationStep step, PreparationEvent event) {
    if (preparationEnded(step)) {
        return std::nullopt;
    }
    // Tested after the ends, so a stop that comes late leaves a finished preparation's result as
    // it was.
    if (event == PreparationEvent::stop) {
        return PreparationStep::stopped;
    }
    for (const PreparationTransition& transition : kPreparationTransitions) {
        if (transition.from == step && transition.event == event) {
            return transition.to;
        }
    }
    return std::nullopt;
}

bool waitWindowStands(PreparationStep step) { return rulesOf(step).waitWindow; }

bool compilersReleased(PreparationStep step) { return rulesOf(step).compilersReleased; }

bool helperWaitsForInput(bool builder, HelperWork work) {
    const bool buildsBeforeRelease =
        std::any_of(std::begin(kPreparationSteps), std::end(kPreparationSteps), [](const PreparationStepRules& rules) {
            return rules.builderBuilds && !rules.compilersReleased;
        });
    return !(builder && work == HelperWork::build && buildsBeforeRelease);
}

std::size_t kernelCompilerCount(std::size_t cores) {
    // The lower bound follows small machines: 0 cores give 1 compiler, 2 give 2, 6 give 4 (half
    // would be 3), 12 give 6, 32 give 8.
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
