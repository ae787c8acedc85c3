/*
 * Fills film and print stores in SQLite, loads them through CoreAssetsManager and checks the
 * lists, lookups and state fields that come out. Rows inserted into a store become visible only
 * after the next loadFilmProfiles or loadPrintProfiles, or an init, which loads both and publishes
 * the result. Films are sorted into categories by their tags; prints go into a registry shared
 * with the fixture. The later tests reload while other threads read, and finally load the set that
 * the updater program installs.
 */
#include "profiles/CoreAssetsManager.h"

#include "ProfileFixtures.h"
#include "app/Paths.h"
#include "gpu/Hash.h"
#include "profiles/User.h"
#include "profiles/src/film/ProfileStorage.h"
#include "state/State.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QProcess>
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace fs = std::filesystem;

namespace lumivant {
namespace {

using platform::User;
using Entries = std::vector<CoreAssetsManager::ProfileEntry>;

// Builds a published row. The local path starts with a slash but is relative to the user data
// folder: id "a" in "/LUTs/film" gives "/LUTs/film/a.xmp".
ProfileMetadata profile(const std::string& id, const std::string& caption, const std::string& tags, const char* lutFolder) {
    ProfileMetadata m;
    m.id = id;
    m.caption = caption;
    m.tags = tags;
    m.revision = 1;
    m.is_published = true;
    m.datetime = 1;
    m.local_path = std::string(lutFolder) + "/" + id + ".xmp";
    return m;
}

ProfileMetadata film(const std::string& id, const std::string& caption, const std::string& tags = "") {
    return profile(id, caption, tags, "/LUTs/film");
}

ProfileMetadata print(const std::string& id, const std::string& caption) { return profile(id, caption, "", "/LUTs/print"); }

// A user data folder of its own per test, with stores filled row by row.
class CatalogueTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("XDG_DATA_HOME", test::makeTempDir("catalogue-data").c_str(), 1);
        // The environment variable has to be set before this, so that the folder lies inside the
        // new temporary directory. Otherwise tests would share one set of stores.
        folder = User(bundleId, 14).userDataFolder();
        fs::create_directories(folder);
        // Writable stores create the files and their tables.
        platform::film::ProfileStorage(folder, false);
        // Both storages are temporaries that are destroyed at once; they are needed only for the
        // files and tables they leave behind.
        platform::print::ProfileStorage(folder, false);
    }

    void addRows(const char* store, const std::vector<ProfileMetadata>& rows) {
        // Opened without the create flag, so this fails if SetUp has not made the store file.
        SQLite::Database db(folder + "/" + store, SQLite::OPEN_READWRITE);
        for (const ProfileMetadata& row : rows) test::insertStoreRow(db, row, true, true, true);
    }
    void addFilms(const std::vector<ProfileMetadata>& rows) { addRows(platform::film::ProfileStorage::kFileName, rows); }
    void addPrints(const std::vector<ProfileMetadata>& rows) { addRows(platform::print::ProfileStorage::kFileName, rows); }
    // Removes the rows but keeps the table, so the next load finds a valid store that is empty.
    void clearFilms() {
        SQLite::Database db(folder + "/" + platform::film::ProfileStorage::kFileName, SQLite::OPEN_READWRITE);
        db.exec("DELETE FROM profiles");
    }
    // What a profile update does to the film store: all rows replaced in one transaction.
    void replaceFilms(const std::vector<ProfileMetadata>& rows) {
        SQLite::Database db(folder + "/" + platform::film::ProfileStorage::kFileName, SQLite::OPEN_READWRITE);
        db.exec("PRAGMA synchronous = OFF"); // a test file: no need to wait for the disk
        // If an insert throws, the transaction is destroyed without a commit and rolls back, which
        // leaves the old rows in place.
        SQLite::Transaction transaction(db);
        db.exec("DELETE FROM profiles");
        for (const ProfileMetadata& row : rows)
            test::insertStoreRow(db, row, true, true, true);
        transaction.commit();
    }

    // Each call makes a manager with nothing loaded yet. It fills the fixture's registry, which
    // outlives the manager because tests keep the manager in a local variable.
    std::unique_ptr<CoreAssetsManager> catalogue() {
        return std::make_unique<CoreAssetsManager>(std::make_shared<User>(bundleId, 14), registry);
    }

