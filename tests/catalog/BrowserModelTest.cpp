// The browser model over small folders and catalogs made in private temporary folders.
#include "catalog/BrowserModel.h"

#include "BrowserTestSupport.h"
#include "CatalogLockSupport.h"
#include "support/ConsoleCapture.h"
#include "support/EnvironmentSetting.h"
#include "support/TestApplication.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QTest>

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;
using namespace lumivant;
using test::names;

namespace {

using Names = std::vector<std::string>;

// The event loop that background listings report to.
void ensureApplication() {
    static auto* app = test::makeTestApplication<QCoreApplication>("browser-model-test").release();
    (void)app;
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

// IMG_1.JPG, IMG_2.cr2 and photo.tar.JPEG are listed; notes.txt, the folder Raw, the hidden .h.jpg
// and the file named "jpg" never are.
fs::path mixedFolder() {
    const fs::path folder = test::makeTempDir("lumivant-browser");
    for (const char* name : {"IMG_1.JPG", "IMG_2.cr2", "notes.txt", ".h.jpg", "photo.tar.JPEG", "jpg"}) {
        test::makeFile(folder / name);
    }
    fs::create_directories(folder / "Raw");
    test::makeFile(folder / "Raw" / "inner.jpg");
    return folder;
}

std::array<bool, 6> ratingFlags(std::initializer_list<int> on) {
    std::array<bool, 6> flags{};
    for (int rating : on) {
        flags[static_cast<std::size_t>(rating)] = true;
    }
    return flags;
}

} // namespace

TEST(BrowserModel, KindFlagsChooseTheShownFilesAndAllFilesKeepsEverySupportedOne) {
    const fs::path folder = mixedFolder();
    test::BrowserWorld world;
    world.ui().browser.directory.current = folder.string();
    BrowserModel& model = world.makeModel();
    const Names all{"IMG_1.JPG", "IMG_2.cr2", "photo.tar.JPEG"};
    const struct {
        bool raster, raw;
        Names visible;
    } cases[] = {
        {true, true, all},
        {false, false, all},
        {true, false, {"IMG_1.JPG", "photo.tar.JPEG"}},
        {false, true, {"IMG_2.cr2"}},
    };
    for (const auto& c : cases) {
        world.ui().browser.filter.showRaster = c.raster;
        world.ui().browser.filter.showRaw = c.raw;
        model.reload();
        EXPECT_EQ(names(model.visibleItems()), c.visible) << c.raster << c.raw;
        EXPECT_EQ(names(model.allFiles()), all) << c.raster << c.raw;
        EXPECT_EQ(model.allFiles().front(), (folder / "IMG_1.JPG").string()) << "absolute paths";
        const BrowserStatistics& s = model.statistics();
        EXPECT_EQ(std::tuple(s.rasterCount, s.rawCount, s.fileCount), std::tuple(2, 1, 3));
    }
    EXPECT_FALSE(model.isProjectMode());
}

TEST(BrowserModel, RatingFlagsFilterByTheCatalogRating) {
    const fs::path folder = mixedFolder();
    test::BrowserWorld world;
    world.rate(folder / "IMG_1.JPG", 5);
    world.rate(folder / "IMG_2.cr2", 3);
    world.catalog.getOrCreateEntryId((folder / "notes.txt").string()); // rated 0 and never listed
    world.ui().browser.directory.current = folder.string();
    BrowserModel& model = world.makeModel();
    const struct {
        std::array<bool, 6> flags;
        Names visible;
    } cases[] = {
        {ratingFlags({5}), {"IMG_1.JPG"}},
        {ratingFlags({0}), {"photo.tar.JPEG"}},
        {ratingFlags({0, 3}), {"IMG_2.cr2", "photo.tar.JPEG"}},
        {ratingFlags({0, 1, 2, 3, 4, 5}), {"IMG_1.JPG", "IMG_2.cr2", "photo.tar.JPEG"}},
        {ratingFlags({}), {"IMG_1.JPG", "IMG_2.cr2", "photo.tar.JPEG"}},
    };
    for (const auto& c : cases) {
        world.ui().browser.filter.showRating = c.flags;
        model.reload();
        EXPECT_EQ(names(model.visibleItems()), c.visible);
        EXPECT_EQ(model.statistics().ratingCounts, (std::array<std::int32_t, 6>{1, 0, 0, 1, 0, 1}));
    }
}

// A rating made while another program holds the catalog's write lock is shown (and filtered by)
// at once; when the lock outlasts the catalog's patience the rating is dropped, and the browser is
// told to read the ratings again.
TEST(BrowserModel, ARatingKeptWhileTheCatalogIsLockedShowsAndIsReadAgainWhenDropped) {
    ensureApplication();
    const fs::path folder = mixedFolder();
    test::BrowserWorld world;
    world.ui().browser.directory.current = folder.string();
    world.ui().browser.filter.showRating = ratingFlags({4});
    BrowserModel& model = world.makeModel();
    world.catalog.setWritePatience(std::chrono::milliseconds(200));
    std::vector<int> refreshes;
    const rx::Disposable heard = model.foldersChanged().subscribe([&](int flag) { refreshes.push_back(flag); });
    SQLite::Database other((world.folder / "catalog.db").string(), SQLite::OPEN_READWRITE);
    other.setBusyTimeout(30000); // as another program, it waits out a write under way
    other.exec("BEGIN EXCLUSIVE");
    world.rate(folder / "IMG_1.JPG", 4); // as the rating handler does
    model.notifyRatingChanged((folder / "IMG_1.JPG").string());
    model.reload();
    EXPECT_EQ(names(model.visibleItems()), Names{"IMG_1.JPG"});
    ASSERT_TRUE(world.catalog.waitForPendingWrites(std::chrono::seconds(30)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !refreshes.empty(); }, 10000));
    EXPECT_EQ(refreshes, std::vector<int>{0});
    model.reload();
    EXPECT_TRUE(model.visibleItems().empty());
    other.exec("ROLLBACK");
}

TEST(BrowserModel, SortModesOrderTheShownFiles) {
    const fs::path folder = test::makeTempDir("lumivant-browser");
    // Modified: A.jpg 30 hours ago, c.jpg 20, b.jpg 10.
    test::makeFile(folder / "b.jpg", 16, 10);
    test::makeFile(folder / "A.jpg", 16, 30);
    test::makeFile(folder / "c.jpg", 16, 20);
    test::BrowserWorld world;
    world.rate(folder / "b.jpg", 5);
    world.rate(folder / "c.jpg", 3);
    world.ui().browser.directory.current = folder.string();
    BrowserModel& model = world.makeModel();
    const struct {
        const char* key;
        Names order;
    } cases[] = {
        {"sorting_mode_name_asc", {"A.jpg", "b.jpg", "c.jpg"}},
        {"sorting_mode_name_des", {"c.jpg", "b.jpg", "A.jpg"}},
        {"sorting_mode_time_asc", {"b.jpg", "c.jpg", "A.jpg"}}, // newer first
        {"sorting_mode_time_des", {"A.jpg", "c.jpg", "b.jpg"}},
        {"sorting_mode_rating_asc", {"A.jpg", "c.jpg", "b.jpg"}},
        {"sorting_mode_rating_des", {"b.jpg", "c.jpg", "A.jpg"}},
        {"no such order", {"A.jpg", "b.jpg", "c.jpg"}}, // the listing's own order
    };
    for (const auto& c : cases) {
        world.ui().browser.sorting.mode = c.key;
        model.reload();
        EXPECT_EQ(names(model.visibleItems()), c.order) << c.key;
    }
}

