// The browser's command handlers over a catalog, UI state store and browser model of the test's own
// (and the application's editing session for its edit clipboard; the opening of editor documents
// recorded): panels, favourites, the rating filter, opening images, ratings, clearing edits, and
// copying and pasting edits, in folder and project mode.
#include "BrowserHandlersTestSupport.h"
#include "support/ConsoleCapture.h"
#include "support/DialogWatcher.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

#include <tuple>

using namespace lumivant;
using namespace lumivant::commands;
namespace fs = std::filesystem;

namespace {

using test::editWithExposure;
using test::exposureOf;

// Each test puts the fixture's world, or a second world whose catalog cannot open, into a known
// state, subscribes to the store's or model's notifications, calls handlers through a
// BrowserServices bundle, and compares the resulting state with what the subscribers recorded.
// Model and selection have to be in place before the handlers run, because an empty path argument
// makes several of them fall back on the selection. The steps inside a test build on one another,
// so reordering them changes the expected values. The edit clipboard belongs to the EditorSession
// singleton rather than to the world, so even a world with a closed catalog shares it.
class BrowserCommandsTest : public test::BrowserHandlersTest {};

// Hiding empties `function` but leaves `functionSaved` alone, and the toggle reads that saved name
// to bring the panel back. Showing a panel writes both fields.
TEST_F(BrowserCommandsTest, PanelsRememberWhatTheToggleRestores) {
    world.makeModel();
    int publications = 0;
    const rx::Disposable heard1 = world.store.uiStateSubject().subscribe([&](const UIState&) { ++publications; });
    // A reference into the live state, so the checks below see every handler's change without
    // fetching the panels again.
    const auto& panels = world.ui().browser.panels;
    using Step = std::tuple<void (*)(const BrowserServices&), std::string, std::string>;
    // Each step, then the shown panel and the one the toggle brings back.
    const std::vector<Step> steps{
        {showBrowserProjectsPanel, panels::functionProjects, panels::functionProjects},
        {toggleBrowserLeftPanel, "", panels::functionProjects},
        {toggleBrowserLeftPanel, panels::functionProjects, panels::functionProjects},
        {showBrowserFoldersPanel, panels::functionFolders, panels::functionFolders},
        {hideBrowserLeftPanel, "", panels::functionFolders},
        {showBrowserProjectsPanel, panels::functionProjects, panels::functionProjects},
        {hideBrowserLeftPanel, "", panels::functionProjects},
        {toggleBrowserLeftPanel, panels::functionProjects, panels::functionProjects},
    };
    // The steps share one state and are cumulative. Step 3 makes folders the saved panel, step 4
    // hides it and keeps that name, and step 5 replaces it with projects, which is why the toggle
    // in step 7 returns projects and not folders.
    for (std::size_t i = 0; i < steps.size(); ++i) {
        std::get<0>(steps[i])(services());
        EXPECT_EQ(panels.function, std::get<1>(steps[i])) << "step " << i;
        EXPECT_EQ(panels.functionSaved, std::get<2>(steps[i])) << "step " << i;
    }
    // Eight steps, eight publications: each handler publishes its change exactly once. The count
    // is taken before the status bar calls, which publish on their own account.
    EXPECT_EQ(publications, static_cast<int>(steps.size()));

    // The bar starts out shown, so the first switch hides it. The explicit hide and show that
    // follow each start from the opposite state, so both have a visible effect.
    switchBrowserStatusBar(services());
    EXPECT_FALSE(panels.statusBar);
    switchBrowserStatusBar(services());
    EXPECT_TRUE(panels.statusBar);
    hideBrowserStatusBar(services());
    EXPECT_FALSE(panels.statusBar);
    showBrowserStatusBar(services());
    EXPECT_TRUE(panels.statusBar);
}

TEST_F(BrowserCommandsTest, FavouritesAreAddedWithoutRepeatTestAndRemovedOneAtATime) {
    world.makeModel();
    std::vector<bool> changedFlags;
    // The flag is copied inside the callback because it is true just while the publication runs.
    // Reading it after the handler returns would show false, as the last flag check in this test
    // expects.
    const rx::Disposable heard2 = world.store.uiStateSubject().subscribe(
        [&](const UIState& ui) { changedFlags.push_back(ui.browser.favoritesChanged); });
    auto& favorites = world.ui().browser.directory.favorites;
    const std::string other = (dir / "other").string();

    // Without a path the handler takes the browser's current folder, here `dir`. Adding it twice
    // leaves two equal entries, since adding does not look for an existing one.
    addDirToFavorites(services());
    addDirToFavorites(services());
    addDirToFavorites(services(), other);
    EXPECT_EQ(favorites, (std::vector<std::string>{dir.string(), dir.string(), other}));
    EXPECT_TRUE(isFavoriteDirectory(world.ui(), other));
    // Favourites are compared as plain strings, so the same folder written with a trailing slash
    // does not match.
    EXPECT_FALSE(isFavoriteDirectory(world.ui(), other + "/"));

    // Of the two equal entries one goes and one stays, so a folder added twice needs two removals.
    removeDirFromFavorites(services());
    EXPECT_EQ(favorites, (std::vector<std::string>{dir.string(), other}));
    removeDirFromFavorites(services(), other); // a favourite that is not the current folder
    EXPECT_EQ(favorites, (std::vector<std::string>{dir.string()}));
    // Removing a path that is not in the list changes nothing and publishes nothing: six calls
    // have been made so far, but the next line expects five flags.
    removeDirFromFavorites(services(), "/not/a/favourite");
    EXPECT_EQ(changedFlags, (std::vector<bool>{true, true, true, true, true})) << "one publication per change";
    EXPECT_FALSE(world.ui().browser.favoritesChanged) << "the one-shot flag is reset by the publication";

    // While the folders panel lists the favourites themselves, adding is ignored: the list stays
    // as it was and the publication count remains five.
    world.ui().browser.directory.foldersMode = folder_modes::favorites;
    addDirToFavorites(services(), other);
    EXPECT_EQ(favorites, (std::vector<std::string>{dir.string()}));
    EXPECT_EQ(changedFlags.size(), 5u);
}

// Every handler called here tells the model that the folders changed, with 0 for the rating
// toggles and 1 for the grid, description and hidden folder commands. The final list of eight
// flags therefore checks both the number of notifications and their order.
TEST_F(BrowserCommandsTest, FiltersGridAndHiddenFoldersNotifyTheModel) {
    world.makeModel();
    std::vector<int> foldersChanged;
    const rx::Disposable heard3 =
        world.model->foldersChanged().subscribe([&](int flag) { foldersChanged.push_back(flag); });
    auto& ratings = world.ui().browser.filter.showRating;
    // A mixed pattern, so that a toggle touching the wrong index or resetting the others would
    // show up. The index is the rating itself, 0 to 5.
    ratings = {true, false, true, true, false, true};

    toggleRatingFilter(services(), 0);
    EXPECT_EQ(ratings, (std::array<bool, 6>{false, false, true, true, false, true}));
    // The second toggle of index 0 restores it, while index 4 goes from false to true, leaving
    // index 1 as the one rating still filtered out.
    toggleRatingFilter(services(), 0);
    toggleRatingFilter(services(), 4);
    EXPECT_EQ(ratings, (std::array<bool, 6>{true, false, true, true, true, true}));

    setSquareGrid(services());
    EXPECT_TRUE(world.ui().browser.grid.square);
    setProportionalGrid(services());
    EXPECT_FALSE(world.ui().browser.grid.square);
    switchShowDescription(services());
    EXPECT_FALSE(world.ui().browser.grid.showInfo);
    // Six handlers have run by now, yet three refreshes are expected, so not every command asks
    // for one. The count is checked before the hidden folder switches.
    EXPECT_EQ(commandRefreshes, 3);

    switchShowHiddenFolders(services());
    EXPECT_TRUE(world.ui().browser.directory.hiddenFolders);
    switchShowHiddenFolders(services());
    EXPECT_FALSE(world.ui().browser.directory.hiddenFolders);
    EXPECT_EQ(foldersChanged, (std::vector<int>{0, 0, 0, 1, 1, 1, 1, 1}));
}

TEST_F(BrowserCommandsTest, RatingsGoToTheImagesEntriesAlsoInProjectMode) {
    const fs::path a = image("a.png"), b = image("b.png"), c = image("c.png");
    world.makeModel();
    std::vector<std::string> rated;
    const rx::Disposable heard4 =
        world.model->ratingChanged().subscribe([&](const std::string& path) { rated.push_back(path); });
    // Precondition for the next step: without it, finding an entry for c afterwards would not
    // prove that setRating created it.
    ASSERT_FALSE(world.catalog.findEntryByPath(c.string()));

    setRating(services(), 4, c.string()); // an uncatalogued file gets its entry
    ASSERT_TRUE(world.catalog.findEntryByPath(c.string()));
    EXPECT_EQ(world.catalog.findEntryByPath(c.string())->rating, 4);
    world.model->setSelection({a.string(), b.string()});
    // An empty path means the selection, so a and b get 2 while c, rated by its explicit path,
    // keeps 4.
    setRating(services(), 2, "");
    EXPECT_EQ(world.catalog.ratingsByPath({a.string(), b.string(), c.string()}), (std::vector<std::int32_t>{2, 2, 4}));
    // One notification per rated image, in the order the ratings were made, carrying the image
    // path.
    EXPECT_EQ(rated, (std::vector<std::string>{c.string(), a.string(), b.string()}));

    // A project shown while the left panel is hidden: the selection holds project entry ids.
    const std::vector<std::string> entries = showProject({a, b}, "");
    ASSERT_TRUE(world.model->isProjectMode());
    // The selection now holds an id instead of a path. The handler has to resolve it to the image
    // behind it, here b, so b goes from 2 to 5 and a stays at 2.
    world.model->setSelection({entries[1]});
    setRating(services(), 5, "");
    EXPECT_EQ(world.catalog.ratingsByPath({a.string(), b.string()}), (std::vector<std::int32_t>{2, 5}));
    for (const CatalogItem& item : world.catalog.listProjectEntries(projectId)) {
        EXPECT_NE(item.path.find('/'), std::string::npos) << "no entry was made for an id";
    }
    EXPECT_FALSE(world.catalog.findEntryByPath(entries[1])) << "no entry whose path is a project entry id";
}

TEST_F(BrowserCommandsTest, ClearingEditsNotifiesOnceWithTheArgument) {
    const fs::path a = image("a.png"), b = image("b.png"), c = image("c.png"), d = image("d.png");
    for (const fs::path& path : {a, b, c, d}) {
        // All four images start with an edit, so a missing one later can come from nothing but the
        // clearing.
        world.catalog.saveEntryEdit(entryOf(path), editWithExposure(1));
    }
    world.makeModel();
    std::vector<std::string> changed;
    const rx::Disposable heard5 =
        world.model->itemChanged().subscribe([&](const std::string& item) { changed.push_back(item); });

    world.model->setSelection({a.string(), b.string(), c.string()});
    clearEdits(services(), "");
    // Three images were cleared but one notification is sent, and it carries the empty argument as
    // it was passed, not the paths of the selection.
    EXPECT_EQ(changed, (std::vector<std::string>{""}));
    EXPECT_FALSE(storedEdit(a) || storedEdit(b) || storedEdit(c));
    // d was outside the selection, so its edit must survive until it is cleared by its own path.
    EXPECT_TRUE(storedEdit(d));
    clearEdits(services(), d.string());
    EXPECT_FALSE(storedEdit(d));
    EXPECT_EQ(changed.back(), d.string());

    // In project mode the project entry's own edit is cleared.
    const std::vector<std::string> entries = showProject({a, b}, panels::functionProjects);
    // The image and its project entry get different exposures, 2 and 3, so the checks can tell the
    // two edits apart. The image's edit has to be saved again because the selection clear above
    // removed it.
    world.catalog.saveProjectEntryEdit(entries[0], editWithExposure(2));
    world.catalog.saveEntryEdit(entryOf(a), editWithExposure(3));
    clearEdits(services(), entries[0]);
    EXPECT_FALSE(world.catalog.loadProjectEntryEdit(entries[0]));
    EXPECT_EQ(exposureOf(storedEdit(a)), 3.0f) << "the image's own entry keeps its edit";
}

TEST_F(BrowserCommandsTest, CopyAndPasteThroughTheSessionClipboard) {
    const fs::path a = image("a.png"), b = image("b.png"), c = image("c.png"), none = image("none.png");
    // 1.5, like the other exposures here, is exactly representable as a float, so comparing with
    // EXPECT_EQ is sound.
    world.catalog.saveEntryEdit(entryOf(a), editWithExposure(1.5f));
    entryOf(b); // an entry without an edit
    world.makeModel();
    // The clipboard lives in this process-wide object, so the first paste below depends on no edit
    // having been left in it.
    EditorSession& session = EditorSession::instance();
    std::vector<std::string> changed;
    const rx::Disposable heard6 =
        world.model->itemChanged().subscribe([&](const std::string& item) { changed.push_back(item); });

    // Nothing copied: pasting does nothing.
    world.model->setSelection({b.string(), c.string()});
    pasteEditToSelection(services());
    pasteEditToItem(services(), b.string());
    EXPECT_FALSE(storedEdit(b) || storedEdit(c));
    EXPECT_TRUE(changed.empty());

    // A copy that loads no edit leaves the clipboard unmarked.
    copyItemEdit(services(), none.string());
    // b has an entry but no edit, unlike none.png, for which no entry was made. Both the item copy
    // and the selection copy have to treat this as nothing loaded.
    copyItemEdit(services(), b.string());
    world.model->setSelection({b.string()});
    copySelectionEdit(services());
    EXPECT_FALSE(session.hasCopiedEdits());

    world.model->setSelection({a.string()});
    copySelectionEdit(services());
    ASSERT_TRUE(session.hasCopiedEdits());
    EXPECT_EQ(session.copiedEdit().lum_raw.tone.exposure.value, 1.5f);
    copyItemEdit(services(), none.string());
    EXPECT_EQ(session.copiedEdit().lum_raw.tone.exposure.value, 1.5f) << "a failed copy keeps the last one";

    world.model->setSelection({b.string(), c.string()});
    pasteEditToSelection(services());
    EXPECT_EQ(exposureOf(storedEdit(b)), 1.5f);
    EXPECT_EQ(exposureOf(storedEdit(c)), 1.5f) << "an uncatalogued image gets its entry";
    // Pasting notifies once for each image written, in selection order, where clearing sends a
    // single notification. The earlier pastes with nothing copied added nothing to this list.
    EXPECT_EQ(changed, (std::vector<std::string>{b.string(), c.string()}));

    // In project mode the context image's project entry of the shown project is written.
    const std::vector<std::string> entries = showProject({a, b}, panels::functionProjects);
    // This subscription appends to the same list. Just the last element is checked from here on,
    // so the list's length does not matter.
    const rx::Disposable heard7 =
        world.model->itemChanged().subscribe([&](const std::string& item) { changed.push_back(item); });
    // Filling the clipboard directly with -2 separates the project paste from the 1.5 that b's own
    // entry already holds.
    session.copyEditSettings(editWithExposure(-2));
    // The argument is an image path, but the edit goes to b's entry in the shown project. The
    // image's own edit stays at 1.5, and the notification names the project entry id instead of
    // the path.
    pasteEditToItem(services(), b.string());
    EXPECT_EQ(exposureOf(world.catalog.loadProjectEntryEdit(entries[1])), -2.0f);
    EXPECT_EQ(exposureOf(storedEdit(b)), 1.5f);
    EXPECT_EQ(changed.back(), entries[1]);
    world.model->setSelection({entries[0]});
    pasteEditToSelection(services());
    EXPECT_EQ(exposureOf(world.catalog.loadProjectEntryEdit(entries[0])), -2.0f);
    // 0.25 is stored nowhere, so the copy that follows must replace it. Getting -2 shows that the
    // project entry was read; 1.5 would mean the image's own entry, and 0.25 a copy that did
    // nothing.
    session.copyEditSettings(editWithExposure(0.25f));
    copyItemEdit(services(), b.string());
    EXPECT_EQ(session.copiedEdit().lum_raw.tone.exposure.value, -2.0f);
}

TEST_F(BrowserCommandsTest, AClosedCatalogChangesNothingAndRaisesNothing) {
    // A regular file sits where the catalog path needs a folder, so the folders below it cannot be
    // created and the catalog stays closed.
    const fs::path blocker = test::makeTempDir("lumivant-catalog") / "file";
    test::writeFile(blocker, "not a folder");
    test::BrowserWorld closed(blocker / "catalog" / "v1");
    ASSERT_FALSE(closed.catalog.isOpen());
    closed.ui().browser.directory.current = dir.string();
    const fs::path a = image("a.png");
    closed.makeModel().setSelection({a.string()});
    // Built by hand because the handlers must work on the closed world and not on the fixture's.
    // The session is still the shared one, so its clipboard can be inspected and filled below.
    const BrowserServices s{closed.store, *closed.model, closed.catalog, EditorSession::instance(), {}, {}};

    EXPECT_NO_THROW(setRating(s, 3, ""));
    EXPECT_NO_THROW(copySelectionEdit(s));
    EXPECT_FALSE(EditorSession::instance().hasCopiedEdits());
    // The clipboard is filled on purpose: with nothing copied the pastes would return early, and
    // the closed catalog would not be put to the test.
    EditorSession::instance().copyEditSettings(editWithExposure(1));
    std::vector<std::string> changed;
    const rx::Disposable heard8 =
        closed.model->itemChanged().subscribe([&](const std::string& item) { changed.push_back(item); });
    EXPECT_NO_THROW(pasteEditToSelection(s));
    EXPECT_NO_THROW(pasteEditToItem(s, a.string()));
    // An edit that could not be stored is not announced, in contrast to a rating, which is
    // announced even when storing fails.
    EXPECT_TRUE(changed.empty());
}

// A rating that could not be stored is logged, and the image is still told changed: the stars
// clicked read the stored rating (none) again instead of keeping the clicked one.
TEST_F(BrowserCommandsTest, ARatingNotStoredIsLoggedAndTheStoredOneIsShownAgain) {
    const fs::path blocker = test::makeTempDir("lumivant-catalog") / "file";
    test::writeFile(blocker, "not a folder");
    test::BrowserWorld closed(blocker / "catalog" / "v1");
    ASSERT_FALSE(closed.catalog.isOpen());
    closed.ui().browser.directory.current = dir.string();
    const fs::path a = image("a.png"), b = image("b.png");
    closed.makeModel().setSelection({b.string()});
    const BrowserServices s{closed.store, *closed.model, closed.catalog, EditorSession::instance(), {}, {}};
    std::vector<std::pair<std::string, std::int32_t>> heard;
    // The callback reads the rating back from the catalog at the moment of the notification, which
    // records what a listener refreshing its stars would get.
    const rx::Disposable heardRatings = closed.model->ratingChanged().subscribe([&](const std::string& path) {
        heard.emplace_back(path, closed.catalog.ratingsByPath({path}).front());
    });
    test::ConsoleCapture console;
    // One rating goes by explicit path and one by selection, so both routes must report the
    // failure. a is not selected, so the two cannot be confused.
    setRating(s, 3, a.string());
    setRating(s, 5, "");
    using Heard = std::vector<std::pair<std::string, std::int32_t>>;
    // Both read back as 0, the value for no rating, instead of the 3 and 5 that were requested.
    EXPECT_EQ(heard, (Heard{{a.string(), 0}, {b.string(), 0}}));
    const std::string out = console.text();
    EXPECT_NE(out.find("[Browser]"), std::string::npos) << out;
    EXPECT_NE(out.find("Rating not stored: " + a.string()), std::string::npos) << out;
    EXPECT_NE(out.find("Rating not stored: " + b.string()), std::string::npos) << out;
}

// Ctrl+3 on a selection while another program holds the catalog's write lock: the handler returns
// at once, the browser shows the new rating, and the catalog stores it once the lock is free.
TEST_F(BrowserCommandsTest, RatingsMadeWhileTheCatalogIsLockedAreShownAndStoredAfterwards) {
    const fs::path a = image("a.png"), b = image("b.png");
    world.makeModel().setSelection({a.string(), b.string()});
    const BrowserServices s = services();
    std::vector<std::pair<std::string, std::int32_t>> heard;
    const rx::Disposable heardRatings = world.model->ratingChanged().subscribe([&](const std::string& path) {
        heard.emplace_back(path, world.catalog.ratingsByPath({path}).front());
    });
    // A separate connection to the same file stands in for the other program, so SQLite's file
    // locking applies between it and the catalog.
    SQLite::Database other((world.folder / "catalog.db").string(), SQLite::OPEN_READWRITE);
    other.setBusyTimeout(30000); // as another program, it waits out a write under way
    // BEGIN EXCLUSIVE takes the lock immediately instead of at the first write, so it is already
    // held when setRating runs.
    other.exec("BEGIN EXCLUSIVE");
    test::ConsoleCapture console;
    setRating(s, 3, "");
    using Heard = std::vector<std::pair<std::string, std::int32_t>>;
    // The callback's reads return 3 although the file is locked, so the catalog answers with
    // ratings that are still waiting to be written.
    EXPECT_EQ(heard, (Heard{{a.string(), 3}, {b.string(), 3}}));
    EXPECT_EQ(console.text().find("Rating not stored"), std::string::npos) << console.text();
    // Asked through the connection that holds the lock, the file has no rated row yet. This proves
    // that the 3 seen above did not come from the database file.
    EXPECT_EQ(other.execAndGet("SELECT COUNT(*) FROM entries WHERE rating > 0").getInt(), 0);
    other.exec("ROLLBACK");
    // The rollback frees the lock, but the write happens in its own time. Without this wait the
    // count below could run too early and find fewer than two rows.
    ASSERT_TRUE(world.catalog.waitForPendingWrites(std::chrono::seconds(60)));
    // A fresh read-only connection sees what is really in the file, independent of any value the
    // catalog holds in memory.
    SQLite::Database stored((world.folder / "catalog.db").string(), SQLite::OPEN_READONLY);
    EXPECT_EQ(stored.execAndGet("SELECT COUNT(*) FROM entries WHERE rating = 3").getInt(), 2);
}

TEST_F(BrowserCommandsTest, OpeningTheSelectionOrAnImageInTheEditor) {
    // `gone` is a path without a file; the others exist on disk.
    const fs::path a = image("a.png"), b = image("b.png"), gone = dir / "gone.png";
    world.ui().workspace = workspaces::browser;
    world.makeModel();
    const std::string nothing = "No images where selected, nothing to edit";
    const std::string missing = "The image file does not exist. It can be moved or deleted.";
    test::DialogWatcher watcher("I understand");

    openSelectionInEditor(services());
    // The watcher collects the dialogs in order, so the indexes used below depend on the sequence
    // of calls. An empty selection gives the first dialog and leaves the workspace unchanged.
    ASSERT_EQ(watcher.seen().size(), 1u);
    EXPECT_EQ(watcher.seen()[0].title, "Info");
    EXPECT_EQ(watcher.seen()[0].labels, (std::vector<std::string>{nothing}));
    EXPECT_EQ(watcher.seen()[0].buttons, (std::vector<std::string>{"I understand"}));
    EXPECT_EQ(world.ui().workspace, workspaces::browser);

    // A single missing image is refused; of several, none is tested.
    world.model->setSelection({gone.string()});
    openSelectionInEditor(services());
    world.model->setSelection({a.string(), gone.string()});
    openSelectionInEditor(services());
    openFileInEditor(services(), "");
    openFileInEditor(services(), gone.string());
    openFileInEditor(services(), b.string());
    // Three dialogs were added by five calls: the single missing selection, the empty path and the
    // missing path. Selecting a together with the missing image, and opening b, raised none.
    ASSERT_EQ(watcher.seen().size(), 4u);
    EXPECT_EQ(watcher.seen()[1].text, missing);
    EXPECT_EQ(watcher.seen()[2].text, nothing);
    EXPECT_EQ(watcher.seen()[3].text, missing);
    // An opened record holds the image paths, the project id and the project entry ids; the last
    // two are empty outside a project. The missing image is passed on with a, as it was selected.
    EXPECT_EQ(opened, (std::vector<Opened>{{{a.string(), gone.string()}, "", {}}, {{b.string()}, "", {}}}));
    EXPECT_EQ(world.ui().workspace, workspaces::editor);

    // A project shown with the left panel hidden: its entries open as the project's.
    const std::vector<std::string> entries = showProject({a, b}, "");
    opened.clear();
    // The order is reversed and an unknown id is put in the middle. The editor must receive b
    // before a, with paths and entry ids still matching by position and the unknown one left out.
    world.model->setSelection({entries[1], "unknown entry", entries[0]});
    openSelectionInEditor(services());
    // Given a plain image path while a project is shown, the handler finds b's entry in it and
    // opens the image as part of the project.
    openFileInEditor(services(), b.string());
    EXPECT_EQ(opened, (std::vector<Opened>{{{b.string(), a.string()}, projectId, {entries[1], entries[0]}},
                                           {{b.string()}, projectId, {entries[1]}}}));
    // Still four: the unknown id is dropped without a dialog.
    EXPECT_EQ(watcher.seen().size(), 4u);
}

TEST_F(BrowserCommandsTest, DroppedFilesRevealAndVariants) {
    // c lies in a subfolder, so it can be opened along with the others but is not among the items
    // of `dir`.
    const fs::path a = image("a.png"), b = image("b.png"), c = test::makeFile(dir / "sub" / "c.png");
    // Starting from the projects panel makes the later switch to folders visible.
    world.ui().browser.panels.function = panels::functionProjects;
    world.ui().browser.panels.functionSaved = panels::functionProjects;
    world.ui().workspace = workspaces::editor;
    world.makeModel();

    openFilesInEditor(services(), {a.string(), c.string(), b.string()});
    EXPECT_TRUE(opened.empty()) << "only from the browser workspace";
    world.ui().workspace = workspaces::browser;
    // An empty list opens nothing even from the right workspace.
    openFilesInEditor(services(), {});
    EXPECT_TRUE(opened.empty());
    openFilesInEditor(services(), {a.string(), c.string(), b.string()});
    EXPECT_EQ(opened, (std::vector<Opened>{{{a.string(), c.string(), b.string()}, "", {}}}));
    EXPECT_EQ(world.ui().workspace, workspaces::editor);
    EXPECT_EQ(world.ui().browser.directory.current, dir.string());
    EXPECT_EQ(world.ui().browser.panels.function, panels::functionFolders);
    // All three files go to the editor, but the browser shows `dir`, so the selection is a and b
    // without c.
    EXPECT_EQ(world.model->selectedItems(), (std::vector<std::string>{a.string(), b.string()}));

    // Revealing leaves the workspace and makes the folders panel the one to restore.
    world.ui().browser.panels.function = panels::functionProjects;
    // The browser moves to the folder containing the file and selects it there, so the current
    // folder changes from `dir` to `sub`.
    revealInBrowser(services(), c.string());
    EXPECT_EQ(world.ui().workspace, workspaces::editor);
    EXPECT_EQ(world.ui().browser.directory.current, (dir / "sub").string());
    EXPECT_EQ(world.ui().browser.panels.function, panels::functionFolders);
    EXPECT_EQ(world.ui().browser.panels.functionSaved, panels::functionFolders);
    EXPECT_EQ(world.model->selectedItems(), (std::vector<std::string>{c.string()}));
    // A bare file name has no folder part to move to, so the earlier selection must survive.
    revealInBrowser(services(), "c.png");
    EXPECT_EQ(world.model->selectedItems(), (std::vector<std::string>{c.string()})) << "no folder: nothing";

    // b is not in the folder now shown, yet its path is handed to the variants view as given, and
    // the workspace switches to it.
    showVariants(services(), b.string());
    EXPECT_EQ(world.model->variantsImagePath(), b.string());
    EXPECT_EQ(world.ui().workspace, workspaces::variants);
}

} // namespace