    const std::string bundleId = "test.catalogue.v7";
    std::string folder;
    mlut_registry registry;
};

// The table fixes the order of the rules: the movie tag wins over bw, bw over negative, and
// negative over slide. So "bw negative movie" is Motion Picture although three tags match. The
// order of words within the tags does not matter.
TEST(CatalogueCategories, TagsChooseTheFirstMatchingRule) {
    const std::pair<const char*, const char*> cases[] = {
        {"negative portrait", "Color Negative"},
        {"bw negative", "Black & White"},
        {"bw negative movie", "Motion Picture"},
        {"negative slide", "Color Negative"},
        {"bw slide", "Black & White"},
        {"slide positive", "Color Positive"},
        {"movie tungsten", "Motion Picture"},
        {"monobw", "Black & White"}, // "bw" inside a longer word counts
        {"instant integral", "Instant"},
        {"exotic", "Exotic"},
        {"cross-processed", "Cross"},
        {"Negative", "Unsorted"}, // case-sensitive
        {"", "Unsorted"},
    };
    for (const auto& [tags, category] : cases) {
        // Compares the characters; a plain equality check would compare the addresses of the two
        // strings.
        EXPECT_STREQ(CoreAssetsManager::categoryOf(tags), category) << '"' << tags << '"';
    }
}

TEST_F(CatalogueTest, LoadsFilmsIntoCategoriesInStoreOrder) {
    // Inserted out of order on purpose: the lists below come back sorted by id.
    addFilms({film("c-slide", "Slide", "slide"), film("a-neg", "Negative A", "negative"), film("b-bw", "BW", "bw negative"),
              film("d-neg", "Negative D", "negative warm")});
    auto assets = catalogue();
    EXPECT_FALSE(assets->hasFilmProfiles());
    // Before the first load a lookup gives an empty string, the same answer as for an unknown id.
    EXPECT_EQ(assets->filmCaptionById("a-neg"), "");
    assets->loadFilmProfiles();

    EXPECT_TRUE(assets->hasFilmProfiles());
    // The types are a fixed list, given in full even when a category has no films. Their order is
    // for display and differs from the order in which the tag rules apply.
    EXPECT_EQ(assets->filmTypes(), (std::vector<std::string>{"All Films", "Color Negative", "Motion Picture", "Color Positive",
                                                            "Black & White", "Instant", "Exotic", "Cross", "Unsorted"}));
    EXPECT_EQ(assets->filmProfilesOfType("All Films"),
              (Entries{{"a-neg", "Negative A"}, {"b-bw", "BW"}, {"c-slide", "Slide"}, {"d-neg", "Negative D"}}));
    EXPECT_EQ(assets->filmProfilesOfType("Color Negative"), (Entries{{"a-neg", "Negative A"}, {"d-neg", "Negative D"}}));
    EXPECT_EQ(assets->filmProfilesOfType("Black & White"), (Entries{{"b-bw", "BW"}}));
    EXPECT_EQ(assets->filmProfilesOfType("Color Positive"), (Entries{{"c-slide", "Slide"}}));
    EXPECT_TRUE(assets->filmProfilesOfType("Instant").empty());
    // An unknown type gives an empty list, just like a known type without films.
    EXPECT_TRUE(assets->filmProfilesOfType("No Such Type").empty());
}

