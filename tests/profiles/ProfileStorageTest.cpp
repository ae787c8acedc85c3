/*
 * Checks the SQLite stores of film, print and camera profiles. A test usually lets a writable
 * store create file and schema in a temporary folder, adds rows by SQL or through update, and
 * opens another store there to see the result. Building a writable store does work of its own: the
 * film store refreshes its rows from the profile files, the camera store fills missing hashes. A
 * read-only store creates no file and refuses updates. Error codes are 400 for database or data
 * failures, 602 for not found, 604 for read only and 605 for a refused path.
 */
#include "ProfileFixtures.h"
#include "gpu/Hash.h"
#include "profiles/PayloadCodec.h"
#include "profiles/ProfileMetadata.h"
#include "state/ProfilePaths.h"
#include "profiles/src/camera/ProfileStorage.h"
#include "profiles/src/film/ProfileStorage.h"
#include "support/ConsoleCapture.h"
#include "support/TestEnvironment.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

namespace fs = std::filesystem;

namespace lumivant {
namespace {

using platform::film::ProfileStorage;

// The caption carries the revision, so a test can tell which of several rows with one id was
// answered: revision 5 of a-film is captioned "a-film r5".
ProfileMetadata record(const std::string& id, int revision, const std::string& localPath = "") {
    ProfileMetadata m;
    m.id = id;
    m.caption = id + " r" + std::to_string(revision);
    m.revision = revision;
    m.local_path = localPath.empty() ? "/LUTs/film/" + id + ".xmp" : localPath;
    m.is_published = true;
    m.datetime = 1;
    return m;
}

// A film store file with one row of every kind the store must tell apart.
fs::path makeFixtureStore() {
    const fs::path folder = test::makeTempDir("store");
    { ProfileStorage schemaOnly(folder.string(), false); } // creates the file and its schema
    // Opened without the create flag, so this throws unless the store above has already made the
    // file.
    SQLite::Database db((folder / ProfileStorage::kFileName).string(), SQLite::OPEN_READWRITE);
    // b-film goes in before a-film and insertStoreRow gives every row the ordered_index 0, so a
    // sorted listing cannot come from either of these.
    test::insertStoreRow(db, record("b-film", 1), true, true, true);
    test::insertStoreRow(db, record("a-film", 3), true, true, true);
    test::insertStoreRow(db, record("a-film", 5), true, true, true);
    test::insertStoreRow(db, record("B-upper", 1), true, true, true);
    test::insertStoreRow(db, record("c-unpublished", 1), true, false, true);
    test::insertStoreRow(db, record("d-novideo", 1), true, true, false);
    test::insertStoreRow(db, record("e-gone", 1), false, true, true);
    // The path climbs out of the LUT folder. The row is still listed; getProfile is what refuses
    // it.
    test::insertStoreRow(db, record("f-escape", 1, "/LUTs/film/../../../etc/passwd"), true, true, true);
    test::insertStoreRow(db, record("g-backslash", 1, "\\LUTs\\film\\.\\g.xmp"), true, true, true);
    // MessagePack reserves 0xc1 as a byte that is never used, so decoding fails at the first byte.
    test::insertStoreRow(db, record("h-baddata", 1), true, true, true, {0xc1, 0x00, 0x13});
    return folder;
}

std::string fileBytes(const fs::path& path) {
    return test::readText(path);
}

// What the log wrote while `action` ran: its lines as they reach the standard output (its file is
// the process's, opened in the data home of whichever test logged first).
template <typename Action>
std::string logLinesOf(Action action) {
    // The capture has to be in place before the action runs, and its text is taken while it still
    // exists.
    test::ConsoleCapture console;
    action();
    return console.text();
}

class ProfileStoreTest : public ::testing::Test {
protected:
    // The variable belongs to the whole process, so it is cleared before and after each test. Left
    // over from the shell or another test, it would add unpublished profiles to the listings.
    void SetUp() override {
        ::unsetenv(platform::detail::MLutProfileStorage::kTestModeVariable);
        folder = makeFixtureStore();
    }
    void TearDown() override { ::unsetenv(platform::detail::MLutProfileStorage::kTestModeVariable); }
    fs::path folder;
};

TEST_F(ProfileStoreTest, ListOffersActualPublishedVideoProfilesOnceInByteOrder) {
    ProfileStorage store(folder.string(), true);
    // Byte order puts the capital B before the small a. a-film stands once despite its two
    // revisions, and the unpublished, video-less and no longer actual rows are left out. f-escape
    // and h-baddata do appear, so a listed id is no promise that getProfile can deliver the
    // profile.
    const std::vector<std::string> expected = {"B-upper", "a-film", "b-film", "f-escape", "g-backslash", "h-baddata"};
    EXPECT_EQ(store.list(), expected);

    ::setenv(platform::detail::MLutProfileStorage::kTestModeVariable, "", 1); // defined, whatever its value
    ProfileStorage testMode(folder.string(), true);
    // Test mode adds just the unpublished profile; d-novideo and e-gone stay out.
    const std::vector<std::string> withUnpublished = {"B-upper",  "a-film",      "b-film",   "c-unpublished",
                                                      "f-escape", "g-backslash", "h-baddata"};
    EXPECT_EQ(testMode.list(), withUnpublished);
}

TEST_F(ProfileStoreTest, GetProfileTable) {
    ProfileStorage store(folder.string(), true);
    struct Case {
        std::string id;
        int code;
        std::string caption;   // when found
        std::string localPath; // when found
    };
    // getProfile accepts more than list offers: unpublished and video-less rows are found, while a
    // row that is not actual counts as missing. Of the two a-film rows the higher revision, 5,
    // answers. Paths come back normalised, so the backslashes of g-backslash become slashes and
    // its single dot disappears. A path that leaves the folder gives 605, data that cannot be
    // decoded 400.
    const std::vector<Case> cases = {
        {"a-film", 0, "a-film r5", "/LUTs/film/a-film.xmp"},
        {"c-unpublished", 0, "c-unpublished r1", "/LUTs/film/c-unpublished.xmp"},
        {"d-novideo", 0, "d-novideo r1", "/LUTs/film/d-novideo.xmp"},
        {"g-backslash", 0, "g-backslash r1", "/LUTs/film/g.xmp"},
        {"e-gone", 602, "", ""},
        {"no-such-film", 602, "", ""},
        {"f-escape", 605, "", ""},
        {"h-baddata", 400, "", ""},
    };
    for (const auto& c : cases) {
        // The fixture rows have the db_version 1100. Asking with -1 accepts them, asking for 1101
        // as below finds none.
        const auto profile = store.getProfile(c.id, -1);
        if (c.code == 0) {
            ASSERT_TRUE(profile) << c.id << ": " << profile.error().message();
            EXPECT_EQ(profile->caption, c.caption);
            EXPECT_EQ(profile->local_path, c.localPath);
        } else {
            ASSERT_FALSE(profile) << c.id;
            EXPECT_EQ(profile.error().value(), c.code) << c.id;
            if (c.code == 602) {
                EXPECT_EQ(profile.error().message(), "Film profile has not been found...");
            }
        }
    }
    EXPECT_EQ(store.getProfile("a-film", 1101).error().value(), 602); // newer data layout asked for
}

TEST_F(ProfileStoreTest, UpdateOnReadOnlyStoreChangesNothing) {
    const fs::path file = folder / ProfileStorage::kFileName;
    // Bytes and time are taken before the store is built, so a write by its constructor or by
    // makeStorage would be noticed as well as one by update.
    const std::string before = fileBytes(file);
    const auto time = fs::last_write_time(file);
    ProfileStorage store(folder.string(), true);
    auto db = store.makeStorage(false);
    // Forced on purpose: force overrides the comparison of revisions but not the read-only state.
    const Error error = store.update(*db, record("z-new", 1), true);
    EXPECT_EQ(error.value(), 604);
    EXPECT_EQ(error.message(), "Profile db is read only");
    // Closes the connection first, so that nothing it might still write can come after the
    // comparison.
    db.reset();
    EXPECT_EQ(fileBytes(file), before);
    EXPECT_EQ(fs::last_write_time(file), time);
}

TEST(ProfileStoreFailures, MissingStoreIsReportedAndNotCreated) {
    const fs::path folder = test::makeTempDir("store-missing");
    platform::print::ProfileStorage store(folder.string(), true);
    // No store before the first profile update is no failure: an information line, no error.
    const std::string logged = logLinesOf([&] { EXPECT_TRUE(store.list().empty()); });
    EXPECT_NE(logged.find("INFO [Core Assets] Profile store not found: " +
                          (folder / platform::print::ProfileStorage::kFileName).string()),
              std::string::npos)
        << logged;
    EXPECT_EQ(logged.find("*ERROR*"), std::string::npos) << logged;
    // The same missing file is an error here. list() logs the matter and returns nothing, while
    // listIds and getProfile hand the failure to the caller.
    const auto ids = store.listIds();
    ASSERT_FALSE(ids);
    EXPECT_EQ(ids.error().value(), 400);
    const auto profile = store.getProfile("any", -1);
    ASSERT_FALSE(profile);
    EXPECT_EQ(profile.error().value(), 400);
    EXPECT_FALSE(profile.error().message().empty());
    // SQLite can create a missing file on opening, so the lookups must be shown to leave the
    // folder as it was.
    EXPECT_FALSE(fs::exists(folder / platform::print::ProfileStorage::kFileName));
}

TEST(ProfileStoreFailures, ForeignSchemaAndLockedStoreGiveErrors) {
    const fs::path folder = test::makeTempDir("store-foreign");
    {
        SQLite::Database db((folder / ProfileStorage::kFileName).string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // The table has the expected name but lacks columns the queries use, so the failure is a
        // missing column and not a missing table.
        db.exec(R"(CREATE TABLE "profiles" ("id" TEXT, "data" BLOB))");
    }
    ProfileStorage store(folder.string(), true);
    EXPECT_EQ(store.listIds().error().value(), 400);
    const std::string logged = logLinesOf([&] { EXPECT_TRUE(store.list().empty()); });
    EXPECT_NE(logged.find("*ERROR* [Core Assets] Profile store could not be listed:"), std::string::npos) << logged;
    const auto profile = store.getProfile("x", -1);
    ASSERT_FALSE(profile);
    EXPECT_EQ(profile.error().value(), 400);
    EXPECT_NE(profile.error().message().find("no such column"), std::string::npos);

    const fs::path locked = makeFixtureStore();
    SQLite::Database writer((locked / ProfileStorage::kFileName).string(), SQLite::OPEN_READWRITE);
    // An exclusive transaction shuts out readers too; a plain BEGIN would take no lock yet.
    writer.exec("BEGIN EXCLUSIVE");
    // Building a store on a locked file must not throw; the failure belongs to the lookup.
    ProfileStorage blocked(locked.string(), true);
    const auto start = std::chrono::steady_clock::now();
    const auto result = blocked.getProfile("a-film", -1);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().value(), 400);
    EXPECT_NE(result.error().message().find("locked"), std::string::npos);
    // The lookup may wait a while for the lock but has to give up, so a stuck writer cannot hang
    // the caller.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    writer.exec("ROLLBACK");
    // The same store object answers once the lock is gone, so an earlier failure does not stick to
    // it.
    EXPECT_TRUE(blocked.getProfile("a-film", -1));
}

TEST(ProfileStoreWritable, UpdateWritesOnlyWhatIsNewerUnlessForced) {
    const fs::path folder = test::makeTempDir("store-update");
    ProfileStorage store(folder.string(), false);
    auto db = store.makeStorage(true);
    ASSERT_TRUE(store.update(*db, record("film", 5), false).ok());

    // Revision 3 is not newer than the stored 5, so without force the update reports success and
    // writes nothing.
    auto older = record("film", 3);
    older.caption = "older";
    EXPECT_TRUE(store.update(*db, older, false).ok());
    EXPECT_EQ(store.getProfile("film", -1)->caption, "film r5");

    auto republished = record("film", 3);
    republished.is_published = false;
    republished.caption = "unpublished";
    EXPECT_TRUE(store.update(*db, republished, false).ok()); // published flag differs: written
    // The row was added beside the one of revision 5 instead of replacing it, hence two.
    EXPECT_EQ(db->execAndGet(R"(SELECT COUNT(*) FROM profiles WHERE id = 'film')").getInt(), 2);

    auto forced = record("film", 5);
    forced.caption = "forced";
    EXPECT_TRUE(store.update(*db, forced, true).ok());
    // The forced update has the same revision as a stored row and is written all the same. It
    // replaces both earlier rows of the id, so one is left.
    EXPECT_EQ(db->execAndGet(R"(SELECT COUNT(*) FROM profiles WHERE id = 'film')").getInt(), 1);
    EXPECT_EQ(store.getProfile("film", -1)->caption, "forced");

    ASSERT_TRUE(store.update(*db, record("another", 1), false).ok());
    SQLite::Statement order(*db, R"(SELECT id, ordered_index FROM profiles ORDER BY ordered_index)");
    std::vector<std::pair<std::string, int>> rows;
    while (order.executeStep()) {
        rows.emplace_back(order.getColumn(0).getString(), order.getColumn(1).getInt());
    }
    // The index follows the ids and not the order of writing: another was stored last but gets 0,
    // and film moves to 1.
    EXPECT_EQ(rows, (std::vector<std::pair<std::string, int>>{{"another", 0}, {"film", 1}}));
}

TEST(ProfileStoreWritable, RefreshFollowsTheFilesOnDisk) {
    const fs::path folder = test::makeTempDir("store-refresh");
    fs::create_directories(folder / "LUTs/film");
    // The file holds no LUTs, only the attributes that the refresh reads the expand data from.
    test::writeFilmProfile(folder / "LUTs/film/present.xmp",
                           {{"nsid", "present"}, {"nsexpandBlendingMode", "2"}, {"nsexpandImpact", "0.25"}}, {},
                           profilePayloadKey());
    // This file exists, so the escaping row below has to go because of its path and not because
    // its file is missing.
    test::writeText(folder / "outside.xmp", "");
    {
        // Built while the store is still empty, so its own refresh finds no rows. It is closed at
        // the end of the block, before the next store opens the file.
        ProfileStorage writer(folder.string(), false);
        auto db = writer.makeStorage(true);
        ASSERT_TRUE(writer.update(*db, record("present", 1), false).ok());
        ASSERT_TRUE(writer.update(*db, record("missing", 1), false).ok());
        ASSERT_TRUE(writer.update(*db, record("escaping", 1, "/LUTs/film/../../outside.xmp"), false).ok());
    }
    ProfileStorage refreshed(folder.string(), false); // a writable store refreshes when built
    // The row missing has no file and the row escaping points outside the LUT folder, so both are
    // gone from the listing.
    EXPECT_EQ(refreshed.list(), std::vector<std::string>{"present"});
    const auto present = refreshed.getProfile("present", -1);
    ASSERT_TRUE(present);
    // record() leaves the expand fields at their defaults, so 2 and 0.25 can only come from the
    // file's attributes.
    EXPECT_EQ(present->expand_mode, 2);
    EXPECT_FLOAT_EQ(present->expand_impact, 0.25f);
    EXPECT_EQ(refreshed.getProfile("missing", -1).error().value(), 602);
}

// A writer that knows what its files hold (the updater installing its own set) hands the expand
// data to the refresh, which then parses no file; what the reader cannot tell leaves the row as it is.
TEST(ProfileStoreWritable, RefreshTakesExpandDataFromItsReader) {
    const fs::path folder = test::makeTempDir("store-reader");
    fs::create_directories(folder / "LUTs/film");
    // Both files say mode 2 and impact 0.25, while the reader below says 3 and 0.5 for one of
    // them, so each value shows where it came from.
    for (const char* id : {"known", "unknown"}) {
        test::writeFilmProfile(folder / "LUTs/film" / (std::string(id) + ".xmp"),
                               {{"nsid", id}, {"nsexpandBlendingMode", "2"}, {"nsexpandImpact", "0.25"}}, {},
                               profilePayloadKey());
    }
    {
        ProfileStorage writer(folder.string(), false);
        auto db = writer.makeStorage(true);
        ASSERT_TRUE(writer.update(*db, record("known", 1), false).ok());
        ASSERT_TRUE(writer.update(*db, record("unknown", 1), false).ok());
    }
    std::vector<std::string> asked;
    const std::string known = folder.string() + "/LUTs/film/known.xmp";
    // The reader is called while the store is being built, so the list of asked paths is complete
    // once this statement ends.
    ProfileStorage refreshed(folder.string(), false, [&](const std::string& path) -> std::optional<platform::ExpandData> {
        asked.push_back(path);
        if (path == known) {
            return platform::ExpandData{3, 0.5f};
        }
        return std::nullopt;
    });
    // The reader is given the path on disk, the store folder followed by the row's local path, and
    // is asked once for each row.
    EXPECT_EQ(asked, (std::vector<std::string>{known, folder.string() + "/LUTs/film/unknown.xmp"}));
    const auto fromReader = refreshed.getProfile("known", -1);
    ASSERT_TRUE(fromReader);
    EXPECT_EQ(fromReader->expand_mode, 3);
    EXPECT_FLOAT_EQ(fromReader->expand_impact, 0.5f);
    const auto untold = refreshed.getProfile("unknown", -1);
    ASSERT_TRUE(untold);
    // No answer from the reader does not make the store parse the file, although the file says
    // mode 2: the default stays.
    EXPECT_EQ(untold->expand_mode, -1);
    // The file itself, parsed, when no reader is given.
    ProfileStorage parsed(folder.string(), false);
    EXPECT_EQ(parsed.getProfile("unknown", -1)->expand_mode, 2);
    EXPECT_FLOAT_EQ(parsed.getProfile("unknown", -1)->expand_impact, 0.25f);
    EXPECT_EQ(parsed.getProfile("known", -1)->expand_mode, 3); // filled rows are left alone
}

// The containment check follows the file system, not the text: a link inside the LUT folder
// that leads out of it is refused like "..", and a row without a path names no file.
TEST(ProfileStoreLocalPath, LinksAreResolvedAndEmptyPathsRefused) {
    const fs::path folder = test::makeTempDir("store-links");
    fs::create_directories(folder / "LUTs/film/sub");
    test::writeText(folder / "secret.xmp", "outside");
    test::writeText(folder / "LUTs/film/real.xmp", "inside");
    // A relative target is resolved from the folder the link lies in, so two levels up from
    // LUTs/film is the store folder with secret.xmp.
    fs::create_symlink("../../secret.xmp", folder / "LUTs/film/escape.xmp");
    fs::create_symlink(folder / "secret.xmp", folder / "LUTs/film/absolute.xmp");
    // The target does not exist, so the check has to follow the link itself. Treated as a plain
    // missing file, it would look like a profile that is not downloaded yet, which is accepted.
    fs::create_symlink("../../nowhere.xmp", folder / "LUTs/film/dangling.xmp");
    // Three levels up from LUTs/film/sub is the store folder, so root/secret.xmp leaves through a
    // link in the middle of the path.
    fs::create_symlink("../../..", folder / "LUTs/film/sub/root");
    fs::create_symlink("real.xmp", folder / "LUTs/film/alias.xmp");
    struct Case {
        std::string id;
        std::string localPath;
        bool refused;
    };
    // The check asks where a path leads, not whether a file is there: later.xmp does not exist and
    // is accepted, as is alias, whose target stays inside the folder.
    const std::vector<Case> cases = {
        {"escape", "/LUTs/film/escape.xmp", true},
        {"absolute", "/LUTs/film/absolute.xmp", true},
        {"dangling", "/LUTs/film/dangling.xmp", true},
        {"through-folder-link", "/LUTs/film/sub/root/secret.xmp", true},
        {"empty", "", true},
        {"alias", "/LUTs/film/alias.xmp", false},
        {"real", "/LUTs/film/real.xmp", false},
        {"not-yet-downloaded", "/LUTs/film/later.xmp", false},
    };
    { ProfileStorage schemaOnly(folder.string(), false); }
    {
        SQLite::Database db((folder / ProfileStorage::kFileName).string(), SQLite::OPEN_READWRITE);
        for (const Case& c : cases) {
            ProfileMetadata row = record(c.id, 1);
            // Set afterwards because record() replaces an empty path with its default one.
            row.local_path = c.localPath;
            test::insertStoreRow(db, row, true, true, true);
        }
    }
    // Read only, so that building it does not refresh the rows: a writable store drops those
    // without a file, and their lookups would give 602.
    ProfileStorage store(folder.string(), true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const auto profile = store.getProfile(c.id, -1);
        if (c.refused) {
            ASSERT_FALSE(profile);
            EXPECT_EQ(profile.error().value(), 605);
        } else {
            ASSERT_TRUE(profile) << profile.error().message();
            // The path comes back as stored and not as resolved: alias.xmp does not turn into
            // real.xmp.
            EXPECT_EQ(profile->local_path, c.localPath);
        }
    }

    // A store whose whole LUT folder is a link elsewhere (moved to another disk) keeps its files.
    const fs::path moved = test::makeTempDir("store-moved");
    fs::create_directories(moved / "LUTs");
    fs::rename(folder / "LUTs/film", moved / "LUTs/film");
    // From here the LUT folder itself resolves to a place outside the store folder. Containment
    // therefore has to be measured against the resolved LUT folder and not against the store
    // folder.
    fs::create_symlink(moved / "LUTs/film", folder / "LUTs/film");
    // The same store object is asked again, so a resolved folder kept from the lookups above would
    // be out of date.
    const auto real = store.getProfile("real", -1);
    ASSERT_TRUE(real) << real.error().message();
    EXPECT_EQ(real->local_path, "/LUTs/film/real.xmp");
}

TEST(LocalPath, StaysInsideItsLutFolder) {
    // An empty second text marks a refusal. In sub/../a.xmp the two dots only take back sub, so
    // the path stays inside. The folder alone is refused because it names no file in it, and filmx
    // because a shared beginning is not enough: the folder name has to end there. Two dots that
    // lead to the print folder, or above the root at the start, are refused even though the second
    // path goes on to name the film folder.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/LUTs/film/a.xmp", "/LUTs/film/a.xmp"},
        {"LUTs/film/a.xmp", "/LUTs/film/a.xmp"},
        {"\\LUTs\\film\\a.xmp", "/LUTs/film/a.xmp"},
        {"/LUTs/film/sub/../a.xmp", "/LUTs/film/a.xmp"},
        {"/LUTs//film/./b/c.xmp", "/LUTs/film/b/c.xmp"},
        {"/LUTs/film", ""},
        {"/LUTs/filmx/a.xmp", ""},
        {"/LUTs/film/../print/a.xmp", ""},
        {"/../LUTs/film/a.xmp", ""},
        {"", ""},
    };
    for (const auto& [input, expected] : cases) {
        const auto path = normaliseLocalPath(input, "/LUTs/film");
        if (expected.empty()) {
            ASSERT_FALSE(path) << input;
            EXPECT_EQ(path.error().value(), 605) << input;
        } else {
            ASSERT_TRUE(path) << input;
            EXPECT_EQ(*path, expected) << input;
        }
    }
}

TEST(CameraStore, WritableStoreCreatesItsSchemaAndFillsMissingHashes) {
    const fs::path folder = test::makeTempDir("camera-store");
    { platform::camera::ProfileStorage create(folder.string(), false); }
    const std::string path = (folder / platform::camera::ProfileStorage::kFileName).string();
    {
        SQLite::Database db(path, SQLite::OPEN_READWRITE);
        EXPECT_EQ(db.execAndGet(R"(SELECT COUNT(*) FROM sqlite_master WHERE type = 'table')").getInt(), 4);
        // The name filter leaves out indexes that SQLite makes itself, which start with
        // sqlite_autoindex_. A change to the schema has to change both counts.
        EXPECT_EQ(db.execAndGet(R"(SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx_%')").getInt(), 8);
        SQLite::Statement insert(db, R"(INSERT INTO profiles (id, hash, caption, db_version, vendor_id, )"
                                     R"(model_id, format_id, revision, data) VALUES (?, ?, ?, ?, 'v', ?, 'f', 1, x''))");
        // One row to fill and two to leave alone: newer has no hash either but a db_version of
        // 1101, and kept already has a hash, whose 42 would show a rewrite.
        const std::vector<std::tuple<std::string, std::int64_t, int>> rows = {
            {"fill", 0, 1100}, {"newer", 0, 1101}, {"kept", 42, 1100}};
        for (const auto& [id, hash, version] : rows) {
            insert.bind(1, id);
            insert.bind(2, hash);
            insert.bind(3, id);
            insert.bind(4, version);
            insert.bind(5, id);
            insert.exec();
            // A statement has to be reset before it can be bound and run again. Old bindings
            // survive the reset, which does no harm here because each round sets all five.
            insert.reset();
        }
    }
    { platform::camera::ProfileStorage migrate(folder.string(), false); }
    // The store built and closed just before did its filling in the constructor; a plain read-only
    // connection now looks at the result.
    SQLite::Database db(path, SQLite::OPEN_READONLY);
    auto hashOf = [&](const char* id) {
        SQLite::Statement query(db, R"(SELECT hash FROM profiles WHERE id = ?)");
        query.bind(1, id);
        query.executeStep();
        return query.getColumn(0).getInt64();
    };
    EXPECT_EQ(hashOf("fill"), static_cast<std::int64_t>(fnv1a_hash(std::string_view("fill"))));
    EXPECT_EQ(hashOf("newer"), 0);
    EXPECT_EQ(hashOf("kept"), 42);

    const fs::path empty = test::makeTempDir("camera-store-ro");
    // Building a read-only store on an empty folder raises no error, and it leaves the folder
    // without a file.
    platform::camera::ProfileStorage readOnly(empty.string(), true);
    EXPECT_FALSE(fs::exists(empty / platform::camera::ProfileStorage::kFileName));
}

} // namespace
} // namespace lumivant
