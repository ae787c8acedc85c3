#include "catalog/CatalogDatabase.h"

#include "CatalogTestSupport.h"
#include "support/ConsoleCapture.h"
#include "support/PrivateMount.h"
#include "support/ThrownMessage.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <ctime>
#include <random>
#include <set>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumivant {
namespace {

namespace fs = std::filesystem;

std::string databaseIn(const fs::path& folder) { return (folder / "catalog.db").string(); }

std::set<std::string> schemaNames(const std::string& path) {
    SQLite::Database db(path, SQLite::OPEN_READONLY);
    SQLite::Statement query(db, "SELECT name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%'");
    std::set<std::string> names;
    while (query.executeStep()) {
        names.insert(query.getColumn(0).getString());
    }
    return names;
}

std::string metaValue(const std::string& path, const std::string& key) {
    SQLite::Database db(path, SQLite::OPEN_READONLY);
    SQLite::Statement query(db, "SELECT value FROM meta WHERE key = ?");
    query.bind(1, key);
    return query.executeStep() ? query.getColumn(0).getString() : "(none)";
}

TEST(CatalogDatabase, AFreshCatalogHoldsTheWholeSchemaInWalMode) {
    const fs::path folder = test::freshCatalogFolder(); // parents do not exist yet
    const std::string path = databaseIn(folder);
    const std::time_t before = std::time(nullptr);
    {
        CatalogDatabase database(path);
        EXPECT_EQ(database.schemaVersion(), 1);
        EXPECT_EQ(database.queryInt("PRAGMA foreign_keys", -1), 1);
        EXPECT_EQ(database.queryInt("PRAGMA synchronous", -1), 1); // NORMAL
        EXPECT_EQ(database.queryInt("PRAGMA cache_size", 0), -65536);
    }
    const std::set<std::string> expected = {"meta",
                                            "entries",
                                            "idx_entries_path",
                                            "idx_entries_directory",
                                            "idx_entries_rating",
                                            "idx_entries_flagged",
                                            "idx_entries_updated",
                                            "snapshots",
                                            "idx_snapshots_entry",
                                            "projects",
                                            "project_entries",
                                            "idx_pe_project",
                                            "idx_pe_entry",
                                            "tags",
                                            "entry_tags",
                                            "idx_et_tag",
                                            "entries_updated",
                                            "projects_updated",
                                            "pe_updated",
                                            "file_traces",
                                            "folder_traces",
                                            "idx_entries_filename"};
    EXPECT_EQ(schemaNames(path), expected);
    SQLite::Database db(path, SQLite::OPEN_READONLY);
    EXPECT_EQ(db.execAndGet("PRAGMA journal_mode").getString(), "wal");
    EXPECT_EQ(metaValue(path, "schema_version"), "1");
    const long createdAt = std::stol(metaValue(path, "created_at"));
    EXPECT_GE(createdAt, before);
    EXPECT_LE(createdAt, std::time(nullptr));
}

// A catalog made before its entries had an index of file names gains it when opened, and the
// folders recording a name are found through it alone: a catalog of card dumps was read whole for
// each new folder.
TEST(CatalogDatabase, ACatalogMadeWithoutTheFileNameIndexGainsItWhenOpened) {
    const std::string path = databaseIn(test::freshCatalogFolder());
    {
        CatalogDatabase made(path);
        ASSERT_TRUE(made.exec("DROP INDEX idx_entries_filename"));
    }
    ASSERT_FALSE(schemaNames(path).contains("idx_entries_filename"));
    CatalogDatabase database(path);
    SQLite::Database db(path, SQLite::OPEN_READONLY);
    SQLite::Statement plan(db, "EXPLAIN QUERY PLAN SELECT directory FROM entries WHERE filename = 'DSC_0001.JPG'");
    std::string steps;
    while (plan.executeStep()) {
        steps += plan.getColumn(3).getString() + "\n";
    }
    EXPECT_NE(steps.find("USING COVERING INDEX idx_entries_filename"), std::string::npos) << steps;
}

TEST(CatalogDatabase, ConstraintsCascadesAndTriggersHold) {
    CatalogDatabase database(databaseIn(test::freshCatalogFolder()));
    ASSERT_TRUE(database.exec("INSERT INTO entries (id, path, filename, directory, updated_at) "
                              "VALUES ('e1', '/p/a.jpg', 'a.jpg', '/p', 5)"));
    {
        const test::ConsoleCapture errors(std::cerr);
        EXPECT_FALSE(database.exec("UPDATE entries SET rating = 6 WHERE id = 'e1'"));
        EXPECT_EQ(errors.text(), "[CatalogDatabase] SQL error: CHECK constraint failed: rating BETWEEN 0 AND 5\n");
    }
    EXPECT_EQ(database.queryInt("SELECT updated_at FROM entries WHERE id = 'e1'", -1), 5);
    // An update moves updated_at to now (the trigger's own update does not fire it again).
    ASSERT_TRUE(database.exec("UPDATE entries SET rating = 3 WHERE id = 'e1'"));
    EXPECT_NEAR(database.queryInt("SELECT updated_at FROM entries WHERE id = 'e1'", -1), std::time(nullptr), 1);

    ASSERT_TRUE(database.exec("INSERT INTO projects (id, name) VALUES ('p1', 'P');"
                              "INSERT INTO project_entries (id, project_id, entry_id) VALUES ('pe1', 'p1', 'e1');"
                              "INSERT INTO project_entries (id, project_id, entry_id) VALUES ('pe2', 'p1', 'e1');"));
    const test::ConsoleCapture errors(std::cerr);
    EXPECT_FALSE(database.exec("INSERT INTO project_entries (id, project_id, entry_id) VALUES ('pe3', 'p1', 'none')"));
    ASSERT_TRUE(database.exec("DELETE FROM projects WHERE id = 'p1'"));
    EXPECT_EQ(database.queryInt("SELECT COUNT(*) FROM project_entries", -1), 0);
    EXPECT_EQ(errors.text(), "[CatalogDatabase] SQL error: FOREIGN KEY constraint failed\n");
}

TEST(CatalogDatabase, TransactionsCommitOrRollBack) {
    CatalogDatabase database(databaseIn(test::freshCatalogFolder()));
    {
        CatalogTransaction transaction(database);
        database.exec("INSERT INTO projects (id, name) VALUES ('dropped', 'D')");
    }
    {
        CatalogTransaction transaction(database);
        database.exec("INSERT INTO projects (id, name) VALUES ('kept', 'K')");
        transaction.commit();
    }
    EXPECT_EQ(database.queryInt("SELECT COUNT(*) FROM projects WHERE id = 'dropped'", -1), 0);
    EXPECT_EQ(database.queryInt("SELECT COUNT(*) FROM projects WHERE id = 'kept'", -1), 1);
}

TEST(CatalogDatabase, StatementFailuresWriteOneLineAndReturn) {
    CatalogDatabase database(databaseIn(test::freshCatalogFolder()));
    const test::ConsoleCapture errors(std::cerr);
    EXPECT_EQ(database.prepare("SELECT missing FROM nowhere"), nullptr);
    EXPECT_EQ(database.queryInt("SELECT missing FROM nowhere", 42), 42);
    EXPECT_EQ(database.queryInt("SELECT 1 WHERE 0", 43), 43);
    EXPECT_NE(database.prepare("SELECT 1; SELECT missing FROM nowhere"), nullptr); // the first statement only
    EXPECT_EQ(errors.text(), "[CatalogDatabase] Prepare error: no such table: nowhere\n");
}

TEST(CatalogDatabase, StoredVersionsOtherThanZeroAreUsedUnchanged) {
    const std::string path = databaseIn(test::freshCatalogFolder());
    CatalogDatabase(path).exec("UPDATE meta SET value = '2' WHERE key = 'schema_version'; DROP TABLE tags");
    EXPECT_EQ(CatalogDatabase(path).schemaVersion(), 2);
    EXPECT_EQ(schemaNames(path).count("tags"), 0u); // no script ran

    // Version 0 runs the script on every open, keeping the data.
    CatalogDatabase(path).exec("UPDATE meta SET value = ' 0' WHERE key = 'schema_version';"
                               "INSERT INTO projects (id, name) VALUES ('p1', 'P')");
    for (int open = 0; open < 2; ++open) {
        CatalogDatabase database(path);
        EXPECT_EQ(database.schemaVersion(), 0);
        EXPECT_EQ(database.queryInt("SELECT COUNT(*) FROM projects", -1), 1);
    }
    EXPECT_EQ(schemaNames(path).count("tags"), 1u);

}

// Root writes into any folder whatever its mode; a folder that root cannot write is a read-only
// mount, and where the machine allows no mount, a folder of mode r-x to a process that gave up
// root's right to pass over modes (as a user's process meets it).
constexpr const char* kByMode = "(by mode) ";

// Takes the folder's write permission away; gives it back when it goes.
struct FolderWithoutWrite {
    explicit FolderWithoutWrite(const fs::path& folder) : folder(folder) {
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
    }
    ~FolderWithoutWrite() { fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace); }
    fs::path folder;
};

