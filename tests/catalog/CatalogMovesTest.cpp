// The catalog following files and folders renamed or moved on the disk: what is kept under the old
// path (the edit, previews, rating, snapshots, project entries) is found under the new one.
#include "catalog/CatalogRepository.h"
#include "catalog/MovedFolders.h"

#include "CatalogLockSupport.h"
#include "catalog/CatalogIds.h"
#include "catalog/CatalogPendingValues.h"
#include "CatalogTestSupport.h"

#include <opencv2/core.hpp>

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace lumivant {
namespace {

std::string serialized(const std::optional<EditSettings>& edit) {
    return edit ? CatalogRepository::serializeEditSettings(*edit) : std::string("no edit");
}

class CatalogMoves : public testing::Test {
protected:
    CatalogMoves() : folder(test::freshCatalogFolder()), catalog(folder.string()) {}
    std::filesystem::path folder;
    CatalogRepository catalog;
};

// Each case moves one of the folders (or the file) above an edited image that has a preview, a
// rating, a snapshot and a project entry, beside an edited neighbour and a folder whose name only
// begins like the moved one's name. The browser has already met the image at its new path and stored
// its plain preview there.
TEST_F(CatalogMoves, EverythingKeptUnderAPathFollowsItsFileOrFolder) {
    const struct {
        const char* what;
        std::string from, to;      // the move, under the case's root
        std::string image, sibling; // the new paths of trip/a.jpg and trip/b.jpg
    } cases[] = {
        {"file renamed", "/photos/trip/a.jpg", "/photos/trip/z.jpg", "/photos/trip/z.jpg", "/photos/trip/b.jpg"},
        {"parent renamed", "/photos/trip", "/photos/journey", "/photos/journey/a.jpg", "/photos/journey/b.jpg"},
        {"ancestor renamed", "/photos", "/pictures", "/pictures/trip/a.jpg", "/pictures/trip/b.jpg"},
        {"moved elsewhere", "/photos/trip", "/archive/2026/trip", "/archive/2026/trip/a.jpg",
         "/archive/2026/trip/b.jpg"},
    };
    const cv::Mat edited(30, 40, CV_8UC3, cv::Scalar(20, 200, 90));
    const cv::Mat plain(30, 40, CV_8UC3, cv::Scalar(128, 128, 128));
    const std::string project = catalog.createProject("Moves");
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string root = "/case" + std::to_string(++n);
        const std::string image = root + "/photos/trip/a.jpg", sibling = root + "/photos/trip/b.jpg";
        const std::string lookalike = root + c.from + "-copy/c.jpg";
        const std::string id = catalog.getOrCreateEntryId(image);
        ASSERT_TRUE(catalog.saveEntryEdit(id, test::editWithExposure(n)));
        ASSERT_TRUE(catalog.setEntryPreview(id, edited, 1));
        ASSERT_TRUE(catalog.setRating(id, 3));
        ASSERT_FALSE(catalog.createSnapshot(id, "before the move", test::editWithExposure(50 + n)).empty());
        const std::vector<std::string> projectEntries = catalog.addEntriesToProject(project, {id}, true);
        ASSERT_EQ(projectEntries.size(), 1u);
        ASSERT_TRUE(catalog.saveEntryEdit(catalog.getOrCreateEntryId(sibling), test::editWithExposure(20 + n)));
        ASSERT_TRUE(catalog.saveEntryEdit(catalog.getOrCreateEntryId(lookalike), test::editWithExposure(30 + n)));
        const std::string met = catalog.getOrCreateEntryId(root + c.image);
        ASSERT_TRUE(catalog.setEntryPreview(met, plain, 1));

        ASSERT_TRUE(catalog.movePath(root + c.from, root + c.to));

        const std::string moved = root + c.image;
        EXPECT_FALSE(catalog.findEntryByPath(image).has_value()) << "the old path keeps an entry";
        const std::optional<CatalogEntry> entry = catalog.findEntryByPath(moved);
        ASSERT_TRUE(entry.has_value());
        // The new path's own id: whoever asks for the path's entry again finds this one.
        EXPECT_EQ(catalog.getOrCreateEntryId(moved), entry->entryId);
        EXPECT_EQ(catalog.insertEntry(moved), entry->entryId);
        EXPECT_EQ(entry->filename, std::filesystem::path(moved).filename().string());
        EXPECT_EQ(entry->directory, std::filesystem::path(moved).parent_path().string());
        EXPECT_EQ(serialized(catalog.loadEntryEdit(entry->entryId)), serialized(test::editWithExposure(n)));
        EXPECT_EQ(entry->rating, 3);
        const std::optional<cv::Mat> preview = catalog.loadEntryPreview(entry->entryId, 1);
        ASSERT_TRUE(preview.has_value());
        EXPECT_LT(cv::norm(*preview, edited, cv::NORM_INF), 8) << "the browser's plain preview stayed";
        const std::vector<SnapshotInfo> snapshots = catalog.listSnapshots(entry->entryId);
        ASSERT_EQ(snapshots.size(), 1u);
        EXPECT_EQ(snapshots[0].name, "before the move");
        EXPECT_EQ(serialized(catalog.loadSnapshotEdit(snapshots[0].id)), serialized(test::editWithExposure(50 + n)));
        const std::optional<CatalogItem> inProject = catalog.getProjectEntry(projectEntries[0]);
        ASSERT_TRUE(inProject.has_value()) << "the project entry went with the old entry";
        EXPECT_EQ(inProject->path, moved);
        EXPECT_EQ(serialized(catalog.loadProjectEntryEdit(projectEntries[0])), serialized(test::editWithExposure(n)));

        const std::optional<CatalogEntry> neighbour = catalog.findEntryByPath(root + c.sibling);
        ASSERT_TRUE(neighbour.has_value());
        EXPECT_EQ(catalog.insertEntry(root + c.sibling), neighbour->entryId) << "not under its new path's id";
        EXPECT_EQ(serialized(catalog.loadEntryEdit(neighbour->entryId)), serialized(test::editWithExposure(20 + n)));
        if (root + c.sibling != sibling) {
            EXPECT_FALSE(catalog.findEntryByPath(sibling).has_value());
        }
        const std::optional<CatalogEntry> untouched = catalog.findEntryByPath(lookalike);
        ASSERT_TRUE(untouched.has_value()) << "a folder that only begins like the moved one moved too";
        EXPECT_EQ(serialized(catalog.loadEntryEdit(untouched->entryId)), serialized(test::editWithExposure(30 + n)));
    }
    EXPECT_EQ(catalog.countProjectEntries(project), static_cast<int>(std::size(cases)));
}

// An entry made at the new path meanwhile keeps the work it holds: its rating and edit stay, the
// moved one's label fills what it lacks, and a moved snapshot of a name it uses is kept beside its
// own under a name of its own. The moved entry's work won, and the snapshot here was deleted.
TEST_F(CatalogMoves, AnEntryMetAtTheNewPathKeepsItsOwnWorkAndTakesTheRest) {
    const std::string moved = catalog.getOrCreateEntryId("/old/a.jpg");
    const std::string met = catalog.getOrCreateEntryId("/new/a.jpg");
    ASSERT_FALSE(catalog.createSnapshot(moved, "S", test::editWithExposure(1)).empty());
    ASSERT_FALSE(catalog.createSnapshot(met, "S", test::editWithExposure(2)).empty());
    ASSERT_FALSE(catalog.createSnapshot(met, "T", test::editWithExposure(3)).empty());
    ASSERT_TRUE(catalog.setRating(moved, 2));
    ASSERT_TRUE(catalog.saveEntryEdit(moved, test::editWithExposure(8)));
    // No control sets a label yet: one stored by another program.
    catalog.getOrCreateEntryId("/old/labelled.jpg");
    catalog.getOrCreateEntryId("/old/plain.jpg");
    SQLite::Database((folder / "catalog.db").string(), SQLite::OPEN_READWRITE)
        .exec("UPDATE entries SET color_label = 3 WHERE path IN ('/old/a.jpg', '/old/labelled.jpg')");
    EXPECT_EQ(catalog.countImagesWithWork("/old"), 2) << "a label is work";
    ASSERT_TRUE(catalog.setRating(met, 4));
    ASSERT_TRUE(catalog.saveEntryEdit(met, test::editWithExposure(9)));

    ASSERT_TRUE(catalog.movePath("/old", "/new"));

    const std::optional<CatalogEntry> entry = catalog.findEntryByPath("/new/a.jpg");
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->rating, 4);
    EXPECT_EQ(entry->colorLabel, 3);
    EXPECT_EQ(serialized(catalog.loadEntryEdit(entry->entryId)), serialized(test::editWithExposure(9)));
    std::vector<std::string> names;
    for (const SnapshotInfo& snapshot : catalog.listSnapshots(entry->entryId)) {
        names.push_back(snapshot.name + "=" + serialized(catalog.loadSnapshotEdit(snapshot.id)));
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"S (2)=" + serialized(test::editWithExposure(1)),
                                               "S=" + serialized(test::editWithExposure(2)),
                                               "T=" + serialized(test::editWithExposure(3))}));
    EXPECT_FALSE(catalog.getEntry(moved).has_value());
}