TEST(BrowserModel, FillsEmptyModesAndOffersTheSixSortModes) {
    test::BrowserWorld world;
    world.ui().browser.directory.foldersMode.clear();
    world.ui().browser.sorting.mode.clear();
    BrowserModel& model = world.makeModel();
    EXPECT_EQ(world.ui().browser.directory.foldersMode, "folders_mode_all");
    EXPECT_EQ(world.ui().browser.sorting.mode, "sorting_mode_name_asc");
    ASSERT_EQ(model.sortModeNames().size(), 6u);
    EXPECT_EQ(model.sortModeNames()[2], (std::pair<std::string, std::string>{"sorting_mode_time_asc", "Newer First"}));
    EXPECT_EQ(model.sortModeNames()[5], (std::pair<std::string, std::string>{"sorting_mode_rating_des", "By Rating 5-0"}));
    EXPECT_TRUE(model.volumeRoots().contains("/"));
    EXPECT_EQ(model.volumeLabel("/no/volume"), "Volume");
    EXPECT_FALSE(model.volumeLabel("/").empty());
}

TEST(BrowserModel, AnEmptyCurrentFolderEmptiesTheListsAndKeepsTheFileCounts) {
    const fs::path folder = mixedFolder();
    test::BrowserWorld world;
    world.ui().browser.directory.current = folder.string();
    BrowserModel& model = world.makeModel();
    const BrowserStatistics before = model.statistics();
    ASSERT_EQ(before.fileCount, 3);
    world.ui().browser.directory.current.clear();
    model.refresh();
    EXPECT_TRUE(model.allFiles().empty());
    EXPECT_TRUE(model.visibleItems().empty());
    EXPECT_EQ(model.statistics(), before);
}

TEST(BrowserModel, ProjectModeListsEntryIdsInProjectOrder) {
    const fs::path folder = mixedFolder();
    test::BrowserWorld world;
    const std::string second = world.catalog.getOrCreateEntryId((folder / "IMG_2.cr2").string());
    const std::string first = world.catalog.getOrCreateEntryId((folder / "IMG_1.JPG").string());
    world.catalog.setRating(first, 4);
    const std::string project = world.catalog.createProject("Trip");
    const std::vector<std::string> ids = world.catalog.addEntriesToProject(project, {second, first}, false);
    ASSERT_EQ(ids.size(), 2u);
    UIState& ui = world.ui();
    ui.browser.directory.current = folder.string();
    ui.browser.projects.selectedId = project;
    ui.browser.panels.function.clear(); // the left panel is hidden
    ui.browser.panels.functionSaved = "Function Projects";
    BrowserModel& model = world.makeModel();

    EXPECT_TRUE(model.isProjectMode());
    EXPECT_EQ(model.visibleItems(), ids);
    EXPECT_EQ(model.allFiles(), (Names{(folder / "IMG_2.cr2").string(), (folder / "IMG_1.JPG").string()}));
    EXPECT_EQ(model.projectEntryPath(ids[1]), (folder / "IMG_1.JPG").string());
    EXPECT_EQ(model.projectEntryPath("unknown"), "");
    const BrowserStatistics& s = model.statistics();
    EXPECT_EQ(std::tuple(s.rasterCount, s.rawCount, s.fileCount), std::tuple(1, 1, 2));
    EXPECT_EQ(s.ratingCounts, (std::array<std::int32_t, 6>{1, 0, 0, 0, 1, 0}));
    model.setSelection({ids[1]});
    EXPECT_EQ(model.statistics().selectedCount, 1);

    // Back to folders: the project's ids stay resolvable until the next project listing.
    ui.browser.panels.function = "Function Folders";
    model.reload();
    EXPECT_FALSE(model.isProjectMode());
    EXPECT_EQ(model.projectEntryPath(ids[0]), (folder / "IMG_2.cr2").string());
    EXPECT_TRUE(model.selectedItems().empty()) << "ids are not shown in folder mode";

    // Neither function: nothing is listed and the file counters drop to zero.
    ui.browser.panels.function.clear();
    ui.browser.panels.functionSaved.clear();
    model.reload();
    EXPECT_TRUE(model.visibleItems().empty());
    EXPECT_TRUE(model.allFiles().empty());
    EXPECT_EQ(model.statistics(), BrowserStatistics{});
}

TEST(BrowserModel, SelectionOperationsCountThenPublish) {
    const fs::path folder = test::makeTempDir("lumivant-browser");
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
        test::makeFile(folder / name);
    }
    const std::string a = (folder / "a.jpg").string(), b = (folder / "b.jpg").string(),
                      c = (folder / "c.jpg").string(), x = (folder / "x.jpg").string();
    test::BrowserWorld world;
    world.ui().browser.directory.current = folder.string();
    BrowserModel& model = world.makeModel();
    std::vector<int> countsSeen;
    const rx::Disposable seen = world.store.uiStateSubject().subscribe(
        [&](const UIState&) { countsSeen.push_back(model.statistics().selectedCount); });

    model.setSelection({c, x});
    EXPECT_TRUE(model.isSelected(x)) << "taken as given";
    model.invertSelection();
    EXPECT_EQ(model.selectedItems(), (Names{a, b}));
    EXPECT_FALSE(model.isSelected(c));
    model.selectAll();
    EXPECT_EQ(model.selectedItems(), (Names{a, b, c}));
    model.clearSelection();
    EXPECT_TRUE(model.selectedItems().empty());
    EXPECT_EQ(countsSeen, (std::vector<int>{2, 2, 3, 0})) << "each publication sees its own count";
}

