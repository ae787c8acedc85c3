// How many kernel compilers start, as a table of cores; whether the builder leads, as a table of
// compilers; their priority as a table of who waits for them.
#include "session/KernelCompilerPriority.h"

#include <gtest/gtest.h>

using namespace lumivant;

namespace {

TEST(KernelCompilerPriority, HalfTheCoresCompileFourAtLeast) {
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

TEST(KernelCompilerPriority, TheBuilderLeadsWhereTwoOthersAtLeastShareTheRest) {
    const struct {
        std::size_t compilers;
        bool expected;
    } cases[] = {
        {0, false}, {1, false}, // nobody else compiles the first picture's other kernels
        {2, false},             // the one other would compile them all alone
        {3, true},  {4, true},  {8, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(builderLeads(c.compilers), c.expected) << c.compilers << " compilers";
    }
}

TEST(KernelCompilerPriority, FollowsWhoWaitsForTheKernels) {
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