// The work of a gone folder carried to a copy of it is copied: the copy's images take what they
// lack (one keeps its own rating), with snapshots of their own, while the gone folder keeps every
// row, snapshot and project entry, to be followed when it is found again. The rows moved: the gone
// folder was left with nothing.
TEST_F(CatalogMoves, ACarryCopiesTheWorkAndTheGoneFolderKeepsAllOfIts) {
    const std::string gone = catalog.getOrCreateEntryId("/gone/a.jpg");
    ASSERT_TRUE(catalog.setRating(gone, 3));
    ASSERT_TRUE(catalog.saveEntryEdit(gone, test::editWithExposure(5)));
    const std::string snapshot = catalog.createSnapshot(gone, "S", test::editWithExposure(6));
    ASSERT_FALSE(snapshot.empty());
    const std::string project = catalog.createProject("Carried");
    const std::vector<std::string> inProject = catalog.addEntriesToProject(project, {gone}, true);
    ASSERT_EQ(inProject.size(), 1u);
    ASSERT_TRUE(catalog.setRating(catalog.getOrCreateEntryId("/gone/b.jpg"), 1));
    ASSERT_TRUE(catalog.setRating(catalog.getOrCreateEntryId("/copy/b.jpg"), 4));

    ASSERT_TRUE(catalog.carryWork("/gone", "/copy"));
    ASSERT_TRUE(catalog.waitForPendingWrites(std::chrono::seconds(30)));

    const auto work = [&](const std::string& path) {
        const std::optional<CatalogEntry> entry = catalog.findEntryByPath(path);
        if (!entry) return std::string("none");
        std::string text = std::to_string(entry->rating) + " " + serialized(catalog.loadEntryEdit(entry->entryId));
        for (const SnapshotInfo& s : catalog.listSnapshots(entry->entryId)) {
            text += " " + s.name + "=" + serialized(catalog.loadSnapshotEdit(s.id));
        }
        return text;
    };
    const std::string a = "3 " + serialized(test::editWithExposure(5)) + " S=" + serialized(test::editWithExposure(6));
    EXPECT_EQ(work("/copy/a.jpg"), a);
    EXPECT_EQ(work("/gone/a.jpg"), a);
    EXPECT_EQ(work("/copy/b.jpg"), "4 no edit");
    EXPECT_EQ(work("/gone/b.jpg"), "1 no edit");
    const std::optional<CatalogItem> item = catalog.getProjectEntry(inProject[0]);
    ASSERT_TRUE(item.has_value());
    EXPECT_EQ(item->path, "/gone/a.jpg") << "the project entry left the gone folder";
    EXPECT_EQ(catalog.countProjectEntries(project), 1);
    // Two snapshots of their own: one deleted leaves the other.
    const std::vector<SnapshotInfo> copied = catalog.listSnapshots(catalog.getOrCreateEntryId("/copy/a.jpg"));
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_NE(copied[0].id, snapshot);
    ASSERT_TRUE(catalog.deleteSnapshot(copied[0].id));
    EXPECT_EQ(work("/gone/a.jpg"), a);
}

