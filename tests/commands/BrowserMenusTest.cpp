// The browser's context menus over the application's services and the browser command table: the
// entries each shows, enables and checks for what was clicked, in folder and project mode, and what
// the picked entries do; the folder tree row opens its menu on a right click.
#include "commands/handlers/BrowserMenus.h"

#include "app/UIStateStore.h"
#include "catalog/BrowserModel.h"
#include "catalog/CatalogRepository.h"
#include "catalog/DirTreeEntry.h"
#include "commands/CommandKeys.h"
#include "commands/Menu.h"
#include "commands/MenuBuilder.h"
#include "commands/handlers/BrowserCommandTable.h"
#include "session/EditorSession.h"

#include "../catalog/BrowserTestSupport.h"
#include "CommandsTestSupport.h"
#include "MenuTestSupport.h"
#include "support/TestEnvironment.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace lumivant;
namespace fs = std::filesystem;

namespace {

// The menus run the application-wide manager's commands: the browser table, installed once.
CommandManager& browserCommands() {
    // The initializer runs once, on the first call. The application is made first, then the
    // browser table is installed before instance() is asked for, and finally the table list is
    // emptied so that later users of installTables() do not inherit it. Moving the instance() call
    // outside the two installTables() calls would break the pairing of manager and table.
    static CommandManager* const manager = [] {
        test::commandsApplication();
        CommandContainer::installTables(commands::addBrowserCommandsTo);
        CommandManager* made = &CommandManager::instance();
        CommandContainer::installTables({});
        return made;
    }();
    return *manager;
}

// The defaults describe an enabled, unchecked entry, so an expected value such as {"Rename", true}
// can leave out the check mark.
struct Shown {
    std::string text;
    bool enabled = true;
    bool checked = false;
    bool operator==(const Shown&) const = default;
};

using test::describe;

// Separators are left out, so an index into the result counts real entries: in the folder menu, 4
// is "Show Hidden Folders" however many lines stand between.
std::vector<Shown> shown(const QMenu* menu) {
    std::vector<Shown> entries;
    for (const QAction* action : menu->actions()) {
        if (!action->isSeparator()) {
            entries.push_back({action->text().toStdString(), action->isEnabled(), action->isChecked()});
        }
    }
    return entries;
}

// Matches an action's own text or the title of its submenu, and returns the first hit or null. The
// text is compared raw, so a project called "R&D" has to be looked up as "R&&D".
QAction* actionNamed(const QMenu* menu, const std::string& text) {
    for (QAction* action : menu->actions()) {
        if (action->text().toStdString() == text) {
            return action;
        }
        if (action->menu() != nullptr && action->menu()->title().toStdString() == text) {
            return action;
        }
    }
    return nullptr;
}

// Null both when no entry has the title and when the entry found opens no submenu.
QMenu* subMenu(const QMenu* menu, const std::string& title) {
    QAction* action = actionNamed(menu, title);
    return action != nullptr ? action->menu() : nullptr;
}

// The tests work on the application's singletons, not on copies, so whatever one test changes is
// still there for the next. The constructor therefore puts the state back to a folder view of this
// test's own directory.
class BrowserMenusTest : public ::testing::Test, protected test::WithCommandsApplication {
protected:
    BrowserMenusTest() {
        browserCommands();
        model(); // made first: a new model puts the first-start folders in place
        // Projects left in the shared catalog by an earlier test would otherwise appear under "Add
        // To Project", which some tests expect to be missing or to hold an exact list.
        for (const ProjectSummary& project : catalog().listProjects()) {
            catalog().deleteProject(project.id);
        }
        ui().workspace = workspaces::browser;
        ui().browser.panels.function = ui().browser.panels.functionSaved = panels::functionFolders;
        ui().browser.projects.selectedId.clear();
        ui().browser.directory.current = dir.string();
        ui().browser.directory.foldersMode = folder_modes::all;
        ui().browser.directory.favorites.clear();
        EditorSession::instance().clearCopiedEdits();
        // Refreshed after the UI state is set, so the model reads the new folder; the selection is
        // cleared last.
        model().refresh();
        model().clearSelection();
    }

    static UIState& ui() { return UIStateStore::instance().state(); }
    static const CatalogRepository& catalog() { return CatalogRepository::instance(); }
    static BrowserModel& model() { return BrowserModel::instance(); }

