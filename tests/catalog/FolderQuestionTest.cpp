// The question about a folder that only looks like a gone one with work: which case it is (the
// one decision, as a table), what the disk tells of it, its words, and the mark that keeps an
// answered question from being asked again until something it is about changes.
#include "catalog/FolderQuestion.h"

#include "CatalogTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>

namespace lumivant {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kMetAt = 13'400'000'000; // seconds since 1601: in 2025

FileTrace tracedAt(const char* name, std::int64_t size, std::uint64_t inode, std::uint64_t device) {
    return {name, size, kMetAt, device, inode};
}

std::uint64_t deviceOfPath(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return static_cast<std::uint64_t>(status.st_dev);
}

} // namespace

// Its own files found here tell the folder itself, half deleted, whatever its disk; else the disk
// tells: away, or there with the copies on it (copied) or on another (moved); unknown without it.
TEST(FolderQuestion, TheCaseIsDecidedByTheOwnFilesFoundAndTheGoneFoldersDisk) {
    const struct {
        AlikeFacts facts;
        AlikeCase reason;
    } cases[] = {
        {{.ownFiles = 1, .goneDisk = GoneDisk::present, .sameDisk = true}, AlikeCase::halfDeleted},
        {{.ownFiles = 2, .goneDisk = GoneDisk::unknown, .sameDisk = false}, AlikeCase::halfDeleted},
        {{.ownFiles = 0, .goneDisk = GoneDisk::present, .sameDisk = true}, AlikeCase::copied},
        {{.ownFiles = 0, .goneDisk = GoneDisk::present, .sameDisk = false}, AlikeCase::moved},
        {{.ownFiles = 0, .goneDisk = GoneDisk::away, .sameDisk = false}, AlikeCase::diskAway},
        {{.ownFiles = 0, .goneDisk = GoneDisk::away, .sameDisk = true}, AlikeCase::diskAway},
        {{.ownFiles = 0, .goneDisk = GoneDisk::unknown, .sameDisk = false}, AlikeCase::unknown},
        {{.ownFiles = 0, .goneDisk = GoneDisk::unknown, .sameDisk = true}, AlikeCase::unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "own " << c.facts.ownFiles << ", disk " << static_cast<int>(c.facts.goneDisk)
                                          << ", same disk " << c.facts.sameDisk);
        EXPECT_EQ(alikeCaseOf(c.facts), c.reason);
    }
}

