// Catalog changes the database could not take before the program left: their file beside the
// catalog, and their storing at the next opening.
#include "catalog/KeptCatalogWrites.h"
#include "catalog/KeptWriteStamps.h"

#include "catalog/CatalogIds.h"
#include "catalog/CatalogRepository.h"
#include "catalog/ClosedCatalogNotice.h"

#include "CatalogLockSupport.h"
#include "CatalogTestSupport.h"
#include "support/AnotherUsersProcess.h"
#include "support/ConsoleCapture.h"
#include "support/FileSizeLimit.h"
#include "support/UnwritableFolder.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <opencv2/core.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <optional>
#include <utility>

#include <unistd.h>

namespace lumivant {
namespace {

namespace fs = std::filesystem;

void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

using test::LockHolder;
using test::NotificationWatch;

std::string storedText(const fs::path& folder, const std::string& sql) {
    SQLite::Database database((folder / "catalog.db").string(), SQLite::OPEN_READONLY);
    SQLite::Statement query(database, sql);
    return query.executeStep() ? query.getColumn(0).getString() : "(no row)";
}

std::string blobOf(const EditSettings& edit) { return sha256Hex(CatalogRepository::serializeEditSettings(edit)); }

fs::path keptFile(const fs::path& folder) { return folder / kKeptWritesFile; }

// Records come back as written, in their order, whatever their text holds; no records, no file.
TEST(KeptCatalogWrites, RecordsReadBackInTheirOrderAndNoneLeaveNoFile) {
    const fs::path path = keptFile(test::freshCatalogFolder());
    fs::create_directories(path.parent_path());
    EXPECT_EQ(readKeptWrites(path.string()).state, KeptWrites::State::none);
    const std::vector<CatalogWriteRecord> writes = {
        {"rating", {"id-1", "3"}}, {"rename project", {"p", "Trip \"2026\"\n\tsecond line, caf\xc3\xa9"}},
        {"rating", {"id-1", "5"}}, {"remove from project", {"p"}},
        {"move", {"", "/x/y"}},
    };
    std::string reason;
    ASSERT_TRUE(writeKeptWrites(path.string(), writes, reason)) << reason;
    const KeptWrites kept = readKeptWrites(path.string());
    EXPECT_EQ(kept.state, KeptWrites::State::sound) << kept.damage;
    EXPECT_EQ(kept.writes, writes);
    // Written again whole: the file holds the new list only, and no temporary stays beside it.
    ASSERT_TRUE(writeKeptWrites(path.string(), {writes[2]}, reason)) << reason;
    EXPECT_EQ(readKeptWrites(path.string()).writes, std::vector<CatalogWriteRecord>{writes[2]});
    EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()), 1);
    ASSERT_TRUE(writeKeptWrites(path.string(), {}, reason)) << reason;
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(readKeptWrites(path.string()).state, KeptWrites::State::none);
}