    // The menu as the user meets it: the command states refreshed first.
    std::unique_ptr<Menu> build(const menu::MenuDefinition& definition, const menu::MenuContext& context) {
        // A test may have changed the workspace, selection or copied edits since the last refresh,
        // and the entries without a rule of their own take their enabled state from the commands.
        browserCommands().updateCommandStates();
        // The menu is handed the owner widget and also held by a unique_ptr. The pointer is a
        // local of the test, so it goes before the fixture's owner, and a QObject deleted first
        // leaves its parent's child list, so it is not deleted twice.
        return std::unique_ptr<Menu>(menu::buildMenu(&owner, definition, context));
    }

    static void pick(QAction* action) {
        // A failed ASSERT returns from pick() alone; the calling test carries on to its own
        // checks.
        ASSERT_NE(action, nullptr);
        action->trigger();
        QApplication::processEvents(); // the command runs on the next turn
    }

    // A project of the images, shown in the projects panel; its entry ids.
    std::vector<std::string> showProject(const std::string& name, const std::vector<fs::path>& images) {
        // The returned ids are the project's entry ids, and the tests take them in the order of
        // the images: entries[1] belongs to images[1].
        std::vector<std::string> entryIds;
        for (const fs::path& path : images) {
            entryIds.push_back(catalog().getOrCreateEntryId(path.string()));
        }
        const std::string id = catalog().createProject(name);
        const std::vector<std::string> entries = catalog().addEntriesToProject(id, entryIds, false);
        ui().browser.panels.function = ui().browser.panels.functionSaved = panels::functionProjects;
        ui().browser.projects.selectedId = id;
        // The model has to be refreshed after the panel and project are switched, or selecting the
        // returned entry ids would meet the old folder view.
        model().refresh();
        return entries;
    }

    fs::path dir = test::makeTempDir("lumivant-browser-menus");
    QWidget owner;
};

} // namespace

TEST_F(BrowserMenusTest, OneImageMenuInAFolder) {
    const fs::path a = test::makeFile(dir / "a.png"), b = test::makeFile(dir / "b.png");
    model().setSelection({a.string(), b.string()});
    // Two images are selected but the menu is the one for a single item, which lets the test tell
    // the clicked image from the selection.
    const menu::MenuContext plain{.item = a.string(), .count = 2};

    auto menu = build(menu_defs::browserItemSingleContextMenu(), plain);
    EXPECT_EQ(describe(menu.get()),
              (std::vector<std::string>{"Edit", "Copy Edits", "Paste Edits", "Clear Edits", "-", "Export", "-",
                                        "Add to New Project", "-", "[Set Rating]", "-", "Select All",
                                        "Invert Selection", "Refresh", "Reveal in Finder"}))
        << "no projects: no \"Add To Project\"; no project entries outside a project";
    EXPECT_FALSE(actionNamed(menu.get(), "Copy Edits")->isEnabled()) << "the image has no stored edit";
    EXPECT_FALSE(actionNamed(menu.get(), "Paste Edits")->isEnabled()) << "nothing copied yet";
    EXPECT_EQ(describe(subMenu(menu.get(), "Set Rating")),
              (std::vector<std::string>{"★", "★★", "★★★", "★★★★", "★★★★★", "Reset Rating"}));

    // The rating goes to the clicked image only.
    pick(actionNamed(subMenu(menu.get(), "Set Rating"), "★★★★"));
    // The ratings come back in the order of the paths asked for: four stars on a gives 4, and b,
    // which was selected but not clicked, stays at 0.
    EXPECT_EQ(catalog().ratingsByPath({a.string(), b.string()}), (std::vector<std::int32_t>{4, 0}));

    EditSettings edit;
    edit.lum_raw.tone.exposure.value = 1.5f;
    // Copied straight into the session, so "Paste Edits" has something to paste without "Copy
    // Edits" having been run.
    EditorSession::instance().copyEditSettings(edit);
    // Differs from the plain context just in flags = 1, and "Copy Edits" is now enabled although
    // nothing has been stored for the image: that entry goes by the context handed in. "Paste
    // Edits" follows the session's copied edit.
    menu = build(menu_defs::browserItemSingleContextMenu(), {.item = a.string(), .flags = 1, .count = 2});
    EXPECT_TRUE(actionNamed(menu.get(), "Copy Edits")->isEnabled());
    EXPECT_TRUE(actionNamed(menu.get(), "Paste Edits")->isEnabled());
    pick(actionNamed(menu.get(), "Paste Edits"));
    // The pasted exposure is read from the catalog, which shows that the command stored it under
    // the image's entry and did not merely change something in memory.
    const std::optional<CatalogEntry> entry = catalog().findEntryByPath(a.string());
    ASSERT_TRUE(entry);
    EXPECT_EQ(catalog().loadEntryEdit(entry->entryId)->lum_raw.tone.exposure.value, 1.5f);
}