TEST(BrowserModel, SizesCountInWholeMebibytesPerFile) {
    const fs::path folder = test::makeTempDir("lumivant-browser");
    const fs::path big = test::makeFile(folder / "big.tif", 1'572'864);
    test::makeFile(folder / "small.tif", 524'288);
    test::BrowserWorld world;
    world.ui().browser.directory.current = folder.string();
    BrowserModel& model = world.makeModel();
    EXPECT_EQ(model.statistics().totalMiB, 1);
    model.setSelection({big.string(), (folder / "small.tif").string()});
    EXPECT_EQ(model.statistics().selectedMiB, 1);
    // A selected file outside the listing is measured by itself; a missing one adds nothing.
    const fs::path elsewhere = test::makeFile(test::makeTempDir("lumivant-browser") / "far.jpg", 3 << 20);
    model.setSelection({elsewhere.string(), (folder / "gone.jpg").string()});
    EXPECT_EQ(model.statistics().selectedMiB, 3);
    EXPECT_EQ(model.statistics().selectedCount, 2);
}

TEST(BrowserModel, AFirstStartSeedsFiveFavouritesAndShowsPictures) {
    const fs::path home = test::makeTempDir("lumivant-home");
    const test::EnvironmentSetting homeSetting("HOME", home.string());
    const test::EnvironmentSetting dataHomeSetting("XDG_DATA_HOME", (home / "data").string());
    {
        test::BrowserWorld world;
        world.settings.settingsLoaded = false;
        world.makeModel();
        const std::string h = home.string();
        EXPECT_EQ(world.ui().browser.directory.favorites,
                  (Names{h + "/Desktop", h + "/Pictures", h + "/Documents", h, h + "/Downloads"}));
        EXPECT_EQ(world.ui().browser.directory.current, h + "/Pictures");
    }
    {
        test::BrowserWorld world; // a loaded settings file with no favourites
        world.makeModel();
        EXPECT_TRUE(world.ui().browser.directory.favorites.empty());
    }
}

// Mended: the statistics are counted after the selection is pruned.
TEST(BrowserModel, ReloadDropsSelectedItemsNoLongerShownAndCountsWhatIsLeft) {
    const fs::path folder = mixedFolder();
    test::BrowserWorld world;
    world.ui().browser.directory.current = folder.string();
    BrowserModel& model = world.makeModel();
    model.selectAll();
    ASSERT_EQ(model.statistics().selectedCount, 3);
    world.ui().browser.filter.showRaster = false;
    model.reload();
    EXPECT_EQ(names(model.selectedItems()), Names{"IMG_2.cr2"});
    EXPECT_EQ(model.statistics().selectedCount, 1);
}

TEST(BrowserModel, ARatingChangeIsCountedWithoutListingAgain) {
    const fs::path folder = mixedFolder();
    test::BrowserWorld world;
    world.ui().browser.directory.current = folder.string();
    BrowserModel& model = world.makeModel();
    std::vector<std::string> heard;
    const rx::Disposable seen = model.ratingChanged().subscribe([&](const std::string& p) { heard.push_back(p); });
    const std::string path = (folder / "IMG_2.cr2").string();
    world.rate(path, 2); // as the rating command does: store, notify, count
    model.notifyRatingChanged(path);
    model.updateStatistics();
    EXPECT_EQ(heard, Names{path});
    EXPECT_EQ(model.statistics().ratingCounts, (std::array<std::int32_t, 6>{2, 0, 1, 0, 0, 0}));
}

// The grid has the model list at every publication: an unchanged folder is not listed again until
// its entries, the query or a told rating change; a file changed in place waits for that.
TEST(BrowserModel, AnUnchangedFolderIsListedAgainOnlyWhenItsEntriesQueryOrRatingsChange) {
    const fs::path folder = mixedFolder();
    test::BrowserWorld world;
    world.ui().browser.directory.current = folder.string();
    BrowserModel& model = world.makeModel();
    const Names all{"IMG_1.JPG", "IMG_2.cr2", "photo.tar.JPEG"};
    ASSERT_EQ(names(model.visibleItems()), all);

    // Rated behind the model's back: the kept listing still shows the file under the 0 filter...
    world.ui().browser.filter.showRating = ratingFlags({0});
    model.reload();
    ASSERT_EQ(names(model.visibleItems()), all);
    world.rate(folder / "IMG_1.JPG", 4);
    model.reload();
    EXPECT_EQ(names(model.visibleItems()), all);
    // ...until the rating is told.
    model.notifyRatingChanged((folder / "IMG_1.JPG").string());
    model.reload();
    EXPECT_EQ(names(model.visibleItems()), (Names{"IMG_2.cr2", "photo.tar.JPEG"}));

    // A file added or removed changes the folder: listed again.
    test::makeFile(folder / "IMG_0.jpg");
    model.reload();
    EXPECT_EQ(names(model.visibleItems()), (Names{"IMG_0.jpg", "IMG_2.cr2", "photo.tar.JPEG"}));
    fs::remove(folder / "IMG_2.cr2");
    model.reload();
    EXPECT_EQ(names(model.visibleItems()), (Names{"IMG_0.jpg", "photo.tar.JPEG"}));

    // A file grown in place keeps its listed size until something else lists the folder again.
    const std::int64_t before = model.statistics().totalMiB;
    test::makeFile(folder / "photo.tar.JPEG", 3 * 1024 * 1024);
    model.reload();
    EXPECT_EQ(model.statistics().totalMiB, before);
    model.notifyFoldersChanged(false);
    model.reload();
    EXPECT_EQ(model.statistics().totalMiB, before + 3);
}

// A folder that vanished or is a file: empty lists, an empty selection, one warning per folder.
TEST(BrowserModel, AFolderThatCannotBeListedIsLoggedOnceAndShowsNothing) {
    const fs::path file = test::makeFile(test::makeTempDir("lumivant-browser") / "a.jpg");
    for (const bool removeFolder : {true, false}) {
        const fs::path folder = mixedFolder();
        test::BrowserWorld world;
        world.ui().browser.directory.current = folder.string();
        BrowserModel& model = world.makeModel();
        model.selectAll();
        const test::ConsoleCapture console;
        if (removeFolder) {
            fs::remove_all(folder);
        } else {
            world.ui().browser.directory.current = file.string();
        }
        const std::string named = world.ui().browser.directory.current;
        EXPECT_NO_THROW(model.reload());
        EXPECT_NO_THROW(model.reload());
        EXPECT_TRUE(model.allFiles().empty());
        EXPECT_TRUE(model.visibleItems().empty());
        EXPECT_TRUE(model.selectedItems().empty());
        EXPECT_EQ(model.statistics().selectedCount, 0);
        const std::string text = console.text();
        EXPECT_EQ(count(text, "WARNING"), 1u) << text;
        EXPECT_EQ(count(text, named), 1u) << text;
    }
}

TEST(BrowserModel, AClosedCatalogCountsEveryFileAsUnrated) {
    const fs::path folder = mixedFolder();
    const fs::path blocker = test::makeTempDir("lumivant-catalog") / "file";
    test::writeFile(blocker, "not a folder");
    test::BrowserWorld world(blocker / "catalog" / "v1");
    ASSERT_FALSE(world.catalog.isOpen());
    world.ui().browser.directory.current = folder.string();
    world.ui().browser.sorting.mode = "sorting_mode_rating_des";
    BrowserModel& model = world.makeModel();
    EXPECT_EQ(model.statistics().ratingCounts, (std::array<std::int32_t, 6>{3, 0, 0, 0, 0, 0}));
    world.ui().browser.filter.showRating = ratingFlags({0});
    model.reload();
    EXPECT_EQ(names(model.visibleItems()), (Names{"IMG_1.JPG", "IMG_2.cr2", "photo.tar.JPEG"}));
    world.ui().browser.filter.showRating = ratingFlags({4, 5});
    model.reload();
    EXPECT_TRUE(model.visibleItems().empty());
}

TEST(BrowserModel, BackgroundListingsApplyOnlyTheNewestRequest) {
    ensureApplication();
    const fs::path first = mixedFolder(), second = test::makeTempDir("lumivant-browser");
    test::makeFile(second / "only.jpg");
    test::BrowserWorld world;
    world.ui().browser.directory.current = first.string();
    BrowserModel& model = world.makeModel();
    model.selectAll();
    int reloads = 0;
    const rx::Disposable seen = model.reloaded().subscribe([&](int) { ++reloads; });

    model.reloadInBackground();
    world.ui().browser.directory.current = second.string();
    model.reloadInBackground();
    EXPECT_EQ(names(model.visibleItems()).size(), 3u) << "nothing changes before the event loop runs";
    ASSERT_TRUE(QTest::qWaitFor([&] { return reloads > 0; }, 10000));
    QTest::qWait(100); // room for a stale result, which must not come
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(names(model.visibleItems()), Names{"only.jpg"});
    EXPECT_TRUE(model.selectedItems().empty());
    EXPECT_EQ(model.statistics().fileCount, 1);

    // A listing made at once overtakes one still on its way.
    world.ui().browser.directory.current = first.string();
    model.reloadInBackground();
    world.ui().browser.directory.current = second.string();
    model.reload();
    QTest::qWait(300);
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(names(model.visibleItems()), Names{"only.jpg"});
}

// The folder shown gains a file and is renamed after: it is the same folder, followed, never told
// gone (its contents are not what it is known by).
TEST(BrowserModel, ACurrentFolderWhoseContentsChangeIsFollowedWhenRenamed) {
    ensureApplication();
    const fs::path parent = test::makeTempDir("lumivant-browser-contents");
    test::makeFile(parent / "Trip" / "a.jpg");
    test::BrowserWorld world;
    world.ui().browser.directory.current = (parent / "Trip").string();
    std::vector<std::string> told;
    rx::CompositeDisposable subscriptions;
    subscriptions += world.store.textSubject().subscribe([&](const std::string& text) { told.push_back(text); });
    BrowserModel& model = world.makeModel();
    ASSERT_EQ(names(model.visibleItems()), Names{"a.jpg"});

    test::makeFile(parent / "Trip" / "b.jpg");
    fs::rename(parent / "Trip", parent / "Iceland");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !told.empty(); }, 10000)) << "nothing was said";
    EXPECT_EQ(told, std::vector<std::string>{"The folder Trip was renamed to Iceland"});
    EXPECT_EQ(world.ui().browser.directory.current, (parent / "Iceland").string());
}

