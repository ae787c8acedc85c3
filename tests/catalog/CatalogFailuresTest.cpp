/*
 * Drives the catalog through a damaged database, a folder that cannot be made and a lock held by
 * another connection, and checks what is kept, reported and stored. Results are compared from two
 * sides: what the repository answers, and what the database file holds when read through a
 * separate connection. Changes made under a lock wait in the repository, are already visible
 * through it, and end up either stored in order or dropped. Notices and console output can arise
 * while the repository is being constructed, so the watches and captures have to exist before it.
 */
#include "catalog/CatalogRepository.h"

#include "app/UIStateStore.h"
#include "catalog/BlobStore.h"
#include "catalog/CatalogIds.h"
#include "catalog/CatalogManager.h"
#include "catalog/ClosedCatalogNotice.h"

#include "CatalogLockSupport.h"
#include "CatalogTestSupport.h"
#include "support/ConsoleCapture.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <opencv2/core.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <random>
#include <regex>
#include <thread>

namespace lumivant {
namespace {

namespace fs = std::filesystem;
using test::LockHolder;
using test::NotificationWatch;

// Keeps each file's full bytes by path, so that a later comparison finds a changed byte as well as
// a file that is gone.
std::map<fs::path, std::string> contentsBelow(const fs::path& folder) {
    std::map<fs::path, std::string> contents;
    for (const fs::path& file : test::filesBelow(folder)) {
        contents[file] = test::fileBytes(file);
    }
    return contents;
}

// Whether this process holds the file open.
bool heldOpen(const fs::path& file) {
    // Linux lists each open descriptor here as a link to the file's present name, so a file
    // renamed while open shows up under its new name.
    for (const auto& link : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        // The error code keeps a descriptor that closed during the walk from throwing; its empty
        // path then matches nothing.
        if (fs::read_symlink(link.path(), error) == file) {
            return true;
        }
    }
    return false;
}

// Counts occurrences, overlapping ones included, as the search resumes one character further on.
// That equals the number of lines only where a line holds the part at most once; for "\n" it
// counts line ends.
std::size_t linesWith(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// The rating the catalog in the folder holds for the path; -1 without its entry.
int storedRating(const fs::path& folder, const std::string& path) {
    // A connection of its own sees only what is committed to the database, not changes the
    // repository still keeps in memory.
    SQLite::Database database((folder / "catalog.db").string(), SQLite::OPEN_READONLY);
    SQLite::Statement query(database, "SELECT rating FROM entries WHERE path = ?");
    query.bind(1, path);
    return query.executeStep() ? query.getColumn(0).getInt() : -1;
}

// Every operation of a closed catalog gives its failure result.
void expectEveryOperationFails(const CatalogRepository& catalog, const std::string& entryId) {
    // Works through reads, writes and deletions with valid arguments, so that a failure can only
    // come from the catalog being closed. Calls that return an id give an empty string, lookups
    // give no value, lists are empty.
    const EditSettings edit = test::editWithExposure(9);
    const cv::Mat image(8, 8, CV_8UC3, cv::Scalar::all(100));
    EXPECT_FALSE(catalog.isOpen());
    EXPECT_EQ(catalog.insertEntry("/p/new.jpg"), "");
    EXPECT_EQ(catalog.getOrCreateEntryId("/p/new.jpg"), "");
    EXPECT_FALSE(catalog.getEntry(entryId).has_value());
    EXPECT_FALSE(catalog.findEntryByPath("/p/a.jpg").has_value());
    EXPECT_FALSE(catalog.setRating(entryId, 3));
    // The result keeps one rating per requested path, here two zeros, so callers can still match
    // it to their paths by index.
    EXPECT_EQ(catalog.ratingsByPath({"/p/a.jpg", "/p/b.jpg"}), (std::vector<std::int32_t>{0, 0}));
    EXPECT_FALSE(catalog.loadEntryEdit(entryId).has_value());
    EXPECT_FALSE(catalog.saveEntryEdit(entryId, edit));
    EXPECT_FALSE(catalog.clearEntryEdit(entryId));
    EXPECT_FALSE(catalog.entryHasEdit(entryId));
    EXPECT_FALSE(catalog.loadProjectEntryEdit(entryId).has_value());
    EXPECT_FALSE(catalog.saveProjectEntryEdit(entryId, edit));
    EXPECT_FALSE(catalog.clearProjectEntryEdit(entryId));
    EXPECT_FALSE(catalog.setEntryPreview(entryId, image, 1));
    EXPECT_FALSE(catalog.setProjectEntryPreview(entryId, image, 1));
    EXPECT_FALSE(catalog.loadEntryPreview(entryId, 1).has_value());
    EXPECT_FALSE(catalog.loadProjectEntryPreview(entryId, 1).has_value());
    EXPECT_EQ(catalog.createSnapshot(entryId, "A", edit), "");
    EXPECT_FALSE(catalog.deleteSnapshot(entryId));
    EXPECT_TRUE(catalog.listSnapshots(entryId).empty());
    EXPECT_FALSE(catalog.getSnapshot(entryId).has_value());
    EXPECT_FALSE(catalog.loadSnapshotEdit(entryId).has_value());
    EXPECT_EQ(catalog.createProject("P"), "");
    EXPECT_FALSE(catalog.deleteProject(entryId));
    EXPECT_FALSE(catalog.renameProject(entryId, "Q"));
    EXPECT_FALSE(catalog.getProject(entryId).has_value());
    EXPECT_TRUE(catalog.listProjects().empty());
    EXPECT_TRUE(catalog.addEntriesToProject(entryId, {entryId}, true).empty());
    EXPECT_FALSE(catalog.removeProjectEntries(entryId, {entryId}));
    EXPECT_TRUE(catalog.listProjectEntries(entryId).empty());
    EXPECT_FALSE(catalog.getProjectEntry(entryId).has_value());
    EXPECT_EQ(catalog.countProjectEntries(entryId), 0);
}

// A catalog that is no database any more is kept as it was under a dated name, its log and index
// with it, and a fresh one takes the session's ratings; the user is told once where the old one is.
TEST(CatalogFailures, ADamagedCatalogIsSetAsideWholeAndAFreshOneKeepsTheRatings) {
    // Each row damages a whole, closed catalog in another way and names the cause expected in the
    // log. The rest is the same for all: open, compare every file with its state before, store a
    // rating, open again.
    const struct {
        const char* what;
        // Damages the whole catalog in the folder.
        void (*damage)(const fs::path& database);
        const char* error;
    } cases[] = {
        {"random bytes",
         [](const fs::path& database) {
             // A fixed seed gives the same bytes on every run. Nothing of the SQLite header
             // survives, so the file is not even recognised as a database.
             std::mt19937 random(30);
             std::string bytes(test::fileBytes(database).size(), '\0');
             for (char& byte : bytes) {
                 byte = static_cast<char>(random());
             }
             test::writeFile(database, bytes);
             // A journal left beside it: never to be rolled back into the fresh catalog.
             test::writeFile(database.string() + "-journal", "the damaged catalog's journal");
         },
         "file is not a database"},
        {"its schema page overwritten",
         [](const fs::path& database) {
             std::string bytes = test::fileBytes(database);
             std::mt19937 random(31);
             // The first 100 bytes are SQLite's file header. Left whole, they let the file still
             // pass as a database, and the fault is found only when the schema after them is read.
             for (std::size_t i = 100; i < 4096; ++i) {
                 bytes[i] = static_cast<char>(random());
             }
             test::writeFile(database, bytes);
         },
         "database disk image is malformed"},
        {"cut in the middle of a page in the middle",
         [](const fs::path& database) {
             const std::string whole = test::fileBytes(database);
             // The file is a whole number of 4096-byte pages, so half of it plus 1000 cannot end
             // on a page boundary: 10 pages are 40960 bytes, cut to 21480, which is 5 pages and
             // 1000 bytes.
             test::writeFile(database, whole.substr(0, whole.size() / 2 + 1000));
         },
         "database disk image is malformed"},
        {"cut in the middle of the last page",
         [](const fs::path& database) {
             const std::string whole = test::fileBytes(database);
             // Half a page is taken off, so all pages but the last stay complete.
             test::writeFile(database, whole.substr(0, whole.size() - 2048));
         },
         "database disk image is malformed"},
        {"a schema version that is no number",
         [](const fs::path& database) {
             // To SQLite this file is in order; only the catalog's own reading of the version can
             // refuse it.
             SQLite::Database(database.string(), SQLite::OPEN_READWRITE)
                 .exec("UPDATE meta SET value = 'one' WHERE key = 'schema_version'");
         },
         "schema version \"one\" is not a number"},
        {"a folder in its place",
         [](const fs::path& database) {
             // The file has to go first, since a folder cannot be created over it. The file put
             // inside shows that the folder is moved with its contents.
             fs::remove(database);
             fs::create_directories(database);
             test::writeFile(database / "inside.txt", "kept");
         },
         "unable to open database file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = test::freshCatalogFolder();
        {
            // The scope closes the catalog before the damage is done, which brings the log's rows
            // into the main file. Otherwise the damage could miss rows still in the log.
            const CatalogRepository whole(folder.string());
            for (int i = 0; i < 300; ++i) { // several pages of rows
                whole.insertEntry("/p/" + std::to_string(i) + ".jpg");
            }
        }
        const fs::path database = folder / "catalog.db";
        ASSERT_FALSE(fs::exists(folder / "catalog.db-wal")); // closed cleanly
        // The cuts above count on whole pages.
        ASSERT_EQ(test::fileBytes(database).size() % 4096, 0u);
        c.damage(database);
        // Taken after the damage: what has to be kept is the damaged state, byte for byte.
        const std::map<fs::path, std::string> before = contentsBelow(folder);

        std::string aside;
        {
            const NotificationWatch notifications(true);
            const test::ConsoleCapture log;
            const test::ConsoleCapture errors(std::cerr);
            const CatalogRepository catalog(folder.string());
            ASSERT_TRUE(catalog.isOpen());
            // The whole name must match, so companions with an ending such as "-journal" are not
            // taken for a second set-aside database.
            const std::regex dated(R"(catalog\.db\.damaged-\d{8}-\d{6})");
            for (const auto& file : fs::directory_iterator(folder)) {
                if (std::regex_match(file.path().filename().string(), dated)) {
                    EXPECT_TRUE(aside.empty()) << "set aside twice: " << aside << ", " << file.path();
                    aside = file.path().string();
                }
            }
            ASSERT_FALSE(aside.empty()) << "nothing set aside";
            // A descriptor left on the old file would mean that the failed opening was not fully
            // closed before the fresh catalog took over.
            EXPECT_FALSE(heldOpen(aside));
            // Every file as it was, the database's own under the new name.
            for (const auto& [file, bytes] : before) {
                const std::string name = file.string();
                // Only the part after the database's path is carried over: "catalog.db-journal" is
                // expected as the new name plus "-journal", and "catalog.db/inside.txt" as the new
                // name plus "/inside.txt". Files with other names must stay where they were.
                const fs::path now =
                    name.starts_with(database.string()) ? fs::path(aside + name.substr(database.string().size())) : file;
                EXPECT_TRUE(fs::exists(now) && test::fileBytes(now) == bytes) << file << " is not kept as " << now;
            }
            EXPECT_FALSE(fs::exists(database.string() + "-wal") && !fs::exists(database))
                << "a log without its database";
            // Exactly one error is logged, and the cause appears in it once.
            EXPECT_EQ(linesWith(log.text(), "*ERROR*"), 1u) << log.text();
            EXPECT_EQ(linesWith(log.text(), c.error), 1u) << log.text();
            // Comparing the whole list also proves that no second notice was given.
            EXPECT_EQ(notifications.texts,
                      std::vector<std::string>{setAsideCatalogNotice(database.string(), aside)});
            EXPECT_NE(notifications.texts.front().find(aside), std::string::npos);

            const std::string entry = catalog.insertEntry("/p/after.jpg");
            ASSERT_FALSE(entry.empty());
            EXPECT_TRUE(catalog.setRating(entry, 4));
        }
        // Read from the file after the repository has closed, so the rating is proven stored in
        // the fresh database and not merely held in memory.
        EXPECT_EQ(storedRating(folder, "/p/after.jpg"), 4) << "the rating typed after is kept";
        // The next start finds a whole catalog: nothing more is set aside.
        const NotificationWatch notifications(true);
        const CatalogRepository again(folder.string());
        EXPECT_TRUE(again.isOpen());
        EXPECT_TRUE(notifications.texts.empty());
        // Counted again after the second opening: still one, so the fresh catalog was not itself
        // taken for damaged.
        std::size_t setAside = 0;
        for (const auto& file : fs::directory_iterator(folder)) {
            setAside += std::regex_match(file.path().filename().string(),
                                         std::regex(R"(catalog\.db\.damaged-\d{8}-\d{6})"));
        }
        EXPECT_EQ(setAside, 1u);
    }
}

// A plain file stands where a parent folder is needed. That stops the creation for root too, which
// a folder without write permission would not.
TEST(CatalogFailures, AFolderThatCannotBeMadeLeavesTheCatalogClosed) {
    const fs::path blocker = test::makeTempDir("lumivant-catalog") / "file";
    test::writeFile(blocker, "not a folder");
    const fs::path folder = blocker / "catalog" / "v1";
    const NotificationWatch notifications(true);
    const test::ConsoleCapture errors(std::cerr);
    const CatalogRepository catalog(folder.string());
    expectEveryOperationFails(catalog, "e1");
    const std::string text = errors.text();
    // Searching backwards from position 0 can match only at the start, so this line must be the
    // first one written.
    EXPECT_EQ(text.rfind("[CatalogManager] Catalog path: " + folder.string() + "\n", 0), 0u) << text;
    EXPECT_NE(text.find("\n[CatalogManager] ERROR initializing: "), std::string::npos) << text;
    // Two line ends mean the path and the error only: the many failing calls made before the text
    // was read added nothing.
    EXPECT_EQ(linesWith(text, "\n"), 2u) << text;
    ASSERT_EQ(notifications.texts.size(), 1u);
    EXPECT_NE(notifications.texts[0].find((folder / "catalog.db").string()), std::string::npos);
    EXPECT_NE(notifications.texts[0].find("not saved this session"), std::string::npos);
}

TEST(CatalogFailures, BeforeTheWindowIsShownTheNoticeWaitsForItsFirstPublication) {
    const fs::path folder = test::freshCatalogFolder();
    // The text is longer than SQLite's 100-byte header. An empty file would be accepted as a new
    // database and set nothing aside.
    test::writeFile(folder / "catalog.db", "not a catalog, but longer than a database header would be....."
                                           "................................................................");
    // The watch is made with false here, so the notice has to be held back until the store is
    // ready and publishes.
    NotificationWatch notifications(false);
    const test::ConsoleCapture errors(std::cerr);
    const CatalogRepository catalog(folder.string());
    EXPECT_TRUE(notifications.texts.empty());
    UIStateStore& store = UIStateStore::instance();
    store.ready = true; // as the main window's show event does
    // The second publication must not bring the notice again; the list compared below holds it
    // once.
    store.publish();
    store.publish();
    std::string aside;
    for (const auto& file : fs::directory_iterator(folder)) {
        // A log or index set aside with the database shares its prefix, while the notice names the
        // database itself.
        const std::string name = file.path().filename().string();
        if (name.starts_with("catalog.db.damaged-") && !name.ends_with("-wal") && !name.ends_with("-shm")) {
            aside = file.path().string();
        }
    }
    EXPECT_EQ(notifications.texts,
              std::vector<std::string>{setAsideCatalogNotice((folder / "catalog.db").string(), aside)});
}

// Gives the first column of the first row as a number, so it serves for a single rating as well as
// for a count. The connection is opened for this one query and closed again.
int storedCount(const fs::path& folder, const std::string& sql) {
    return SQLite::Database((folder / "catalog.db").string(), SQLite::OPEN_READONLY).execAndGet(sql).getInt();
}

// Makes one change of nearly every kind under the lock, then checks three things in turn: the
// repository shows them, the file does not have them yet, and after the release the file has them
// in the order they were made.
TEST(CatalogFailures, ChangesMadeWhileAnotherProgramHoldsTheLockAreKeptShownAndStoredInOrder) {
    const fs::path folder = test::freshCatalogFolder();
    const CatalogRepository catalog(folder.string());
    std::vector<std::string> paths, ids;
    for (int i = 0; i < 5; ++i) {
        paths.push_back("/p/" + std::to_string(i) + ".jpg");
        ids.push_back(catalog.insertEntry(paths.back()));
    }
    const std::string project = catalog.createProject("P");
    const EditSettings first = test::editWithExposure(11);
    const EditSettings last = test::editWithExposure(12);
    const NotificationWatch notifications(true);

    // Entries and project were made before this point and are already in the file; everything from
    // here to the release has to wait.
    LockHolder holder(folder);
    // Every call returns while the lock is held: the holder is this very thread.
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(catalog.setRating(ids[i], i + 1));
    }
    EXPECT_TRUE(catalog.setRating(ids[0], 5)); // the later rating of the same image wins
    const std::string fresh = catalog.getOrCreateEntryId("/p/new.jpg");
    // The id is the hash of the path, so it can be handed out, and used by the rating that
    // follows, before the entry's row exists.
    EXPECT_EQ(fresh, sha256Hex("/p/new.jpg"));
    EXPECT_TRUE(catalog.setRating(fresh, 2));
    EXPECT_TRUE(catalog.saveEntryEdit(ids[1], first));
    // Both saves stay queued for the same entry; stored in the wrong order, the first edit would
    // replace the last.
    EXPECT_TRUE(catalog.saveEntryEdit(ids[1], last));
    const std::string snapshot = catalog.createSnapshot(ids[2], "Kept", last);
    EXPECT_FALSE(snapshot.empty());
    EXPECT_EQ(catalog.addEntriesToProject(project, {ids[3], ids[4]}, false).size(), 2u);
    EXPECT_TRUE(catalog.renameProject(project, "Q"));
    // Five ratings, the later one, the new entry and its rating, two edits, the snapshot, the
    // project's entries and the new name: 5 + 1 + 1 + 1 + 2 + 1 + 1 + 1 = 13. Adding two entries
    // to the project is one change.
    EXPECT_EQ(catalog.pendingWrites(), 13u) << "kept, not waited out";

    // Shown meanwhile, while nothing of it is in the file yet.
    EXPECT_EQ(catalog.ratingsByPath({paths[0], paths[1], paths[4], "/p/new.jpg"}),
              (std::vector<std::int32_t>{5, 2, 5, 2}));
    EXPECT_EQ(catalog.getEntry(ids[0])->rating, 5);
    // Of the two waiting edits the later one is shown, the same one that is stored in the end.
    EXPECT_EQ(catalog.loadEntryEdit(ids[1])->lum_raw, last.lum_raw);
    EXPECT_TRUE(catalog.entryHasEdit(ids[1]));
    ASSERT_EQ(catalog.listSnapshots(ids[2]).size(), 1u);
    EXPECT_EQ(catalog.listSnapshots(ids[2])[0].name, "Kept");
    EXPECT_EQ(catalog.loadSnapshotEdit(snapshot)->lum_raw, last.lum_raw);
    // Asked through the holder's connection, which sees the file's own state: no rating has
    // arrived yet.
    EXPECT_EQ(holder.count("SELECT COUNT(*) FROM entries WHERE rating > 0"), 0);

    holder.release();
    // The release must come first. The holder belongs to this thread, so waiting before it would
    // leave the lock in place for the whole wait.
    ASSERT_TRUE(catalog.waitForPendingWrites(std::chrono::seconds(60)));
    EXPECT_EQ(catalog.pendingWrites(), 0u);
    EXPECT_TRUE(notifications.texts.empty());
    SQLite::Database stored((folder / "catalog.db").string(), SQLite::OPEN_READONLY);
    SQLite::Statement ratings(stored, "SELECT path, rating FROM entries ORDER BY path");
    std::vector<std::pair<std::string, int>> rows;
    while (ratings.executeStep()) rows.emplace_back(ratings.getColumn(0).getString(), ratings.getColumn(1).getInt());
    // The first image has 5 and not 1, so its two ratings were applied in order. The new image has
    // its 2, so its row was inserted before the rating that needs it.
    EXPECT_EQ(rows, (std::vector<std::pair<std::string, int>>{
                        {"/p/0.jpg", 5}, {"/p/1.jpg", 2}, {"/p/2.jpg", 3}, {"/p/3.jpg", 4}, {"/p/4.jpg", 5}, {"/p/new.jpg", 2}}));
    // The entry refers to its edit by the hash of the serialised text, which makes this comparison
    // tell the last edit from the first.
    EXPECT_EQ(stored.execAndGet("SELECT edit_blob_id FROM entries WHERE id = '" + ids[1] + "'").getString(),
              sha256Hex(CatalogRepository::serializeEditSettings(last)));
    EXPECT_EQ(stored.execAndGet("SELECT name FROM snapshots WHERE id = '" + snapshot + "'").getString(), "Kept");
    EXPECT_EQ(stored.execAndGet("SELECT name FROM projects").getString(), "Q");
    EXPECT_EQ(catalog.countProjectEntries(project), 2);
}

// With the patience cut to 300 milliseconds and the lock held throughout, none of the waiting
// changes can be stored. They must vanish from what the repository shows as well as from the
// queue, with one notice for all of them.
TEST(CatalogFailures, ALockHeldPastThePatienceDropsTheChangesWholeAndTellsOnce) {
    const fs::path folder = test::freshCatalogFolder();
    const CatalogRepository catalog(folder.string());
    std::vector<std::string> ids;
    for (int i = 0; i < 3; ++i) ids.push_back(catalog.insertEntry("/p/" + std::to_string(i) + ".jpg"));
    const std::string project = catalog.createProject("P");
    // Set after the entries and the project are stored, so that only the changes under the lock
    // are subject to it.
    catalog.setWritePatience(std::chrono::milliseconds(300));
    const NotificationWatch notifications(true);
    {
        LockHolder holder(folder);
        for (const std::string& id : ids) EXPECT_TRUE(catalog.setRating(id, 4));
        EXPECT_TRUE(catalog.saveEntryEdit(ids[0], test::editWithExposure(5)));
        EXPECT_FALSE(catalog.createSnapshot(ids[1], "Lost", test::editWithExposure(6)).empty());
        EXPECT_EQ(catalog.addEntriesToProject(project, ids, true).size(), 3u);
        // Three ratings, the edit, the snapshot and the addition of three entries as one change: 3
        // + 1 + 1 + 1 = 6.
        EXPECT_EQ(catalog.pendingWrites(), 6u);
        // True means only that the queue is empty. Here it empties because the changes are given
        // up while the holder still has the lock.
        ASSERT_TRUE(catalog.waitForPendingWrites(std::chrono::seconds(60)));
        // What was shown as kept is gone again.
        EXPECT_EQ(catalog.getEntry(ids[0])->rating, 0);
        EXPECT_FALSE(catalog.loadEntryEdit(ids[0]).has_value());
        EXPECT_TRUE(catalog.listSnapshots(ids[1]).empty());
    }
    // Six lost changes make a single notice with their number, not one notice each.
    EXPECT_EQ(notifications.texts, std::vector<std::string>{unstoredChangesNotice(6, 0)});
    EXPECT_NE(notifications.texts[0].find("6 changes"), std::string::npos);
    // Nothing of it reached the file, not even a part of the project's entries.
    EXPECT_EQ(storedCount(folder, "SELECT COUNT(*) FROM entries WHERE rating > 0 OR edit_blob_id IS NOT NULL"), 0);
    EXPECT_EQ(storedCount(folder, "SELECT COUNT(*) FROM snapshots"), 0);
    EXPECT_EQ(storedCount(folder, "SELECT COUNT(*) FROM project_entries"), 0);
    // The lock gone, writes are stored at once again.
    EXPECT_TRUE(catalog.setRating(ids[2], 1));
    // Checked without any wait: nothing was queued, so the write went straight to the file and the
    // earlier failure has no lasting effect.
    EXPECT_EQ(catalog.pendingWrites(), 0u);
    EXPECT_EQ(storedCount(folder, "SELECT rating FROM entries WHERE id = '" + ids[2] + "'"), 1);
}

} // namespace
} // namespace lumivant