TEST_F(BrowserMenusTest, AddToProjectListsEveryProjectAndDisablesTheOneShown) {
    const fs::path a = test::makeFile(dir / "a.png"), b = test::makeFile(dir / "b.png");
    // The ampersand is deliberate: Qt reads a single one in an action text as a mnemonic marker,
    // so the menu must double it to "R&&D" for "R&D" to be displayed.
    const std::string rd = catalog().createProject("R&D");
    auto menu = build(menu_defs::browserItemSingleContextMenu(), {.item = b.string(), .count = 1});
    QMenu* add = subMenu(menu.get(), "Add To Project");
    ASSERT_NE(add, nullptr);
    // Exactly one entry, because the constructor removed the projects of earlier tests.
    ASSERT_EQ(add->actions().size(), 1);
    EXPECT_EQ(add->actions()[0]->text(), "R&&D");
    EXPECT_EQ(add->actions()[0]->iconText(), "R&D") << "the ampersand shows, no mnemonic";
    EXPECT_TRUE(add->actions()[0]->isEnabled());
    pick(add->actions()[0]);
    EXPECT_EQ(catalog().countProjectEntries(rd), 1);

    // From inside a project: its own entry is disabled, the other enabled, the selection added.
    const std::vector<std::string> entries = showProject("Trip", {a, b});
    // In project mode a selection holds entry ids, where folder mode uses paths. entries[1] is the
    // entry of b.
    model().setSelection({entries[1]});
    menu = build(menu_defs::browserItemMultiContextMenu(), {.item = b.string(), .entry = entries[1], .count = 1});
    add = subMenu(menu.get(), "Add To Project");
    ASSERT_NE(add, nullptr);
    std::vector<Shown> listed = shown(add);
    // Sorted by text because the order of the submenu is not under test; "R&&D" then comes before
    // "Trip".
    std::sort(listed.begin(), listed.end(), [](const Shown& x, const Shown& y) { return x.text < y.text; });
    EXPECT_EQ(listed, (std::vector<Shown>{{"R&&D", true}, {"Trip", false}}));
    pick(actionNamed(add, "R&&D"));
    // The first pick already put b into this project, and the selection added now is b again, so a
    // count of 2 shows that the same image gets a second entry and is not merged with the first.
    EXPECT_EQ(catalog().countProjectEntries(rd), 2);
    for (const CatalogItem& item : catalog().listProjectEntries(rd)) {
        EXPECT_NE(item.path.find('/'), std::string::npos) << "an image path, not an entry id";
    }
}

