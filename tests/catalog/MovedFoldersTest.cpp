// Which gone folder a folder listed now was, by the files in it: a table of listings and recorded
// folders, and the trace of a file as the catalog records it.
#include "catalog/MovedFolders.h"

#include "CatalogTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace lumivant {
namespace {

constexpr std::int64_t kTime = 13'400'000'000; // seconds since 1601: in 2025

FileTrace file(const char* name, std::int64_t size, std::int64_t modifiedAt = kTime) { return {name, size, modifiedAt}; }

TEST(MovedFolders, AGoneFolderIsTakenOnlyWhenItsFilesMatchByNameSizeAndTime) {
    const std::vector<FileTrace> listed{file("a.jpg", 100), file("b.jpg", 200), file("c.jpg", 300)};
    const RecordedFolder trip{"/p/trip", false, {file("a.jpg", 100), file("b.jpg", 200), file("c.jpg", 300)}};
    const struct {
        const char* what;
        std::vector<FileTrace> listed;
        std::vector<RecordedFolder> recorded;
        std::string folder;
        bool ambiguous;
    } cases[] = {
        {"the gone folder's files, all alike", listed, {trip}, "/p/trip", false},
        {"its old path still there (a copy)", listed, {{"/p/trip", true, trip.files}}, "", false},
        {"the same names, other sizes",
         listed,
         {{"/p/other", false, {file("a.jpg", 101), file("b.jpg", 201), file("c.jpg", 301)}}},
         "",
         false},
        {"the same names and sizes, other times",
         listed,
         {{"/p/other", false, {file("a.jpg", 100, kTime + 1), file("b.jpg", 200, kTime + 1)}}},
         "",
         false},
        {"one file of it changed since", listed, {{"/p/trip", false, {file("a.jpg", 100), file("b.jpg", 999)}}}, "",
         false},
        {"two folders of the same names: only the one alike is taken",
         listed,
         {{"/p/other", false, {file("a.jpg", 555), file("b.jpg", 666)}}, trip},
         "/p/trip",
         false},
        {"two gone folders alike: neither", listed, {trip, {"/q/trip", false, trip.files}}, "", true},
        {"a gone folder and a copy still there: the gone one",
         listed,
         {{"/q/trip", true, trip.files}, trip},
         "/p/trip",
         false},
        {"half its files found (the rest deleted)",
         {file("a.jpg", 100)},
         {{"/p/trip", false, {file("a.jpg", 100), file("b.jpg", 200)}}},
         "/p/trip",
         false},
        {"less than half its files found",
         {file("a.jpg", 100)},
         {{"/p/trip", false, {file("a.jpg", 100), file("b.jpg", 200), file("c.jpg", 300)}}},
         "",
         false},
        {"files recorded without size or time count neither way",
         listed,
         {{"/p/trip", false, {file("a.jpg", 100), file("x.jpg", 0, 0), file("y.jpg", 0, 0), file("b.jpg", 0, 0)}}},
         "/p/trip",
         false},
        {"a file recorded without a size counts neither way",
         {file("a.jpg", 100)},
         {{"/p/trip", false, {file("a.jpg", 100), file("x.jpg", 0), file("y.jpg", 0)}}},
         "/p/trip",
         false},
        {"nothing recorded with a size and time", listed, {{"/p/trip", false, {file("a.jpg", 0, 0)}}}, "", false},
        {"nothing listed", {}, {trip}, "", false},
        {"nothing recorded", listed, {}, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const MovedFolderMatch match = matchMovedFolder(c.listed, c.recorded);
        EXPECT_EQ(match.folder, c.folder);
        EXPECT_EQ(match.ambiguous, c.ambiguous);
    }
}

// The size and the last write time in whole seconds since 1601, as an entry records them; a file
// that cannot be read gives 0 and 0.
TEST(MovedFolders, ATraceHoldsTheFilesNameSizeAndTimeSince1601) {
    const std::filesystem::path folder = test::makeTempDir("lumivant-traces");
    const std::filesystem::path path = folder / "a.jpg";
    test::writeFile(path, std::string(1234, 'x'));
    const auto written = std::chrono::sys_seconds(std::chrono::seconds(1'700'000'000));
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::from_sys(written));
    EXPECT_EQ(traceOf(path.string()), file("a.jpg", 1234, 1'700'000'000 + 11'644'473'600));
    EXPECT_EQ(traceOf((folder / "gone.jpg").string()), file("gone.jpg", 0, 0));
    EXPECT_EQ(traceOf(folder.string()).size, 0) << "a folder is no file";
}

} // namespace
} // namespace lumivant
