/*
 * Checks how save_image treats the temporary files it writes beside its target: which leftovers it
 * removes, how an owner's process id is read from a name, and that the new data is synced before
 * the target is replaced. To see the syncs, the program defines its own fsync, which notes the
 * file's name and the watched target's contents, then asks the kernel for the real sync. These
 * records are shared by the whole process under one mutex. A test must therefore clear them and
 * set the watched target before saving, and read them afterwards.
 */
#include "imaging/ImageWriter.h"
#include "imaging/WriterTemporaries.h"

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
// Runs in step with targetAtSync: entry i of both describes the same fsync call.
std::vector<std::string> syncedNames;
// While this is empty no file is read, but an empty string is still recorded to keep the two lists
// aligned.
std::filesystem::path watchedTarget;
std::vector<std::string> targetAtSync;

std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

} // namespace

// The writer's own fsync calls land here before they reach the system.
extern "C" int fsync(int descriptor) {
    // readlink writes no terminator, so the buffer is zeroed and its last byte held back.
    char name[4096] = {};
    const ssize_t length =
        ::readlink(fmt::format("/proc/self/fd/{}", descriptor).c_str(), name, sizeof name - 1);
    {
        const std::lock_guard lock(syncedLock);
        syncedNames.push_back(length > 0 ? std::filesystem::path(name).filename().string() : std::string());
        targetAtSync.push_back(watchedTarget.empty() ? std::string() : contents(watchedTarget));
    }
    // Goes straight to the kernel, since calling fsync here would recurse into this function.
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

TEST(WriterTemporaries, AWriteRemovesOnlyTheStaleTemporariesOfEndedWritersInItsFolder) {
    const fs::path dir = test::makeTempDir("lumivant-stale-temps");
    const fs::path other = dir / "other";
    fs::create_directories(other);
    // Names carry the process id in hexadecimal, hence {:x}.
    const std::string dead = fmt::format("{:x}", test::endedProcess());
    const std::string live = fmt::format("{:x}", ::getppid());
    const std::string own = fmt::format("{:x}", ::getpid());
    const std::vector<std::string> stale{".lv" + dead + "-0-1f.jpg", ".lv" + dead + "-3a-ffff.TIFF",
                                         ".lv" + dead + "-1-0.jpeg"};
    const std::vector<std::string> kept{
        ".lv" + live + "-0-1f.jpg",       // its writer still runs
        ".lv" + own + "-7-1f.jpg",        // this process's own, written on another thread
        ".lv" + dead + "-0-1f.png",       // an extension the writer never writes
        "lv" + dead + "-0-1f.jpg",        // not hidden
        ".lv" + dead + "-0.jpg",          // a number short
        ".lv" + dead + "-0-12345.jpg",    // a salt longer than the writer's
        ".lv" + dead + "-0-1g.jpg",       // not hexadecimal
        ".lv" + dead + "-0-1f.jpg.part",  // another name ending
        ".LV" + dead + "-0-1f.jpg",       // another prefix
        ".lv-0-1f.jpg",                   // no process id
        "holiday.jpg",                    // the user's file
    };
    for (const auto& name : stale)
        touch(dir / name);
    for (const auto& name : kept)
        touch(dir / name);
    fs::create_directories(dir / (".lv" + dead + "-9-9.jpg")); // a folder of that name is not the writer's
    touch(other / stale.front());                              // another folder is not written to

    ASSERT_TRUE(save_image(workingImage(), (dir / "out.jpg").string()));

    // Comparing the whole folder also catches a temporary that the save itself left behind.
    std::set<std::string> expected(kept.begin(), kept.end());
    expected.insert({"out.jpg", "other", ".lv" + dead + "-9-9.jpg"});
    EXPECT_EQ(namesIn(dir), expected);
    EXPECT_TRUE(fs::exists(other / stale.front()));
}

TEST(WriterTemporaries, TheOwnerIsReadOnlyFromTheWritersOwnNames) {
    const fs::path target = fs::path("/x") / "picture.tiff";
    const std::string made = temporarySibling(target).filename().string();
    EXPECT_EQ(writerTemporaryOwner(made), static_cast<long>(::getpid())) << made;
    // Hexadecimal 10 is 16; a result of 0 below means the name has no owner.
    EXPECT_EQ(writerTemporaryOwner(".lv10-0-0.jpg"), 16);
    EXPECT_EQ(writerTemporaryOwner(".lv10-0-0.tif"), 16);
    EXPECT_EQ(writerTemporaryOwner(".lv0-0-0.jpg"), 0);
    // Nine digits, 4886718345 in decimal, exceed a 32-bit process id and must not be cut down to
    // another one.
    EXPECT_EQ(writerTemporaryOwner(".lv123456789-0-0.jpg"), 0);
    EXPECT_EQ(writerTemporaryOwner(".lv10--0.jpg"), 0);
}

TEST(WriterTemporaries, TheWrittenFileIsOnTheDiskBeforeItReplacesTheTarget) {
    const fs::path dir = test::makeTempDir("lumivant-synced");
    for (const char* name : {"a.jpg", "b.tiff"}) {
        SCOPED_TRACE(name);
        const fs::path target = dir / name;
        // A marker: a sync that still reads it happened before the replacement.
        std::ofstream(target) << "previous";
        {
            // The lock must end with this block, because save_image reaches fsync, which takes the
            // same mutex.
            const std::lock_guard lock(syncedLock);
            syncedNames.clear();
            targetAtSync.clear();
            watchedTarget = target;
        }
        ASSERT_TRUE(save_image(workingImage(), target.string()));
        const std::lock_guard lock(syncedLock);
        watchedTarget.clear();
        std::vector<std::string> temporaries;
        // Syncs of other files may be recorded too, so only names owned by this process count.
        for (std::size_t i = 0; i < syncedNames.size(); ++i)
            if (writerTemporaryOwner(syncedNames[i]) == static_cast<long>(::getpid())) {
                temporaries.push_back(syncedNames[i]);
                EXPECT_EQ(targetAtSync[i], "previous") << "synced after the rename";
            }
        // Without this count, a save that never synced would pass the loop unchecked.
        EXPECT_EQ(temporaries.size(), 1u);
        EXPECT_NE(contents(target), "previous");
    }
}

} // namespace
} // namespace lumivant