// The folder shown, renamed while browsed: the model finds it by its identity and follows it (the
// user told, UIState published with the new folder, which the grid lists); deleted: the user is
// told, once, that it is gone.
TEST(BrowserModel, ARenamedCurrentFolderIsFollowedAndADeletedOneIsTold) {
    ensureApplication();
    const fs::path parent = test::makeTempDir("lumivant-browser-renamed");
    test::makeFile(parent / "Trip" / "a.jpg");
    test::makeFile(parent / "Other" / "b.jpg");
    test::BrowserWorld world;
    world.ui().browser.directory.current = (parent / "Trip").string();
    std::vector<std::string> told;
    std::vector<std::string> published;
    rx::CompositeDisposable subscriptions;
    subscriptions += world.store.textSubject().subscribe([&](const std::string& text) { told.push_back(text); });
    subscriptions += world.store.uiStateSubject().subscribe(
        [&](const UIState& ui) { published.push_back(ui.browser.directory.current); });
    BrowserModel& model = world.makeModel();
    ASSERT_EQ(names(model.visibleItems()), Names{"a.jpg"});

    fs::rename(parent / "Trip", parent / "Iceland");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !told.empty(); }, 10000)) << "nothing was said";
    EXPECT_EQ(told, std::vector<std::string>{"The folder Trip was renamed to Iceland"});
    EXPECT_EQ(world.ui().browser.directory.current, (parent / "Iceland").string());
    EXPECT_EQ(published, std::vector<std::string>{(parent / "Iceland").string()});
    model.reload();
    EXPECT_EQ(model.visibleItems(), Names{(parent / "Iceland" / "a.jpg").string()});

    // Renamed and listed before the watcher's news is handled: the listing finds it gone and follows.
    fs::rename(parent / "Iceland", parent / "Iceland 2024");
    model.reload();
    EXPECT_TRUE(model.visibleItems().empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return told.size() == 2; }, 10000));
    EXPECT_EQ(told[1], "The folder Iceland was renamed to Iceland 2024");
    model.reload();
    EXPECT_EQ(names(model.visibleItems()), Names{"a.jpg"});

    fs::remove_all(parent / "Iceland 2024");
    ASSERT_TRUE(QTest::qWaitFor([&] { return told.size() == 3; }, 10000));
    EXPECT_EQ(told[2], "The folder " + (parent / "Iceland 2024").string() + " is gone: it was deleted or moved away");
    model.reload();
    QTest::qWait(100);
    model.reload();
    QTest::qWait(100);
    EXPECT_EQ(told.size(), 3u) << "told once";
    EXPECT_EQ(world.ui().browser.directory.current, (parent / "Iceland 2024").string());

    // A folder chosen afterwards is watched in its turn; the one left is not followed any more.
    world.ui().browser.directory.current = (parent / "Other").string();
    model.reload();
    fs::rename(parent / "Other", parent / "Elsewhere");
    ASSERT_TRUE(QTest::qWaitFor([&] { return told.size() == 4; }, 10000));
    EXPECT_EQ(told[3], "The folder Other was renamed to Elsewhere");
}

namespace {

// The rating of each file's entry and whether it has an edit, as "a.jpg 4 edited"; "a.jpg none"
// without either (a listing records an entry of every file it meets, on its own time).
Names keptUnder(const test::BrowserWorld& world, const fs::path& folder, const Names& files) {
    Names kept;
    for (const std::string& name : files) {
        const std::optional<CatalogEntry> entry = world.catalog.findEntryByPath((folder / name).string());
        const bool worked = entry && (entry->rating > 0 || !entry->editBlobId.empty());
        kept.push_back(name + (worked ? " " + std::to_string(entry->rating) + (entry->editBlobId.empty() ? "" : " edited")
                                      : " none"));
    }
    return kept;
}

// The folder Trip of three files under `parent`, a.jpg rated 4 and b.jpg 2, shown by the model.
void showRatedTrip(test::BrowserWorld& world, const fs::path& parent) {
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) test::makeFile(parent / "Trip" / name);
    world.rate(parent / "Trip" / "a.jpg", 4);
    world.rate(parent / "Trip" / "b.jpg", 2);
    world.ui().browser.directory.current = (parent / "Trip").string();
}

} // namespace

// The folder shown, renamed while no image of it is open: its ratings and edits follow it as an
// open image's do, so the grid lists it rated and the counts stay. They stayed under the old path,
// and the rating filter counted every file unrated.
TEST(BrowserModel, ARenamedCurrentFolderCarriesItsRatingsAndEdits) {
    ensureApplication();
    const fs::path parent = test::makeTempDir("lumivant-browser-carried");
    test::BrowserWorld world;
    showRatedTrip(world, parent);
    ASSERT_TRUE(world.catalog.saveEntryEdit(world.catalog.getOrCreateEntryId((parent / "Trip" / "c.jpg").string()),
                                            test::editWithExposure(3)));
    std::vector<std::string> told;
    rx::CompositeDisposable subscriptions;
    subscriptions += world.store.textSubject().subscribe([&](const std::string& text) { told.push_back(text); });
    BrowserModel& model = world.makeModel();
    const std::array<std::int32_t, 6> counts{1, 0, 1, 0, 1, 0};
    ASSERT_EQ(model.statistics().ratingCounts, counts);

    fs::rename(parent / "Trip", parent / "Iceland");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !told.empty(); }, 10000)) << "nothing was said";
    model.reload();
    EXPECT_EQ(names(model.visibleItems()), (Names{"a.jpg", "b.jpg", "c.jpg"}));
    EXPECT_EQ(model.statistics().ratingCounts, counts);
    EXPECT_EQ(keptUnder(world, parent / "Iceland", {"a.jpg", "b.jpg", "c.jpg"}),
              (Names{"a.jpg 4", "b.jpg 2", "c.jpg 0 edited"}));
    EXPECT_EQ(keptUnder(world, parent / "Trip", {"a.jpg", "c.jpg"}), (Names{"a.jpg none", "c.jpg none"}));
}

