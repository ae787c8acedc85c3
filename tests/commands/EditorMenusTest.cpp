// The editor's context menus and the menu bar built from their definitions as the widgets build
// them, with the registry's commands: which entries are enabled, shown and checked.
#include "EditorCommandsTestSupport.h"

#include "commands/EditorMenus.h"
#include "commands/Menu.h"
#include "commands/MenuBarMenus.h"
#include "commands/MenuBuilder.h"
#include "state/presets/PresetFile.h"
#include "state/presets/PresetsManager.h"

#include <QMenuBar>

#include <map>

using namespace lumivant;
using namespace lumivant::test;

namespace {

using EditorMenus = EditorCommandsTest;

// Text -> enabled of every action of the menu that is not a separator, in order.
std::vector<std::pair<std::string, bool>> entriesOf(const QMenu& menu) {
    // A vector of pairs keeps the order and any repeated texts, so comparing two lists also checks
    // the order of the entries.
    std::vector<std::pair<std::string, bool>> entries;
    for (const QAction* action : menu.actions()) {
        // Only separators are dropped. Hidden actions stay in the list, unlike in shownTexts.
        if (!action->isSeparator()) entries.emplace_back(action->text().toStdString(), action->isEnabled());
    }
    return entries;
}

// The menu is built under a widget that ends with this call, so texts and states are copied out as
// values before it goes.
std::vector<std::pair<std::string, bool>> built(const menu::MenuDefinition& definition, const menu::MenuContext& context) {
    QWidget owner;
    Menu* menu = menu::buildMenu(&owner, definition, context);
    return entriesOf(*menu);
}

bool enabledEntry(const std::vector<std::pair<std::string, bool>>& entries, const std::string& text) {
    for (const auto& [entry, on] : entries) {
        if (entry == text) return on;
    }
    // The recorded failure matters to callers that expect false: without it a missing entry would
    // pass for a disabled one.
    ADD_FAILURE() << "no entry " << text;
    return false;
}

// The texts of the shown entries of a menu-bar menu, after a refresh of the command states.
std::vector<std::string> shownTexts(const QMenu& menu) {
    std::vector<std::string> texts;
    for (const QAction* action : menu.actions()) {
        if (action->isVisible() && !action->isSeparator()) {
            // A visible but disabled "Select All" becomes "Select All (greyed)", while a hidden
            // one is left out, so a single comparison covers visibility, order and enabled state.
            texts.push_back(action->text().toStdString() + (action->isEnabled() ? "" : " (greyed)"));
        }
    }
    return texts;
}

} // namespace

TEST_F(EditorMenus, ApplyToFilmstripNeedsTwoDocumentsInEveryEditorMenu) {
    // The path names no preset and the item below no document, so the state of the entry has to
    // follow from the number of open documents alone.
    const menu::MenuContext presetCell{.preset = std::string("/nowhere.lvpreset")};
    const menu::MenuContext cell{.item = std::string("x")};
    for (int documents : {1, 2}) {
        // Starts each pass without documents, so that the count is exactly 1 and then 2.
        session().clearDocuments();
        openDocuments(documents);
        // Refreshed once the documents are open, so the command states reflect the count of this
        // pass.
        manager().updateCommandStates();
        const bool expected = documents == 2;
        EXPECT_EQ(enabledEntry(built(menu_defs::editorImageContextMenu(), {}), "Apply to Filmstrip"), expected);
        EXPECT_EQ(enabledEntry(built(menu_defs::filmStripItemContextMenu(), cell), "Apply to Filmstrip"), expected);
        EXPECT_EQ(enabledEntry(built(menu_defs::presetItemContextMenu(), presetCell), "Apply to Filmstrip"), expected);
        EXPECT_EQ(enabledEntry(built(menu_defs::snapshotItemContextMenu(), cell), "Apply to Filmstrip"), expected);
    }
    // Paste waits for a copy, in the image menu and the strip's.
    EXPECT_FALSE(enabledEntry(built(menu_defs::editorImageContextMenu(), {}), "Paste Edits"));
    // The fixture empties the edit clipboard before each test, so nothing has been copied up to
    // here.
    EXPECT_FALSE(enabledEntry(built(menu_defs::filmStripItemContextMenu(), cell), "Paste Edits"));
    execute(ck::editor::clip::CopyCurrentEdits);
    EXPECT_TRUE(enabledEntry(built(menu_defs::editorImageContextMenu(), {}), "Paste Edits"));
    // Compares the whole list, so an added, missing or moved entry fails as well as a wrong state.
    EXPECT_EQ(built(menu_defs::filmStripItemContextMenu(), cell),
              (std::vector<std::pair<std::string, bool>>{{"Add Snapshot", true},
                                                         {"Copy Edits", true},
                                                         {"Paste Edits", true},
                                                         {"Apply to Filmstrip", true},
                                                         {"Export", true}}))
        << "the strip's commands are disabled; the entries decide";
}

