/*
 * Exercises the catalog against a real database and blob folder made afresh for each test. Entries
 * are keyed by a digest of their path and point to edits and previews by blob id; projects hold
 * further rows for the same entries, with edits and previews of their own. The tests drive the
 * repository's methods and, where a state or a row count has to be independent of them, reach the
 * same file through a second connection. Many of them pin down what happens with unknown ids: a
 * write may report success although no row changed, while a read gives nothing.
 */
#include "catalog/CatalogRepository.h"

#include "catalog/BlobStore.h"
#include "catalog/CatalogManager.h"

#include "CatalogTestSupport.h"

#include <QDateTime>
#include <QFileInfo>

#include <SQLiteCpp/SQLiteCpp.h>

#include <opencv2/core.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <optional>
#include <set>
#include <thread>

namespace lumivant {
namespace {

namespace fs = std::filesystem;

// A new instance is built for each test, so no test sees the rows or blobs of another. The folder
// member has to stay declared before the catalog: members are initialised in declaration order,
// and the catalog is opened from the folder's path.
class CatalogRepositoryTest : public testing::Test {
protected:
    CatalogRepositoryTest() : folder(test::freshCatalogFolder()), catalog(folder.string()) {}

    // A second connection, as another program would open the file.
    SQLite::Database openDirectly() const {
        // Used as a temporary, the connection closes at the end of the statement that called this.
        // A single statement outside a transaction commits by itself, so the catalog sees the
        // change on its next read.
        SQLite::Database db((folder / "catalog.db").string(), SQLite::OPEN_READWRITE);
        // SQLite keeps this setting per connection, so it has to be set here again; the catalog's
        // own connection does not pass it on.
        db.exec("PRAGMA foreign_keys = ON");
        return db;
    }
    // An image file of the given size in the test's folder.
    std::string imageFile(const std::string& name, std::size_t size) const {
        // Placed beside the catalog's folder, not in it. The content is just repeated letters and
        // no picture, which is enough where only the size and the modification time are read.
        const fs::path path = folder.parent_path() / name;
        test::writeFile(path, std::string(size, 'x'));
        return path.string();
    }

    fs::path folder;
    CatalogRepository catalog;
};

TEST_F(CatalogRepositoryTest, EntriesRecordTheFileAsFirstMet) {
    ASSERT_TRUE(catalog.isOpen());
    const std::string path = imageFile("a.jpg", 1234);
    const std::string id = catalog.getOrCreateEntryId(path);
    EXPECT_EQ(id, test::qtSha256Hex(path));
    const std::optional<CatalogEntry> entry = catalog.getEntry(id);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->path, path);
    EXPECT_EQ(entry->filename, "a.jpg");
    EXPECT_EQ(entry->directory, folder.parent_path().string());
    EXPECT_EQ(entry->fileSize, 1234);
    // Seconds since 1601-01-01 UTC.
    const qint64 unixSeconds = QFileInfo(QString::fromStdString(path)).lastModified().toSecsSinceEpoch();
    // The offset is the span from 1601 to 1970: 369 years with 89 leap days are 134774 days, times
    // 86400 seconds. A file dated at the Unix epoch itself would therefore be stored as
    // 11644473600.
    EXPECT_EQ(entry->fileModifiedAt, unixSeconds + 11644473600LL);
    EXPECT_EQ(entry->rating, 0);
    EXPECT_EQ(entry->editBlobId, "");
    EXPECT_EQ(entry->projectEntryId, "");
    // A tolerance of one second, because the clock may tick between the insert and this line.
    EXPECT_NEAR(entry->createdAt, std::time(nullptr), 1);
    EXPECT_EQ(entry->updatedAt, entry->createdAt);

