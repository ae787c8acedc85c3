#include "catalog/CatalogRepository.h"

#include "app/UIStateStore.h"
#include "catalog/BlobStore.h"
#include "catalog/CatalogManager.h"
#include "catalog/ClosedCatalogNotice.h"

#include "CatalogTestSupport.h"
#include "support/ConsoleCapture.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <opencv2/core.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <random>
#include <thread>

namespace lumivant {
namespace {

namespace fs = std::filesystem;

std::map<fs::path, std::string> contentsBelow(const fs::path& folder) {
    std::map<fs::path, std::string> contents;
    for (const fs::path& file : test::filesBelow(folder)) {
        contents[file] = test::fileBytes(file);
    }
    return contents;
}

// Whether this process holds the file open.
bool heldOpen(const fs::path& file) {
    for (const auto& link : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (fs::read_symlink(link.path(), error) == file) {
            return true;
        }
    }
    return false;
}

std::size_t linesWith(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// Notifications of the UI state store while it lives, with the main window counted as shown.
class NotificationWatch {
public:
    explicit NotificationWatch(bool windowShown) : previousReady_(UIStateStore::instance().ready) {
        UIStateStore::instance().ready = windowShown;
    }
    ~NotificationWatch() { UIStateStore::instance().ready = previousReady_; }
    std::vector<std::string> texts;

private:
    bool previousReady_;
    rx::Disposable subscription_ =
        UIStateStore::instance().textSubject().subscribe([this](const std::string& text) { texts.push_back(text); });
};

// Every operation of a closed catalog gives its failure result.
void expectEveryOperationFails(const CatalogRepository& catalog, const std::string& entryId) {
    const EditSettings edit = test::editWithExposure(9);
    const cv::Mat image(8, 8, CV_8UC3, cv::Scalar::all(100));
    EXPECT_FALSE(catalog.isOpen());
    EXPECT_EQ(catalog.insertEntry("/p/new.jpg"), "");
    EXPECT_EQ(catalog.getOrCreateEntryId("/p/new.jpg"), "");
    EXPECT_FALSE(catalog.getEntry(entryId).has_value());
    EXPECT_FALSE(catalog.findEntryByPath("/p/a.jpg").has_value());
    EXPECT_FALSE(catalog.setRating(entryId, 3));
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

TEST(CatalogFailures, ADamagedCatalogStaysClosedUntouchedAndIsToldOnce) {
    const struct {
        const char* what;
        // The damaged file from the whole one.
        std::string (*damage)(const std::string& whole);
        const char* error;
    } cases[] = {
        {"random bytes",
         [](const std::string& whole) {
             std::mt19937 random(30);
             std::string bytes(whole.size(), '\0');
             for (char& byte : bytes) {
                 byte = static_cast<char>(random());
             }
             return bytes;
         },
         "file is not a database"},
        {"cut in the middle of a page in the middle",
         [](const std::string& whole) { return whole.substr(0, whole.size() / 2 + 1000); },
         "database disk image is malformed"},
        {"cut in the middle of the last page",
         [](const std::string& whole) { return whole.substr(0, whole.size() - 2048); },
         "database disk image is malformed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = test::freshCatalogFolder();
        std::string entryId;
        {
            const CatalogRepository whole(folder.string());
            for (int i = 0; i < 300; ++i) { // several pages of rows
                entryId = whole.insertEntry("/p/" + std::to_string(i) + ".jpg");
            }
            ASSERT_TRUE(whole.saveEntryEdit(entryId, test::editWithExposure(3)));
        }
        const fs::path database = folder / "catalog.db";
        ASSERT_FALSE(fs::exists(folder / "catalog.db-wal")); // closed cleanly
        const std::string whole = test::fileBytes(database);
        ASSERT_EQ(whole.size() % 4096, 0u);
        test::writeFile(database, c.damage(whole));
        const std::map<fs::path, std::string> before = contentsBelow(folder);

        const NotificationWatch notifications(true);
        const test::ConsoleCapture log;
        const test::ConsoleCapture errors(std::cerr);
        const CatalogRepository catalog(folder.string());
        expectEveryOperationFails(catalog, entryId);

        EXPECT_EQ(contentsBelow(folder), before);
        EXPECT_FALSE(heldOpen(database));
        EXPECT_EQ(linesWith(log.text(), "*ERROR*"), 1u) << log.text();
        EXPECT_EQ(linesWith(log.text(), c.error), 1u) << log.text();
        EXPECT_EQ(errors.text(),
                  "[CatalogManager] Catalog path: " + folder.string() +
                      "\n[CatalogManager] Opening database: " + database.string() +
                      "\n[CatalogManager] ERROR initializing: Failed to open catalog database: " + c.error + "\n");
        EXPECT_EQ(notifications.texts, std::vector<std::string>{closedCatalogNotice(database.string())});
    }
}

TEST(CatalogFailures, AFolderThatCannotBeMadeLeavesTheCatalogClosed) {
    const fs::path blocker = test::makeTempDir("lumivant-catalog") / "file";
    test::writeFile(blocker, "not a folder");
    const fs::path folder = blocker / "catalog" / "v1";
    const NotificationWatch notifications(true);
    const test::ConsoleCapture errors(std::cerr);
    const CatalogRepository catalog(folder.string());
    expectEveryOperationFails(catalog, "e1");
    const std::string text = errors.text();
    EXPECT_EQ(text.rfind("[CatalogManager] Catalog path: " + folder.string() + "\n", 0), 0u) << text;
    EXPECT_NE(text.find("\n[CatalogManager] ERROR initializing: "), std::string::npos) << text;
    EXPECT_EQ(linesWith(text, "\n"), 2u) << text;
    ASSERT_EQ(notifications.texts.size(), 1u);
    EXPECT_NE(notifications.texts[0].find((folder / "catalog.db").string()), std::string::npos);
    EXPECT_NE(notifications.texts[0].find("not saved this session"), std::string::npos);
}

TEST(CatalogFailures, BeforeTheWindowIsShownTheNoticeWaitsForItsFirstPublication) {
    const fs::path folder = test::freshCatalogFolder();
    test::writeFile(folder / "catalog.db", "not a catalog, but longer than a database header would be....."
                                           "................................................................");
    NotificationWatch notifications(false);
    const test::ConsoleCapture errors(std::cerr);
    const CatalogRepository catalog(folder.string());
    EXPECT_TRUE(notifications.texts.empty());
    UIStateStore& store = UIStateStore::instance();
    store.ready = true; // as the main window's show event does
    store.publish();
    store.publish();
    EXPECT_EQ(notifications.texts, std::vector<std::string>{closedCatalogNotice((folder / "catalog.db").string())});
}

TEST(CatalogFailures, WritesWaitForAnotherConnectionsTransaction) {
    const fs::path folder = test::freshCatalogFolder();
    const CatalogRepository catalog(folder.string());
    const std::string id = catalog.insertEntry("/p/a.jpg");
    SQLite::Database other((folder / "catalog.db").string(), SQLite::OPEN_READWRITE);
    other.exec("BEGIN IMMEDIATE");
    other.exec("UPDATE entries SET rating = 1");
    std::atomic<bool> committing = false;
    std::thread holder([&] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        committing = true;
        other.exec("COMMIT");
    });
    EXPECT_TRUE(catalog.setRating(id, 4));
    EXPECT_TRUE(committing.load());
    holder.join();
    EXPECT_EQ(catalog.getEntry(id)->rating, 4);
}

} // namespace
} // namespace lumivant