// This process's rights without those that pass over file modes, for good.
bool dropRightsOverModes() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    for (const int right : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
        // From the permitted rights too: access() of a process of root counts those.
        data[right / 32].effective &= ~(1u << (right % 32));
        data[right / 32].permitted &= ~(1u << (right % 32));
    }
    return ::syscall(SYS_capset, &header, data) == 0;
}

// What opening the database in the folder throws.
std::string messageOfOpening(const fs::path& folder) {
    return test::messageOf([&] { CatalogDatabase database(databaseIn(folder)); });
}

// The child's part of messageInReadOnlyFolder: opens the database in its own view of the folder,
// made a read-only mount, else in the folder without its write permission.
std::string messageInTheChildsReadOnlyFolder(const fs::path& folder) {
    const std::string refused = test::privateMountRefusal();
    if (refused.empty() && ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0)
        return messageOfOpening(folder);
    if (dropRightsOverModes()) {
        const FolderWithoutWrite unwritable(folder);
        return kByMode + messageOfOpening(folder);
    }
    return "(neither a read-only mount nor a folder without write: " +
           (refused.empty() ? std::system_category().message(errno) : refused) + ")";
}

// What opening the database throws while its folder cannot be written, opened (as root) in the
// test's child, whose own view of the folder is a read-only mount; prefixed with kByMode when the
// folder's mode refused it.
std::string messageInReadOnlyFolder(const fs::path& folder) {
    if (::geteuid() != 0) {
        const FolderWithoutWrite unwritable(folder);
        return kByMode + messageOfOpening(folder);
    }
    return test::childRoleWithPrivateMountOf(folder, {{"folder", folder.string()}});
}