namespace {

// Three images with times of a card dump (30 hours old): a.jpg rated 5, b.jpg rated 1, c.jpg edited.
void makeWorkedDump(test::BrowserWorld& world, const fs::path& folder) {
    test::makeFile(folder / "a.jpg", 100, 30);
    test::makeFile(folder / "b.jpg", 200, 30);
    test::makeFile(folder / "c.jpg", 300, 30);
    world.rate(folder / "a.jpg", 5);
    world.rate(folder / "b.jpg", 1);
    ASSERT_TRUE(world.catalog.saveEntryEdit(world.catalog.getOrCreateEntryId((folder / "c.jpg").string()),
                                            test::editWithExposure(7)));
}

// `cp -a`: the same names, sizes and times, other files on the disk.
void copyWithTimes(const fs::path& from, const fs::path& to) {
    fs::create_directories(to.parent_path());
    fs::copy(from, to, fs::copy_options::recursive);
    for (const fs::directory_entry& file : fs::directory_iterator(from)) {
        fs::last_write_time(to / file.path().filename(), fs::last_write_time(file.path()));
    }
}

// The questions put to the user in notices, each with its answers.
struct Questions {
    explicit Questions(UIStateStore& store) {
        store.setQuestionPresenter(
            [this](const std::string& text, std::vector<UIStateStore::NoticeAnswer> answers) {
                asked.push_back({text, std::move(answers)});
            },
            [this](const std::string& text) { withdrawn.push_back(text); });
    }
    void answer(std::size_t question, const std::string& caption) {
        for (const UIStateStore::NoticeAnswer& a : asked.at(question).second) {
            if (a.caption == caption && a.act) a.act();
        }
    }
    std::vector<std::pair<std::string, std::vector<UIStateStore::NoticeAnswer>>> asked;
    std::vector<std::string> withdrawn;
};

using Counts = std::array<std::int32_t, 6>;
const Counts kUnrated{3, 0, 0, 0, 0, 0};
const Counts kWorked{1, 1, 0, 0, 0, 1};

} // namespace

// A folder renamed or moved while the program was closed: browsed at its new path, it is known by
// its files (names, sizes, times) as the gone folder the catalog recorded, whose ratings and edits
// follow it; the user is told. A folder of the same files whose old path is still there (a copy)
// is a folder of its own, and so is one whose files differ in time.
TEST(BrowserModel, AFolderRenamedOrMovedUnwatchedIsKnownByItsFilesWhenBrowsed) {
    const struct {
        const char* what;
        const char* to;      // where Trip goes, under the case's folder
        bool copied;         // copied, the old folder kept
        bool touched;        // its files written again after the move
        const char* notice;  // "" when nothing follows
    } cases[] = {
        {"renamed", "photos/Iceland", false, false, "The folder Trip was renamed to Iceland: its edits and ratings go with it"},
        {"moved", "archive/2026/Trip", false, false, "moved"},
        {"copied", "photos/Iceland", true, false, ""},
        {"its files changed since", "photos/Iceland", false, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path root = test::makeTempDir("lumivant-browser-unwatched");
        const fs::path trip = root / "photos" / "Trip";
        const fs::path to = root / c.to;
        test::BrowserWorld world;
        makeWorkedDump(world, trip);
        if (HasFatalFailure()) return;
        fs::create_directories(to.parent_path());
        if (c.copied) {
            fs::copy(trip, to, fs::copy_options::recursive);
            for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
                fs::last_write_time(to / name, fs::last_write_time(trip / name));
            }
        } else {
            fs::rename(trip, to);
        }
        if (c.touched) {
            for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) test::makeFile(to / name, fs::file_size(to / name));
        }
        world.ui().browser.directory.current = to.string();
        std::vector<std::string> told;
        rx::CompositeDisposable subscriptions;
        subscriptions += world.store.textSubject().subscribe([&](const std::string& text) { told.push_back(text); });
        BrowserModel& model = world.makeModel();

        const bool follows = std::string(c.notice) != "";
        const std::string notice = std::string(c.notice) == "moved"
                                       ? "The folder " + trip.string() + " was moved to " + to.string() +
                                             ": its edits and ratings go with it"
                                       : c.notice;
        EXPECT_EQ(told, (follows ? Names{notice} : Names{}));
        using Counts = std::array<std::int32_t, 6>;
        EXPECT_EQ(model.statistics().ratingCounts, (follows ? Counts{1, 1, 0, 0, 0, 1} : Counts{3, 0, 0, 0, 0, 0}));
        EXPECT_EQ(keptUnder(world, to, {"a.jpg", "b.jpg", "c.jpg"}),
                  (follows ? Names{"a.jpg 5", "b.jpg 1", "c.jpg 0 edited"} : Names{"a.jpg none", "b.jpg none", "c.jpg none"}));
        EXPECT_EQ(keptUnder(world, trip, {"a.jpg"}), Names{follows ? "a.jpg none" : "a.jpg 5"});
        model.reload();
        EXPECT_EQ(told.size(), follows ? 1u : 0u) << "told once";
    }
}

// The folder shown last is gone at the next start (renamed or moved while the program was closed,
// deleted, its disk away, a file in its place): the start shows the nearest folder above it and
// says that the folder is gone and its work kept. It showed nothing at the gone path, unsaid. A
// folder that is there, or a first start's Pictures, is shown as it is, unsaid.
TEST(BrowserModel, AStartWhoseLastFolderIsGoneShowsTheNearestFolderAboveAndSaysSo) {
    const struct {
        const char* what;
        const char* last;  // the folder shown last, under the case's root
        const char* shown; // "" when it is shown as it is
        bool firstStart;
    } cases[] = {
        {"renamed", "photos/Trip", "photos", false},
        {"its disk away", "media/CARD/DCIM/100", "media", false},
        {"a file in its place", "photos/a.jpg", "photos", false},
        {"still there", "photos", "", false},
        {"a first start", "photos/Trip", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path root = test::makeTempDir("lumivant-browser-gone");
        test::makeFile(root / "photos" / "a.jpg");
        test::makeFile(root / "photos" / "Trip" / "t.jpg");
        fs::create_directories(root / "media");
        fs::rename(root / "photos" / "Trip", root / "photos" / "Iceland");
        test::BrowserWorld world;
        world.settings.settingsLoaded = !c.firstStart;
        world.ui().browser.directory.favorites.push_back(root.string()); // no first-start seeding
        world.ui().browser.directory.current = (root / c.last).string();
        std::vector<std::string> told;
        rx::CompositeDisposable subscriptions;
        subscriptions += world.store.textSubject().subscribe([&](const std::string& text) { told.push_back(text); });
        BrowserModel& model = world.makeModel();

        const bool gone = std::string(c.shown) != "";
        const fs::path shown = gone ? root / c.shown : root / c.last;
        EXPECT_EQ(world.ui().browser.directory.current, shown.string());
        if (gone) {
            ASSERT_EQ(told.size(), 1u);
            EXPECT_EQ(told[0], goneFolderNotice((root / c.last).string(), shown.string()));
            EXPECT_NE(told[0].find("is gone"), std::string::npos) << told[0];
            EXPECT_NE(told[0].find("kept in the catalog"), std::string::npos) << told[0];
        } else {
            EXPECT_EQ(told, Names{});
        }
        EXPECT_EQ(names(model.visibleItems()), shown == root / "photos" ? Names{"a.jpg"} : Names{});
        model.reload();
        EXPECT_EQ(told.size(), gone ? 1u : 0u) << "told once";
    }
}

// The images of a folder match two gone folders the catalog recorded (a card copied with its times
// to two folders, both rated, both moved away): neither's work is carried, and the user is told
// once why it shows none. It was only logged.
TEST(BrowserModel, AFolderMatchingTwoGoneFoldersTakesNoneAndSaysSo) {
    const fs::path root = test::makeTempDir("lumivant-browser-ambiguous");
    test::BrowserWorld world;
    test::makeFile(root / "A" / "a.jpg", 100, 30);
    test::makeFile(root / "A" / "b.jpg", 200, 30);
    fs::copy(root / "A", root / "B");
    for (const char* copy : {"A", "B"}) {
        for (const char* name : {"a.jpg", "b.jpg"}) {
            fs::last_write_time(root / copy / name, fs::last_write_time(root / "A" / name));
        }
        world.rate(root / copy / "a.jpg", 5);
    }
    fs::rename(root / "A", root / "C");
    fs::remove_all(root / "B");
    world.ui().browser.directory.current = (root / "C").string();
    std::vector<std::string> told;
    rx::CompositeDisposable subscriptions;
    subscriptions += world.store.textSubject().subscribe([&](const std::string& text) { told.push_back(text); });
    BrowserModel& model = world.makeModel();

    EXPECT_EQ(told, Names{ambiguousFolderNotice((root / "C").string())});
    EXPECT_EQ(model.statistics().ratingCounts, (std::array<std::int32_t, 6>{2, 0, 0, 0, 0, 0}));
    model.forgetFolderListing();
    model.reload();
    EXPECT_EQ(told.size(), 1u) << "told once";
}

// The folder shown is renamed while another program holds the catalog: the move of its rows is
// kept, the listing meanwhile counts the ratings the rows hold at the old path (and takes the
// folder for none that was renamed unwatched: the user is told once), and once the other program
// lets the catalog go and the move is stored, the browser is told to list again (as Refresh does).
// The listing made under the lock counted every image unrated, told of the rename twice, and stayed
// in force until Refresh.
TEST(BrowserModel, AFolderRenamedWhileTheCatalogIsHeldShowsItsRatingsOnceTheMoveIsStored) {
    ensureApplication();
    const fs::path parent = test::makeTempDir("lumivant-browser-held");
    test::BrowserWorld world;
    showRatedTrip(world, parent);
    std::vector<std::string> told;
    int refreshes = 0;
    rx::CompositeDisposable subscriptions;
    subscriptions += world.store.textSubject().subscribe([&](const std::string& text) { told.push_back(text); });
    BrowserModel& model = world.makeModel();
    subscriptions += model.foldersChanged().subscribe([&](int) { ++refreshes; });
    const std::array<std::int32_t, 6> counts{1, 0, 1, 0, 1, 0};
    ASSERT_EQ(model.statistics().ratingCounts, counts);

    test::LockHolder other(world.folder);
    fs::rename(parent / "Trip", parent / "Iceland");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !told.empty(); }, 10000)) << "nothing was said";
    ASSERT_EQ(world.ui().browser.directory.current, (parent / "Iceland").string());
    ASSERT_EQ(world.catalog.pendingWrites(), 1u) << "the move was not kept";
    model.reload(); // as the grid lists at the publication
    EXPECT_EQ(model.statistics().ratingCounts, counts);
    EXPECT_EQ(told.size(), 1u) << told.back();
    const int before = refreshes;

    other.release();
    ASSERT_TRUE(world.catalog.waitForPendingWrites(std::chrono::seconds(30)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return refreshes > before; }, 10000)) << "the browser was not told";
    model.reload(); // as the grid lists when told
    EXPECT_EQ(names(model.visibleItems()), (Names{"a.jpg", "b.jpg", "c.jpg"}));
    EXPECT_EQ(model.statistics().ratingCounts, counts);
}

