// The browser's command table installed in a command manager over the application's services: its
// hotkeys pressed as key events in the workspaces, the predicates after a refresh of the command
// states, the rows run as a menu entry runs them, and every row's texts against the table kept here.
#include "commands/Command.h"
#include "commands/CommandKeys.h"
#include "commands/CommandManager.h"
#include "commands/handlers/BrowserCommandTable.h"

#include "app/UIStateStore.h"
#include "catalog/BrowserModel.h"
#include "catalog/CatalogRepository.h"
#include "session/EditorSession.h"

#include "../catalog/BrowserTestSupport.h"
#include "CommandRowDump.h"
#include "CommandsTestSupport.h"
#include "support/DialogWatcher.h"
#include "support/TestEnvironment.h"

#include <QLineEdit>

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <set>

using namespace lumivant;
namespace fs = std::filesystem;
namespace b = ck::browser;

namespace {

// Drives the browser's rows through a real command manager, either by pressing hotkeys or by
// executing a key with the arguments a menu would pass, then reads the result back from the shared
// state. UI state, browser model, editor session and catalog are singletons, so what one test
// writes is still there for the next unless the constructor or the test itself resets it. Tests
// change the state directly and rely on a refresh of the command states before a key or predicate
// is judged. The last two tests compare the registry as a whole with the declared keys and a kept
// table of lines.
class BrowserCommandTableTest : public ::testing::Test {
protected:
    // The table has to be installed before the manager is built, because the manager takes its
    // rows from what is installed at that moment. Clearing the installed tables straight
    // afterwards leaves this manager's rows in place and keeps the setting from reaching managers
    // built later.
    BrowserCommandTableTest() {
        test::commandsApplication();
        CommandContainer::installTables(commands::addBrowserCommandsTo);
        manager = std::make_unique<CommandManager>();
        CommandContainer::installTables({});
        ui().workspace = workspaces::browser;
        // Default panels mean the folders panel shown and no remembered panel, the start that the
        // first step of the panel test counts on. The selected project is not reset here, so tests
        // that show a project clear it themselves at their end.
        ui().browser.panels = {};
        ui().browser.directory.current = dir.string();
        ui().browser.directory.foldersMode = folder_modes::all;
        ui().browser.filter.showRating = {true, true, true, true, true, true};
        // Edits copied by an earlier test would enable Paste, and a leftover selection would
        // enable Edit, so both are emptied before the tests that expect those rows disabled.
        EditorSession::instance().clearCopiedEdits();
        BrowserModel::instance().clearSelection();
    }

    static UIState& ui() { return UIStateStore::instance().state(); }

    // The key with the modifier keys held, released after; then the deferred actions run.
    bool press(std::initializer_list<int> modifiers, int key) {
        // Tests write to the UI state without telling the manager, so the states are refreshed
        // first; otherwise the key would be judged by the workspace and selection of the previous
        // refresh.
        manager->updateCommandStates();
        for (int modifier : modifiers) {
            manager->handleKeyEvent(modifier, QEvent::KeyPress);
        }
        // Only the main key's press decides the result. What the manager answers for the modifiers
        // and for the releases is ignored.
        const bool fired = manager->handleKeyEvent(key, QEvent::KeyPress);
        manager->handleKeyEvent(key, QEvent::KeyRelease);
        // The manager learns of modifiers only through these key events, so each one must be
        // released again, or it would still count as held at the next press.
        for (int modifier : modifiers) {
            manager->handleKeyEvent(modifier, QEvent::KeyRelease);
        }
        QApplication::processEvents();
        return fired;
    }

    bool enabled(const char* key) {
        manager->updateCommandStates();
        // The key must belong to a registered row, since the command is used without a check. A
        // row without a predicate reads as disabled here.
        return manager->command(key)->isEnabled();
    }