    // Met again after the file changed: the same id, the row as first recorded.
    imageFile("a.jpg", 99);
    EXPECT_EQ(catalog.getOrCreateEntryId(path), id);
    EXPECT_EQ(catalog.insertEntry(path), id);
    // The file now has 99 bytes, yet the row still says 1234: neither call refreshes an entry that
    // exists.
    EXPECT_EQ(catalog.findEntryByPath(path)->fileSize, 1234);
    EXPECT_EQ(openDirectly().execAndGet("SELECT COUNT(*) FROM entries").getInt(), 1);
}

TEST_F(CatalogRepositoryTest, PathsAreKeptAsGiven) {
    // The directory is the text before the last slash and the filename the text after it, with no
    // normalising. So "/p/./a.jpg" keeps "/p/." and is a different entry from "/p/a.jpg", and a
    // path without a forward slash has an empty directory.
    const struct {
        std::string path;
        std::string filename;
        std::string directory;
    } cases[] = {
        {"/p/a.jpg", "a.jpg", "/p"},
        {"/p/./a.jpg", "a.jpg", "/p/."},
        {"/p/A.jpg", "A.jpg", "/p"},
        {"C:\\Pictures\\a.jpg", "C:\\Pictures\\a.jpg", ""}, // a backslash is a name character
        {"C:/Pictures/a.jpg", "a.jpg", "C:/Pictures"},
    };
    std::vector<std::string> ids;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ids.push_back(catalog.insertEntry(c.path));
        const std::optional<CatalogEntry> entry = catalog.findEntryByPath(c.path);
        ASSERT_TRUE(entry.has_value());
        EXPECT_EQ(entry->entryId, ids.back());
        EXPECT_EQ(entry->filename, c.filename);
        EXPECT_EQ(entry->directory, c.directory);
        EXPECT_EQ(entry->fileSize, 0); // no such file
        EXPECT_EQ(entry->fileModifiedAt, 0);
    }
    std::sort(ids.begin(), ids.end());
    // std::unique only drops equal neighbours, hence the sort before it. It returns the old end
    // just when nothing was dropped, which means that the five spellings gave five different ids.
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
    EXPECT_FALSE(catalog.findEntryByPath("/p/a.JPG").has_value());
    EXPECT_FALSE(catalog.getEntry(test::qtSha256Hex("/p/a.JPG")).has_value());
}

TEST_F(CatalogRepositoryTest, RatingsAreClampedAndMoveTheUpdateTime) {
    // Inserted by hand with both times at 5, so that a moved update time stands out. An entry made
    // through the catalog would carry the current time in both columns, and the checks below could
    // not tell the two apart.
    openDirectly().exec("INSERT INTO entries (id, path, filename, directory, created_at, updated_at) "
                        "VALUES ('e1', '/p/a.jpg', 'a.jpg', '/p', 5, 5)");
    const struct {
        int given;
        // Ratings end up in 0 to 5: 7 is stored as 5 and -1 as 0. The list ends with 0 on purpose
        // of the count at the end of the test, which expects no row with a rating above zero.
        int stored;
    } cases[] = {{3, 3}, {7, 5}, {-1, 0}, {5, 5}, {0, 0}};
    for (const auto& c : cases) {
        EXPECT_TRUE(catalog.setRating("e1", c.given));
        EXPECT_EQ(catalog.getEntry("e1")->rating, c.stored) << c.given;
    }
    EXPECT_NEAR(catalog.getEntry("e1")->updatedAt, std::time(nullptr), 1);
    EXPECT_EQ(catalog.getEntry("e1")->createdAt, 5);
    // No row matches the id, and that still counts as success. The count below shows that no row
    // was created for it either.
    EXPECT_TRUE(catalog.setRating("unknown", 4));
    EXPECT_EQ(openDirectly().execAndGet("SELECT COUNT(*) FROM entries WHERE rating > 0").getInt(), 0);
}

// Written straight into the file, read back through one statement per list.
TEST_F(CatalogRepositoryTest, RatingsByPathGiveZeroWithoutAnEntry) {
    openDirectly().exec("INSERT INTO entries (id, path, filename, directory, rating) VALUES "
                        "('e1', '/p/a.jpg', 'a.jpg', '/p', 4), ('e2', '/p/b.jpg', 'b.jpg', '/p', 0), "
                        "('e3', '/p/c.jpg', 'c.jpg', '/p', 2)");
    // Results follow the order of the request, one for each path, repeats included: a.jpg is asked
    // for twice and gives 4 both times. A zero has two sources here, b.jpg with a stored 0 and the
    // two paths without a row, none.jpg and A.jpg, which differs from a.jpg by case.
    EXPECT_EQ(catalog.ratingsByPath({"/p/c.jpg", "/p/none.jpg", "/p/a.jpg", "/p/b.jpg", "/p/A.jpg", "/p/a.jpg"}),
              (std::vector<std::int32_t>{2, 0, 4, 0, 0, 4}));
    EXPECT_TRUE(catalog.ratingsByPath({}).empty());
}