// Two card dumps, B a copy of A with its times: A rated and edited, then renamed while the program
// was closed. B browsed first only looks like A: the user is asked, naming A and its three worked
// images, and B shows nothing of A's work; A at its new name is A itself and takes its work. B took
// A's work, unasked, and the renamed A showed none.
TEST(BrowserModel, ACopyOfAGoneFolderIsAskedAboutAndTheRenamedFolderTakesItsWork) {
    ensureApplication();
    const fs::path root = test::makeTempDir("lumivant-browser-dumps");
    test::BrowserWorld world;
    makeWorkedDump(world, root / "A");
    copyWithTimes(root / "A", root / "B");
    fs::rename(root / "A", root / "A renamed");
    Questions questions(world.store);
    std::vector<std::string> told;
    rx::CompositeDisposable subscriptions;
    subscriptions += world.store.textSubject().subscribe([&](const std::string& text) { told.push_back(text); });

    world.ui().browser.directory.current = (root / "B").string();
    BrowserModel& model = world.makeModel();
    EXPECT_EQ(model.statistics().ratingCounts, kUnrated);
    EXPECT_EQ(keptUnder(world, root / "B", {"a.jpg", "c.jpg"}), (Names{"a.jpg none", "c.jpg none"}));
    ASSERT_EQ(questions.asked.size(), 1u);
    EXPECT_EQ(questions.asked[0].first,
              alikeFolderQuestion({(root / "A").string(), (root / "B").string(), 3, AlikeCase::copied}));
    ASSERT_EQ(questions.asked[0].second.size(), 2u);
    EXPECT_EQ(questions.asked[0].second[0].caption, kCarryWorkHere);
    EXPECT_EQ(questions.asked[0].second[1].caption, kLeaveWork);
    model.forgetFolderListing();
    model.reload();
    EXPECT_EQ(questions.asked.size(), 1u) << "asked once";

    world.ui().browser.directory.current = (root / "A renamed").string();
    model.reload();
    EXPECT_EQ(told.back(), "The folder A was renamed to A renamed: its edits and ratings go with it");
    EXPECT_EQ(model.statistics().ratingCounts, kWorked);
    EXPECT_EQ(keptUnder(world, root / "A renamed", {"a.jpg", "b.jpg", "c.jpg"}),
              (Names{"a.jpg 5", "b.jpg 1", "c.jpg 0 edited"}));

    // The question still on the screen, answered late: nothing of A is left to carry.
    questions.answer(0, kCarryWorkHere);
    EXPECT_EQ(keptUnder(world, root / "B", {"a.jpg", "c.jpg"}), (Names{"a.jpg none", "c.jpg none"}));
    EXPECT_EQ(keptUnder(world, root / "A renamed", {"a.jpg"}), Names{"a.jpg 5"});
}

// Copies of a folder whose disk is away (its path gone): the work moves only on the user's yes,
// and never while the folder is there again; a folder still there is never asked about.
TEST(BrowserModel, AGoneFolderWorkIsCarriedOnlyOnTheAnswerAndNeverFromAFolderThatIsThere) {
    ensureApplication();
    const fs::path root = test::makeTempDir("lumivant-browser-away");
    const fs::path card = root / "card" / "DCIM";
    test::BrowserWorld world;
    makeWorkedDump(world, card);
    copyWithTimes(card, root / "copy");
    Questions questions(world.store);
    std::vector<std::string> told;
    rx::CompositeDisposable subscriptions;
    subscriptions += world.store.textSubject().subscribe([&](const std::string& text) { told.push_back(text); });

    // The card still there: its copy is a folder of its own, and nothing is asked.
    world.ui().browser.directory.current = (root / "copy").string();
    BrowserModel& model = world.makeModel();
    EXPECT_TRUE(questions.asked.empty());
    EXPECT_EQ(model.statistics().ratingCounts, kUnrated);

    // The card away: a second copy browsed is asked about; the answer comes when the card is back.
    copyWithTimes(card, root / "second copy");
    fs::rename(root / "card", root / "card away");
    world.ui().browser.directory.current = (root / "second copy").string();
    model.reload();
    ASSERT_EQ(questions.asked.size(), 1u);
    EXPECT_EQ(model.statistics().ratingCounts, kUnrated) << "nothing moves before the answer";
    fs::rename(root / "card away", root / "card");
    questions.answer(0, kCarryWorkHere);
    EXPECT_EQ(told.back(), folderBackNotice(card.string()));
    EXPECT_EQ(keptUnder(world, card, {"a.jpg", "b.jpg", "c.jpg"}), (Names{"a.jpg 5", "b.jpg 1", "c.jpg 0 edited"}));

    // Away again, a third copy: left, the work stays with the card; carried, it is here and listed.
    copyWithTimes(card, root / "third copy");
    fs::rename(root / "card", root / "card away");
    world.ui().browser.directory.current = (root / "third copy").string();
    model.reload();
    ASSERT_EQ(questions.asked.size(), 2u);
    questions.answer(1, kLeaveWork);
    EXPECT_EQ(keptUnder(world, card, {"a.jpg"}), Names{"a.jpg 5"});
    EXPECT_EQ(keptUnder(world, root / "third copy", {"a.jpg"}), Names{"a.jpg none"});
    questions.answer(1, kCarryWorkHere);
    EXPECT_EQ(told.back(), carriedWorkNotice(card.string(), (root / "third copy").string()));
    model.reload();
    EXPECT_EQ(model.statistics().ratingCounts, kWorked);
    EXPECT_EQ(keptUnder(world, root / "third copy", {"a.jpg", "b.jpg", "c.jpg"}),
              (Names{"a.jpg 5", "b.jpg 1", "c.jpg 0 edited"}));
    EXPECT_EQ(keptUnder(world, card, {"a.jpg"}), Names{"a.jpg 5"}) << "a carry copies the work";
}