    // Member initialisers run before the constructor body, so the folder already exists when the
    // body makes it the browser's current one.
    fs::path dir = test::makeTempDir("lumivant-browser-table");
    // Held by pointer because it must be created in the middle of the constructor body, between
    // installing the tables and clearing them.
    std::unique_ptr<CommandManager> manager;
};

TEST_F(BrowserCommandTableTest, PanelKeysToggleAndRemember) {
    // A reference into the live state, so it shows each key's effect without being read again. The
    // local name does not get in the way of the namespace panels, because a name before :: is
    // looked up without regard to variables.
    const auto& panels = ui().browser.panels;
    ASSERT_EQ(panels.function, panels::functionFolders);
    struct Step {
        int key;
        std::string function, saved;
    };
    // Q and W toggle their panel or switch to it; F hides and restores the remembered one.
    const std::vector<Step> steps{
        {Qt::Key_Q, "", ""},
        {Qt::Key_Q, panels::functionFolders, panels::functionFolders},
        {Qt::Key_W, panels::functionProjects, panels::functionProjects},
        {Qt::Key_Q, panels::functionFolders, panels::functionFolders},
        {Qt::Key_W, panels::functionProjects, panels::functionProjects},
        {Qt::Key_W, "", panels::functionProjects},
        {Qt::Key_F, panels::functionProjects, panels::functionProjects},
        {Qt::Key_F, "", panels::functionProjects},
        {Qt::Key_Q, panels::functionFolders, panels::functionFolders},
        {Qt::Key_F, "", panels::functionFolders},
        {Qt::Key_F, panels::functionFolders, panels::functionFolders},
    };
    // The steps form one continuous run, each starting from the state the one before left. Showing
    // a panel sets both fields, while hiding empties only the shown one: W at step 5 hides
    // projects but keeps it remembered, so F at step 6 brings projects back and not folders.
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_TRUE(press({}, steps[i].key)) << "step " << i;
        EXPECT_EQ(panels.function, steps[i].function) << "step " << i;
        EXPECT_EQ(panels.functionSaved, steps[i].saved) << "step " << i;
    }
    ui().workspace = workspaces::editor;
    // The last step left the folders panel shown, so a Q that did get through would hide it and
    // the next check would see an empty name.
    EXPECT_FALSE(press({}, Qt::Key_Q)) << "browser keys sleep in the editor";
    EXPECT_EQ(panels.function, panels::functionFolders);
}

TEST_F(BrowserCommandTableTest, RatingAndFilterKeysByWorkspace) {
    const fs::path a = test::makeFile(dir / "a.png"), c = test::makeFile(dir / "c.png");
    BrowserModel& model = BrowserModel::instance();
    model.setSelection({a.string(), c.string()});
    auto& filter = ui().browser.filter.showRating;
    // Index n is the flag of rating n. The mixed pattern makes a change to a wrong flag visible:
    // Ctrl+Alt+0 may flip only index 0, from true to false and back.
    filter = {true, false, true, false, true, true};

    EXPECT_TRUE(press({Qt::Key_Control, Qt::Key_Alt}, Qt::Key_0));
    EXPECT_EQ(filter, (std::array<bool, 6>{false, false, true, false, true, true}));
    EXPECT_TRUE(press({Qt::Key_Control, Qt::Key_Alt}, Qt::Key_0));
    EXPECT_EQ(filter, (std::array<bool, 6>{true, false, true, false, true, true}));

    ui().workspace = workspaces::fullscreenPreview;
    // The selection made in the browser still applies in the full-screen preview, so both files
    // get the rating. The test gave neither a catalog entry beforehand, so rating must work
    // without one.
    EXPECT_TRUE(press({Qt::Key_Control}, Qt::Key_3));
    const CatalogRepository& catalog = CatalogRepository::instance();
    EXPECT_EQ(catalog.ratingsByPath({a.string(), c.string()}), (std::vector<std::int32_t>{3, 3}));
    // Holding Alt as well must not fall back to the Ctrl+3 rating key: nothing fires, flag 3 stays
    // false and the rating stays 3.
    EXPECT_FALSE(press({Qt::Key_Control, Qt::Key_Alt}, Qt::Key_3)) << "the filter only in the browser";
    EXPECT_EQ(filter[3], false);
    EXPECT_EQ(catalog.ratingsByPath({a.string()}), (std::vector<std::int32_t>{3}));

    // A menu's item rates that image alone.
    ui().workspace = workspaces::browser;
    // Both files are still selected, yet the item given in the arguments wins: the first keeps its
    // 3 and only the second becomes 5.
    manager->execute(b::grid::SetRating_5, CommandArgs{.item = c.string()});
    QApplication::processEvents();
    EXPECT_EQ(catalog.ratingsByPath({a.string(), c.string()}), (std::vector<std::int32_t>{3, 5}));
}