// What the listed files and the disk tell: the gone folder's own files found here (by place,
// rewritten or not, not copies), the disk most of its files were recorded on, whether that disk is
// there (the nearest folder above the gone one lies on it) and whether the listed folder lies on it.
TEST(FolderQuestion, TheFactsComeFromTheFilesFoundAtTheirPlaceAndTheGoneFoldersDisk) {
    const fs::path root = test::makeTempDir("lumivant-folder-question");
    fs::create_directories(root / "here");
    const std::uint64_t disk = deviceOfPath(root);
    const std::uint64_t otherDisk = disk + 1;
    const std::string gone = (root / "gone" / "A").string(); // its parent is gone too: the root tells
    const std::vector<FileTrace> recorded{tracedAt("1.jpg", 100, 11, disk), tracedAt("2.jpg", 200, 12, disk),
                                          tracedAt("3.jpg", 300, 13, disk), tracedAt("4.jpg", 400, 14, otherDisk)};
    const struct {
        const char* what;
        std::vector<FileTrace> listed;
        std::vector<FileTrace> recorded;
        std::uint64_t listedDevice;
        int ownFiles;
        std::uint64_t recordedDevice;
        AlikeFacts facts;
    } cases[] = {
        {"copies on the disk",
         {tracedAt("1.jpg", 100, 21, disk), tracedAt("2.jpg", 200, 22, disk), tracedAt("3.jpg", 300, 23, disk)},
         recorded, disk, 0, disk, {.ownFiles = 0, .goneDisk = GoneDisk::present, .sameDisk = true}},
        {"two of its own files, one rewritten in place, and a copy",
         {tracedAt("1.jpg", 100, 11, disk), tracedAt("2.jpg", 999, 12, disk), tracedAt("3.jpg", 300, 23, disk)},
         recorded, disk, 2, disk, {.ownFiles = 2, .goneDisk = GoneDisk::present, .sameDisk = true}},
        {"copies on another disk",
         {tracedAt("1.jpg", 100, 11, otherDisk), tracedAt("2.jpg", 200, 12, otherDisk)},
         recorded, otherDisk, 0, disk, {.ownFiles = 0, .goneDisk = GoneDisk::present, .sameDisk = false}},
        {"recorded on a disk that is not there",
         {tracedAt("1.jpg", 100, 11, disk), tracedAt("2.jpg", 200, 12, disk)},
         {tracedAt("1.jpg", 100, 11, otherDisk), tracedAt("2.jpg", 200, 12, otherDisk)},
         disk, 0, otherDisk, {.ownFiles = 0, .goneDisk = GoneDisk::away, .sameDisk = false}},
        {"recorded without places",
         {tracedAt("1.jpg", 100, 11, disk), tracedAt("2.jpg", 200, 12, disk)},
         {{"1.jpg", 100, kMetAt}, {"2.jpg", 200, kMetAt}},
         disk, 0, 0, {.ownFiles = 0, .goneDisk = GoneDisk::unknown, .sameDisk = false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const MovedFolderMatch match =
            matchMovedFolder(c.listed, {RecordedFolder{gone, FolderPresence::goneOnThisDisk, c.recorded, {}}});
        ASSERT_EQ(match.folder, gone);
        ASSERT_FALSE(match.certain);
        EXPECT_EQ(match.ownFiles, c.ownFiles);
        EXPECT_EQ(match.recordedDevice, c.recordedDevice);
        EXPECT_EQ(alikeFactsOf(match, c.listedDevice), c.facts);
    }
}

// The words name the folder browsed and the gone one and say which case it is; the question keeps
// its count of worked images, the carried notice names where the work went.
TEST(FolderQuestion, TheWordsNameBothFoldersAndFitTheCase) {
    const struct {
        AlikeCase reason;
        const char* words;
    } cases[] = {
        {AlikeCase::halfDeleted, "The images in /p/B are some of those of /p/A, which is not there now (renamed or "
                                 "moved, with some of its files deleted): 3 of its images hold ratings or edits"},
        {AlikeCase::copied, "The images in /p/B look like those of /p/A, which is not there now (these are copies of "
                            "its files, and it was renamed or deleted since): 3 of its images hold ratings or edits"},
        {AlikeCase::moved, "The images in /p/B look like those of /p/A, which is not there now (moved or copied here "
                           "from another disk): 3 of its images hold ratings or edits"},
        {AlikeCase::diskAway, "The images in /p/B look like those of /p/A, which is not there now (its disk is away): "
                              "3 of its images hold ratings or edits"},
        {AlikeCase::unknown, "The images in /p/B look like those of /p/A, which is not there now (moved, or its disk "
                             "is away): 3 of its images hold ratings or edits"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.reason));
        EXPECT_EQ(alikeFolderQuestion({"/p/A", "/p/B", 3, c.reason}), c.words);
    }
    EXPECT_EQ(alikeFolderQuestion({"/p/A", "/p/B", 1, AlikeCase::diskAway}),
              "The images in /p/B look like those of /p/A, which is not there now (its disk is away): 1 of its images "
              "holds ratings or edits");
    EXPECT_EQ(carriedWorkNotice("/p/A", "/p/B"), "The ratings and edits of /p/A were carried to /p/B");
    EXPECT_EQ(carriedWorkNotice("/p/A", "/p/B", 1),
              "The ratings and edits of /p/A were carried to /p/B; 1 image there kept its own");
    EXPECT_EQ(carriedWorkNotice("/p/A", "/p/B", 3),
              "The ratings and edits of /p/A were carried to /p/B; 3 images there kept their own");
}

// The mark of an answered question: the same for the same folder whatever the listing's order,
// another when a file here is added, renamed or rewritten, or when the gone folder, its worked
// images or its case change.
TEST(FolderQuestion, TheMarkChangesWithTheFilesHereAndTheGoneFolder) {
    const AlikeQuestion question{"/p/A", "/p/B", 3, AlikeCase::copied};
    const std::vector<FileTrace> files{{"a.jpg", 100, kMetAt}, {"b.jpg", 200, kMetAt}};
    const std::string mark = alikeMark(question, files);
    EXPECT_EQ(mark.size(), 16u);
    EXPECT_EQ(alikeMark(question, {files[1], files[0]}), mark) << "listed in another order";
    EXPECT_EQ(alikeMark({"/p/A", "/q/B", 3, AlikeCase::copied}, files), mark) << "the folder is the mark's key";
    const struct {
        const char* what;
        AlikeQuestion question;
        std::vector<FileTrace> files;
    } changes[] = {
        {"a file added", question, {files[0], files[1], {"c.jpg", 300, kMetAt}}},
        {"a file removed", question, {files[0]}},
        {"a file renamed", question, {files[0], {"c.jpg", 200, kMetAt}}},
        {"a file rewritten", question, {files[0], {"b.jpg", 200, kMetAt + 1}}},
        {"a file grown", question, {files[0], {"b.jpg", 201, kMetAt}}},
        {"another gone folder", {"/p/C", "/p/B", 3, AlikeCase::copied}, files},
        {"more worked images there", {"/p/A", "/p/B", 4, AlikeCase::copied}, files},
        {"its disk away", {"/p/A", "/p/B", 3, AlikeCase::diskAway}, files},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        EXPECT_NE(alikeMark(c.question, c.files), mark);
    }
}

} // namespace lumivant
