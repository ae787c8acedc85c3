// The first start's device preparation as tables: its steps' transitions, when the wait window
// stands, when the compilers are released and when a helper waits for its input; how many compilers
// start for the cores, and their priority for who waits for them.
#include "session/DevicePreparation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>

using namespace lumivant;

namespace {

using S = PreparationStep;
using E = PreparationEvent;

constexpr S kSteps[] = {S::helpersBuild, S::othersBuild, S::ownerBuilds, S::helpersCompile, S::restCompiles,
                        S::compilesHere, S::done,        S::sharesFailed, S::noRoom,         S::failed,
                        S::stopped};
constexpr E kEvents[] = {E::programBuilt, E::helperEnded, E::noHelperBuilt, E::ownerBuilt, E::ownerFailed,
                         E::firstPicture, E::allEnded,    E::helperFailed,  E::noRoom,     E::stop};

// Every (step, event) pair: the ones a step awaits lead on, every other one is refused (nothing), so
// the manager cannot act on an event its step does not expect.
TEST(DevicePreparation, EachStepGoesOnOnlyWithTheEventItAwaits) {
    const struct {
        S step;
        E event;
        S next;
    } awaited[] = {
        // The way through.
        {S::helpersBuild, E::programBuilt, S::ownerBuilds},
        {S::ownerBuilds, E::ownerBuilt, S::helpersCompile},
        {S::helpersCompile, E::firstPicture, S::restCompiles},
        {S::restCompiles, E::allEnded, S::done},
        // The builder (or another helper) died before the program was built: the others build it.
        {S::helpersBuild, E::helperEnded, S::othersBuild},
        {S::othersBuild, E::programBuilt, S::ownerBuilds},
        // ... and they died too: the owner compiles everything.
        {S::othersBuild, E::noHelperBuilt, S::compilesHere},
        {S::compilesHere, E::allEnded, S::done},
        // A helper died after the build.
        {S::restCompiles, E::helperFailed, S::sharesFailed},
        // The owner's build failed.
        {S::ownerBuilds, E::ownerFailed, S::failed},
        {S::compilesHere, E::ownerFailed, S::failed},
        // No room where the owner would build or compile.
        {S::ownerBuilds, E::noRoom, S::noRoom},
        {S::compilesHere, E::noRoom, S::noRoom},
        {S::restCompiles, E::noRoom, S::noRoom}, // failed shares would compile here at first use
        // The exit, from every step under way.
        {S::helpersBuild, E::stop, S::stopped},
        {S::othersBuild, E::stop, S::stopped},
        {S::ownerBuilds, E::stop, S::stopped},
        {S::helpersCompile, E::stop, S::stopped},
        {S::restCompiles, E::stop, S::stopped},
        {S::compilesHere, E::stop, S::stopped},
    };
    for (const S step : kSteps) {
        for (const E event : kEvents) {
            std::optional<S> expected;
            for (const auto& a : awaited) {
                if (a.step == step && a.event == event) expected = a.next;
            }
            EXPECT_EQ(nextStep(step, event), expected)
                << "step " << static_cast<int>(step) << ", event " << static_cast<int>(event);
        }
    }
}

TEST(DevicePreparation, EveryStepHasItsRulesOnce) {
    for (const S step : kSteps) {
        EXPECT_EQ(std::count_if(std::begin(kPreparationSteps), std::end(kPreparationSteps),
                                [&](const PreparationStepRules& rules) { return rules.step == step; }),
                  1)
            << "step " << static_cast<int>(step);
    }
}

TEST(DevicePreparation, TheWaitWindowStandsUntilTheFirstPictureIsCompiled) {
    const struct {
        S step;
        bool stands;
    } cases[] = {
        {S::helpersBuild, true}, {S::othersBuild, true},   {S::ownerBuilds, true}, {S::helpersCompile, true},
        {S::compilesHere, true}, {S::restCompiles, false}, {S::done, false},       {S::sharesFailed, false},
        {S::noRoom, false},      {S::failed, false},       {S::stopped, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(waitWindowStands(c.step), c.stands) << "step " << static_cast<int>(c.step);
    }
}

TEST(DevicePreparation, TheCompilersAreReleasedByTheOwnersBuildOrByABuildNobodyElseMakes) {
    const struct {
        S step;
        bool released;
    } cases[] = {
        {S::helpersBuild, false},  // the builder builds
        {S::ownerBuilds, false},   // the owner builds its own: no compile may fill the disk under it
        {S::othersBuild, true},    // a helper died first: the others build it
        {S::helpersCompile, true}, {S::restCompiles, true}, {S::compilesHere, true},
        {S::done, true},           {S::stopped, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compilersReleased(c.step), c.released) << "step " << static_cast<int>(c.step);
    }
}

TEST(DevicePreparation, OnlyTheBuildersBuildGoesAheadOfTheHelpersInput) {
    EXPECT_FALSE(helperWaitsForInput(true, HelperWork::build));
    EXPECT_TRUE(helperWaitsForInput(true, HelperWork::compile));
    EXPECT_TRUE(helperWaitsForInput(false, HelperWork::build));
    EXPECT_TRUE(helperWaitsForInput(false, HelperWork::compile));
}

TEST(DevicePreparation, HalfTheCoresCompileFourAtLeast) {
    const struct {
        std::size_t cores;
        std::size_t expected;
    } cases[] = {
        {0, 1}, // the cores unknown
        {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 4}, {6, 4}, {8, 4}, {9, 4}, {10, 5}, {15, 7}, {16, 8},
        {17, 8}, {64, 8}, // at most the most
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kernelCompilerCount(c.cores), c.expected) << c.cores << " cores";
    }
}

TEST(DevicePreparation, TheCompilersPriorityFollowsWhoWaitsForTheKernels) {
    const struct {
        const char* what;
        CompilerWaiters waiters;
        CompilerPriority expected;
    } cases[] = {
        {"the wait window is up", {.firstPictureReady = false, .waitingForAll = 0}, CompilerPriority::normal},
        {"an export waits from the start", {.firstPictureReady = false, .waitingForAll = 1}, CompilerPriority::normal},
        {"the first picture is in, nobody waits", {.firstPictureReady = true, .waitingForAll = 0},
         CompilerPriority::background},
        {"the first picture is in, an export waits", {.firstPictureReady = true, .waitingForAll = 1},
         CompilerPriority::normal},
        {"the first picture is in, two wait", {.firstPictureReady = true, .waitingForAll = 2}, CompilerPriority::normal},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kernelCompilerPriority(c.waiters), c.expected) << c.what;
    }
    EXPECT_EQ(niceOf(CompilerPriority::normal), 0);
    EXPECT_GT(niceOf(CompilerPriority::background), niceOf(CompilerPriority::normal));
}

} // namespace