TEST_F(CatalogRepositoryTest, EditsAreSavedLoadedAndCleared) {
    const std::string id = catalog.insertEntry("/p/a.dng");
    EXPECT_FALSE(catalog.loadEntryEdit(id).has_value());
    EXPECT_FALSE(catalog.entryHasEdit(id));

    const EditSettings edit = test::editWithExposure(40);
    ASSERT_TRUE(catalog.saveEntryEdit(id, edit));
    const std::string blobId = catalog.getEntry(id)->editBlobId;
    // The blob id is the digest of the serialised edit, so it depends on the content alone. That
    // is why saving the same edit again further down leaves the row with the same id.
    EXPECT_EQ(blobId, test::qtSha256Hex(CatalogRepository::serializeEditSettings(edit)));
    const std::optional<EditSettings> loaded = catalog.loadEntryEdit(id);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(CatalogRepository::serializeEditSettings(*loaded), CatalogRepository::serializeEditSettings(edit));
    EXPECT_TRUE(catalog.entryHasEdit(id));
    ASSERT_TRUE(catalog.saveEntryEdit(id, edit));
    EXPECT_EQ(catalog.getEntry(id)->editBlobId, blobId);

    // Clearing leaves the file; a file deleted by hand loads nothing while the row still points at it.
    const std::string file = catalog.manager().editStore().jsonPath(blobId);
    ASSERT_TRUE(catalog.clearEntryEdit(id));
    EXPECT_FALSE(catalog.loadEntryEdit(id).has_value());
    EXPECT_FALSE(catalog.entryHasEdit(id));
    EXPECT_TRUE(fs::exists(file));
    ASSERT_TRUE(catalog.saveEntryEdit(id, edit));
    fs::remove(file);
    EXPECT_FALSE(catalog.loadEntryEdit(id).has_value());
    // The two calls look at different things: entryHasEdit goes by the row, loadEntryEdit also
    // needs the file. A true here is therefore no promise that an edit can be loaded.
    EXPECT_TRUE(catalog.entryHasEdit(id));
    // The next save of the same edit writes the file again.
    ASSERT_TRUE(catalog.saveEntryEdit(id, edit));
    EXPECT_TRUE(catalog.loadEntryEdit(id).has_value());

    // Saving for an unknown id changes no row and reports the statement as done.
    EXPECT_TRUE(catalog.saveEntryEdit("unknown", edit));
    EXPECT_FALSE(catalog.loadEntryEdit("unknown").has_value());
}

TEST_F(CatalogRepositoryTest, PreviewsHaveSlotsOfTheirOwn) {
    const std::string id = catalog.insertEntry("/p/a.jpg");
    // cv::Mat takes rows before columns while cv::Size takes width before height, so this image is
    // the 400 by 300 expected below.
    cv::Mat image(300, 400, CV_8UC3, cv::Scalar(10, 120, 230));
    ASSERT_TRUE(catalog.setEntryPreview(id, image, 1));
    const std::optional<cv::Mat> slot1 = catalog.loadEntryPreview(id, 1);
    ASSERT_TRUE(slot1.has_value());
    EXPECT_EQ(slot1->size(), cv::Size(400, 300));
    // The stored preview need not match the source exactly; each channel of each pixel may be off
    // by less than 8.
    EXPECT_LT(cv::norm(*slot1, image, cv::NORM_INF), 8);
    EXPECT_FALSE(catalog.loadEntryPreview(id, 2).has_value());
    // Every slot but 2 is slot 1.
    EXPECT_TRUE(catalog.loadEntryPreview(id, 0).has_value());
    EXPECT_TRUE(catalog.loadEntryPreview(id, 7).has_value());

    cv::Mat other(20, 30, CV_8UC3, cv::Scalar(200, 0, 0));
    ASSERT_TRUE(catalog.setEntryPreview(id, other, 2, PreviewOptions{16, 85}));
    // The width of 30 is brought down to 16 and the height follows in proportion: 20 * 16 / 30 is
    // 10.67, stored as 11. Slot 1 keeps its own size.
    EXPECT_EQ(catalog.loadEntryPreview(id, 2)->size(), cv::Size(16, 11));
    EXPECT_EQ(catalog.loadEntryPreview(id, 1)->size(), cv::Size(400, 300));
    // An empty image is refused, and the refusal must not cost the picture already in the slot.
    EXPECT_FALSE(catalog.setEntryPreview(id, cv::Mat(), 1));
    EXPECT_EQ(catalog.loadEntryPreview(id, 1)->size(), cv::Size(400, 300));
    EXPECT_FALSE(catalog.loadEntryPreview("unknown", 1).has_value());
}