// A preview goes with the edit it was made of: an edited entry without a preview leaves none at the
// new path (the browser's there shows the image unedited), one without an edit keeps the browser's.
TEST_F(CatalogMoves, APreviewMetAtTheNewPathStaysOnlyWhereTheMovedEntryHasNoEdit) {
    const cv::Mat plain(30, 40, CV_8UC3, cv::Scalar(128, 128, 128));
    ASSERT_TRUE(catalog.saveEntryEdit(catalog.getOrCreateEntryId("/old/edited.jpg"), test::editWithExposure(5)));
    catalog.getOrCreateEntryId("/old/plain.jpg");
    for (const char* path : {"/new/edited.jpg", "/new/plain.jpg"}) {
        ASSERT_TRUE(catalog.setEntryPreview(catalog.getOrCreateEntryId(path), plain, 1));
    }

    ASSERT_TRUE(catalog.movePath("/old", "/new"));

    EXPECT_FALSE(catalog.loadEntryPreview(catalog.getOrCreateEntryId("/new/edited.jpg"), 1).has_value());
    EXPECT_TRUE(catalog.loadEntryPreview(catalog.getOrCreateEntryId("/new/plain.jpg"), 1).has_value());
}

// A path as the catalog held it before a kept move: the moved path and those below it go back to
// the old one; a path that only begins like it, or lies above it, stays.
TEST(PendingMoves, APathGoesBackThroughTheMovesKeptNewestFirst) {
    const struct {
        std::string path, stored;
    } cases[] = {
        {"/p/Iceland", "/p/Trip"},
        {"/p/Iceland/a.jpg", "/p/Trip/a.jpg"},
        {"/p/Iceland/raw/b.dng", "/p/Trip/raw/b.dng"},
        {"/p/Iceland 2/a.jpg", "/p/Iceland 2/a.jpg"},
        {"/p/Icelan", "/p/Icelan"},
        {"/p", "/p"},
        {"/archive/x/a.jpg", "/p/Trip/old/a.jpg"}, // through both moves
    };
    PendingMoves moves;
    const std::uint64_t first = moves.add("/p/Trip", "/p/Iceland");
    moves.add("/p/Iceland/old", "/archive/x");
    for (const auto& c : cases) {
        EXPECT_EQ(moves.storedPath(c.path).path, c.stored) << c.path;
    }
    // An id noted under a move is forgotten once a move settles, and one noted after is not kept.
    const PendingMoves::Stored stored = moves.storedPath("/p/Iceland/a.jpg");
    moves.noteId(stored.generation, "new", "old");
    EXPECT_EQ(moves.storedId("new"), "old");
    moves.settle(first);
    EXPECT_EQ(moves.storedId("new"), "new");
    moves.noteId(stored.generation, "new", "old");
    EXPECT_EQ(moves.storedId("new"), "new");
    EXPECT_EQ(moves.storedPath("/p/Iceland/a.jpg").path, "/p/Iceland/a.jpg");
}

