// The driver's kernel folder checked before the driver loads: folders that cannot take its kernels
// (not a folder, read-only, too little room) are refused with the reason, and the private folders
// of processes that are gone are removed at the next start.
#include "gpu/opencl/DriverCacheFolder.h"

#include "support/EndedProcess.h"
#include "support/PrivateMount.h"
#include "support/TestEnvironment.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/mount.h>
#include <unistd.h>

namespace lumivant {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNoMount = "(no mount: ";

// The refusal of `folder` with a tmpfs mounted on it (its options), in a child with a mount
// namespace of its own; kNoMount and why where the machine allows no mount.
std::string refusalOnAMount(const fs::path& folder, const char* options, unsigned long flags) {
    fs::create_directories(folder);
    return test::inChildWithPrivateMountOf(folder, [&](std::string refused) {
        if (refused.empty() && ::mount("tmpfs", folder.c_str(), "tmpfs", flags, options) != 0)
            refused = std::string("tmpfs: ") + std::strerror(errno);
        if (!refused.empty()) return kNoMount + refused + ")";
        const std::string refusal = opencl::driver_cache_folder_refusal(folder, opencl::kDriverCacheRoomBytes);
        std::error_code error;
        return refusal + (fs::is_empty(folder, error) ? "" : " (something was left)");
    });
}

TEST(DriverCacheFolder, FoldersThatCannotTakeTheDriversKernelsAreRefusedWithTheReason) {
    const fs::path base = test::makeTempDir("lumivant-driver-folders");
    { std::ofstream(base / "a file") << "x"; }
    EXPECT_EQ(opencl::driver_cache_folder_refusal(base / "a file", opencl::kDriverCacheRoomBytes), "it is not a folder");
    EXPECT_EQ(opencl::driver_cache_folder_refusal(base / "a file" / "kcache", opencl::kDriverCacheRoomBytes),
              "cannot make the folder: Not a directory");
    // A usable folder is made and takes the small file, which goes again.
    EXPECT_EQ(opencl::driver_cache_folder_refusal(base / "made" / "kcache", opencl::kDriverCacheRoomBytes), "");
    EXPECT_TRUE(fs::is_empty(base / "made" / "kcache"));

    // Room is asked of the file system (a 4 MB file fitted on 8 MB, and the first compile filled it
    // and ended the process inside LLVM).
    const struct {
        const char* what;
        const char* options;
        unsigned long flags;
        std::string refusal;
    } cases[] = {
        {"8 MB", "size=8m", 0, "No space left on device: 8.0 MB free, the driver's kernels may need 64.0 MB"},
        {"read-only", "size=256m", MS_RDONLY, "cannot create a file there: Read-only file system"},
        {"room", "size=256m", 0, ""},
    };
    std::string notRun;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string said = refusalOnAMount(base / ("mount" + std::to_string(n++)), c.options, c.flags);
        if (said.starts_with(kNoMount)) {
            notRun += std::string("\n  ") + c.what + ": " + said;
            continue;
        }
        EXPECT_EQ(said, c.refusal);
    }
    fs::remove_all(base);
    if (!notRun.empty())
        GTEST_SKIP() << "these cases did not run, the machine refuses the mounts they need:" << notRun;
}

