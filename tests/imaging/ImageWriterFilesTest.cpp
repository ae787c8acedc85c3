// The export's files through the whole-file writer: what killed exports left in the folder goes,
// nothing of the person's; the picture is on the disk before it replaces the target, and its new
// name after. Alone: its fsync stands in for the C library's in the whole program.
#include "app/StaleTemporaries.h"
#include "imaging/ImageWriter.h"

#include "support/EndedProcess.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

// Every fsync of the process: the file's name and what the target of the current check held then.
std::mutex syncedLock;
std::vector<std::string> syncedNames;
std::filesystem::path watchedTarget;
std::vector<std::string> targetAtSync;

std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

} // namespace

// The writer's own fsync calls land here before they reach the system.
extern "C" int fsync(int descriptor) {
    char name[4096] = {};
    const ssize_t length =
        ::readlink(fmt::format("/proc/self/fd/{}", descriptor).c_str(), name, sizeof name - 1);
    {
        const std::lock_guard lock(syncedLock);
        syncedNames.push_back(length > 0 ? std::filesystem::path(name).filename().string() : std::string());
        targetAtSync.push_back(watchedTarget.empty() ? std::string() : contents(watchedTarget));
    }
    return static_cast<int>(::syscall(SYS_fsync, descriptor));
}

namespace lumivant {
namespace {

namespace fs = std::filesystem;

std::set<std::string> namesIn(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

void touch(const fs::path& path) {
    std::ofstream(path) << "left behind";
}

cv::Mat workingImage() {
    return cv::Mat(6, 8, CV_32FC4, cv::Scalar(1.0, 0.5, 0.0, 1.0));
}

TEST(SaveImageFiles, AWriteRemovesOnlyTheStaleTemporariesOfEndedWritersInItsFolder) {
    const fs::path dir = test::makeTempDir("lumivant-stale-temps");
    const fs::path other = dir / "other";
    fs::create_directories(other);
    const std::string dead = std::to_string(test::endedProcess());
    const std::string live = std::to_string(::getppid());
    const std::string own = std::to_string(::getpid());
    const std::vector<std::string> stale{".out.jpg.tmp" + dead + "-0", ".b.TIFF.tmp" + dead + "-31",
                                         ".holiday.jpg.tmp" + dead + "-7"};
    const std::vector<std::string> kept{
        ".out.jpg.tmp" + live + "-0",  // its writer still runs
        ".out.jpg.tmp" + own + "-900", // this process's own, written on another thread
        "notes.tmp" + dead,            // the person's files, named alike
        "notes.tmp" + dead + "-1",
        ".notes.tmp" + dead,
        ".out.jpg.tmp" + dead + "-",   // a count short
        ".out.jpg.tmp" + dead + "-1x",
        ".out.jpg.tmp0" + dead + "-1", // not a process id as the writer writes it
        ".tmp" + dead + "-1",          // no file it was written for
        "holiday.jpg",
    };
    for (const auto& name : stale)
        touch(dir / name);
    for (const auto& name : kept)
        touch(dir / name);
    fs::create_directories(dir / (".x.jpg.tmp" + dead + "-9")); // a folder of that name is not the writer's
    touch(other / stale.front());                               // another folder is not written to

    ASSERT_TRUE(save_image(workingImage(), (dir / "out.jpg").string()));

    std::set<std::string> expected(kept.begin(), kept.end());
    expected.insert({"out.jpg", "other", ".x.jpg.tmp" + dead + "-9"});
    EXPECT_EQ(namesIn(dir), expected);
    EXPECT_TRUE(fs::exists(other / stale.front()));
}

// The written picture is synced under its temporary name while the target still holds the old
// file, and the folder after the rename, when the target holds the new one.
TEST(SaveImageFiles, TheWrittenFileIsOnTheDiskBeforeItReplacesTheTargetAndItsNameAfter) {
    const fs::path dir = test::makeTempDir("lumivant-synced");
    for (const char* name : {"a.jpg", "b.tiff"}) {
        SCOPED_TRACE(name);
        const fs::path target = dir / name;
        std::ofstream(target) << "previous";
        {
            const std::lock_guard lock(syncedLock);
            syncedNames.clear();
            targetAtSync.clear();
            watchedTarget = target;
        }
        ASSERT_TRUE(save_image(workingImage(), target.string()));
        const std::lock_guard lock(syncedLock);
        watchedTarget.clear();
        std::vector<std::string> order;
        for (std::size_t i = 0; i < syncedNames.size(); ++i) {
            if (tmpSuffixOwner(syncedNames[i]) == static_cast<long>(::getpid())) {
                order.push_back("temporary");
                EXPECT_EQ(targetAtSync[i], "previous") << "synced after the rename";
            } else if (syncedNames[i] == dir.filename().string()) {
                order.push_back("folder");
                EXPECT_NE(targetAtSync[i], "previous") << "the folder synced before the rename";
            }
        }
        EXPECT_EQ(order, (std::vector<std::string>{"temporary", "folder"}));
        EXPECT_NE(contents(target), "previous");
    }
}

} // namespace
} // namespace lumivant