TEST_F(BrowserMenusTest, ProjectEntriesOfTheOneAndTheMultiMenu) {
    // The fourth image lies in a subfolder, so that revealing it has to change the current folder.
    const fs::path a = test::makeFile(dir / "a.png"), b = test::makeFile(dir / "b.png"),
                   c = test::makeFile(dir / "c.png"), d = test::makeFile(dir / "sub" / "d.png");
    // Passing d first fixes the ids used below: entries[0] is d, [1] is a, [2] is b and [3] is c.
    const std::vector<std::string> entries = showProject("Shown", {d, a, b, c});
    ASSERT_EQ(entries.size(), 4u);

    auto one = build(menu_defs::browserItemSingleContextMenu(), {.item = a.string(), .entry = entries[1], .count = 1});
    const std::vector<std::string> lines = describe(one.get());
    // Compares just the last three lines, since the part above them depends on entries that other
    // tests cover.
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
              (std::vector<std::string>{"Reveal in Finder", "Reveal in Browser", "Relink Image"}));
    EXPECT_TRUE(actionNamed(one.get(), "Remove from Project")->isEnabled());
    pick(actionNamed(one.get(), "Remove from Project"));
    EXPECT_EQ(catalog().countProjectEntries(ui().browser.projects.selectedId), 3);

    // The removed entry has to leave the model before the remaining three are selected.
    model().refresh();
    model().setSelection({entries[0], entries[2], entries[3]});
    // The click is on b while the selection starts with d, so the two can be told apart when
    // "Reveal in Browser" runs. The count of 3 is what the entry texts repeat.
    auto many = build(menu_defs::browserItemMultiContextMenu(), {.item = b.string(), .entry = entries[2], .count = 3});
    EXPECT_EQ(describe(many.get()),
              (std::vector<std::string>{"Edit", "Paste Edits to 3 Images", "Clear Edits for 3 Images", "-", "Export",
                                        "-", "[Add To Project]", "Remove 3 Images from Project",
                                        "Add 3 Images to New Project", "-", "[Set Rating]", "-", "Select All",
                                        "Invert Selection", "Refresh", "Reveal in Browser"}));
    // The constructor cleared the copied edits and nothing has been copied since.
    EXPECT_FALSE(actionNamed(many.get(), "Paste Edits to 3 Images")->isEnabled());
    EXPECT_TRUE(actionNamed(many.get(), "Remove 3 Images from Project")->isEnabled());

    // "Reveal in Browser" shows the first selected image, not the clicked one.
    pick(actionNamed(many.get(), "Reveal in Browser"));
    EXPECT_EQ(ui().browser.panels.function, panels::functionFolders);
    EXPECT_EQ(ui().browser.directory.current, (dir / "sub").string());
    // Revealing switches to folder mode, so the selection is now the path of d and no longer its
    // entry id.
    EXPECT_EQ(model().selectedItems(), (std::vector<std::string>{d.string()}));

    // The reveal left the browser in folder mode; the project panel and the selection of entry ids
    // have to be restored before the removal can be tried.
    ui().browser.panels.function = ui().browser.panels.functionSaved = panels::functionProjects;
    model().refresh();
    model().setSelection({entries[0], entries[2], entries[3]});
    many = build(menu_defs::browserItemMultiContextMenu(), {.item = b.string(), .entry = entries[2], .count = 3});
    pick(actionNamed(many.get(), "Remove 3 Images from Project"));
    // Four entries, less the one removed through the single menu, less these three, leaves 0.
    EXPECT_EQ(catalog().countProjectEntries(ui().browser.projects.selectedId), 0);

    // In a folder none of the project entries shows.
    ui().browser.panels.function = ui().browser.panels.functionSaved = panels::functionFolders;
    model().refresh();
    model().setSelection({a.string(), b.string()});
    many = build(menu_defs::browserItemMultiContextMenu(), {.item = a.string(), .count = 2});
    // The text is built from the count, so with two images the entry would read "Remove 2 Images
    // from Project" if it were there.
    EXPECT_EQ(actionNamed(many.get(), "Remove 2 Images from Project"), nullptr);
    EXPECT_EQ(actionNamed(many.get(), "Reveal in Browser"), nullptr);
    one = build(menu_defs::browserItemSingleContextMenu(), {.item = a.string(), .count = 2});
    for (const char* text : {"Remove from Project", "Reveal in Browser", "Relink Image"}) {
        EXPECT_EQ(actionNamed(one.get(), text), nullptr) << text;
    }
}

TEST_F(BrowserMenusTest, ProjectMenuNeedsImagesToEditOrExport) {
    const fs::path a = test::makeFile(dir / "a.png");
    const std::string empty = catalog().createProject("Empty");
    const std::string full = catalog().createProject("Full");
    catalog().addEntriesToProject(full, {catalog().getOrCreateEntryId(a.string())}, false);
    const std::vector<Shown> enabledAll{
        {"Edit Project", true}, {"Export", true}, {"Rename", true}, {"Clone", true}, {"Delete", true}};
    std::vector<Shown> emptyShown = enabledAll;
    // Positions 0 and 1 are "Edit Project" and "Export", the two entries that need at least one
    // image in the project.
    emptyShown[0].enabled = emptyShown[1].enabled = false;
    // The temporary menu lives until the end of the full expression, and shown() copies its texts
    // and states, so nothing refers to it afterwards.
    EXPECT_EQ(shown(build(menu_defs::projectItemContextMenu(), {.project = empty}).get()), emptyShown);
    EXPECT_EQ(shown(build(menu_defs::projectItemContextMenu(), {.project = full}).get()), enabledAll);
    // The workspace is the one thing changed for the same full project. build() refreshes the
    // command states, so position 2, "Rename", turns disabled.
    ui().workspace = workspaces::editor;
    const std::vector<Shown> inEditor = shown(build(menu_defs::projectItemContextMenu(), {.project = full}).get());
    EXPECT_EQ(inEditor[2], (Shown{"Rename", false})) << "the entries without a rule follow their commands";
}