// Slot 2 holds the film picture of the edit stored beside it: every write of the edit (a save, a
// clearing), of an entry or of a project entry, lets it go; slot 1 stays.
TEST_F(CatalogRepositoryTest, AWrittenEditLetsThePictureOfTheOldOneGo) {
    const std::string entry = catalog.insertEntry("/p/a.jpg");
    const std::string project = catalog.createProject("P");
    const std::vector<std::string> added = catalog.addEntriesToProject(project, {entry}, false);
    ASSERT_EQ(added.size(), 1u);
    const cv::Mat picture(30, 40, CV_8UC3, cv::Scalar(1, 2, 3));
    struct Case {
        const char* write;
        std::function<bool()> run;
        std::function<std::optional<cv::Mat>(int)> load;
        std::function<bool(int)> store;
    };
    // These lambdas capture the ids and the picture by reference, and the cases below copy the
    // lambdas. The locals have to outlive the cases, which their place in this scope ensures.
    const auto entryPreview = [&](int slot) { return catalog.loadEntryPreview(entry, slot); };
    const auto entryStore = [&](int slot) { return catalog.setEntryPreview(entry, picture, slot); };
    const auto projectPreview = [&](int slot) { return catalog.loadProjectEntryPreview(added[0], slot); };
    const auto projectStore = [&](int slot) { return catalog.setProjectEntryPreview(added[0], picture, slot); };
    // The order matters: each clearing follows a save of the same row, so there is an edit to
    // clear.
    const std::vector<Case> cases{
        {"entry edit saved", [&] { return catalog.saveEntryEdit(entry, test::editWithExposure(10)); }, entryPreview,
         entryStore},
        {"entry edit cleared", [&] { return catalog.clearEntryEdit(entry); }, entryPreview, entryStore},
        {"project entry edit saved",
         [&] { return catalog.saveProjectEntryEdit(added[0], test::editWithExposure(-30)); }, projectPreview,
         projectStore},
        {"project entry edit cleared", [&] { return catalog.clearProjectEntryEdit(added[0]); }, projectPreview,
         projectStore},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.write);
        // Both slots are filled anew for each case, since the case before it on the same row has
        // emptied slot 2. Without that, the check after the write would pass with nothing to let
        // go.
        ASSERT_TRUE(c.store(1) && c.store(2));
        ASSERT_TRUE(c.load(2).has_value());
        ASSERT_TRUE(c.run());
        EXPECT_FALSE(c.load(2).has_value()) << "the picture of the old edit stays";
        EXPECT_TRUE(c.load(1).has_value());
    }
}