// A folder renamed while another program holds the catalog's write lock: its move is kept, and
// meanwhile the rows read at the new path are the old ones (rating, edit, preview), under the ids
// they take there; a rating given there meanwhile is stored with the move. Once the lock is gone
// the move is stored, the subject tells the new path, and the same is read from the rows at it.
// The new path read as never met until the move was stored.
TEST_F(CatalogMoves, ARowsMoveKeptWhileTheCatalogIsHeldIsReadAtTheNewPathMeanwhile) {
    const cv::Mat edited(30, 40, CV_8UC3, cv::Scalar(20, 200, 90));
    const std::string a = catalog.getOrCreateEntryId("/p/Trip/a.jpg");
    ASSERT_TRUE(catalog.saveEntryEdit(a, test::editWithExposure(4)));
    ASSERT_TRUE(catalog.setEntryPreview(a, edited, 1));
    ASSERT_TRUE(catalog.setRating(a, 4));
    catalog.getOrCreateEntryId("/p/Trip/b.jpg");
    std::vector<std::string> told;
    const rx::Disposable heard = catalog.movedSubject().subscribe([&](const std::string& to) { told.push_back(to); });

    const auto readAt = [&](const std::string& path) {
        const std::optional<CatalogEntry> entry = catalog.findEntryByPath(path);
        if (!entry) return std::string("none");
        return entry->path + " " + std::to_string(entry->rating) + " " +
               std::to_string(catalog.ratingsByPath({path}).front()) + " " + serialized(catalog.loadEntryEdit(entry->entryId)) +
               (catalog.entryHasEdit(entry->entryId) ? " edited" : "") +
               (catalog.loadEntryPreview(entry->entryId, 1) ? " previewed" : "") +
               (entry->entryId == entryIdFor(path) ? "" : " under another id");
    };
    const std::string before = readAt("/p/Trip/a.jpg");
    test::LockHolder other(folder);
    ASSERT_TRUE(catalog.movePath("/p/Trip", "/p/Iceland"));
    ASSERT_EQ(catalog.pendingWrites(), 1u) << "the move was not kept";
    const std::string expected = "/p/Iceland/a.jpg" + before.substr(std::string("/p/Trip/a.jpg").size());
    EXPECT_EQ(readAt("/p/Iceland/a.jpg"), expected);
    const std::optional<CatalogEntry> b = catalog.findEntryByPath("/p/Iceland/b.jpg");
    ASSERT_TRUE(b.has_value());
    ASSERT_TRUE(catalog.setRating(b->entryId, 2));
    EXPECT_EQ(catalog.ratingsByPath({"/p/Iceland/b.jpg", "/p/Trip/b.jpg"}), (std::vector<std::int32_t>{2, 0}));
    EXPECT_TRUE(told.empty());

    other.release();
    ASSERT_TRUE(catalog.waitForPendingWrites(std::chrono::seconds(30)));
    EXPECT_EQ(told, std::vector<std::string>{"/p/Iceland"});
    EXPECT_EQ(readAt("/p/Iceland/a.jpg"), expected);
    EXPECT_EQ(readAt("/p/Trip/a.jpg"), "none");
    EXPECT_EQ(catalog.ratingsByPath({"/p/Iceland/b.jpg"}), std::vector<std::int32_t>{2});
}

} // namespace
} // namespace lumivant

