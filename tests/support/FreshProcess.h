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

// The full name of the running test, as --gtest_filter takes it.
inline std::string currentTestName() {
    const ::testing::TestInfo& info = *::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info.test_suite_name()) + "." + info.name();
}

// True in the fresh process the running test was started in.
inline bool isFreshProcess() {
    const char* running = std::getenv(kFreshProcessTest);
    return running != nullptr && currentTestName() == running;
}

// How a fresh process of the running test ended: its exit code (-1 when killed) and what it
// wrote on both of its outputs.
struct FreshProcessRun {
    int exitCode = -1;
    std::string output;
};

// Runs the test's program with only the running test, in a fresh process whose environment adds
// `environment` (shell words such as "NAME='value'") to this one's.
inline FreshProcessRun runFreshProcess(const std::string& environment = {}) {
    const std::string name = currentTestName();
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string command = std::string(kFreshProcessTest) + "='" + name + "' " + environment + " '" + self +
                                "' --gtest_filter='" + name + "' --gtest_shuffle=0 --gtest_repeat=1 2>&1";
    FreshProcessRun run;
    FILE* child = ::popen(command.c_str(), "r");
    if (child == nullptr) {
        run.output = "could not start " + command;
        return run;
    }
    char buffer[4096];
    for (std::size_t count; (count = std::fread(buffer, 1, sizeof buffer, child)) > 0;) run.output.append(buffer, count);
    const int status = ::pclose(child);
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    return run;
}

// True in the fresh process, where the calling test runs. In the process that ran it first, runs
// the test's program with only that test and reports the child's failure (with its output) as
// this test's; returns false there.
inline bool inFreshProcess() {
    if (isFreshProcess()) return true;
    const FreshProcessRun run = runFreshProcess();
    EXPECT_EQ(run.exitCode, 0) << "the fresh process of " << currentTestName() << " failed:\n" << run.output;
    EXPECT_NE(run.output.find("[  PASSED  ] 1 test."), std::string::npos) << run.output;
    return false;
}

} // namespace lumivant::test