TEST_F(BrowserCommandTableTest, NavigationKeysAndTextFields) {
    int gridUps = 0, previewUps = 0;
    // Up belongs to two rows, one for the grid and one for the full-screen preview. Counting both
    // signals shows that the workspace picks exactly one: after a press in each, both counters
    // stand at 1.
    QObject::connect(manager->command(b::grid::ArrowUp).get(), &commands::Command::act, [&] { ++gridUps; });
    QObject::connect(manager->command(ck::fs_preview::ArrowUp).get(), &commands::Command::act, [&] { ++previewUps; });
    EXPECT_TRUE(press({}, Qt::Key_Up));
    ui().workspace = workspaces::fullscreenPreview;
    EXPECT_TRUE(press({}, Qt::Key_Up));
    EXPECT_EQ(gridUps, 1);
    EXPECT_EQ(previewUps, 1);

    ui().workspace = workspaces::browser;
    // Must be a copy, since ui() returns the live state and a reference would be compared with
    // itself. It is taken after the workspace is switched back, so that the switch does not count
    // as a difference.
    const UIState before = ui();
    for (int key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right}) {
        EXPECT_TRUE(press({Qt::Key_Control}, key)) << "Ctrl+arrows are consumed";
    }
    EXPECT_EQ(ui(), before) << "and do nothing";

    QLineEdit field;
    field.show();
    // A widget gets the keyboard focus only while its window is active, so the window is activated
    // first and the events are processed before the focus is checked. Without the focus the loop
    // below would test the browser's keys, not the field's, hence the assertion.
    QApplication::setActiveWindow(&field);
    field.setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), &field);
    for (int key : {Qt::Key_Space, Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right, Qt::Key_Return}) {
        EXPECT_FALSE(press({}, key)) << "the text field keeps key " << key;
    }
    EXPECT_EQ(gridUps, 1);
}

TEST_F(BrowserCommandTableTest, ClipboardRowsFollowTheSelectionAndTheClipboard) {
    const CatalogRepository& catalog = CatalogRepository::instance();
    const fs::path edited = test::makeFile(dir / "edited.png"), plain = test::makeFile(dir / "plain.png"),
                   loose = test::makeFile(dir / "loose.png");
    EditSettings edit;
    edit.lum_raw.tone.exposure.value = 0.75f;
    ASSERT_TRUE(catalog.saveEntryEdit(catalog.getOrCreateEntryId(edited.string()), edit));
    // The returned id is not needed; the call is made to give this file an entry that has no edit,
    // as opposed to the third file, which has no entry.
    catalog.getOrCreateEntryId(plain.string());
    BrowserModel& model = BrowserModel::instance();

    // The copyable case must stay last: its selection is still in force after the loop, when the
    // copy key is pressed.
    const std::vector<std::pair<std::vector<std::string>, bool>> copyCases{
        {{edited.string(), plain.string()}, false}, // two images
        {{loose.string()}, false},                  // no catalog entry
        {{plain.string()}, false},                  // an entry without an edit
        {{edited.string()}, true},
    };
    for (const auto& [selection, copyable] : copyCases) {
        model.setSelection(selection);
        EXPECT_EQ(enabled(b::clip::Copy), copyable) << selection.front();
    }
    // One edited image is still selected, so the empty clipboard is the only reason left for Paste
    // to be off. The check after the copy turns this round, with a full clipboard and no
    // selection.
    EXPECT_FALSE(enabled(b::clip::Paste)) << "an empty clipboard";
    EXPECT_TRUE(press({Qt::Key_Control, Qt::Key_Shift}, Qt::Key_C));
    ASSERT_TRUE(EditorSession::instance().hasCopiedEdits());
    model.setSelection({});
    EXPECT_FALSE(enabled(b::clip::Paste)) << "no selection";
    model.setSelection({plain.string(), loose.string()});
    EXPECT_TRUE(press({Qt::Key_Control, Qt::Key_Shift}, Qt::Key_V));
    for (const fs::path& path : {plain, loose}) {
        // One of the two files had no catalog entry until now, so finding one for it shows that
        // pasting creates the entry as well as storing the edit.
        const std::optional<CatalogEntry> entry = catalog.findEntryByPath(path.string());
        ASSERT_TRUE(entry);
        EXPECT_EQ(catalog.loadEntryEdit(entry->entryId)->lum_raw.tone.exposure.value, 0.75f);
    }
}