TEST_F(CatalogueTest, UnreadableProfileIsLoggedAndSkipped) {
    SQLite::Database db(folder + "/" + platform::film::ProfileStorage::kFileName, SQLite::OPEN_READWRITE);
    test::insertStoreRow(db, film("a-first", "First"), true, true, true);
    // The extra bytes replace the normal profile data with something that cannot be loaded. The
    // row sits between two good ones by id, so the load has to carry on past it to reach the
    // third.
    test::insertStoreRow(db, film("b-broken", "Broken"), true, true, true, {0xc1, 0x00, 0x13});
    test::insertStoreRow(db, film("c-third", "Third"), true, true, true);
    auto assets = catalogue();
    // Errors are logged to standard output, so capturing has to start before the load.
    testing::internal::CaptureStdout();
    assets->loadFilmProfiles();
    const std::string logged = testing::internal::GetCapturedStdout();
    EXPECT_EQ(assets->filmProfilesOfType("All Films"), (Entries{{"a-first", "First"}, {"c-third", "Third"}}));
    EXPECT_NE(logged.find("*ERROR* [Core Assets] Film profile can't be initialized:  b-broken"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("a-first"), std::string::npos);
}

// A reload from an empty store replaces the earlier films with nothing and logs an error; it does
// not keep the old list. The type list stays complete.
TEST_F(CatalogueTest, EmptyFilmStoreEmptiesTheCatalogue) {
    addFilms({film("a", "A", "negative")});
    auto assets = catalogue();
    assets->loadFilmProfiles();
    ASSERT_TRUE(assets->hasFilmProfiles());
    clearFilms();
    testing::internal::CaptureStdout();
    assets->loadFilmProfiles();
    const std::string logged = testing::internal::GetCapturedStdout();
    EXPECT_NE(logged.find("*ERROR* [Core Assets] Film profiles not found"), std::string::npos) << logged;
    EXPECT_FALSE(assets->hasFilmProfiles());
    EXPECT_TRUE(assets->filmProfilesOfType("All Films").empty());
    EXPECT_TRUE(assets->filmProfilesOfType("Color Negative").empty());
    EXPECT_EQ(assets->filmTypes().size(), 9u);
}

TEST_F(CatalogueTest, PrintProfilesFillTheRegistry) {
    auto assets = catalogue();
    assets->loadPrintProfiles(); // an empty print store keeps the built-ins
    // Reads the list again on each call, so the same lambda serves before and after the second
    // load.
    auto ids = [&] {
        std::vector<std::string> result;
        for (const auto& e : assets->printProfiles()) result.push_back(e.id);
        return result;
    };
    EXPECT_EQ(ids(), (std::vector<std::string>{"linear", "cineon:film-log", "kodak:endura-glossy:paper"}));
    addPrints({print("p-b", "Paper B"), print("p-a", "Paper A")});
    assets->loadPrintProfiles();
    // Stored papers are inserted between the built-ins, sorted by id: "p-a" comes first although
    // "p-b" was added first. The Endura paper stays last.
    EXPECT_EQ(ids(), (std::vector<std::string>{"linear", "cineon:film-log", "p-a", "p-b", "kodak:endura-glossy:paper"}));
    // The manager writes to the fixture's own registry, not to a copy.
    EXPECT_EQ(registry.entries(), assets->printProfiles());
    EXPECT_EQ(assets->printIdByCaption("Kodak Endura Glossy Paper"), "kodak:endura-glossy:paper");
    EXPECT_EQ(assets->printCaptionById("p-a"), "Paper A");
}

TEST_F(CatalogueTest, LookupsAndPresetResolution) {
    addFilms({film("a-one", "Same Caption"), film("b-two", "Same Caption"), film("c-three", "Three")});
    auto assets = catalogue();
    assets->loadFilmProfiles();
    assets->loadPrintProfiles();
    // Captions need not be unique. The first film in store order wins, here "a-one" before
    // "b-two".
    EXPECT_EQ(assets->filmIdByCaption("Same Caption"), "a-one");
    EXPECT_EQ(assets->filmCaptionById("c-three"), "Three");
    EXPECT_EQ(assets->filmCaptionById("missing"), "");
    // Captions match by exact case, so "three" does not find "Three".
    EXPECT_EQ(assets->filmIdByCaption("three"), "");
    EXPECT_EQ(CoreAssetsManager::defaultFilmProfileId(), "adox-color-implosion-100");
    EXPECT_EQ(CoreAssetsManager::defaultPrintProfileId(), "kodak:endura-glossy:paper");

    State state;
    // Resolving fills only ids that are empty, so anything a new State may start with has to be
    // cleared first.
    state.film.profile.id.clear();
    state.print_options.print_media.profile.id.clear();
    assets->resolvePresetProfiles(state, "Three", "Kodak Endura Glossy Paper");
    EXPECT_EQ(state.film.profile.id, "c-three");
    EXPECT_EQ(state.print_options.print_media.profile.id, "kodak:endura-glossy:paper");
    assets->resolvePresetProfiles(state, "Same Caption", "Linear"); // set ids stay
    EXPECT_EQ(state.film.profile.id, "c-three");
    EXPECT_EQ(state.print_options.print_media.profile.id, "kodak:endura-glossy:paper");
    State unmatched;
    unmatched.film.profile.id.clear();
    // A caption without a match leaves the id empty; no default is put in its place.
    assets->resolvePresetProfiles(unmatched, "Nothing", "Nothing");
    EXPECT_EQ(unmatched.film.profile.id, "");
}

// Applying profiles turns the bare ids of a state into full file references and sets the switches
// that depend on the print. Three states cover a stored film and paper, a built-in print with an
// unknown film, and a disabled print section.
TEST_F(CatalogueTest, ApplyProfilesResolvesFilmAndPrint) {
    addFilms({film("a-film", "A Film")});
    addPrints({print("p-paper", "Paper")});
    fs::create_directories(folder + "/LUTs/film");
    test::writeText(folder + "/LUTs/film/a-film.xmp", "lut");
    auto assets = catalogue();
    assets->loadFilmProfiles();
    assets->loadPrintProfiles();
    User user(bundleId, 14);

    State state;
    state.film.profile.id = "a-film";
    state.print_options.enabled = true;
    state.print_options.print_media.profile.id = "p-paper";
    assets->applyProfiles(state);
    const states::CLutFile& filmRef = state.film.profile;
    EXPECT_EQ(filmRef.id, "a-film");
    // The hash is taken from the id text alone, so it stays the same when the caption or path
    // changes.
    EXPECT_EQ(filmRef.id_hash, fnv1a_hash("a-film"));
    EXPECT_EQ(filmRef.local_path, "/LUTs/film/a-film.xmp");
    EXPECT_EQ(filmRef.storage_dir_path, folder);
    // Film and print share the storage folder but have separate cache folders.
    EXPECT_EQ(filmRef.cache_dir_path, user.filmLutCacheFolder());
    EXPECT_TRUE(filmRef.is_exist);
    const states::CLutFile& printRef = state.print_options.print_media.profile;
    EXPECT_EQ(printRef.id, "p-paper");
    EXPECT_EQ(printRef.id_hash, fnv1a_hash("p-paper"));
    EXPECT_EQ(printRef.local_path, "/LUTs/print/p-paper.xmp");
    EXPECT_EQ(printRef.storage_dir_path, folder);
    EXPECT_EQ(printRef.cache_dir_path, user.printLutCacheFolder());
    // This test writes a LUT file only for the film, yet the flag is set for the paper as well. It
    // therefore does not prove that a file is on the disk.
    EXPECT_TRUE(printRef.is_exist);
    EXPECT_TRUE(state.film.compensate_paper); // a print profile's switches
    EXPECT_FALSE(state.film.profile.normalize);
    EXPECT_FALSE(state.print_options.cineon_print_space);

    // A built-in print keeps only its id; an unknown film id keeps the id.
    State builtin;
    builtin.film.profile.id = "missing-film";
    builtin.print_options.enabled = true;
    builtin.print_options.print_media.profile.id = "cineon:film-log";
    assets->applyProfiles(builtin);
    EXPECT_EQ(builtin.film.profile.id, "missing-film");
    EXPECT_FALSE(builtin.film.profile.is_exist);
    EXPECT_EQ(builtin.print_options.print_media.profile.id, "cineon:film-log");
    EXPECT_FALSE(builtin.print_options.print_media.profile.is_exist);
    // A built-in print has no row in the store, so there is no path to fill in and it does not
    // count as existing.
    EXPECT_TRUE(builtin.print_options.print_media.profile.local_path.empty());
    // Of the prints applied here only the film log turns this switch on. Paper compensation is on
    // for it as well as for the stored paper.
    EXPECT_TRUE(builtin.print_options.cineon_print_space);
    EXPECT_TRUE(builtin.film.compensate_paper);

    // A disabled print section takes linear's switches, whatever its id names.
    State disabled;
    disabled.print_options.enabled = false;
    disabled.print_options.print_media.profile.id = "cineon:film-log";
    // The three switches start opposite to the values expected below, which proves that the call
    // writes each of them.
    disabled.film.compensate_paper = true;
    disabled.film.profile.normalize = false;
    disabled.print_options.cineon_print_space = true;
    assets->applyPrintProfile(disabled);
    EXPECT_FALSE(disabled.film.compensate_paper);
    EXPECT_TRUE(disabled.film.profile.normalize);
    EXPECT_FALSE(disabled.print_options.cineon_print_space);
    // The id is left alone, so the chosen print is still known when the section is enabled again.
    EXPECT_EQ(disabled.print_options.print_media.profile.id, "cineon:film-log");
}

TEST_F(CatalogueTest, InitPublishesToCurrentSubscribersOnly) {
    // Qt keeps a reference to argc, so it must outlive the application object. The application has
    // to exist before init posts its command, or processEvents could not deliver it.
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    addFilms({film("a", "A")});
    auto assets = catalogue();
    // Declared before the subscription, so the vector that the lambda refers to is destroyed after
    // it.
    std::vector<FilmProfilesState> heard;
    rx::Disposable early = assets->filmProfilesSubject().subscribe([&](const FilmProfilesState& s) { heard.push_back(s); });
    assets->init();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].films.size(), 1u);
    // The print store is empty here, so these are the three built-ins.
    EXPECT_EQ(heard[0].prints.size(), 3u);

    std::vector<FilmProfilesState> late;
    rx::Disposable lateSubscription = assets->filmProfilesSubject().subscribe([&](const FilmProfilesState& s) { late.push_back(s); });
    // Nothing is replayed: a subscriber that comes after a publication has to wait for the next
    // one or ask the manager.
    EXPECT_TRUE(late.empty());
    testing::internal::CaptureStdout();
    QCoreApplication::processEvents(); // the posted reload command runs
    const std::string logged = testing::internal::GetCapturedStdout();
    // An unhandled command would leave this text in the log.
    EXPECT_EQ(logged.find("Unknown command"), std::string::npos) << logged;
    assets->init();
    EXPECT_EQ(late.size(), 1u);
    // One value per init. The reload command that ran in between published nothing, or the count
    // would be 3.
    EXPECT_EQ(heard.size(), 2u);
}

