#pragma once
#include <filesystem>
#include <string>

namespace lumivant::test {

// Sets what every test process needs: one temporary root (TMPDIR) removed when the process ends
// (kept when LUMIVANT_KEEP_TEST_TEMP is set), offscreen Qt, private data/config/cache homes and a
// private runtime folder (when not given), and a PoCL kernel cache shared by all test processes.
void prepareProcessEnvironment();

// Removes the temporary root now, for a process that ends without running its exit handlers.
void finishProcessEnvironment();

// A fresh empty folder below the temp folder (the process's temporary root once the environment is
// prepared). Outputs meant for a person to look at go to outputDir instead.
std::filesystem::path makeTempDir(const std::string& prefix);

// The build tree of the running test program: the nearest folder above it that holds a
// CMakeCache.txt (empty when none does). Read at run time: an object compiled in one tree may be
// linked into another's tests.
const std::filesystem::path& buildTree();

// <build>/test-output/<name> of the running program's tree (below the temporary root when it has
// none), created: outputs kept for a person to look at after the run.
std::filesystem::path outputDir(const std::string& name);

// Folder of checked-in test data (tests/data).
std::filesystem::path testDataDir();

} // namespace lumivant::test