// A change the lock kept when the program left is stored when the catalog is opened next, before
// anything reads it: every kind of write, in the order made (the later rating and edit of an image
// win, the project's entries take the edit stored before them). A start that crashed before the
// file went stores it once more: the same rows, nothing doubled, nothing told.
TEST(KeptCatalogWrites, ChangesKeptAtTheExitAreStoredAtTheNextOpeningInOrderAndOnce) {
    const fs::path folder = test::freshCatalogFolder();
    const EditSettings first = test::editWithExposure(11);
    const EditSettings last = test::editWithExposure(12);
    std::vector<std::string> ids;
    std::string project, snapshot, fresh;
    {
        const CatalogRepository catalog(folder.string());
        for (int i = 0; i < 3; ++i)
            ids.push_back(catalog.insertEntry("/p/" + std::to_string(i) + ".jpg"));
        project = catalog.createProject("P");
        LockHolder holder(folder);
        EXPECT_TRUE(catalog.setRating(ids[0], 3));
        EXPECT_TRUE(catalog.setRating(ids[0], 5));
        EXPECT_TRUE(catalog.saveEntryEdit(ids[1], first));
        EXPECT_TRUE(catalog.saveEntryEdit(ids[1], last));
        snapshot = catalog.createSnapshot(ids[2], "Kept", last);
        EXPECT_EQ(catalog.addEntriesToProject(project, {ids[1], ids[2]}, true).size(), 2u);
        EXPECT_TRUE(catalog.renameProject(project, "Q"));
        EXPECT_TRUE(catalog.clearEntryEdit(ids[2]));
        fresh = catalog.getOrCreateEntryId("/p/new.jpg");
        EXPECT_TRUE(catalog.setRating(fresh, 2));
        EXPECT_TRUE(catalog.createProject("Other").size() == 64);
        EXPECT_TRUE(catalog.setEntryPreview(ids[0], cv::Mat(8, 8, CV_8UC3, cv::Scalar::all(90)), 2));
        EXPECT_EQ(catalog.keepPendingWritesForNextStart(), 12u);
        EXPECT_EQ(catalog.pendingWrites(), 0u);
    } // the lock released first; the catalog's closing has nothing left to store
    EXPECT_EQ(storedText(folder, "SELECT COUNT(*) FROM entries WHERE rating > 0"), "0");
    const std::vector<std::string> files = keptWritesFiles(folder.string());
    ASSERT_EQ(files.size(), 1u);
    const std::string kept = test::fileBytes(files[0]);

    for (const char* opening : {"the next opening", "an opening after a crash left the file"}) {
        SCOPED_TRACE(opening);
        writeBytes(files[0], kept);
        const NotificationWatch notifications(true);
        const CatalogRepository catalog(folder.string());
        // Stored by the opening itself, as another program reading the file sees.
        EXPECT_EQ(storedText(folder, "SELECT rating FROM entries WHERE id = '" + ids[0] + "'"), "5");
        EXPECT_EQ(storedText(folder, "SELECT rating FROM entries WHERE id = '" + fresh + "'"), "2");
        EXPECT_EQ(storedText(folder, "SELECT preview1_blob_id IS NULL AND preview2_blob_id IS NOT NULL FROM entries "
                                     "WHERE id = '" +
                                         ids[0] + "'"),
                  "1");
        EXPECT_EQ(storedText(folder, "SELECT edit_blob_id FROM entries WHERE id = '" + ids[1] + "'"), blobOf(last));
        EXPECT_EQ(
            storedText(folder, "SELECT COUNT(*) FROM entries WHERE id = '" + ids[2] + "' AND edit_blob_id IS NULL"),
            "1");
        EXPECT_EQ(storedText(folder, "SELECT name FROM snapshots WHERE id = '" + snapshot + "'"), "Kept");
        EXPECT_EQ(storedText(folder, "SELECT COUNT(*) FROM snapshots"), "1");
        EXPECT_EQ(storedText(folder, "SELECT name FROM projects WHERE id = '" + project + "'"), "Q");
        EXPECT_EQ(storedText(folder, "SELECT COUNT(*) FROM projects"), "2");
        EXPECT_EQ(storedText(folder, "SELECT COUNT(*) FROM project_entries"), "2");
        EXPECT_EQ(storedText(folder, "SELECT edit_blob_id FROM project_entries WHERE entry_id = '" + ids[1] + "'"),
                  blobOf(last));
        EXPECT_EQ(keptWritesFiles(folder.string()), std::vector<std::string>{});
        EXPECT_EQ(catalog.pendingWrites(), 0u);
        EXPECT_TRUE(notifications.texts.empty()) << notifications.texts.front();
    }
}