// The same edit written again (an image closed unchanged) keeps the picture of it, of an entry and
// of a project entry; another edit after it still lets it go.
TEST_F(CatalogRepositoryTest, TheSameEditWrittenAgainKeepsItsPicture) {
    const std::string entry = catalog.insertEntry("/p/same.jpg");
    const std::string project = catalog.createProject("P");
    const std::vector<std::string> added = catalog.addEntriesToProject(project, {entry}, false);
    ASSERT_EQ(added.size(), 1u);
    const cv::Mat picture(30, 40, CV_8UC3, cv::Scalar(4, 5, 6));
    const struct {
        const char* row;
        std::function<bool(const EditSettings&)> save;
        std::function<bool()> store;
        std::function<bool()> hasPicture;
    } cases[] = {
        {"entry", [&](const EditSettings& e) { return catalog.saveEntryEdit(entry, e); },
         [&] { return catalog.setEntryPreview(entry, picture, 2); },
         [&] { return catalog.loadEntryPreview(entry, 2).has_value(); }},
        {"project entry", [&](const EditSettings& e) { return catalog.saveProjectEntryEdit(added[0], e); },
         [&] { return catalog.setProjectEntryPreview(added[0], picture, 2); },
         [&] { return catalog.loadProjectEntryPreview(added[0], 2).has_value(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        // The edit is saved first and the picture stored after it. The other way round, this first
        // save would drop the picture before the repeated save is tried.
        ASSERT_TRUE(c.save(test::editWithExposure(12)) && c.store());
        ASSERT_TRUE(c.save(test::editWithExposure(12)));
        EXPECT_TRUE(c.hasPicture()) << "the picture of the unchanged edit went";
        // Going from 12 to 13 changes the serialised edit, so the picture no longer belongs to it.
        // This shows that the picture was not kept merely because saves had stopped dropping it.
        ASSERT_TRUE(c.save(test::editWithExposure(13)));
        EXPECT_FALSE(c.hasPicture()) << "the picture of the old edit stays";
    }
}

TEST_F(CatalogRepositoryTest, SnapshotsAreListedNewestFirstAndReplacedByName) {
    const std::string entry = catalog.insertEntry("/p/a.jpg");
    const std::string a = catalog.createSnapshot(entry, "A", test::editWithExposure(1));
    ASSERT_FALSE(a.empty());
    // created_at counts whole seconds: B is made in the next one. The wait reads A's own second, not
    // time(): the coarse clock behind time() can still show the second before the one A was stamped in.
    const std::int64_t first = catalog.getSnapshot(a)->createdAt;
    // With equal times the two snapshots would have no newest among them, and the order checked
    // below would not be settled. The loop ends as soon as the clock shows a second later than
    // A's, so it normally lasts no more than about a second.
    while (std::time(nullptr) <= first) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const std::string b = catalog.createSnapshot(entry, "B", test::editWithExposure(2));
    const std::vector<SnapshotInfo> listed = catalog.listSnapshots(entry);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].id, b);
    EXPECT_EQ(listed[0].name, "B");
    EXPECT_EQ(listed[1].id, a);
    EXPECT_EQ(listed[1].entryId, entry);
    EXPECT_LT(listed[1].createdAt, listed[0].createdAt);
    EXPECT_EQ(catalog.loadSnapshotEdit(b)->lum_raw, test::editWithExposure(2).lum_raw);

    const std::string a2 = catalog.createSnapshot(entry, "A", test::editWithExposure(3));
    // Replacing a snapshot makes a new one under a new id instead of changing the old row, so an
    // id held from before stops resolving. The list stays at two: the new A and B.
    EXPECT_NE(a2, a);
    EXPECT_FALSE(catalog.getSnapshot(a).has_value());
    EXPECT_FALSE(catalog.loadSnapshotEdit(a).has_value());
    EXPECT_EQ(catalog.getSnapshot(a2)->name, "A");
    EXPECT_EQ(catalog.loadSnapshotEdit(a2)->lum_raw, test::editWithExposure(3).lum_raw);
    EXPECT_EQ(catalog.listSnapshots(entry).size(), 2u);

    // The empty string is the failure value of createSnapshot; an id that was really made is not
    // empty, as checked at the start.
    EXPECT_EQ(catalog.createSnapshot("no such entry", "A", test::editWithExposure(4)), "");
    EXPECT_TRUE(catalog.deleteSnapshot(b));
    EXPECT_EQ(catalog.listSnapshots(entry).size(), 1u);
    EXPECT_TRUE(catalog.listSnapshots("no such entry").empty());
}

TEST_F(CatalogRepositoryTest, ProjectsAreListedByNameInByteOrder) {
    // Created in an order other than the expected one, so that a list in order of creation would
    // fail.
    const std::string beta = catalog.createProject("beta");
    const std::string upper = catalog.createProject("Alpha");
    const std::string lower = catalog.createProject("alpha");
    std::vector<std::string> names;
    for (const ProjectSummary& project : catalog.listProjects()) {
        names.push_back(project.name);
        EXPECT_EQ(project.entryCount, 0);
        EXPECT_EQ(project.description, "");
    }
    // Capitals come before small letters in byte order: 'A' is 65 and 'a' is 97, so "Alpha"
    // precedes "alpha", and "beta" comes last.
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "alpha", "beta"}));

    const std::optional<ProjectInfo> info = catalog.getProject(beta);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->name, "beta");
    EXPECT_EQ(info->sortOrder, 0);
    EXPECT_EQ(info->coverBlobId, "");
    EXPECT_EQ(info->createdAt, info->updatedAt);
    EXPECT_NEAR(info->createdAt, std::time(nullptr), 1);
    EXPECT_TRUE(catalog.renameProject(beta, "Beta"));
    EXPECT_EQ(catalog.getProject(beta)->name, "Beta");
    // After the renaming the order is "Alpha", "Beta", "alpha", so the front is still the project
    // made as upper.
    EXPECT_EQ(catalog.listProjects().front().id, upper);
    // Two projects may share a name (made in another millisecond: the id digests the time).
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const std::string again = catalog.createProject("alpha");
    EXPECT_FALSE(again.empty());
    EXPECT_NE(again, lower);
    EXPECT_EQ(catalog.listProjects().size(), 4u);
}

