// A test program removes the temporary root it made, however it ends: thousands of runs otherwise
// fill the disk with fixtures. What it keeps for a person goes into its own build tree, never into
// the tree another program of the same sources (or the environment it inherited) names.
#include "support/ChildOutput.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

// Runs a test program with the given filter and TMPDIR as a child, and returns what it printed.
std::string runTestProgram(const char* program, const char* filter, const std::filesystem::path& tmp) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return "pipe failed";
    const pid_t child = ::fork();
    if (child < 0) return "fork failed";
    if (child == 0) {
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        ::dup2(pipeEnds[1], STDERR_FILENO);
        ::close(pipeEnds[0]);
        ::setenv("TMPDIR", tmp.c_str(), 1);
        ::unsetenv("LUMIVANT_KEEP_TEST_TEMP");
        ::execl(program, "test-process", filter, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    return lumivant::test::readChildOutput(pipeEnds[0], child);
}

TEST(TestProcess, AFinishedTestProgramLeavesNothingInItsTemporaryFolder) {
    const std::filesystem::path tmp = lumivant::test::makeTempDir("test-process");
    // The whole program with no test to run: its main makes and must remove the root.
    const std::string output = runTestProgram("/proc/self/exe", "--gtest_filter=NoSuchTest.None", tmp);
    ASSERT_NE(output.find("0 tests"), std::string::npos) << output;
    EXPECT_TRUE(std::filesystem::is_empty(tmp)) << "left behind: " << std::filesystem::directory_iterator(tmp)->path();
}

// The output folder lies in the tree that holds this very program.
TEST(TestProcess, OutputsLieInTheBuildTreeThatHoldsTheProgram) {
    namespace fs = std::filesystem;
    const fs::path program = fs::read_symlink("/proc/self/exe");
    const fs::path output = lumivant::test::outputDir("test-process");
    const fs::path tree = output.parent_path().parent_path();
    EXPECT_EQ(output.parent_path().filename(), "test-output");
    EXPECT_TRUE(fs::exists(tree / "CMakeCache.txt")) << tree;
    EXPECT_EQ(program.string().rfind(tree.string() + "/", 0), 0u) << program << " lies outside " << tree;
}

// The same program copied into another build tree (the objects of one tree linked into another's
// tests, started with the first tree's environment) writes its outputs into the other tree.
TEST(TestProcess, AProgramInAnotherBuildTreeKeepsItsOutputsThere) {
    namespace fs = std::filesystem;
    const fs::path tree = lumivant::test::makeTempDir("other-build");
    { std::ofstream(tree / "CMakeCache.txt") << "# another build tree\n"; }
    fs::create_directories(tree / "tests");
    const fs::path copy = tree / "tests" / "test-process";
    fs::copy_file("/proc/self/exe", copy);
    const fs::path tmp = lumivant::test::makeTempDir("test-process");
    const std::string output =
        runTestProgram(copy.c_str(), "--gtest_filter=TestProcess.OutputsLieInTheBuildTreeThatHoldsTheProgram", tmp);
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    EXPECT_TRUE(fs::is_directory(tree / "test-output" / "test-process")) << output;
}

} // namespace