TEST(CatalogDatabase, AFailedOpenNamesItsCauseAndLeavesTheFileAsItWas) {
    if (test::isChildRole()) {
        test::tellParent(messageInTheChildsReadOnlyFolder(test::childValue("folder")));
        return;
    }
    const struct {
        const char* what;
        void (*spoil)(const fs::path& folder); // of a whole catalog, closed
        std::string (*open)(const fs::path& folder);
        const char* message;
    } cases[] = {
        {"a schema version that is no number",
         [](const fs::path& folder) {
             SQLite::Database(databaseIn(folder), SQLite::OPEN_READWRITE)
                 .exec("UPDATE meta SET value = 'abc' WHERE key = 'schema_version'");
         },
         nullptr, "Failed to open catalog database: schema version \"abc\" is not a number"},
        {"a schema version that does not fit",
         [](const fs::path& folder) {
             SQLite::Database(databaseIn(folder), SQLite::OPEN_READWRITE)
                 .exec("UPDATE meta SET value = '99999999999' WHERE key = 'schema_version'");
         },
         nullptr, "Failed to open catalog database: schema version \"99999999999\" is out of range"},
        {"the page of the version damaged in the middle of the file",
         [](const fs::path& folder) {
             const std::string path = databaseIn(folder);
             const int page = SQLite::Database(path, SQLite::OPEN_READONLY)
                                  .execAndGet("SELECT rootpage FROM sqlite_master WHERE name = 'meta'")
                                  .getInt();
             std::string bytes = test::fileBytes(path);
             ASSERT_GT(bytes.size(), static_cast<std::size_t>(page + 1) * 4096);
             std::mt19937 random(65);
             for (std::size_t at = (page - 1) * 4096; at < static_cast<std::size_t>(page) * 4096; ++at) {
                 bytes[at] = static_cast<char>(random());
             }
             test::writeFile(path, bytes);
         },
         nullptr, "Failed to open catalog database: database disk image is malformed"},
        {"a whole catalog in a folder that cannot be written", [](const fs::path&) {}, messageInReadOnlyFolder,
         "Failed to open catalog database: unable to open database file (Read-only file system)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = test::freshCatalogFolder();
        {
            CatalogDatabase database(databaseIn(folder));
            for (int i = 0; i < 200; ++i) { // pages of rows after the version's
                database.exec("INSERT INTO entries (id, path, filename, directory) VALUES ('" + std::to_string(i) +
                              "', '/p/" + std::to_string(i) + ".jpg', 'x', '/p')");
            }
        }
        c.spoil(folder);
        const std::string before = test::fileBytes(databaseIn(folder));
        const std::string message = c.open != nullptr ? c.open(folder) : messageOfOpening(folder);
        if (message.starts_with(kByMode)) {
            // SQLite's own words differ between a user's process and root's without its rights
            // ("unable to open database file", "attempt to write a readonly database"); the cause
            // is named either way.
            const std::string told = message.substr(std::string(kByMode).size());
            EXPECT_TRUE(told.starts_with("Failed to open catalog database: ") &&
                        told.ends_with(" (Permission denied)"))
                << told;
        } else {
            EXPECT_EQ(message, c.message);
        }
        EXPECT_TRUE(test::fileBytes(databaseIn(folder)) == before) << "the file stays as it was";
        EXPECT_FALSE(test::isMountRoot(folder)) << "no mount of the child's is left on the folder";
    }
}

TEST(CatalogDatabase, AFailedSchemaLeavesNoVersionAndIsTriedAgain) {
    const fs::path folder = test::freshCatalogFolder();
    fs::create_directories(folder);
    const std::string path = databaseIn(folder);
    {
        SQLite::Database foreign(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        foreign.exec("CREATE TABLE entries (id TEXT, path TEXT)");
    }
    for (int open = 0; open < 2; ++open) {
        EXPECT_EQ(test::messageOf([&] { CatalogDatabase database(path); }),
                  "Failed to create schema: no such column: directory");
        // Nothing of the script stays, so nothing vouches for the missing columns.
        EXPECT_EQ(schemaNames(path), std::set<std::string>{"entries"});
    }
    SQLite::Database(path, SQLite::OPEN_READWRITE).exec("DROP TABLE entries");
    EXPECT_EQ(CatalogDatabase(path).schemaVersion(), 1);
}

TEST(CatalogDatabase, AFolderInPlaceOfTheFileCannotBeOpened) {
    const fs::path folder = test::freshCatalogFolder();
    fs::create_directories(folder / "catalog.db");
    EXPECT_EQ(test::messageOf([&] { CatalogDatabase database(databaseIn(folder)); }),
              "Failed to open catalog database: unable to open database file");
    // A parent that is a file cannot become a folder: the file-system error passes.
    test::writeFile(folder / "file", "x");
    EXPECT_NE(test::messageOf([&] {
                  CatalogDatabase database((folder / "file" / "catalog.db").string());
              }).find("cannot create directories"),
              std::string::npos);
}

} // namespace
} // namespace lumivant