namespace {

// The snapshots of the image's entry, as "name=exposure edit", sorted.
Names snapshotsOf(const test::BrowserWorld& world, const fs::path& image) {
    Names kept;
    const std::optional<CatalogEntry> entry = world.catalog.findEntryByPath(image.string());
    if (!entry) return kept;
    for (const SnapshotInfo& snapshot : world.catalog.listSnapshots(entry->entryId)) {
        const std::optional<EditSettings> edit = world.catalog.loadSnapshotEdit(snapshot.id);
        kept.push_back(snapshot.name + "=" + (edit ? CatalogRepository::serializeEditSettings(*edit) : "none"));
    }
    std::sort(kept.begin(), kept.end());
    return kept;
}

std::string editOf(const test::BrowserWorld& world, const fs::path& image) {
    const std::optional<CatalogEntry> entry = world.catalog.findEntryByPath(image.string());
    const std::optional<EditSettings> edit = entry ? world.catalog.loadEntryEdit(entry->entryId) : std::nullopt;
    return edit ? CatalogRepository::serializeEditSettings(*edit) : "none";
}

std::string exposure(int value) { return CatalogRepository::serializeEditSettings(test::editWithExposure(value)); }

} // namespace

// Card dump A rated, edited and given a snapshot, copied with its times to B, then renamed while
// the program was closed. B browsed is asked about; while the question stands, B's a.jpg is rated
// 2 and its c.jpg edited and given a snapshot of the name A's c.jpg has. "Carry them here": B keeps
// all it was given here and takes the rest of A's work, both snapshots kept. A browsed at its new
// name next is followed with all of its work, and B keeps what it was given. The carry put A's
// rating and edit over B's, deleted B's snapshot, and took A's work away, so renamed A showed none.
TEST(BrowserModel, ACarryKeepsTheWorkDoneHereAndLeavesTheGoneFolderItsOwn) {
    ensureApplication();
    const fs::path root = test::makeTempDir("lumivant-browser-carry");
    test::BrowserWorld world;
    makeWorkedDump(world, root / "A");
    if (HasFatalFailure()) return;
    ASSERT_FALSE(world.catalog
                     .createSnapshot(world.catalog.getOrCreateEntryId((root / "A" / "c.jpg").string()), "Warm",
                                     test::editWithExposure(11))
                     .empty());
    copyWithTimes(root / "A", root / "B");
    fs::rename(root / "A", root / "A renamed");
    Questions questions(world.store);
    world.ui().browser.directory.current = (root / "B").string();
    const BrowserListing first = listBrowserItems(browserQueryOf(world.ui()), world.catalog);
    EXPECT_EQ(first.alikeFrom, (root / "A").string());
    EXPECT_EQ(first.alikeCase, AlikeCase::copied) << "A's files all here, its disk there";
    BrowserModel& model = world.makeModel();
    ASSERT_EQ(questions.asked.size(), 1u);

    world.rate(root / "B" / "a.jpg", 2);
    const std::string copied = world.catalog.getOrCreateEntryId((root / "B" / "c.jpg").string());
    ASSERT_TRUE(world.catalog.saveEntryEdit(copied, test::editWithExposure(3)));
    ASSERT_FALSE(world.catalog.createSnapshot(copied, "Warm", test::editWithExposure(12)).empty());
    EXPECT_EQ(world.catalog.countImagesWithWork((root / "B").string()), 2) << "the images here with work of their own";
    questions.answer(0, kCarryWorkHere);
    ASSERT_TRUE(world.catalog.waitForPendingWrites(std::chrono::seconds(30)));

    const Names carried{"a.jpg 2", "b.jpg 1", "c.jpg 0 edited"};
    const Names bothSnapshots{"Warm (2)=" + exposure(11), "Warm=" + exposure(12)};
    EXPECT_EQ(keptUnder(world, root / "B", {"a.jpg", "b.jpg", "c.jpg"}), carried);
    EXPECT_EQ(editOf(world, root / "B" / "c.jpg"), exposure(3));
    EXPECT_EQ(snapshotsOf(world, root / "B" / "c.jpg"), bothSnapshots);

    world.ui().browser.directory.current = (root / "A renamed").string();
    model.reload();
    EXPECT_EQ(model.statistics().ratingCounts, kWorked);
    EXPECT_EQ(keptUnder(world, root / "A renamed", {"a.jpg", "b.jpg", "c.jpg"}),
              (Names{"a.jpg 5", "b.jpg 1", "c.jpg 0 edited"}));
    EXPECT_EQ(editOf(world, root / "A renamed" / "c.jpg"), exposure(7));
    EXPECT_EQ(snapshotsOf(world, root / "A renamed" / "c.jpg"), Names{"Warm=" + exposure(11)});

    world.ui().browser.directory.current = (root / "B").string();
    model.forgetFolderListing();
    model.reload();
    EXPECT_EQ(questions.asked.size(), 1u) << "asked again where the answer was given";
    EXPECT_EQ(keptUnder(world, root / "B", {"a.jpg", "b.jpg", "c.jpg"}), carried);
    EXPECT_EQ(editOf(world, root / "B" / "c.jpg"), exposure(3));
    EXPECT_EQ(snapshotsOf(world, root / "B" / "c.jpg"), bothSnapshots);
}