namespace lumivant {
namespace {

// What the catalog keeps of the files directly in `folder`, by name, as the browser reads it when
// it looks for a gone folder.
std::vector<FileTrace> keptTraces(const CatalogRepository& catalog, const std::filesystem::path& folder) {
    std::vector<FileTrace> files = catalog.tracesRecordedIn(folder.string());
    std::sort(files.begin(), files.end(), [](const FileTrace& x, const FileTrace& y) { return x.name < y.name; });
    return files;
}

// A file met is recorded with its place on the disk; one replaced or rewritten since is recorded
// anew when met again; the traces go with a moved folder; and a catalog made before traces were
// kept gains their table when opened, its files recorded without a place until they are met.
TEST(CatalogTraces, WhatIsKeptOfAFileIsItsPlaceAsLastMetAndFollowsItsFolder) {
    namespace fs = std::filesystem;
    const fs::path catalogFolder = test::freshCatalogFolder();
    const fs::path photos = test::makeTempDir("lumivant-traces");
    const fs::path trip = photos / "trip";
    fs::create_directories(trip);
    test::writeFile(trip / "a.jpg", "aaaa");
    test::writeFile(trip / "b.jpg", "bbbbbb");
    const auto paths = std::vector<std::string>{(trip / "a.jpg").string(), (trip / "b.jpg").string()};
    {
        CatalogRepository catalog(catalogFolder.string());
        for (const std::string& path : paths) catalog.getOrCreateEntryId(path);
        EXPECT_EQ(keptTraces(catalog, trip), (std::vector{traceOf(paths[0]), traceOf(paths[1])}));
        ASSERT_TRUE(traceOf(paths[0]).hasPlace());

        // b.jpg saved through a new file renamed over it: another place, other bytes.
        test::writeFile(trip / "b.new", "bbbbbbbbbbbb");
        fs::rename(trip / "b.new", trip / "b.jpg");
        ASSERT_NE(keptTraces(catalog, trip)[1], traceOf(paths[1]));
        catalog.keepTracesCurrent(paths);
        EXPECT_EQ(keptTraces(catalog, trip), (std::vector{traceOf(paths[0]), traceOf(paths[1])}));

        fs::rename(trip, photos / "journey");
        ASSERT_TRUE(catalog.movePath(trip.string(), (photos / "journey").string()));
        EXPECT_TRUE(keptTraces(catalog, trip).empty());
        EXPECT_EQ(keptTraces(catalog, photos / "journey"),
                  (std::vector{traceOf((photos / "journey" / "a.jpg").string()),
                               traceOf((photos / "journey" / "b.jpg").string())}));
    }
    {
        SQLite::Database older((catalogFolder / "catalog.db").string(), SQLite::OPEN_READWRITE);
        older.exec("DROP TABLE file_traces");
    }
    CatalogRepository catalog(catalogFolder.string());
    const std::vector<FileTrace> unplaced = keptTraces(catalog, photos / "journey");
    ASSERT_EQ(unplaced.size(), 2u);
    EXPECT_FALSE(unplaced[0].hasPlace() || unplaced[1].hasPlace()) << "recorded before places were kept";
    const std::vector<std::string> moved{(photos / "journey" / "a.jpg").string(), (photos / "journey" / "b.jpg").string()};
    catalog.keepTracesCurrent(moved);
    EXPECT_EQ(keptTraces(catalog, photos / "journey"), (std::vector{traceOf(moved[0]), traceOf(moved[1])}));
}

// A listing records every file it lists, with the folder's own place, as its own bookkeeping:
// while another program holds the catalog nothing is kept (a later listing records it), so no
// write waits and none is told as a change not stored; once the catalog is free it is recorded.
TEST(CatalogTraces, AListingRecordsEveryFileButKeepsNothingWhileTheCatalogIsHeld) {
    namespace fs = std::filesystem;
    const fs::path catalogFolder = test::freshCatalogFolder();
    const fs::path trip = test::makeTempDir("lumivant-listed") / "trip";
    fs::create_directories(trip);
    test::writeFile(trip / "a.jpg", "aaaa");
    test::writeFile(trip / "b.jpg", "bbbbbb");
    const std::vector<std::string> paths{(trip / "a.jpg").string(), (trip / "b.jpg").string()};
    CatalogRepository catalog(catalogFolder.string());
    catalog.setWritePatience(std::chrono::milliseconds(100));
    std::size_t untold = 0;
    const rx::Disposable heard = catalog.unstoredSubject().subscribe([&](std::size_t n) { untold += n; });
    {
        test::LockHolder other(catalogFolder);
        catalog.recordListedFiles(paths);
        EXPECT_EQ(catalog.pendingWrites(), 0u) << "the listing's record waits for the catalog";
    }
    ASSERT_TRUE(catalog.waitForPendingWrites(std::chrono::seconds(30)));
    EXPECT_EQ(untold, 0u);
    EXPECT_TRUE(keptTraces(catalog, trip).empty());

    catalog.recordListedFiles(paths);
    EXPECT_EQ(keptTraces(catalog, trip), (std::vector{traceOf(paths[0]), traceOf(paths[1])}));
}

} // namespace
} // namespace lumivant