TEST_F(BrowserCommandTableTest, RowsWithoutPredicateStayDisabledYetRun) {
    const auto hidden = manager->command(b::tools::SwitchShowHiddenFolders);
    EXPECT_FALSE(enabled(b::tools::SwitchShowHiddenFolders));
    const bool first = ui().browser.directory.hiddenFolders;
    // Executing a row does not ask whether it is enabled, so the switch works although its row
    // reads as disabled. Starting from the value read above and switching twice leaves the setting
    // as it was found.
    manager->execute(b::tools::SwitchShowHiddenFolders, CommandArgs{});
    QApplication::processEvents();
    EXPECT_EQ(ui().browser.directory.hiddenFolders, !first);
    manager->execute(b::tools::SwitchShowHiddenFolders, CommandArgs{});
    QApplication::processEvents();
    EXPECT_EQ(ui().browser.directory.hiddenFolders, first);
    EXPECT_FALSE(enabled(b::tools::SwitchShowHiddenFolders));

    // The complementary view rows: one of each pair shows at a time.
    ui().browser.grid.square = false;
    // Each row is offered only while the other view is on: with square off, the square row is
    // enabled, and running it swaps the two.
    EXPECT_TRUE(enabled(b::grid::SetSquareGrid));
    EXPECT_FALSE(enabled(b::grid::SetProportionalGrid));
    manager->execute(b::grid::SetSquareGrid, CommandArgs{});
    QApplication::processEvents();
    EXPECT_FALSE(enabled(b::grid::SetSquareGrid));
    EXPECT_TRUE(enabled(b::grid::SetProportionalGrid));
    EXPECT_TRUE(enabled(b::view::HideStatusBar));
    EXPECT_FALSE(enabled(b::view::ShowStatusBar));

    // The folder-tree menu passes its folder: a favourite that is not the current folder.
    const std::string other = (dir / "other").string();
    // The folder is only a path here and is not created on disk. The row must take it from the
    // item, as the current folder is its parent.
    manager->execute(b::tools::AddDirToFavorites, CommandArgs{.item = other});
    QApplication::processEvents();
    EXPECT_EQ(ui().browser.directory.favorites.back(), other);
    manager->execute(b::tools::RemoveDirFromFavorites, CommandArgs{.item = other});
    QApplication::processEvents();
    EXPECT_TRUE(std::find(ui().browser.directory.favorites.begin(), ui().browser.directory.favorites.end(), other) ==
                ui().browser.directory.favorites.end());
}

TEST_F(BrowserCommandTableTest, AShownProjectWithTheLeftPanelHiddenIsStillProjectMode) {
    const CatalogRepository& catalog = CatalogRepository::instance();
    // The local b and the namespace alias b live side by side: before :: only the alias can be
    // meant, so the command keys below still resolve.
    const fs::path a = test::makeFile(dir / "a.png"), b = test::makeFile(dir / "b.png");
    const std::string projectId = catalog.createProject("Shown");
    // The ids come back in the order of the entries given, so the first belongs to a.png and the
    // second to b.png. The checks below rely on this pairing.
    const std::vector<std::string> entries = catalog.addEntriesToProject(
        projectId, {catalog.getOrCreateEntryId(a.string()), catalog.getOrCreateEntryId(b.string())}, false);
    ASSERT_EQ(entries.size(), 2u);
    EditSettings edit;
    edit.lum_raw.tone.exposure.value = 1.25f;
    ASSERT_TRUE(catalog.saveProjectEntryEdit(entries[0], edit));
    ui().browser.panels.function = "";
    ui().browser.panels.functionSaved = panels::functionProjects;
    ui().browser.projects.selectedId = projectId;
    BrowserModel& model = BrowserModel::instance();
    // The state was written behind the model's back, so it has to be refreshed before it lists the
    // project and takes entry ids as its selection.
    model.refresh();
    ASSERT_TRUE(model.isProjectMode());

    // In project mode the selection holds project entry ids, not paths. The rating must be traced
    // from the id to the image, giving 0 and 3; an id mistaken for a path would leave a catalog
    // entry under that id.
    model.setSelection({entries[1]});
    EXPECT_TRUE(press({Qt::Key_Control}, Qt::Key_3));
    EXPECT_EQ(catalog.ratingsByPath({a.string(), b.string()}), (std::vector<std::int32_t>{0, 3}));
    EXPECT_FALSE(catalog.findEntryByPath(entries[1])) << "no entry whose path is a project entry id";

    // The one-image menu's "Clear Edits" clears the clicked project entry's edit.
    manager->execute(b::grid::ClearEditHistory_Ctx, CommandArgs{.item = a.string(), .entry = entries[0]});
    QApplication::processEvents();
    EXPECT_FALSE(catalog.loadProjectEntryEdit(entries[0]));
    // The model and the selected project outlive the test and the constructor neither clears the
    // project nor refreshes the model, so the browser is put back to folders here.
    ui().browser.projects.selectedId.clear();
    ui().browser.panels.function = panels::functionFolders;
    model.refresh();
}

