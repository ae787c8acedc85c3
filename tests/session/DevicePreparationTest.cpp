// The first start's device preparation as tables: its steps' transitions, when the wait window
// stands, when the compilers are released and when a helper waits for its input; how many compilers
// start for the cores, and their priority for who waits for them.
#include "session/DevicePreparation.h"

#include <gtest/gtest.h>

#include <string>

using namespace lumivant;

namespace {

using S = PreparationStep;
using E = PreparationEvent;

TEST(DevicePreparation, EachStepGoesOnOnlyWithTheEventItAwaits) {
    const struct {
        S step;
        E event;
        S expected;
    } cases[] = {
        // The way through.
        {S::helpersBuild, E::programBuilt, S::ownerBuilds},
        {S::ownerBuilds, E::ownerBuilt, S::helpersCompile},
        {S::helpersCompile, E::firstPicture, S::restCompiles},
        {S::restCompiles, E::allEnded, S::done},
        // The builder died before the program was built, the others too.
        {S::helpersBuild, E::noHelperBuilt, S::compilesHere},
        {S::compilesHere, E::allEnded, S::done},
        // A helper died after the build.
        {S::restCompiles, E::helperFailed, S::sharesFailed},
        // No room, and the exit, from every step under way.
        {S::helpersBuild, E::noRoom, S::noRoom},
        {S::ownerBuilds, E::noRoom, S::noRoom},
        {S::compilesHere, E::noRoom, S::noRoom},
        {S::restCompiles, E::noRoom, S::noRoom},
        {S::sharesFailed, E::noRoom, S::noRoom}, // their kernels would compile here at first use
        {S::helpersBuild, E::stop, S::stopped},
        {S::ownerBuilds, E::stop, S::stopped},
        {S::helpersCompile, E::stop, S::stopped},
        {S::restCompiles, E::stop, S::stopped},
        {S::compilesHere, E::stop, S::stopped},
        // No step is skipped: the compilers never compile before the owner's build, the window never
        // closes before the first picture.
        {S::helpersBuild, E::ownerBuilt, S::helpersBuild},
        {S::helpersBuild, E::firstPicture, S::helpersBuild},
        {S::ownerBuilds, E::firstPicture, S::ownerBuilds},
        {S::ownerBuilds, E::allEnded, S::ownerBuilds},
        {S::helpersCompile, E::allEnded, S::helpersCompile},
        {S::helpersCompile, E::helperFailed, S::helpersCompile},
        {S::compilesHere, E::firstPicture, S::compilesHere},
        // An end stays the end.
        {S::done, E::stop, S::done},
        {S::sharesFailed, E::stop, S::sharesFailed},
        {S::noRoom, E::programBuilt, S::noRoom},
        {S::stopped, E::allEnded, S::stopped},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nextStep(c.step, c.event), c.expected)
            << "step " << static_cast<int>(c.step) << ", event " << static_cast<int>(c.event);
    }
}

TEST(DevicePreparation, TheWaitWindowStandsUntilTheFirstPictureIsCompiled) {
    const struct {
        S step;
        bool stands;
    } cases[] = {
        {S::helpersBuild, true},  {S::ownerBuilds, true}, {S::helpersCompile, true}, {S::compilesHere, true},
        {S::restCompiles, false}, {S::done, false},       {S::sharesFailed, false},  {S::noRoom, false},
        {S::stopped, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(waitWindowStands(c.step), c.stands) << "step " << static_cast<int>(c.step);
    }
}

TEST(DevicePreparation, TheCompilersAreReleasedByTheOwnersBuildOrByABuildNobodyElseMakes) {
    const struct {
        bool ownerBuilt;
        bool programBuilt;
        bool aHelperEnded;
        bool released;
    } cases[] = {
        {false, false, false, false}, // the builder builds
        {false, true, false, false},  // the owner builds its own
        {false, true, true, false},   // a helper died after the build: the owner still builds
        {false, false, true, true},   // the builder died first: the others build it
        {true, true, false, true},    {true, true, true, true}, {true, false, true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compilersReleased(c.ownerBuilt, c.programBuilt, c.aHelperEnded), c.released)
            << "owner built " << c.ownerBuilt << ", program built " << c.programBuilt << ", a helper ended "
            << c.aHelperEnded;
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
