// The driver's compile method: the process's first listing of the driver sets the one the
// program compiles with, unless the user's environment names one.
#include "gpu/ClHelper.h"
#include "gpu/opencl/DriverEnvironment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace lumivant {
namespace {

TEST(DriverEnvironment, TheMethodIsTheOneTheEnvironmentNamesElseContinuationBased) {
    struct Row {
        const char* named;
        const char* expected;
    };
    for (const Row& row : {Row{nullptr, "cbs"}, Row{"", "cbs"}, Row{"loops", "loops"}, Row{"cbs", "cbs"}}) {
        EXPECT_EQ(opencl::work_group_method(row.named), row.expected) << (row.named ? row.named : "(unset)");
    }
}

// In a process of its own: the driver is listed there for the first time.
void listTheDriverAndExit(const char* named) {
    if (named != nullptr) {
        ::setenv(opencl::kWorkGroupMethodVariable, named, 1);
    } else {
        ::unsetenv(opencl::kWorkGroupMethodVariable);
    }
    clHelper::platformCount();
    const char* method = std::getenv(opencl::kWorkGroupMethodVariable);
    std::fprintf(stderr, "method %s\n", method != nullptr ? method : "(unset)");
    std::_Exit(0);
}

TEST(DriverEnvironmentDeathTest, TheFirstListingOfTheDriverSetsTheMethodUnlessTheUserNamedOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(listTheDriverAndExit(nullptr), ::testing::ExitedWithCode(0), "method cbs\n");
    EXPECT_EXIT(listTheDriverAndExit("loops"), ::testing::ExitedWithCode(0), "method loops\n");
    // An empty value names no method: PoCL would take its default.
    EXPECT_EXIT(listTheDriverAndExit(""), ::testing::ExitedWithCode(0), "method cbs\n");
}

} // namespace
} // namespace lumivant