TEST_F(CatalogRepositoryTest, ProjectEntriesCarryEditsOfTheirOwn) {
    const std::string project = catalog.createProject("Trip");
    const std::string e1 = catalog.insertEntry("/p/1.jpg");
    const std::string e2 = catalog.insertEntry("/p/2.jpg");
    ASSERT_TRUE(catalog.saveEntryEdit(e1, test::editWithExposure(10)));

    const std::vector<std::string> added = catalog.addEntriesToProject(project, {e1, e2, "no such entry", e1}, true);
    // Four ids go in and three come back: the unknown one is skipped without failing the rest, and
    // e1, given twice, gets two rows. The result closes up over the gap, so added[1] is e2 and
    // added[2] the second e1; a caller cannot match results to its request by index.
    ASSERT_EQ(added.size(), 3u);
    EXPECT_NE(added[0], added[2]);
    EXPECT_EQ(catalog.countProjectEntries(project), 3);
    EXPECT_EQ(catalog.getProject(project)->entryCount, 3);
    EXPECT_EQ(catalog.listProjects().front().entryCount, 3);

    std::vector<CatalogItem> items = catalog.listProjectEntries(project);
    ASSERT_EQ(items.size(), 3u);
    std::vector<std::string> listedIds;
    for (const CatalogItem& item : items) {
        listedIds.push_back(item.projectEntryId);
        EXPECT_EQ(item.path, item.entryId == e1 ? "/p/1.jpg" : "/p/2.jpg");
    }
    // Both lists are sorted before the comparison because this test makes no demand on the order
    // in which the entries are listed.
    std::sort(listedIds.begin(), listedIds.end());
    std::vector<std::string> sortedAdded = added;
    std::sort(sortedAdded.begin(), sortedAdded.end());
    EXPECT_EQ(listedIds, sortedAdded);
    const std::optional<CatalogItem> second = catalog.getProjectEntry(added[1]);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->entryId, e2);
    EXPECT_EQ(second->filename, "2.jpg");

    // Copied edits start as the entry's; a project entry's own edit leaves the entry's alone.
    EXPECT_EQ(catalog.loadProjectEntryEdit(added[0])->lum_raw, test::editWithExposure(10).lum_raw);
    // Copying was asked for, but e2 had no edit to copy, so its row starts without one.
    EXPECT_FALSE(catalog.loadProjectEntryEdit(added[1]).has_value());
    ASSERT_TRUE(catalog.saveProjectEntryEdit(added[0], test::editWithExposure(-30)));
    EXPECT_EQ(catalog.loadProjectEntryEdit(added[0])->lum_raw, test::editWithExposure(-30).lum_raw);
    EXPECT_EQ(catalog.loadEntryEdit(e1)->lum_raw, test::editWithExposure(10).lum_raw);
    ASSERT_TRUE(catalog.clearProjectEntryEdit(added[0]));
    // The entry itself still has its edit with exposure 10. A cleared project entry does not fall
    // back to it.
    EXPECT_FALSE(catalog.loadProjectEntryEdit(added[0]).has_value());
    // Without copying, a project entry of an edited entry starts without an edit.
    const std::vector<std::string> plain = catalog.addEntriesToProject(project, {e1}, false);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_FALSE(catalog.loadProjectEntryEdit(plain[0]).has_value());

    cv::Mat image(30, 40, CV_8UC3, cv::Scalar(1, 2, 3));
    ASSERT_TRUE(catalog.setProjectEntryPreview(added[1], image, 1));
    EXPECT_EQ(catalog.loadProjectEntryPreview(added[1], 1)->size(), cv::Size(40, 30));
    // The preview went to the project's row for e2, not to the entry e2 itself.
    EXPECT_FALSE(catalog.loadEntryPreview(e2, 1).has_value());
    EXPECT_TRUE(catalog.addEntriesToProject("no such project", {e1}, false).empty());
}

