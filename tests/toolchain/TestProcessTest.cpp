// A test program removes the temporary root it made, however it ends: thousands of runs otherwise
// fill the disk with fixtures.
#include "support/ChildOutput.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

TEST(TestProcess, AFinishedTestProgramLeavesNothingInItsTemporaryFolder) {
    const std::filesystem::path tmp = lumivant::test::makeTempDir("test-process");
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        ::dup2(pipeEnds[1], STDERR_FILENO);
        ::close(pipeEnds[0]);
        ::setenv("TMPDIR", tmp.c_str(), 1);
        ::unsetenv("LUMIVANT_KEEP_TEST_TEMP");
        // The whole program with no test to run: its main makes and must remove the root.
        ::execl("/proc/self/exe", "test-process", "--gtest_filter=NoSuchTest.None", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    const std::string output = lumivant::test::readChildOutput(pipeEnds[0], child);
    ASSERT_NE(output.find("0 tests"), std::string::npos) << output;
    EXPECT_TRUE(std::filesystem::is_empty(tmp)) << "left behind: " << std::filesystem::directory_iterator(tmp)->path();
}

} // namespace