// Render threads read and resolve while the GUI thread reloads: every answer is a whole catalogue.
TEST_F(CatalogueTest, ReadersSeeWholeCataloguesDuringReloads) {
    std::vector<ProfileMetadata> films;
    // Ids run from film-100 to film-119, so sorting them as text matches their numbers. "film-105"
    // belongs to i = 5 and has the caption "Film 5".
    for (int i = 0; i < 20; ++i) films.push_back(film("film-" + std::to_string(100 + i), "Film " + std::to_string(i), "negative"));
    addFilms(films);
    addPrints({print("p-paper", "Paper")});
    auto assets = catalogue();
    assets->loadFilmProfiles();
    assets->loadPrintProfiles();
    std::atomic<bool> stop{false};
    // Readers only count their mismatches; the one check comes after they have been joined.
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([&] {
            while (!stop) {
                if (assets->filmCaptionById("film-105") != "Film 5") ++wrong;
                if (assets->filmProfilesOfType("All Films").size() != 20) ++wrong;
                if (assets->printIdByCaption("Paper") != "p-paper") ++wrong;
                State state;
                state.film.profile.id = "film-107";
                // Resolving reads both films and prints, so it runs against both reloads below.
                assets->applyProfiles(state);
                if (state.film.profile.local_path != "/LUTs/film/film-107.xmp") ++wrong;
            }
        });
    }
    // The stored rows do not change during these reloads. A wrong answer can therefore only come
    // from a reader that saw a half-built catalogue.
    for (int i = 0; i < 30; ++i) {
        assets->loadFilmProfiles();
        assets->loadPrintProfiles();
    }
    stop = true;
    // The readers use locals of this test by reference, so they must have ended before it returns.
    // Destroying a thread that was not joined would also end the process.
    for (auto& r : readers) r.join();
    EXPECT_EQ(wrong.load(), 0);
}