TEST_F(EditorMenus, ABrandedPresetOffersOnlyExportAndAUserPresetEverything) {
    openDocuments(2);
    PresetsManager& presets = PresetsManager::instance();
    std::string branded;
    for (const PresetEntryPtr& preset : presets.allPresets().entries()) {
        if (preset->kind == PresetsManager::brandedKind) branded = preset->path;
    }
    // An empty identifier is a case of its own, checked at the end, and would make the branded
    // comparison meaningless.
    ASSERT_FALSE(branded.empty());
    PresetEntry mine = preset_file::makeEmpty();
    mine.kind = PresetsManager::userKind;
    mine.caption = "Menu";
    ASSERT_TRUE(presets.savePreset(mine));
    // The identifier is read back from the last place of the list, which relies on a newly saved
    // user preset being placed there.
    const std::string user = PresetsManager::presetAt(presets.allPresets(), presets.allPresets().size() - 1).path;
    using Entries = std::vector<std::pair<std::string, bool>>;
    // Both kinds of preset show the same five entries; for a branded one the last three are
    // disabled, not removed.
    EXPECT_EQ(built(menu_defs::presetItemContextMenu(), {.preset = branded}),
              (Entries{{"Apply to Filmstrip", true}, {"Export", true}, {"Rename", false}, {"Rewrite", false}, {"Delete", false}}));
    EXPECT_EQ(built(menu_defs::presetItemContextMenu(), {.preset = user}),
              (Entries{{"Apply to Filmstrip", true}, {"Export", true}, {"Rename", true}, {"Rewrite", true}, {"Delete", true}}));
    // The argument is present but holds an empty string, and Export still has to be disabled.
    EXPECT_FALSE(enabledEntry(built(menu_defs::presetItemContextMenu(), {.preset = std::string()}), "Export"));
}