TEST_F(BrowserMenusTest, FolderMenusActOnTheirFolder) {
    const std::string favourite = (dir / "fav").string(), other = (dir / "other").string();
    fs::create_directories(favourite);
    fs::create_directories(other);
    ui().browser.directory.favorites = {favourite};
    ui().browser.directory.hiddenFolders = false;

    // The folder tree's row opens the menu for its folder.
    DirTreeEntry::setContextMenu(menu_defs::dirTreeContextMenu);
    std::vector<std::vector<Shown>> seen;
    std::string pickText;
    // The row's menu holds up the test body while it is open, so a timer answers it from the event
    // loop: every 10 ms it looks for a popup, records the entries, triggers the wanted one and
    // closes the menu.
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // No menu is open yet, or the last one has closed; the next tick looks again.
        if (popup == nullptr) {
            return;
        }
        // Recorded before the pick, so the entry shows the menu as it opened and not as the
        // command left it.
        seen.push_back(shown(popup));
        if (QAction* chosen = actionNamed(popup, pickText)) {
            chosen->trigger();
        }
        popup->close();
    });
    answer.start();
    const auto rightClick = [&](const std::string& folder, const std::string& text) {
        // This way in does not pass through build(), so the command states have to be refreshed
        // here.
        browserCommands().updateCommandStates();
        pickText = text;
        DirTreeEntry row(folder, 1);
        row.show();
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), row.mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(&row, &event);
        // Runs the picked command, which waits for a turn of the event loop, before the caller
        // checks its effect.
        QApplication::processEvents();
    };

    // The order matters: this pick turns hidden folders on, and the second menu is then expected
    // to show that entry checked.
    rightClick(other, "Show Hidden Folders");
    rightClick(favourite, "Remove from Favorites");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (std::vector<Shown>{{"Export", true},
                                           {"Add to Favorites", true},
                                           {"Remove from Favorites", false},
                                           {"Refresh", true},
                                           {"Show Hidden Folders", true, false},
                                           {"Reveal in Finder", true}}));
    // The positions are those listed for the first menu: 1 adds, 2 removes, 4 is the hidden
    // folders toggle. For a folder that is already a favourite the first two swap their enabled
    // states.
    EXPECT_EQ(seen[1][1], (Shown{"Add to Favorites", false}));
    EXPECT_EQ(seen[1][2], (Shown{"Remove from Favorites", true}));
    EXPECT_EQ(seen[1][4], (Shown{"Show Hidden Folders", true, true})) << "checked once hidden folders show";
    EXPECT_TRUE(ui().browser.directory.hiddenFolders);
    EXPECT_TRUE(ui().browser.directory.favorites.empty()) << "the favourite that is not the current folder";

    rightClick(other, "Add to Favorites");
    EXPECT_EQ(ui().browser.directory.favorites, (std::vector<std::string>{other}));
    EXPECT_EQ(ui().browser.directory.current, dir.string()) << "the current folder stays";

    // The favourite list's menu removes the favourite it was opened on.
    ui().browser.directory.foldersMode = folder_modes::favorites;
    // The menu is opened on the second of two favourites, so removing the first one, or the
    // current folder, would fail the check.
    ui().browser.directory.favorites = {favourite, other};
    auto menu = build(menu_defs::favDirContextMenu(), {.directory = other});
    EXPECT_EQ(describe(menu.get()), (std::vector<std::string>{"Export", "Remove from Favorites", "Reveal in Finder"}));
    pick(actionNamed(menu.get(), "Remove from Favorites"));
    EXPECT_EQ(ui().browser.directory.favorites, (std::vector<std::string>{favourite}));
    DirTreeEntry::setContextMenu({});
}