// A reload that changes the film set swaps the films and their categories together: a reader
// never sees the films of one load with the categories of another.
TEST_F(CatalogueTest, ReloadSwapsFilmsAndCategoriesAsOne) {
    // The sets share no ids and differ in size, 12 against 5, so films of one paired with
    // categories of the other cannot compare equal.
    std::vector<ProfileMetadata> negatives, slides;
    for (int i = 0; i < 12; ++i)
        negatives.push_back(film("neg-" + std::to_string(10 + i), "Negative " + std::to_string(i), "negative"));
    for (int i = 0; i < 5; ++i)
        slides.push_back(film("slide-" + std::to_string(10 + i), "Slide " + std::to_string(i), "slide"));
    addFilms(negatives);
    auto assets = catalogue();
    assets->loadFilmProfiles();
    std::atomic<bool> stop{false};
    std::atomic<int> seen{0}, mixed{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 2; ++t) {
        readers.emplace_back([&] {
            while (!stop) {
                // Films and categories are both read from one snapshot. Two separate calls to the
                // manager could fall on either side of a reload and would differ without any fault
                // in the swap.
                const auto whole = assets->snapshot();
                Entries listed;
                for (const ProfileMetadata& f : whole->films)
                    listed.emplace_back(f.id, f.caption);
                const auto all = whole->categories.find(CoreAssetsManager::kAllFilms);
                // The list of all films must hold the same entries in the same order as the films
                // themselves. If the category is absent, that counts as mixed only when the
                // snapshot does have films.
                if (all == whole->categories.end() ? !listed.empty() : all->second != listed) ++mixed;
                ++seen;
            }
        });
    }
    for (int i = 0; i < 40; ++i) {
        // Starts with the slides, since the negatives are loaded already; this way each of the 40
        // passes changes the set.
        replaceFilms(i % 2 == 0 ? slides : negatives);
        assets->loadFilmProfiles();
    }
    stop = true;
    for (auto& r : readers)
        r.join();
    // Without one finished snapshot the check below would pass while proving nothing.
    EXPECT_GT(seen.load(), 0);
    EXPECT_EQ(mixed.load(), 0) << "snapshots with the films of one load and the categories of another";
}

