#pragma once
// For a test of what happens first in a process (the log file's first open, the first icon drawn):
// the test runs again in a fresh process of the same program, alone, whatever ran before it here.
//
//   TEST(LogFileUnopened, ...) {
//       if (!test::inFreshProcess()) return; // the parent: the child's result is already reported
//       ... the test itself, run in the child ...
//   }
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/wait.h>

namespace lumivant::test {

inline constexpr const char* kFreshProcessTest = "LUMIVANT_FRESH_PROCESS_TEST";

// True in the fresh process, where the calling test runs. In the process that ran it first, runs
// the test's program with only that test and reports the child's failure (with its output) as
// this test's; returns false there.
inline bool inFreshProcess() {
    const ::testing::TestInfo& info = *::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(info.test_suite_name()) + "." + info.name();
    if (const char* running = std::getenv(kFreshProcessTest); running != nullptr && name == running) {
        return true;
    }
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string command = std::string(kFreshProcessTest) + "='" + name + "' '" + self +
                                "' --gtest_filter='" + name + "' --gtest_shuffle=0 --gtest_repeat=1 2>&1";
    std::string output;
    FILE* child = ::popen(command.c_str(), "r");
    if (child == nullptr) {
        ADD_FAILURE() << "could not start " << command;
        return false;
    }
    char buffer[4096];
    for (std::size_t count; (count = std::fread(buffer, 1, sizeof buffer, child)) > 0;) output.append(buffer, count);
    const int status = ::pclose(child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the fresh process of " << name << " failed:\n"
                                                                   << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
    return false;
}

} // namespace lumivant::test