// Runs the test of that name in a process of this program of its own, whose start is what it
// tests: LUMIVANT_TEST_START names its temporary folder, POCL_CACHE_DIR the driver's folder. Its
// output; a failure there fails the caller.
std::string startInOwnProcess(const std::string& test, const fs::path& temporary, const fs::path& driverFolder) {
    const std::string command =
        fmt::format("LUMIVANT_TEST_START='{}' POCL_CACHE_DIR='{}' '{}' --gtest_filter=DriverCacheFolder.{} 2>&1",
                    temporary.string(), driverFolder.string(), fs::read_symlink("/proc/self/exe").string(), test);
    std::string output;
    FILE* run = ::popen(command.c_str(), "r");
    if (run == nullptr) {
        ADD_FAILURE() << "could not start " << command;
        return output;
    }
    char buffer[4096];
    for (std::size_t count; (count = std::fread(buffer, 1, sizeof buffer, run)) > 0;)
        output.append(buffer, count);
    EXPECT_EQ(::pclose(run), 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
    return output;
}

// A process that ended without coming to exit (a kill) leaves its private folder: the next start
// removes the folders whose process is gone, and no other.
TEST(DriverCacheFolder, PrivateFoldersOfProcessesThatAreGoneAreRemoved) {
    const pid_t gone = test::endedProcess();
    const fs::path base = test::makeTempDir("lumivant-private-folders");
    const auto folder = [&](const std::string& name) {
        fs::create_directories(base / name / "AB" / "CDEFGHIJ");
        std::ofstream(base / name / "AB" / "CDEFGHIJ" / "kernel.so") << "x";
        return base / name;
    };
    const fs::path goneFolder = folder(fmt::format("lumivant-kernels-{}-Ab12Cd", gone));
    const fs::path kept[] = {
        folder(fmt::format("lumivant-kernels-{}-Ab12Cd", ::getpid())),  // this process's own
        folder(fmt::format("lumivant-kernels-{}-Ab12Cd", ::getppid())), // a process that is there
        folder("lumivant-kernels-Ab12Cd"),                               // no process named
        folder(fmt::format("lumivant-kernels-{}-Ab12Cd7", gone)),       // another pattern
        folder(fmt::format("other-kernels-{}-Ab12Cd", gone)),
    };
    const fs::path goneFile = base / fmt::format("lumivant-kernels-{}-Zz98Yx", gone);
    std::ofstream(goneFile) << "x";
    const fs::path goneLink = base / fmt::format("lumivant-kernels-{}-Lk12Mn", gone);
    fs::create_directory_symlink(kept[0], goneLink);

    EXPECT_EQ(opencl::remove_private_folders_of_gone_processes(base), 1u);
    EXPECT_FALSE(fs::exists(goneFolder));
    for (const fs::path& path : kept) EXPECT_TRUE(fs::exists(path / "AB" / "CDEFGHIJ" / "kernel.so")) << path;
    EXPECT_TRUE(fs::is_regular_file(goneFile));
    EXPECT_TRUE(fs::is_symlink(goneLink));
    EXPECT_EQ(opencl::private_folder_process(fmt::format("lumivant-kernels-{}-Ab12Cd", gone)), gone);
    fs::remove_all(base);
}

// A start whose driver folder takes nothing: the folder a killed process left in TMPDIR goes, and
// this process's own private folder names it and becomes POCL_CACHE_DIR.
TEST(DriverCacheFolder, AStartRemovesTheFoldersOfGoneProcessesAndNamesItsOwn) {
    if (const char* temporary = std::getenv("LUMIVANT_TEST_START"); temporary != nullptr) { // the run below
        ::setenv("TMPDIR", temporary, 1); // the test environment's own root went in its place
        const opencl::DriverCacheFolder& cache = opencl::ensure_driver_cache_folder();
        EXPECT_TRUE(cache.replaced());
        EXPECT_EQ(cache.reason, "it is not a folder");
        EXPECT_TRUE(cache.folder.filename().string().starts_with(fmt::format("lumivant-kernels-{}-", ::getpid())))
            << cache.folder;
        EXPECT_EQ(std::string(std::getenv("POCL_CACHE_DIR")), cache.folder.string());
        EXPECT_TRUE(fs::is_directory(cache.folder));
        return;
    }
    const pid_t gone = test::endedProcess();
    const fs::path base = test::makeTempDir("lumivant-start-folders");
    const fs::path temporary = base / "tmp";
    const fs::path left = temporary / fmt::format("lumivant-kernels-{}-Ab12Cd", gone);
    fs::create_directories(left / "AB");
    { std::ofstream(base / "kcache") << "a file"; }
    const std::string output =
        startInOwnProcess("AStartRemovesTheFoldersOfGoneProcessesAndNamesItsOwn", temporary, base / "kcache");
    EXPECT_NE(output.find("Removed the private kernel folders of processes that are gone: 1"), std::string::npos)
        << output;
    EXPECT_FALSE(fs::exists(left));
    fs::remove_all(base);
}

// The driver writes each kernel it compiles into a temporary "tempfile_*" at the top of its folder
// and renames it once written; a compile killed half-way leaves it there for good. A start removes
// those long unchanged, and nothing else: not one a compile of another process writes now, not
// its kernels, not other names.
TEST(DriverCacheFolder, AStartRemovesTheTemporariesKilledCompilesLeftInTheDriversFolder) {
    if (std::getenv("LUMIVANT_TEST_START") != nullptr) { // the run below
        EXPECT_FALSE(opencl::ensure_driver_cache_folder().replaced());
        return;
    }
    const fs::path base = test::makeTempDir("lumivant-driver-temporaries");
    const fs::path folder = base / "kcache";
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(2);
    const auto lay = [&](const std::string& relative, bool longUnchanged) {
        fs::create_directories((folder / relative).parent_path());
        std::ofstream(folder / relative) << "x";
        if (longUnchanged) fs::last_write_time(folder / relative, old);
        return folder / relative;
    };
    const fs::path left[] = {lay("tempfile_Ab12Cd.so", true), lay("tempfile_Q9KluR", true),
                             lay("tempfile_x1Y2z3.bc", true)};
    const fs::path kept[] = {
        lay("tempfile_Fr3sh1.so", false),                            // a compile under way
        lay("AB/CDEFGHIJ/kernel_pass/128-1-1/kernel_pass.so", true), // a kernel
        lay("AB/CDEFGHIJ/tempfile_Ab12Cd.so", true),                 // not where the driver writes them
        lay("tempfile_Ab12.so", true),                               // other names
        lay("tempfile_Ab12Cd-so", true),
        lay("kernel.so", true),
    };
    fs::create_directory(folder / "tempfile_Fo1der");
    fs::last_write_time(folder / "tempfile_Fo1der", old);

    const std::string output =
        startInOwnProcess("AStartRemovesTheTemporariesKilledCompilesLeftInTheDriversFolder", base, folder);
    EXPECT_NE(output.find("Removed the driver's temporary files that killed compiles left: 3"), std::string::npos)
        << output;
    for (const fs::path& path : left)
        EXPECT_FALSE(fs::exists(path)) << path;
    for (const fs::path& path : kept)
        EXPECT_TRUE(fs::exists(path)) << path;
    EXPECT_TRUE(fs::is_directory(folder / "tempfile_Fo1der"));
    fs::remove_all(base);
}

} // namespace
} // namespace lumivant