TEST_F(BrowserCommandTableTest, OpeningRowsAndTheVariants) {
    const fs::path a = test::makeFile(dir / "a.png");
    BrowserModel& model = BrowserModel::instance();
    EXPECT_FALSE(enabled(b::grid::Edit)) << "nothing selected";
    // The contextual rows take their image from the arguments, so they are enabled even with
    // nothing selected.
    EXPECT_TRUE(enabled(b::grid::Edit_Contextual));
    EXPECT_TRUE(enabled(b::grid::Variants_Contextual));

    // Run as a menu entry runs them, whatever their state.
    test::DialogWatcher watcher("I understand");
    manager->execute(b::grid::Edit, CommandArgs{});
    QApplication::processEvents();
    manager->execute(b::grid::Edit_Contextual, CommandArgs{.item = (dir / "gone.png").string()});
    QApplication::processEvents();
    // Both refusals must have been shown before they are read by index: first the empty selection,
    // then the path of a file that was not created.
    ASSERT_EQ(watcher.seen().size(), 2u);
    EXPECT_EQ(watcher.seen()[0].title, "Info");
    EXPECT_EQ(watcher.seen()[0].labels, (std::vector<std::string>{"No images where selected, nothing to edit"}));
    EXPECT_EQ(watcher.seen()[1].text, "The image file does not exist. It can be moved or deleted.");
    EXPECT_EQ(ui().workspace, workspaces::browser);

    model.setSelection({a.string()});
    EXPECT_TRUE(enabled(b::grid::Edit));
    manager->execute(b::grid::Variants_Contextual, CommandArgs{.item = a.string()});
    QApplication::processEvents();
    EXPECT_EQ(model.variantsImagePath(), a.string());
    EXPECT_EQ(ui().workspace, workspaces::variants);
    EXPECT_FALSE(enabled(b::grid::Edit));
    // This row was enabled without a selection, so only the change to the variants workspace can
    // have turned it off.
    EXPECT_FALSE(enabled(b::grid::Edit_Contextual));
}

TEST_F(BrowserCommandTableTest, ProjectRowsAndTheCopyKeyInAShownProject) {
    const CatalogRepository& catalog = CatalogRepository::instance();
    const fs::path a = test::makeFile(dir / "a.png"), b = test::makeFile(dir / "b.png");
    const std::string projectId = catalog.createProject("Rows");
    const std::vector<std::string> entries = catalog.addEntriesToProject(
        projectId, {catalog.getOrCreateEntryId(a.string()), catalog.getOrCreateEntryId(b.string())}, false);
    ASSERT_EQ(entries.size(), 2u);
    EditSettings edit;
    edit.lum_raw.tone.exposure.value = -0.5f;
    // Only the second entry gets an edit, so selecting one entry and then the other shows that
    // Copy follows the project entry in the selection.
    ASSERT_TRUE(catalog.saveProjectEntryEdit(entries[1], edit));
    ui().browser.panels.function = ui().browser.panels.functionSaved = panels::functionProjects;
    ui().browser.projects.selectedId = projectId;
    BrowserModel& model = BrowserModel::instance();
    model.refresh();
    ASSERT_TRUE(model.isProjectMode());

    // The copy key reads the project entry's edit, the one it copies.
    model.setSelection({entries[0]});
    EXPECT_FALSE(enabled(b::clip::Copy)) << "a project entry without an edit";
    model.setSelection({entries[1]});
    EXPECT_TRUE(enabled(b::clip::Copy));
    EXPECT_TRUE(press({Qt::Key_Control, Qt::Key_Shift}, Qt::Key_C));
    ASSERT_TRUE(EditorSession::instance().hasCopiedEdits());
    EXPECT_EQ(EditorSession::instance().copiedEdit().lum_raw.tone.exposure.value, -0.5f);

    EXPECT_TRUE(enabled(b::catalog::Add_SelectedFiles_To_ContextProject));
    for (const char* key : {b::catalog::Remove_SelectedFiles_FromProject, b::catalog::Remove_ContextFiles_FromProject,
                            b::catalog::Relink_ContextFile}) {
        EXPECT_FALSE(enabled(key)) << key << " has no predicate";
    }
    // The row runs though it has no predicate, and it removes the clicked entry. Of the two
    // entries one is left.
    manager->execute(b::catalog::Remove_ContextFiles_FromProject, CommandArgs{.item = a.string(), .entry = entries[0]});
    QApplication::processEvents();
    EXPECT_EQ(catalog.countProjectEntries(projectId), 1);

    test::DialogWatcher watcher;
    const std::string empty = catalog.createProject("Empty");
    // The project comes from the arguments: the selected one still has an entry, so the message
    // about an empty project can only be about the new one.
    manager->execute(b::tools::EditProject, CommandArgs{.project = empty});
    QApplication::processEvents();
    ASSERT_EQ(watcher.seen().size(), 1u);
    EXPECT_EQ(watcher.seen()[0].labels, (std::vector<std::string>{"Project is empty"}));
    EXPECT_EQ(ui().workspace, workspaces::browser);

    // Both panel fields go back to folders along with the cleared project, because a remembered
    // projects panel alone is enough to keep project mode while the left panel is hidden.
    ui().browser.projects.selectedId.clear();
    ui().browser.panels.function = ui().browser.panels.functionSaved = panels::functionFolders;
    model.refresh();
}