TEST_F(EditorMenus, TheMenuBarShowsWhatAppliesToEachWorkspace) {
    QMenuBar bar;
    for (const menu::MenuDefinition& definition : {menu_defs::editMenu(), menu_defs::mainViewMenu(), menu_defs::toolsMenu()}) {
        // Each menu is added once. The cases below change the state and refresh the commands, and
        // the same actions have to follow.
        menu::addMenuBarMenu(&bar, definition);
    }
    std::vector<std::string> titles;
    for (const QAction* action : bar.actions()) titles.push_back(action->text().toStdString());
    EXPECT_EQ(titles, (std::vector<std::string>{"Edit", "View", "Tools"}));
    // The indexes follow the order in which the definitions were added above.
    const QMenu& edit = *bar.actions()[0]->menu();
    const QMenu& view = *bar.actions()[1]->menu();
    const QMenu& tools = *bar.actions()[2]->menu();

    // The two status bar flags differ in the last two rows to show which one the entry reads. In
    // the second, browser false and editor true give "Show Status Bar" in the browser; in the
    // third, browser true and editor false give it in the editor. The labels name what a click
    // would do, so a square grid offers "Proportional Grid".
    struct Case {
        const char* workspace;
        bool square, browserStatusBar, editorStatusBar;
        std::vector<std::string> view, edit;
    } const cases[]{
        {workspaces::browser, false, true, true,
         {"Refresh", "Square Grid", "Show Thumbnail Info", "Hide Status Bar", "Large Thumbnails (greyed)", "Show Tooltips",
          "Show Metadata (greyed)"},
         {"Select All", "Invert Selection"}},
        {workspaces::browser, true, false, true,
         {"Refresh", "Proportional Grid", "Show Thumbnail Info", "Show Status Bar", "Large Thumbnails (greyed)",
          "Show Tooltips", "Show Metadata (greyed)"},
         {"Select All", "Invert Selection"}},
        {workspaces::editor, false, true, false,
         {"Show Thumbnail Info (greyed)", "Show Status Bar", "Large Thumbnails", "Show Tooltips", "Show Metadata (greyed)"},
         {"Select All (greyed)", "Invert Selection (greyed)"}},
    };
    for (const Case& c : cases) {
        ui().workspace = c.workspace;
        ui().browser.grid.square = c.square;
        ui().browser.panels.statusBar = c.browserStatusBar;
        ui().editor.panels.statusBar = c.editorStatusBar;
        // The fields above are written directly, so the actions' texts and states are brought up
        // to date by this call before they are read.
        manager().updateCommandStates();
        EXPECT_EQ(shownTexts(view), c.view) << c.workspace;
        EXPECT_EQ(shownTexts(edit), c.edit) << c.workspace;
    }
    // The UI state outlives the test, and EditorCommandsTest::SetUp resets the editor's panels but
    // not the browser's fields, so they are put back here.
    ui().browser.grid.square = false;
    ui().browser.panels.statusBar = true;
    ui().editor.panels.statusBar = true;

    // On macOS, Qt uses the role to decide which actions move to the application menu, so a wrong
    // role would misplace an entry there.
    std::vector<std::pair<std::string, QAction::MenuRole>> roles;
    for (const QAction* action : tools.actions()) roles.emplace_back(action->text().toStdString(), action->menuRole());
    EXPECT_EQ(roles, (std::vector<std::pair<std::string, QAction::MenuRole>>{
                         {"Preferences", QAction::PreferencesRole},
                         {"Update Film Profiles", QAction::ApplicationSpecificRole},
                         {"Check for Updates", QAction::ApplicationSpecificRole}}));
}

TEST_F(EditorMenus, ShowTooltipsFlipsTheSwitchWithoutAPublication) {
    QMenuBar bar;
    const QMenu* view = menu::addMenuBarMenu(&bar, menu_defs::mainViewMenu());
    QAction* tooltips = nullptr;
    for (QAction* action : view->actions()) {
        if (action->text() == QStringLiteral("Show Tooltips")) tooltips = action;
    }
    ASSERT_NE(tooltips, nullptr);
    // A reference into the live settings, so it shows the new value after each trigger.
    bool& on = Settings::instance().ui.settings.tooltips;
    on = true;
    int publications = 0;
    // The count is expected to stay at zero, so subscribing must not deliver a state by itself
    // either.
    rx::Disposable listening = UIStateStore::instance().uiStateSubject().subscribe([&](const UIState&) { ++publications; });
    tooltips->trigger();
    // Runs the deferred work before the checks, so that a publication posted late would be counted
    // too.
    runPosted();
    EXPECT_FALSE(on);
    EXPECT_FALSE(tooltips->isChecked());
    // The second trigger covers the way back and leaves the setting on, as the test set it.
    tooltips->trigger();
    runPosted();
    EXPECT_TRUE(on);
    EXPECT_TRUE(tooltips->isChecked());
    EXPECT_EQ(publications, 0);
}