// A folder listed once, then files of it saved again through new files by another program (as
// metadata tools save) and the folder renamed while the program was closed. Its one rated image
// saved anew: the other files are certainly the same, so the folder is followed with its work,
// unasked. Every image saved anew: nothing but the names and the folder's own place tells, so the
// user is asked. Only the rated image's place was recorded: the first was not followed, and the
// second neither followed nor asked about.
TEST(BrowserModel, AFolderWhoseImagesWereSavedAnewIsFollowedOrAskedAbout) {
    ensureApplication();
    const struct {
        const char* what;
        Names savedAnew;
        bool followed;
    } cases[] = {
        {"its rated image", {"a.jpg"}, true},
        {"every image", {"a.jpg", "d.jpg", "e.jpg"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path root = test::makeTempDir("lumivant-browser-resaved");
        const fs::path trip = root / "Trip";
        test::BrowserWorld world;
        for (const char* name : {"a.jpg", "d.jpg", "e.jpg"}) test::makeFile(trip / name, 100, 30);
        world.rate(trip / "a.jpg", 5);
        world.ui().browser.directory.current = trip.string();
        world.makeModel();
        const auto allPlaced = [&] {
            const std::vector<FileTrace> kept = world.catalog.tracesRecordedIn(trip.string());
            return kept.size() == 3 &&
                   std::all_of(kept.begin(), kept.end(), [](const FileTrace& t) { return t.hasPlace(); });
        };
        ASSERT_TRUE(QTest::qWaitFor(allPlaced, 20000)) << "the listing recorded the places of its files";
        ASSERT_TRUE(world.catalog.waitForPendingWrites(std::chrono::seconds(30)));
        world.model.reset();

        for (const std::string& name : c.savedAnew) {
            test::makeFile(trip / (name + ".new"), 250, 30);
            fs::rename(trip / (name + ".new"), trip / name);
        }
        fs::rename(trip, root / "Iceland");
        Questions questions(world.store);
        std::vector<std::string> told;
        rx::CompositeDisposable subscriptions;
        subscriptions += world.store.textSubject().subscribe([&](const std::string& text) { told.push_back(text); });
        world.ui().browser.directory.current = (root / "Iceland").string();
        BrowserModel& model = world.makeModel();

        if (c.followed) {
            EXPECT_TRUE(questions.asked.empty());
            EXPECT_EQ(told, Names{"The folder Trip was renamed to Iceland: its edits and ratings go with it"});
            EXPECT_EQ(model.statistics().ratingCounts, (Counts{2, 0, 0, 0, 0, 1}));
            EXPECT_EQ(keptUnder(world, root / "Iceland", {"a.jpg"}), Names{"a.jpg 5"});
        } else {
            ASSERT_EQ(questions.asked.size(), 1u) << "neither followed nor asked about";
            const std::string& asked = questions.asked[0].first;
            EXPECT_NE(asked.find(" of " + trip.string() + ", which is not there now"), std::string::npos) << asked;
            EXPECT_NE(asked.find("1 of its images holds"), std::string::npos) << asked;
            EXPECT_EQ(keptUnder(world, root / "Iceland", {"a.jpg"}), Names{"a.jpg none"});
            questions.answer(0, kCarryWorkHere);
            ASSERT_TRUE(world.catalog.waitForPendingWrites(std::chrono::seconds(30)));
            EXPECT_EQ(keptUnder(world, root / "Iceland", {"a.jpg"}), Names{"a.jpg 5"});
        }
    }
}

// A folder listed whose file another program replaced through a new file since the catalog met
// it: what the catalog keeps of the file (its place on the disk, size, time) is brought up to date,
// so that a later rename of the folder still knows it.
TEST(BrowserModel, AListingKeepsWhatTheCatalogKnowsOfItsFilesCurrent) {
    ensureApplication();
    const fs::path folder = test::makeTempDir("lumivant-browser-traces");
    test::BrowserWorld world;
    test::makeFile(folder / "a.jpg", 100, 30);
    world.rate(folder / "a.jpg", 3);
    test::makeFile(folder / "a.new", 150);
    fs::rename(folder / "a.new", folder / "a.jpg");
    const std::string path = (folder / "a.jpg").string();
    const auto kept = [&]() -> std::optional<FileTrace> {
        const std::vector<FileTrace> recorded = world.catalog.tracesRecordedIn(folder.string());
        return recorded.empty() ? std::nullopt : std::optional<FileTrace>(recorded.front());
    };
    ASSERT_NE(kept(), traceOf(path));
    world.ui().browser.directory.current = folder.string();
    world.makeModel();
    EXPECT_TRUE(QTest::qWaitFor([&] { return kept() == traceOf(path); }, 20000))
        << "the catalog keeps the file as it was before it was replaced";
}

// The question belongs to the folder it asks about: it is withdrawn when another folder is browsed
// and asked again when the folder is browsed again; answered there ("Leave them"), it is not asked
// again, after a restart either, until a file of the folder changes; its words tell the case. It
// stayed over the other folder, was asked once a run only, and called a copy "moved, or its disk is
// away".
TEST(BrowserModel, TheQuestionBelongsToItsFolder) {
    ensureApplication();
    const fs::path root = test::makeTempDir("lumivant-browser-question");
    test::BrowserWorld world;
    makeWorkedDump(world, root / "A");
    copyWithTimes(root / "A", root / "B");
    fs::remove_all(root / "A");
    test::makeFile(root / "C" / "p.jpg");
    Questions questions(world.store);
    const std::string b = (root / "B").string();
    const auto browse = [&](const fs::path& folder) {
        world.ui().browser.directory.current = folder.string();
        world.model->reload();
    };
    world.ui().browser.directory.current = b;
    world.makeModel();
    ASSERT_EQ(questions.asked.size(), 1u);
    const std::string question = alikeFolderQuestion({(root / "A").string(), b, 3, AlikeCase::copied});
    EXPECT_EQ(questions.asked[0].first, question);
    EXPECT_TRUE(questions.withdrawn.empty());

    browse(root / "C");
    EXPECT_EQ(questions.withdrawn, Names{question}) << "the question stayed over another folder";
    browse(root / "B");
    ASSERT_EQ(questions.asked.size(), 2u) << "not asked again in its folder";
    EXPECT_EQ(questions.asked[1].first, question);
    world.model->forgetFolderListing();
    world.model->reload();
    EXPECT_EQ(questions.asked.size(), 2u) << "asked twice in one visit";

    questions.answer(1, kLeaveWork);
    browse(root / "C");
    browse(root / "B");
    world.makeModel(); // a restart over the same settings
    EXPECT_EQ(questions.asked.size(), 2u) << "asked again after Leave them";

    test::makeFile(root / "B" / "d.jpg", 400);
    world.model->forgetFolderListing();
    browse(root / "C");
    browse(root / "B");
    ASSERT_EQ(questions.asked.size(), 3u) << "not asked again once a file of the folder changed";

    // Answered while another folder is shown (a click that came late): the work goes to the folder
    // the question names, and the notice says so.
    browse(root / "C");
    std::vector<std::string> told;
    rx::CompositeDisposable subscriptions;
    subscriptions += world.store.textSubject().subscribe([&](const std::string& text) { told.push_back(text); });
    questions.answer(2, kCarryWorkHere);
    EXPECT_EQ(told, Names{carriedWorkNotice((root / "A").string(), b)});
    EXPECT_EQ(keptUnder(world, root / "B", {"a.jpg", "b.jpg", "c.jpg"}), (Names{"a.jpg 5", "b.jpg 1", "c.jpg 0 edited"}));
    EXPECT_EQ(keptUnder(world, root / "C", {"p.jpg"}), Names{"p.jpg none"});
}

// The folder itself, renamed while the program was closed with half of its files deleted since,
// is asked about in words that say so, not as moved or away.
TEST(BrowserModel, AHalfDeletedFolderIsAskedAboutAsSuch) {
    ensureApplication();
    const fs::path root = test::makeTempDir("lumivant-browser-half");
    test::BrowserWorld world;
    makeWorkedDump(world, root / "A");
    test::makeFile(root / "A" / "d.jpg", 400, 30);
    world.rate(root / "A" / "d.jpg", 2);
    fs::rename(root / "A", root / "A renamed");
    fs::remove(root / "A renamed" / "c.jpg");
    fs::remove(root / "A renamed" / "d.jpg");
    Questions questions(world.store);
    world.ui().browser.directory.current = (root / "A renamed").string();
    world.makeModel();
    ASSERT_EQ(questions.asked.size(), 1u);
    EXPECT_EQ(questions.asked[0].first, alikeFolderQuestion({(root / "A").string(), (root / "A renamed").string(), 4,
                                                             AlikeCase::halfDeleted}));
}