// The built-in set that the profile updater installs, listed by film type.
TEST_F(CatalogueTest, ListsTheInstalledBuiltinSet) {
    QProcess updater;
    // Runs the real updater as a separate process on this test's folder, so the stores are filled
    // as the program itself fills them.
    updater.start(QString::fromStdString(LUMIVANT_PROFILE_UPDATER), {"-c", QString::fromStdString(folder), "-p"});
    // The limit is 120 seconds. The exit code means something only once the process has finished,
    // so it is checked after this.
    ASSERT_TRUE(updater.waitForFinished(120000));
    ASSERT_EQ(updater.exitCode(), 0) << updater.readAllStandardError().toStdString();
    auto assets = catalogue();
    assets->loadFilmProfiles();
    assets->loadPrintProfiles();
    ASSERT_TRUE(assets->hasFilmProfiles());
    EXPECT_EQ(assets->filmCaptionById(CoreAssetsManager::defaultFilmProfileId()), "Adox Color Implosion 100");
    const Entries exotic = assets->filmProfilesOfType("Exotic");
    // The default film must be in the installed set and carry a tag that sorts it under Exotic.
    EXPECT_NE(std::find(exotic.begin(), exotic.end(), CoreAssetsManager::ProfileEntry{"adox-color-implosion-100", "Adox Color Implosion 100"}),
              exotic.end());
    // Adds up the categories without the list of all films. A film missing from its category, or
    // listed in two, would make the sum differ from the total.
    std::size_t sorted = 0;
    for (const std::string& type : assets->filmTypes()) {
        if (type != "All Films") sorted += assets->filmProfilesOfType(type).size();
    }
    EXPECT_EQ(sorted, assets->filmProfilesOfType("All Films").size());
    // Lower bounds only, so the installed set can grow without breaking the test.
    EXPECT_GE(assets->filmProfilesOfType("Black & White").size(), 2u);
    EXPECT_GE(assets->filmProfilesOfType("Motion Picture").size(), 2u);
    // More than the three built-ins means that papers from the store were added.
    EXPECT_GT(assets->printProfiles().size(), 3u);
    EXPECT_EQ(assets->printProfiles().back().id, "kodak:endura-glossy:paper");

    State state;
    state.film.profile.id = CoreAssetsManager::defaultFilmProfileId();
    // Applies only the film half, so the print settings of the state play no part here.
    assets->applyFilmProfile(state);
    EXPECT_TRUE(state.film.profile.is_exist);
}

} // namespace
} // namespace lumivant