// The lock still held at the next opening: the kept changes show meanwhile, and a quit before it
// ends keeps them again with the new ones behind them; once it ends they are stored and the file
// goes.
TEST(KeptCatalogWrites, ChangesStillLockedAtTheNextOpeningShowAndAreKeptAgainBeforeTheNewOnes) {
    const fs::path folder = test::freshCatalogFolder();
    const EditSettings edit = test::editWithExposure(7);
    std::string id;
    {
        const CatalogRepository catalog(folder.string());
        id = catalog.insertEntry("/p/a.jpg");
        LockHolder holder(folder);
        EXPECT_TRUE(catalog.setRating(id, 4));
        EXPECT_TRUE(catalog.saveEntryEdit(id, edit));
        EXPECT_EQ(catalog.keepPendingWritesForNextStart(), 2u);
    }
    {
        LockHolder holder(folder);
        const CatalogRepository catalog(folder.string());
        EXPECT_EQ(catalog.getEntry(id)->rating, 4);
        ASSERT_TRUE(catalog.loadEntryEdit(id).has_value());
        EXPECT_EQ(catalog.loadEntryEdit(id)->lum_raw, edit.lum_raw);
        EXPECT_EQ(keptWritesFiles(folder.string()).size(), 1u);
        EXPECT_TRUE(catalog.setRating(id, 1));
        EXPECT_EQ(catalog.keepPendingWritesForNextStart(), 3u);
    }
    // The file kept anew holds the earlier ones: it takes the place of the one they came from.
    const std::vector<std::string> files = keptWritesFiles(folder.string());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(readKeptWrites(files[0]).writes.size(), 3u);
    {
        LockHolder holder(folder);
        const CatalogRepository catalog(folder.string());
        EXPECT_EQ(catalog.getEntry(id)->rating, 1);
        holder.release();
        ASSERT_TRUE(catalog.waitForPendingWrites(std::chrono::seconds(60)));
        EXPECT_EQ(keptWritesFiles(folder.string()), std::vector<std::string>{});
    }
    EXPECT_EQ(storedText(folder, "SELECT rating FROM entries WHERE id = '" + id + "'"), "1");
    EXPECT_EQ(storedText(folder, "SELECT edit_blob_id FROM entries WHERE id = '" + id + "'"), blobOf(edit));
}

// Programs that leave while another still stores the writes kept at an earlier exit (the catalog
// held by a third all along, so that their files come after its start read the earlier file and
// before its writes settle): each one's writes survive the earlier file's removal, and neither
// writes over the other's; the program still open stores them all once the lock goes, as they
// come before its own later writes, and leaves no file; the next start finds every write stored.
TEST(KeptCatalogWrites, WritesKeptByProgramsLeavingWhileAStartStoresEarlierOnesAreAllStoredNext) {
    const fs::path folder = test::freshCatalogFolder();
    std::vector<std::string> ids;
    {
        const CatalogRepository catalog(folder.string());
        for (int i = 0; i < 3; ++i)
            ids.push_back(catalog.insertEntry("/p/" + std::to_string(i) + ".jpg"));
        LockHolder holder(folder);
        EXPECT_TRUE(catalog.setRating(ids[0], 3));
        EXPECT_EQ(catalog.keepPendingWritesForNextStart(), 1u);
    }
    {
        LockHolder holder(folder);
        const CatalogRepository storing(folder.string()); // reads the earlier file; its write waits
        std::size_t thirdKept = 0;
        {
            const CatalogRepository second(folder.string());
            const CatalogRepository third(folder.string());
            EXPECT_TRUE(second.setRating(ids[1], 4));
            EXPECT_TRUE(third.setRating(ids[2], 5));
            EXPECT_EQ(second.keepPendingWritesForNextStart(), 2u); // the earlier one and its own
            // The same, or with the second's two too when its kept writes took up the second's
            // file as it came (and that file went with its keep).
            thirdKept = third.keepPendingWritesForNextStart();
            EXPECT_TRUE(thirdKept == 2u || thirdKept == 4u) << thirdKept;
        }
        const std::vector<std::string> files = keptWritesFiles(folder.string());
        EXPECT_EQ(files.size(), thirdKept == 4u ? 1u : 2u) << "a program wrote over another's kept writes";
        std::vector<CatalogWriteRecord> kept;
        for (const std::string& file : files) {
            const std::vector<CatalogWriteRecord> writes = readKeptWrites(file).writes;
            kept.insert(kept.end(), writes.begin(), writes.end());
        }
        for (int i = 0; i < 3; ++i) {
            const CatalogWriteRecord rating{"rating", {ids[i], std::to_string(3 + i)}};
            EXPECT_NE(std::find(kept.begin(), kept.end(), rating), kept.end()) << "image " << i << "'s rating lost";
        }
        holder.release();
        ASSERT_TRUE(storing.waitForPendingWrites(std::chrono::seconds(60)));
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(storedText(folder, "SELECT rating FROM entries WHERE id = '" + ids[i] + "'"),
                      std::to_string(3 + i))
                << "image " << i;
        }
        EXPECT_EQ(keptWritesFiles(folder.string()), std::vector<std::string>{});
    }
    const CatalogRepository next(folder.string());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(storedText(folder, "SELECT rating FROM entries WHERE id = '" + ids[i] + "'"), std::to_string(3 + i))
            << "image " << i;
    }
    EXPECT_EQ(keptWritesFiles(folder.string()), std::vector<std::string>{});
}