TEST_F(BrowserCommandTableTest, EveryBrowserKeyHasItsRowAndOnlyFiveHaveNoRule) {
    std::set<std::string> expected, registered, withoutRule;
    for (const std::string_view key : ck::allKeys) {
        if (key.starts_with("ck.browser.") || key.starts_with("ck.fs_preview.")) {
            expected.emplace(key);
        }
    }
    for (const auto& [key, command] : manager->registry().commands()) {
        registered.insert(key);
        // The rule is tested as a callable that may be empty. A new row without one has to be
        // added to the set below, or this test fails.
        if (!command->info().isEnabled) {
            withoutRule.insert(key);
        }
    }
    // The count catches a key that vanished from both the declared keys and the table, which the
    // comparison of the two sets would not notice.
    EXPECT_EQ(expected.size(), 70u);
    EXPECT_EQ(registered, expected);
    EXPECT_EQ(withoutRule, (std::set<std::string>{b::tools::SwitchShowHiddenFolders,
                                                  b::catalog::Remove_SelectedFiles_FromProject,
                                                  b::catalog::Remove_ContextFiles_FromProject,
                                                  b::catalog::Relink_ContextFile, b::BatchExport::Project_Contextual}));
}

// Every row as the user meets it: its menu and button texts, tooltip, hotkey, key handling, whether a
// rule decides its enabled state, and the notification shown after it ran.
TEST_F(BrowserCommandTableTest, EveryRowHasItsTextsHotkeyFlagsAndNotification) {
    // The included file is pasted in as the elements of this list, so it must hold string literals
    // separated by commas.
    const std::vector<std::string> expected{
#include "BrowserRegistryRows.inc"
    };
    std::map<std::string, std::string> table, dumped;
    for (const std::string& line : expected) {
        // The key is the text before the first space. Two lines with the same key would fall
        // together in the map, so 70 lines with one repeated give 69 entries and fail the count
        // below.
        table[line.substr(0, line.find(' '))] = line;
    }
    for (const auto& [key, command] : manager->registry().commands()) {
        dumped[key] = test::rowLine(command->info(), true);
    }
    EXPECT_EQ(table.size(), 70u);
    for (const auto& [key, line] : table) {
        const auto found = dumped.find(key);
        // The assertion comes before the iterator is used, as a missing row would leave it at the
        // end. It stops the test at the first such key.
        ASSERT_NE(found, dumped.end()) << key;
        EXPECT_EQ(found->second, line);
    }
    // The loop above finds missing or changed rows; this one goes the other way and finds
    // registered rows that have no line in the table.
    for (const auto& [key, line] : dumped) {
        EXPECT_TRUE(table.count(key)) << "not in the table: " << line;
    }
}

} // namespace