TEST_F(CatalogRepositoryTest, RemovalAndDeletionStayInsideTheirProject) {
    const std::string trip = catalog.createProject("Trip");
    const std::string other = catalog.createProject("Other");
    const std::string e1 = catalog.insertEntry("/p/1.jpg");
    // The same entry twice gives two rows: one to remove singly, the other to be left for the
    // deletion of the project.
    const std::vector<std::string> added = catalog.addEntriesToProject(trip, {e1, e1}, false);
    ASSERT_EQ(added.size(), 2u);

    // The ids are real but belong to the other project. The call reports success and removes
    // nothing, so a true result does not mean that rows went.
    EXPECT_TRUE(catalog.removeProjectEntries(other, added));
    EXPECT_EQ(catalog.countProjectEntries(trip), 2);
    EXPECT_TRUE(catalog.removeProjectEntries(trip, {}));
    // An unknown id in the list does not keep the known one from being removed.
    EXPECT_TRUE(catalog.removeProjectEntries(trip, {added[0], "unknown"}));
    EXPECT_EQ(catalog.countProjectEntries(trip), 1);
    EXPECT_FALSE(catalog.getProjectEntry(added[0]).has_value());

    EXPECT_TRUE(catalog.deleteProject(trip));
    EXPECT_FALSE(catalog.getProject(trip).has_value());
    EXPECT_TRUE(catalog.listProjectEntries(trip).empty());
    // Deleting the project takes its remaining rows with it, while the entry they refer to stays.
    EXPECT_FALSE(catalog.getProjectEntry(added[1]).has_value());
    EXPECT_EQ(catalog.countProjectEntries(trip), 0);
    EXPECT_EQ(catalog.countProjectEntries("no such project"), 0);
    EXPECT_TRUE(catalog.getEntry(e1).has_value()); // entries are never deleted
}

TEST_F(CatalogRepositoryTest, AnImageAddedToAProjectAgainAndAgainIsAnEntryEachTime) {
    const std::string trip = catalog.createProject("Trip");
    const std::string e1 = catalog.insertEntry("/p/1.jpg");
    std::set<std::string> ids;
    // There is no pause between the passes, so several may fall into the same millisecond with the
    // same project and the same entry. The ids must differ even then, or an add would be lost.
    for (int i = 0; i < 5; ++i) {
        const std::vector<std::string> added = catalog.addEntriesToProject(trip, {e1}, false);
        ASSERT_EQ(added.size(), 1u) << "add " << i + 1;
        ids.insert(added[0]);
    }
    EXPECT_EQ(ids.size(), 5u);
    EXPECT_EQ(catalog.countProjectEntries(trip), 5);
}

TEST_F(CatalogRepositoryTest, HostileIdsReachNeitherTheStatementsNorOtherFiles) {
    const std::string project = catalog.createProject("P");
    const std::string e1 = catalog.insertEntry("/p/1.jpg");
    catalog.addEntriesToProject(project, {e1}, false);
    // The text is compared as one whole id and matches no project. Were it pasted into the
    // statement, its OR would hold for every row and the count would be 1.
    EXPECT_EQ(catalog.countProjectEntries("x' OR '1'='1"), 0);
    EXPECT_EQ(catalog.countProjectEntries(project), 1);

    // A row pointing outside the blob store: a valid document there is not read.
    const std::string document = CatalogRepository::serializeEditSettings(test::editWithExposure(5));
    const fs::path root = catalog.manager().editStore().root();
    // Two places are prepared because the target of "../../x" depends on where it starts: from an
    // ordinary subfolder of the root it leads to x.json beside the root, from a subfolder named
    // ".." to one two levels higher. A document in both makes a wrong read succeed and so show up.
    for (const fs::path& outside : {root / ".." / ".." / ".." / "x.json", root / ".." / "x.json"}) {
        test::writeFile(outside, document);
    }
    openDirectly().exec("UPDATE entries SET edit_blob_id = '../../x', preview1_blob_id = '../../x'");
    EXPECT_FALSE(catalog.loadEntryEdit(e1).has_value());
    EXPECT_FALSE(catalog.loadEntryPreview(e1, 1).has_value());
    // Only the row is consulted here, and it holds an id, even though that id leads to no edit
    // that can be loaded.
    EXPECT_TRUE(catalog.entryHasEdit(e1));
}

} // namespace
} // namespace lumivant