// Writes the catalog does not take and no file can keep at the exit (the folder cannot be written)
// stay in the program with the system's reason, neither dropped nor stored out of turn; once the
// folder can be written again they are kept, and the next start stores them.
TEST(KeptCatalogWrites, WritesNoFileCanKeepStayWithTheReasonUntilOneCan) {
    const fs::path folder = test::freshCatalogFolder();
    std::string id;
    {
        const CatalogRepository catalog(folder.string());
        id = catalog.insertEntry("/p/a.jpg");
        LockHolder holder(folder);
        EXPECT_TRUE(catalog.setRating(id, 4));
        test::UnwritableFolder unwritable(folder);
        EXPECT_EQ(catalog.keepPendingWritesForNextStart(), 0u);
        EXPECT_EQ(catalog.pendingWrites(), 1u);
        EXPECT_EQ(catalog.keptWritesRefusal(), std::strerror(ENOTDIR));
        EXPECT_EQ(catalog.keptWritesFolder(), folder.string());
        EXPECT_EQ(catalog.storeOrKeepPendingWritesAgain(), 1u) << "still nowhere to keep them";
        unwritable.putBack();
        EXPECT_EQ(catalog.storeOrKeepPendingWritesAgain(), 0u);
        EXPECT_EQ(catalog.keptWritesRefusal(), "");
        EXPECT_EQ(keptWritesFiles(folder.string()).size(), 1u);
    }
    EXPECT_EQ(storedText(folder, "SELECT rating FROM entries WHERE id = '" + id + "'"), "0");
    const CatalogRepository next(folder.string());
    EXPECT_EQ(storedText(folder, "SELECT rating FROM entries WHERE id = '" + id + "'"), "4");
    EXPECT_EQ(keptWritesFiles(folder.string()), std::vector<std::string>{});
}

// A write made after the program kept its writes, and still refused at the catalog's closing, is
// kept with them: one file holds both, in their order, in place of the first.
TEST(KeptCatalogWrites, AWriteKeptAtTheClosingJoinsThoseKeptBeforeInOneFile) {
    const fs::path folder = test::freshCatalogFolder();
    std::string id;
    {
        const CatalogRepository catalog(folder.string());
        id = catalog.insertEntry("/p/a.jpg");
        LockHolder holder(folder);
        EXPECT_TRUE(catalog.setRating(id, 2));
        EXPECT_EQ(catalog.keepPendingWritesForNextStart(), 1u);
        EXPECT_TRUE(catalog.setRating(id, 5));
    }
    const std::vector<std::string> files = keptWritesFiles(folder.string());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(readKeptWrites(files[0]).writes,
              (std::vector<CatalogWriteRecord>{{"rating", {id, "2"}}, {"rating", {id, "5"}}}));
}

