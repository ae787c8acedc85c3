// Which gone folder a folder listed now was, or looks like, by the files in it: tables of listings
// and recorded folders, the trace of a file as the catalog records it, and where a recorded folder
// stands on the disks.
#include "catalog/MovedFolders.h"

#include "CatalogTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include <sys/stat.h>

namespace lumivant {
namespace {

constexpr std::int64_t kTime = 13'400'000'000; // seconds since 1601: in 2025

FileTrace file(const char* name, std::int64_t size, std::int64_t modifiedAt = kTime) { return {name, size, modifiedAt}; }

constexpr bool kGone = false;
constexpr bool kThere = true;
RecordedFolder folderOf(const char* path, bool there, std::vector<FileTrace> files) {
    return {path, there ? FolderPresence::there : FolderPresence::goneOnThisDisk, std::move(files), {}};
}

// Files recorded without a place on the disk (an older catalog): a gone folder whose files look
// alike is only ever asked about, never taken on its own.
TEST(MovedFolders, AGoneFolderLooksAlikeOnlyWhenItsFilesMatchByNameSizeAndTime) {
    const std::vector<FileTrace> listed{file("a.jpg", 100), file("b.jpg", 200), file("c.jpg", 300)};
    const RecordedFolder trip = folderOf("/p/trip", kGone, {file("a.jpg", 100), file("b.jpg", 200), file("c.jpg", 300)});
    const struct {
        const char* what;
        std::vector<FileTrace> listed;
        std::vector<RecordedFolder> recorded;
        std::string folder;
        bool ambiguous;
    } cases[] = {
        {"the gone folder's files, all alike", listed, {trip}, "/p/trip", false},
        {"its old path still there (a copy)", listed, {folderOf("/p/trip", kThere, trip.files)}, "", false},
        {"the same names, other sizes",
         listed,
         {folderOf("/p/other", kGone, {file("a.jpg", 101), file("b.jpg", 201), file("c.jpg", 301)})},
         "",
         false},
        {"the same names and sizes, other times",
         listed,
         {folderOf("/p/other", kGone, {file("a.jpg", 100, kTime + 1), file("b.jpg", 200, kTime + 1)})},
         "",
         false},
        {"one file of it changed since: no veto, half of them alike", listed,
         {folderOf("/p/trip", kGone, {file("a.jpg", 100), file("b.jpg", 999)})}, "/p/trip", false},
        {"two folders of the same names: only the one alike is taken",
         listed,
         {folderOf("/p/other", kGone, {file("a.jpg", 555), file("b.jpg", 666)}), trip},
         "/p/trip",
         false},
        {"two gone folders alike: neither", listed, {trip, folderOf("/q/trip", kGone, trip.files)}, "", true},
        {"a gone folder and a copy still there: the gone one",
         listed,
         {folderOf("/q/trip", kThere, trip.files), trip},
         "/p/trip",
         false},
        {"half its files found (the rest deleted)",
         {file("a.jpg", 100)},
         {folderOf("/p/trip", kGone, {file("a.jpg", 100), file("b.jpg", 200)})},
         "/p/trip",
         false},
        {"less than half its files found",
         {file("a.jpg", 100)},
         {folderOf("/p/trip", kGone, {file("a.jpg", 100), file("b.jpg", 200), file("c.jpg", 300)})},
         "",
         false},
        {"files recorded without size or time count neither way",
         listed,
         {folderOf("/p/trip", kGone, {file("a.jpg", 100), file("x.jpg", 0, 0), file("y.jpg", 0, 0), file("b.jpg", 0, 0)})},
         "/p/trip",
         false},
        {"a file recorded without a size counts neither way",
         {file("a.jpg", 100)},
         {folderOf("/p/trip", kGone, {file("a.jpg", 100), file("x.jpg", 0), file("y.jpg", 0)})},
         "/p/trip",
         false},
        {"nothing recorded with a size and time", listed, {folderOf("/p/trip", kGone, {file("a.jpg", 0, 0)})}, "", false},
        {"nothing listed", {}, {trip}, "", false},
        {"nothing recorded", listed, {}, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const MovedFolderMatch match = matchMovedFolder(c.listed, c.recorded);
        EXPECT_EQ(match.folder, c.folder);
        EXPECT_EQ(match.ambiguous, c.ambiguous);
        EXPECT_FALSE(match.certain) << "files recorded without their place are never certain";
    }
}

// A file at a place on a disk: device 1 is the listed folder's, 2 another.
FileTrace placed(const char* name, std::int64_t size, std::uint64_t inode, std::uint64_t device = 1,
                 std::int64_t modifiedAt = kTime) {
    return {name, size, modifiedAt, device, inode};
}

// The identity rule: a gone folder is taken on its own only when most of its files are found as
// the same files (place and bytes) on its disk; files that only look alike are asked about.
TEST(MovedFolders, AGoneFolderIsCertainOnlyWhenMostOfItsFilesAreTheSameFilesOnItsDisk) {
    // A's four files as the catalog met them.
    const std::vector<FileTrace> a{placed("1.jpg", 100, 11), placed("2.jpg", 200, 12), placed("3.jpg", 300, 13),
                                   placed("4.jpg", 400, 14)};
    const auto gone = [&](FolderPresence presence = FolderPresence::goneOnThisDisk) {
        return RecordedFolder{"/card/A", presence, a, {}};
    };
    // A's files with other places: a copy that kept the names, sizes and times (cp -a).
    const std::vector<FileTrace> copied{placed("1.jpg", 100, 21), placed("2.jpg", 200, 22), placed("3.jpg", 300, 23),
                                        placed("4.jpg", 400, 24)};
    std::vector<FileTrace> otherDisk = a;
    for (FileTrace& f : otherDisk) f.device = 2;
    std::vector<FileTrace> rewritten = a; // `cat x > 2.jpg`: the same place, other bytes
    rewritten[1].size = 250;
    rewritten[1].modifiedAt = kTime + 60;
    std::vector<FileTrace> replaced = a; // saved through a new file renamed over 2.jpg
    replaced[1] = placed("2.jpg", 250, 99, 1, kTime + 60);
    const std::vector<FileTrace> half{a[0], a[1]};
    std::vector<FileTrace> unplaced = a;
    for (FileTrace& f : unplaced) f.device = f.inode = 0;
    std::vector<FileTrace> allRewritten = a;
    for (FileTrace& f : allRewritten) f.modifiedAt += 60;
    std::vector<FileTrace> allSavedAnew = a; // each saved through a new file: other places and bytes
    for (FileTrace& f : allSavedAnew) {
        f.inode += 50;
        f.size += 10;
        f.modifiedAt += 60;
    }
    // A's folder as last listed, at the place of the folder listed now or of another.
    const FolderPlace here{1, 500};
    const auto listedAt = [&](FolderPlace place, FolderPresence presence = FolderPresence::goneOnThisDisk) {
        return RecordedFolder{"/card/A", presence, a, place};
    };
    const std::vector<FileTrace> oneSavedAnew{allSavedAnew[0], placed("5.jpg", 10, 5), placed("6.jpg", 10, 6)};

    enum Outcome { none, asked, certain, ambiguous };
    const struct {
        const char* what;
        std::vector<FileTrace> listed;
        std::vector<RecordedFolder> recorded;
        Outcome outcome;
        FolderPlace listedPlace{};
    } cases[] = {
        {"renamed", a, {gone()}, certain},
        {"moved within its disk", a, {gone()}, certain},
        {"copied with its times, A still there", copied, {gone(FolderPresence::there)}, none},
        {"copied with its times, A renamed since", copied, {gone()}, asked},
        {"copied to another disk (or moved there)", otherDisk, {gone(FolderPresence::goneOnOtherDisk)}, asked},
        {"A's disk away, another in its reader with the same numbers", a, {gone(FolderPresence::goneOnOtherDisk)}, asked},
        {"one file rewritten in place", rewritten, {gone()}, certain},
        {"one file replaced through a new file", replaced, {gone()}, certain},
        {"half the files deleted", half, {gone()}, asked},
        {"recorded without inodes", a, {{"/card/A", FolderPresence::goneOnThisDisk, unplaced, {}}}, asked},
        {"recorded without inodes, renamed after", unplaced, {{"/card/A", FolderPresence::goneOnThisDisk, unplaced, {}}},
         asked},
        {"two gone candidates", a, {gone(), {"/card/C", FolderPresence::goneOnThisDisk, copied, {}}}, ambiguous},
        {"every file rewritten in place, the folder's place not known: nothing tells", allRewritten, {gone()}, none},
        {"every file rewritten in place, the folder at its place", allRewritten, {listedAt(here)}, asked, here},
        {"every file saved anew, the folder renamed", allSavedAnew, {listedAt(here)}, asked, here},
        {"every file saved anew, the folder renamed, its files still the same", a, {listedAt(here)}, certain, here},
        {"the same names in a folder at another place", allSavedAnew, {listedAt({1, 501})}, none, here},
        {"the folder's place on another disk", allSavedAnew, {listedAt(here, FolderPresence::goneOnOtherDisk)}, none,
         here},
        {"the folder at its place, fewer than half its names here", oneSavedAnew, {listedAt(here)}, none, here},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const MovedFolderMatch match = matchMovedFolder(c.listed, c.recorded, c.listedPlace);
        const Outcome outcome = match.ambiguous       ? ambiguous
                                : match.folder.empty() ? none
                                : match.certain        ? certain
                                                       : asked;
        EXPECT_EQ(outcome, c.outcome);
        if (outcome == asked || outcome == certain) {
            EXPECT_EQ(match.folder, "/card/A");
        }
    }
}

// Where a recorded folder stands: at its path; gone with what is left above it on the listed
// folder's disk; or gone with that on another disk (the mount point of a disk that is away).
TEST(MovedFolders, AFolderIsGoneOnTheDiskOfTheNearestFolderAboveItThatIsThere) {
    const std::filesystem::path root = test::makeTempDir("lumivant-presence");
    std::filesystem::create_directories(root / "there");
    struct stat about {};
    ASSERT_EQ(::stat(root.c_str(), &about), 0);
    const auto device = static_cast<std::uint64_t>(about.st_dev);
    EXPECT_EQ(presenceOf((root / "there").string(), device), FolderPresence::there);
    EXPECT_EQ(presenceOf((root / "there").string(), device + 1), FolderPresence::there);
    EXPECT_EQ(presenceOf((root / "gone").string(), device), FolderPresence::goneOnThisDisk);
    EXPECT_EQ(presenceOf((root / "gone" / "deeper" / "100").string(), device), FolderPresence::goneOnThisDisk);
    EXPECT_EQ(presenceOf((root / "gone").string(), device + 1), FolderPresence::goneOnOtherDisk);
    test::writeFile(root / "file", "x");
    EXPECT_EQ(presenceOf((root / "file" / "below").string(), device), FolderPresence::goneOnThisDisk)
        << "a file where a folder was: the folder is gone";
}

// The size, the last write time in whole seconds since 1601 and the place on the disk, as the
// catalog records them; a file that cannot be read gives 0 and 0.
TEST(MovedFolders, ATraceHoldsTheFilesNameSizeAndTimeSince1601) {
    const std::filesystem::path folder = test::makeTempDir("lumivant-traces");
    const std::filesystem::path path = folder / "a.jpg";
    test::writeFile(path, std::string(1234, 'x'));
    const auto written = std::chrono::sys_seconds(std::chrono::seconds(1'700'000'000));
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::from_sys(written));
    struct stat about {};
    ASSERT_EQ(::stat(path.c_str(), &about), 0);
    EXPECT_EQ(traceOf(path.string()), placed("a.jpg", 1234, about.st_ino, about.st_dev, 1'700'000'000 + 11'644'473'600));
    EXPECT_EQ(traceOf((folder / "gone.jpg").string()), file("gone.jpg", 0, 0));
    EXPECT_EQ(traceOf(folder.string()).size, 0) << "a folder is no file";
}

} // namespace
} // namespace lumivant