// The writes of several files are stored in the order they were made, whatever the files' order:
// those an earlier version kept (made 0) first, in the files' order; each file's in its own.
TEST(KeptCatalogWrites, WritesOfSeveralFilesAreStoredInTheOrderTheyWereMade) {
    const auto file = [](std::vector<std::uint64_t> made) {
        KeptWrites kept{KeptWrites::State::sound, {}, std::move(made), {}};
        kept.writes.resize(kept.made.size());
        return kept;
    };
    using Order = std::vector<std::pair<std::size_t, std::size_t>>;
    const struct {
        const char* what;
        std::vector<KeptWrites> files;
        Order order;
    } cases[] = {
        {"one file", {file({5, 6, 9})}, {{0, 0}, {0, 1}, {0, 2}}},
        {"files named against their making", {file({30, 40}), file({10, 20})}, {{1, 0}, {1, 1}, {0, 0}, {0, 1}}},
        {"two programs' writes between each other's",
         {file({10, 30}), file({20, 40})},
         {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
        {"an earlier version's files first, in their order",
         {file({15}), file({0, 0}), file({0})},
         {{1, 0}, {1, 1}, {2, 0}, {0, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(storingOrder(c.files), c.order);
    }
}

// Two programs on one catalog, held by a third, change one image, the second program after the
// first; they leave in either order at once (their files' names then sort by process and count,
// not by the making): the next start shows the later change, its rating and its edit.
TEST(KeptCatalogWrites, OfTwoProgramsChangingOneImageTheLaterChangeIsWhatTheNextStartShows) {
    const EditSettings earlier = test::editWithExposure(3);
    const EditSettings later = test::editWithExposure(9);
    for (const bool laterLeavesFirst : {true, false}) {
        SCOPED_TRACE(laterLeavesFirst ? "the later change's program leaves first" : "it leaves last");
        const fs::path folder = test::freshCatalogFolder();
        std::string id;
        std::size_t lastKept = 0;
        {
            const CatalogRepository first(folder.string());
            const CatalogRepository second(folder.string());
            id = first.insertEntry("/p/a.jpg");
            LockHolder holder(folder);
            EXPECT_TRUE(first.setRating(id, 2));
            EXPECT_TRUE(first.saveEntryEdit(id, earlier));
            EXPECT_TRUE(second.setRating(id, 5));
            EXPECT_TRUE(second.saveEntryEdit(id, later));
            EXPECT_EQ((laterLeavesFirst ? second : first).keepPendingWritesForNextStart(), 2u);
            // Its own, or with the other's two when its kept writes took up the other's file as it
            // came (then that file went with its keep).
            lastKept = (laterLeavesFirst ? first : second).keepPendingWritesForNextStart();
            EXPECT_TRUE(lastKept == 2u || lastKept == 4u) << lastKept;
        }
        ASSERT_EQ(keptWritesFiles(folder.string()).size(), lastKept == 4u ? 1u : 2u);
        const CatalogRepository next(folder.string());
        EXPECT_EQ(storedText(folder, "SELECT rating FROM entries WHERE id = '" + id + "'"), "5");
        EXPECT_EQ(storedText(folder, "SELECT edit_blob_id FROM entries WHERE id = '" + id + "'"), blobOf(later));
        EXPECT_EQ(keptWritesFiles(folder.string()), std::vector<std::string>{});
    }
}

// A write made after the program kept its writes, once the catalog is let go, is not stored ahead
// of them (the next start would store the kept ones over it): it is kept behind them, and the next
// start shows it.
TEST(KeptCatalogWrites, AWriteMadeAfterTheKeepIsNeverStoredAheadOfTheKeptOnes) {
    const fs::path folder = test::freshCatalogFolder();
    std::string id;
    {
        const CatalogRepository catalog(folder.string());
        id = catalog.insertEntry("/p/a.jpg");
        LockHolder holder(folder);
        EXPECT_TRUE(catalog.setRating(id, 2));
        EXPECT_EQ(catalog.keepPendingWritesForNextStart(), 1u);
        holder.release();
        EXPECT_TRUE(catalog.setRating(id, 5));
        EXPECT_EQ(storedText(folder, "SELECT rating FROM entries WHERE id = '" + id + "'"), "0")
            << "stored ahead of the kept write";
    }
    const std::vector<std::string> files = keptWritesFiles(folder.string());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(readKeptWrites(files[0]).writes,
              (std::vector<CatalogWriteRecord>{{"rating", {id, "2"}}, {"rating", {id, "5"}}}));
    const CatalogRepository next(folder.string());
    EXPECT_EQ(storedText(folder, "SELECT rating FROM entries WHERE id = '" + id + "'"), "5");
}

// Another program, open since before a program left with kept writes, changes the same image
// later: made once the catalog is let go (it would run at once), or while it is still held (it
// waits in that program, and is stored when the lock goes). The kept writes are stored first, then
// its own, and their file goes: the next start does not store them over it.
TEST(KeptCatalogWrites, AWriteMadeElsewhereAfterTheKeptOnesIsStoredAfterThem) {
    for (const bool whileHeld : {false, true}) {
        SCOPED_TRACE(whileHeld ? "made while the catalog is held" : "made once it is let go");
        const fs::path folder = test::freshCatalogFolder();
        std::string id;
        {
            std::optional<CatalogRepository> leaving(std::in_place, folder.string());
            const CatalogRepository staying(folder.string());
            id = leaving->insertEntry("/p/a.jpg");
            {
                LockHolder holder(folder);
                EXPECT_TRUE(leaving->setRating(id, 2));
                if (whileHeld) {
                    EXPECT_TRUE(staying.setRating(id, 5));
                }
                EXPECT_EQ(leaving->keepPendingWritesForNextStart(), 1u);
                leaving.reset();
                ASSERT_EQ(keptWritesFiles(folder.string()).size(), 1u);
            }
            if (!whileHeld) {
                EXPECT_TRUE(staying.setRating(id, 5));
            }
            ASSERT_TRUE(staying.waitForPendingWrites(std::chrono::seconds(60)));
            EXPECT_EQ(storedText(folder, "SELECT rating FROM entries WHERE id = '" + id + "'"), "5");
            EXPECT_EQ(keptWritesFiles(folder.string()), std::vector<std::string>{});
        }
        const CatalogRepository next(folder.string());
        EXPECT_EQ(storedText(folder, "SELECT rating FROM entries WHERE id = '" + id + "'"), "5");
    }
}

// Writes kept at an earlier exit, still held back at this start, and this exit's keep failing (the
// disk fills partway through the file): the earlier file stays whole whatever comes next (the
// program leaving without its own writes, or keeping them once there is room, in one file behind
// the earlier ones), and the next start stores what was kept.
TEST(KeptCatalogWrites, WritesKeptAtAnEarlierExitSurviveAFailedKeepAndAreStoredNext) {
    for (const bool room : {false, true}) {
        SCOPED_TRACE(room ? "room made, kept again" : "left without its own writes");
        const fs::path folder = test::freshCatalogFolder();
        std::vector<std::string> ids;
        {
            const CatalogRepository catalog(folder.string());
            for (int i = 0; i < 2; ++i)
                ids.push_back(catalog.insertEntry("/p/" + std::to_string(i) + ".jpg"));
            LockHolder holder(folder);
            EXPECT_TRUE(catalog.setRating(ids[0], 3));
            EXPECT_EQ(catalog.keepPendingWritesForNextStart(), 1u);
        }
        const std::vector<std::string> earlier = keptWritesFiles(folder.string());
        ASSERT_EQ(earlier.size(), 1u);
        const std::string earlierBytes = test::fileBytes(earlier[0]);
        {
            LockHolder holder(folder);
            std::optional<CatalogRepository> catalog(std::in_place, folder.string()); // its write waits
            EXPECT_TRUE(catalog->setRating(ids[1], 4));
            {
                const test::FileSizeLimit full(earlierBytes.size() / 2);
                ASSERT_TRUE(full.set());
                EXPECT_EQ(catalog->keepPendingWritesForNextStart(), 0u);
                EXPECT_NE(catalog->keptWritesRefusal(), "");
                if (!room) {
                    catalog.reset(); // its last try refused, its keep refused
                }
            }
            EXPECT_EQ(keptWritesFiles(folder.string()), earlier);
            EXPECT_EQ(test::fileBytes(earlier[0]), earlierBytes);
            if (room) {
                EXPECT_EQ(catalog->storeOrKeepPendingWritesAgain(), 0u);
                const std::vector<std::string> files = keptWritesFiles(folder.string());
                ASSERT_EQ(files.size(), 1u);
                EXPECT_NE(files[0], earlier[0]);
                EXPECT_EQ(readKeptWrites(files[0]).writes,
                          (std::vector<CatalogWriteRecord>{{"rating", {ids[0], "3"}}, {"rating", {ids[1], "4"}}}));
            }
        }
        const CatalogRepository next(folder.string());
        EXPECT_EQ(storedText(folder, "SELECT rating FROM entries WHERE id = '" + ids[0] + "'"), "3");
        EXPECT_EQ(storedText(folder, "SELECT rating FROM entries WHERE id = '" + ids[1] + "'"), room ? "4" : "0");
        EXPECT_EQ(keptWritesFiles(folder.string()), std::vector<std::string>{});
    }
}

// A file of kept writes that is not the user's own (another user's, in a catalog folder others
// may write in, or a link planted at its name) is never stored: it is set aside, with a line, and
// what a link points to stays as it was.
TEST(KeptCatalogWrites, AFileNotTheUsersOwnIsNotStoredButSetAsideWithALine) {
    const fs::path folder = test::freshCatalogFolder();
    std::string id;
    {
        const CatalogRepository catalog(folder.string());
        id = catalog.insertEntry("/p/a.jpg");
    }
    const fs::path outside = folder.parent_path() / "outside.json";
    std::string reason;
    ASSERT_TRUE(writeKeptWrites(outside.string(), {{"rating", {id, "4"}}}, reason)) << reason;
    const std::string outsideBytes = test::fileBytes(outside);
    const fs::path planted = folder / "kept-writes-20261217-101500-4242-0001.json";
    const struct {
        const char* what;
        std::function<bool()> plant;
    } cases[] = {
        {"another user's file",
         [&] {
             fs::copy_file(outside, planted);
             return ::chown(planted.c_str(), test::kOtherUser, test::kOtherUser) == 0;
         }},
        {"a link to a file", [&] { return ::symlink(outside.c_str(), planted.c_str()) == 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.plant()) << std::strerror(errno) << " (the tests run as root)";
        const test::ConsoleCapture log;
        {
            const CatalogRepository catalog(folder.string());
            EXPECT_TRUE(catalog.isOpen());
        }
        EXPECT_EQ(storedText(folder, "SELECT rating FROM entries WHERE id = '" + id + "'"), "0");
        EXPECT_EQ(fs::symlink_status(planted).type(), fs::file_type::not_found) << "not set aside";
        EXPECT_NE(log.text().find("Kept changes not stored, the file is not the user's own: " + planted.string()),
                  std::string::npos)
            << log.text();
        EXPECT_EQ(test::fileBytes(outside), outsideBytes);
        for (const auto& file : fs::directory_iterator(folder)) {
            if (file.path().filename().string().starts_with(planted.filename().string() + ".damaged-")) {
                fs::remove(file.path());
            }
        }
    }
}

// When kept writes were made rises across the programs on one catalog, past a counter ahead of the
// clock (the clock set back since); where the counter's name holds a link, the clock alone gives it,
// and what the link points to is not written.
TEST(KeptCatalogWrites, WhenWritesWereMadeRisesAcrossProgramsPastTheClock) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const std::uint64_t clock = static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u;
    const fs::path folder = test::freshCatalogFolder();
    fs::create_directories(folder);
    const std::uint64_t ahead = clock + 3600ull * 1'000'000'000u;
    writeBytes(folder / kWriteOrderFile, std::to_string(ahead));
    KeptWriteStamps one(folder.string());
    KeptWriteStamps other(folder.string());
    const std::uint64_t first = one.next();
    const std::uint64_t second = other.next();
    const std::uint64_t third = one.next();
    EXPECT_GT(first, ahead);
    EXPECT_GT(second, first);
    EXPECT_GT(third, second);

    const fs::path linked = test::freshCatalogFolder();
    fs::create_directories(linked);
    const fs::path victim = linked.parent_path() / "victim";
    writeBytes(victim, "12");
    fs::create_symlink(victim, linked / kWriteOrderFile);
    KeptWriteStamps clockOnly(linked.string());
    const std::uint64_t a = clockOnly.next();
    EXPECT_GE(a, clock);
    EXPECT_GT(clockOnly.next(), a);
    EXPECT_EQ(test::fileBytes(victim), "12");
}

// Let go meanwhile, the catalog takes them at the try again: nothing is kept, nothing is left.
TEST(KeptCatalogWrites, WritesNoFileCanKeepAreStoredWhenTheCatalogIsLetGo) {
    const fs::path folder = test::freshCatalogFolder();
    const CatalogRepository catalog(folder.string());
    const std::string id = catalog.insertEntry("/p/a.jpg");
    LockHolder holder(folder);
    EXPECT_TRUE(catalog.setRating(id, 2));
    EXPECT_TRUE(catalog.setRating(id, 5));
    test::UnwritableFolder unwritable(folder);
    EXPECT_EQ(catalog.keepPendingWritesForNextStart(), 0u);
    holder.release();
    EXPECT_EQ(catalog.storeOrKeepPendingWritesAgain(), 0u);
    unwritable.putBack();
    EXPECT_EQ(storedText(folder, "SELECT rating FROM entries WHERE id = '" + id + "'"), "5");
    EXPECT_EQ(keptWritesFiles(folder.string()), std::vector<std::string>{});
}

// A kept change the catalog refuses at the next opening (its entry is gone) is told, and the
// changes beside it are stored.
TEST(KeptCatalogWrites, AKeptChangeRefusedAtTheNextOpeningIsTold) {
    const fs::path folder = test::freshCatalogFolder();
    std::string id;
    {
        const CatalogRepository catalog(folder.string());
        id = catalog.insertEntry("/p/a.jpg");
    }
    const std::string gone = entryIdFor("/p/gone.jpg");
    std::string reason;
    ASSERT_TRUE(writeKeptWrites(
        keptFile(folder).string(),
        {{"snapshot", {snapshotIdFor(gone, "S", "0"), gone, "S", blobOf({}), "0"}}, {"rating", {id, "3"}}}, reason))
        << reason;
    const NotificationWatch notifications(true);
    const CatalogRepository catalog(folder.string());
    EXPECT_EQ(storedText(folder, "SELECT rating FROM entries WHERE id = '" + id + "'"), "3");
    EXPECT_EQ(notifications.texts, std::vector<std::string>{unstoredChangesNotice(0, 1)});
    EXPECT_FALSE(fs::exists(keptFile(folder)));
}

// A file of kept changes that does not read back whole, or holds a write this program does not
// make, is stored not at all (not even the writes before the bad one), set aside under a dated
// name with its bytes, and the user is told why; the catalog opens and works.
TEST(KeptCatalogWrites, ADamagedFileIsSetAsideWholeAndTold) {
    const fs::path folder = test::freshCatalogFolder();
    std::string id;
    {
        const CatalogRepository catalog(folder.string());
        id = catalog.insertEntry("/p/a.jpg");
    }
    std::string reason;
    const fs::path sound = folder.parent_path() / "sound.json";
    ASSERT_TRUE(writeKeptWrites(sound.string(), {{"rating", {id, "4"}}, {"rating", {id, "5"}}}, reason));
    const std::string soundBytes = test::fileBytes(sound);
    const fs::path unknown = folder.parent_path() / "unknown.json";
    const auto writtenBytes = [&](const std::vector<CatalogWriteRecord>& writes) {
        EXPECT_TRUE(writeKeptWrites(unknown.string(), writes, reason)) << reason;
        return test::fileBytes(unknown);
    };
    std::string flipped = soundBytes;
    flipped[flipped.find("\"4\"") + 1] = '3';
    const struct {
        const char* what;
        std::string bytes;
        const char* why;
    } cases[] = {
        {"cut short", soundBytes.substr(0, soundBytes.size() / 2), "it is not a JSON document"},
        {"a value changed", flipped, "its writes do not match their digest"},
        {"empty", "", "it is not a JSON document"},
        {"a kind unknown", writtenBytes({{"rating", {id, "4"}}, {"forget", {id}}}), "does not make"},
        {"a table not ours", writtenBytes({{"rating", {id, "4"}}, {"edit", {"entries; DROP TABLE entries", id, "b"}}}),
         "does not make"},
        {"another program's JSON", "{\"writes\": [], \"digest\": \"\"}", "not a file of kept writes"},
        {"too few values", writtenBytes({{"rating", {id, "4"}}, {"rating", {id}}}), "does not make"},
        {"a file time that is no number", writtenBytes({{"rating", {id, "4"}}, {"entry", {"/p/b.jpg", "1", "t"}}}),
         "does not make"},
        {"a rating that is no number", writtenBytes({{"rating", {id, "4"}}, {"rating", {id, "4x"}}}), "does not make"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(keptFile(folder), c.bytes);
        const NotificationWatch notifications(true);
        const CatalogRepository catalog(folder.string());
        EXPECT_TRUE(catalog.isOpen());
        EXPECT_EQ(storedText(folder, "SELECT rating FROM entries WHERE id = '" + id + "'"), "0");
        EXPECT_FALSE(fs::exists(keptFile(folder)));
        std::vector<fs::path> aside;
        for (const auto& file : fs::directory_iterator(folder)) {
            if (file.path().filename().string().starts_with(std::string(kKeptWritesFile) + ".damaged-")) {
                aside.push_back(file.path());
            }
        }
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(test::fileBytes(aside[0]), c.bytes);
        ASSERT_EQ(notifications.texts.size(), 1u);
        EXPECT_NE(notifications.texts[0].find(c.why), std::string::npos) << notifications.texts[0];
        EXPECT_NE(notifications.texts[0].find(aside[0].string()), std::string::npos) << notifications.texts[0];
        fs::remove(aside[0]);
        EXPECT_TRUE(catalog.setRating(id, 2));
        EXPECT_TRUE(catalog.setRating(id, 0));
    }
}

} // namespace
} // namespace lumivant
