// Menus built from definitions, as the user meets them: context menus for what was clicked
// (visibility, arguments merged from the context, enabled and checked rules, roles, separators,
// submenus and generated items), run modally and deleted afterwards, and menu-bar menus.
#include "commands/Command.h"
#include "commands/CommandManager.h"
#include "commands/Menu.h"
#include "commands/MenuBuilder.h"
#include "ui/widgets/MenuAction.h"

#include "CommandsTestSupport.h"
#include "MenuTestSupport.h"

#include <QMainWindow>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace lumivant;
using namespace lumivant::menu;

namespace {

// The menus call the application-wide manager.
CommandManager& appManager() {
    // The application and the empty container tables come before the manager is fetched. Both
    // steps run again on each call, and commands added earlier stay registered, as the tests add
    // first and refresh the states through a later call.
    test::commandsApplication();
    CommandContainer::installTables({});
    return CommandManager::instance();
}

// Commands run on a later turn of the event loop, so a test calls processEvents before it reads
// `runs`. The recording action captures the fixture and must not run once the fixture is gone.
// `owner` is declared after `runs` and therefore destroyed first, together with any menu still
// parented to it.
class MenuBuilding : public ::testing::Test, protected test::WithCommandsApplication {
protected:
    // A command of the application-wide manager that records the arguments of its runs.
    commands::Command& add(commands::CommandInfo info) {
        // Replaces whatever action the caller put into `info`.
        info.action = [this](const CommandArgs& args) { runs.push_back(args); };
        return appManager().registry().add(std::move(info));
    }

    std::vector<CommandArgs> runs;
    QWidget owner;
};

using test::describe;

// Returns the first action whose text is exactly equal, or null if there is none. Items sharing a
// command therefore need texts of their own to be told apart, such as "merged" and "own" below.
QAction* actionNamed(const QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions()) {
        if (action->text() == text) return action;
    }
    return nullptr;
}

MenuItem item(const std::string& key) { return MenuItem{.key = key}; }
Predicate constant(bool value) {
    return [value](const MenuContext&) { return value; };
}

// Once the popup opens inside exec(), hands it to `act`; gives up (closing it) after a second.
void whenMenuOpens(std::function<void(QMenu*)> act, int triesLeft = 200) {
    // Has to be called before exec(), which blocks in an event loop of its own; that loop fires
    // the timer. Each shot waits 5 ms and passes on one try less, so 200 tries come to about one
    // second.
    QTimer::singleShot(5, [act = std::move(act), triesLeft] {
        if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            act(popup);
        } else if (triesLeft > 0) {
            whenMenuOpens(act, triesLeft - 1);
        }
    });
}

TEST_F(MenuBuilding, CommandItemsTakeTheirArgumentsFromTheItemAndTheContext) {
    add({.key = "ck.test.menu.Args", .title = "Args"});
    const MenuContext context{.item = "/pictures/a.jpg",
                              .entry = "entry-7",
                              .project = "project-context",
                              .directory = "/pictures",
                              .count = 3};
    // The project is set both here and in the context, with different values, to show which one
    // wins.
    const CommandArgs own{.project = std::string("project-item")};
    const MenuDefinition definition{.entries = {
                                        MenuItem{.key = "ck.test.menu.Args",
                                                 .useContextArgs = true,
                                                 .args = own,
                                                 .text = [](const MenuContext&) { return QStringLiteral("merged"); }},
                                        MenuItem{.key = "ck.test.menu.Args",
                                                 .args = own,
                                                 .text = [](const MenuContext&) { return QStringLiteral("own"); }},
                                    }};
    // The menu has a parent and is also held by a unique_ptr. That works because a QObject takes
    // itself out of its parent when it is deleted, so the owner won't delete it again.
    std::unique_ptr<Menu> menu(buildMenu(&owner, definition, context));
    EXPECT_EQ(menu->parent(), &owner);
    actionNamed(menu.get(), QStringLiteral("merged"))->trigger();
    actionNamed(menu.get(), QStringLiteral("own"))->trigger();
    // trigger() only queues the commands; they run here, in the order they were triggered.
    QApplication::processEvents();
    ASSERT_EQ(runs.size(), 2u);
    // The arguments are compared as a whole, so a further field filled from the context would fail
    // too.
    EXPECT_EQ(runs[0], (CommandArgs{.item = std::string("/pictures/a.jpg"),
                                    .entry = std::string("entry-7"),
                                    .project = std::string("project-item")}))
        << "the item's own project stays, the context fills the rest";
    EXPECT_EQ(runs[1], own);
}

TEST_F(MenuBuilding, VisibilityEnabledCheckedAndTextRules) {
    // Refreshed has a predicate that says no, while Fixed has none and merely starts disabled.
    // Both items are enabled by their own rule below, and the difference shows at the next
    // refresh.
    auto& hidden = add({.key = "ck.test.menu.Hidden", .title = "Hidden"});
    auto& refreshed = add({.key = "ck.test.menu.Refreshed", .title = "Refreshed", .isEnabled = [] { return false; }});
    auto& fixed = add({.key = "ck.test.menu.Fixed", .initiallyEnabled = false, .title = "Fixed"});
    add({.key = "ck.test.menu.Plain", .initiallyEnabled = false, .title = "Plain"});
    add({.key = "ck.test.menu.Check", .title = "Check"});
    // Refreshing before the build gives Refreshed its disabled state, so an enabled action
    // afterwards can only come from the item's rule.
    appManager().updateCommandStates();

    const MenuContext context{.count = 4};
    const MenuDefinition definition{
        .entries = {
            MenuItem{.key = "ck.test.menu.Hidden", .isVisible = constant(false)},
            MenuItem{.key = "ck.test.menu.Refreshed", .isEnabled = constant(true)},
            MenuItem{.key = "ck.test.menu.Fixed", .isEnabled = constant(true)},
            item("ck.test.menu.Plain"),
            MenuItem{.key = "ck.test.menu.Check", .isChecked = constant(false)},
            MenuItem{
                .key = "ck.test.menu.Check",
                .text = [](const MenuContext& c) { return QStringLiteral("Paste Edits to %1 Images").arg(c.count); }},
        }};
    std::unique_ptr<Menu> menu(buildMenu(&owner, definition, context));
    EXPECT_EQ(describe(menu.get()),
              (std::vector<std::string>{"Refreshed", "Fixed", "Plain", "Check", "Paste Edits to 4 Images"}));
    EXPECT_TRUE(hidden.actions().empty()) << "a hidden item registers nothing with its command";

    QAction* refreshedAction = actionNamed(menu.get(), QStringLiteral("Refreshed"));
    QAction* fixedAction = actionNamed(menu.get(), QStringLiteral("Fixed"));
    QAction* checkAction = actionNamed(menu.get(), QStringLiteral("Check"));
    // At build time the item's isEnabled rule overrides the command's state; Plain has no such
    // rule and takes over that state.
    EXPECT_TRUE(refreshedAction->isEnabled());
    EXPECT_TRUE(fixedAction->isEnabled());
    EXPECT_FALSE(actionNamed(menu.get(), QStringLiteral("Plain"))->isEnabled()) << "the command's state";
    // Having an isChecked rule is what makes an action checkable, even when the rule answers
    // false. The second item of the same command has no rule and stays uncheckable.
    EXPECT_TRUE(checkAction->isCheckable());
    EXPECT_FALSE(checkAction->isChecked());
    EXPECT_FALSE(actionNamed(menu.get(), QStringLiteral("Paste Edits to 4 Images"))->isCheckable());

    // The refresh reaches actions already built, because each visible item registered its action
    // with its command. It asks Refreshed's predicate and gets false; Fixed has nothing to ask and
    // keeps the value from the build.
    appManager().updateCommandStates();
    EXPECT_FALSE(refreshedAction->isEnabled()) << "the command's next refresh wins";
    EXPECT_TRUE(fixedAction->isEnabled()) << "a command without predicate is never refreshed";
    EXPECT_EQ(refreshed.actions().size(), 1u);
    EXPECT_EQ(fixed.actions().size(), 1u);
}

TEST_F(MenuBuilding, RolesMapToQtRoles) {
    add({.key = "ck.test.menu.Role", .title = "Role"});
    const struct {
        int role;
        QAction::MenuRole expected;
    } cases[] = {
        {0, QAction::TextHeuristicRole}, // Qt's default stays
        {1, QAction::PreferencesRole},         {2, QAction::AboutRole},         {3, QAction::QuitRole},
        {4, QAction::ApplicationSpecificRole}, {9, QAction::TextHeuristicRole},
    };
    // The role is a plain number cast to MenuRole, so the table can also hold 9, which ends up
    // with the same Qt role as 0.
    for (const auto& c : cases) {
        const MenuDefinition definition{
            .entries = {MenuItem{.key = "ck.test.menu.Role", .role = static_cast<MenuRole>(c.role)}}};
        std::unique_ptr<Menu> menu(buildMenu(&owner, definition, {}));
        EXPECT_EQ(menu->actions().front()->menuRole(), c.expected) << c.role;
    }
}

TEST_F(MenuBuilding, SeparatorsSubmenusAndGeneratedItemsInPlace) {
    for (const char* key : {"ck.test.menu.A", "ck.test.menu.B", "ck.test.menu.C", "ck.test.menu.D"}) {
        // The title is what follows the prefix, so "ck.test.menu.A" becomes "A" and the expected
        // lists below stay short.
        add({.key = key, .title = std::string(key).substr(std::string("ck.test.menu.").size())});
    }
    const Generator bc = [](const MenuContext&) {
        return std::vector<MenuItem>{item("ck.test.menu.B"), item("ck.test.menu.C")};
    };
    // Returns no items, unlike the DynamicItems{} below, which has no generator at all. Both cases
    // must build without adding an entry.
    const Generator nothing = [](const MenuContext&) { return std::vector<MenuItem>{}; };
    const MenuDefinition definition{
        .entries = {
            item("ck.test.menu.A"),
            Separator{},
            MenuItem{.key = "ck.test.menu.B", .isVisible = constant(false)},
            Separator{},
            Separator{.isVisible = constant(false)},
            DynamicItems{.generator = bc},
            DynamicItems{},
            item("ck.test.menu.D"),
            SubMenu{
                .title = "Add To Project",
                .entries = {item("ck.test.menu.A"), SubMenu{.title = "Nested", .entries = {item("ck.test.menu.D")}}},
                .generator = bc},
            SubMenu{.title = "Empty", .generator = nothing},
            SubMenu{.title = "Hidden", .entries = {item("ck.test.menu.A")}, .isVisible = constant(false)},
        }};
    std::unique_ptr<Menu> menu(buildMenu(&owner, definition, {}));
    // Traced through the definition: A, a separator, the hidden B left out, a second separator,
    // the hidden separator left out, B and C from the generator, nothing from the empty
    // DynamicItems, then D and two submenus. The two separators now stand side by side and aren't
    // merged.
    EXPECT_EQ(describe(menu.get()),
              (std::vector<std::string>{"A", "-", "-", "B", "C", "D", "[Add To Project]", "[Empty]"}));

    const QMenu* sub = actionNamed(menu.get(), QStringLiteral("Add To Project"))->menu();
    EXPECT_NE(qobject_cast<const Menu*>(sub), nullptr);
    // Submenus are children of the menu that holds them, so deleting the top menu deletes the
    // whole tree.
    EXPECT_EQ(sub->parent(), menu.get());
    EXPECT_EQ(describe(sub), (std::vector<std::string>{"A", "[Nested]", "B", "C"})) << "static entries first";
    EXPECT_EQ(describe(actionNamed(sub, QStringLiteral("Nested"))->menu()), std::vector<std::string>{"D"});
    // A submenu whose generator yields nothing is still listed; only its isVisible rule removes
    // it.
    EXPECT_TRUE(actionNamed(menu.get(), QStringLiteral("Empty"))->menu()->actions().isEmpty());
}

TEST_F(MenuBuilding, ActionItemsRunAtOnceWithTheContextOfTheirMenu) {
    std::vector<std::string> seen;
    MenuContext context{.item = "/pictures/built.jpg"};
    const MenuDefinition definition{
        .entries = {
            ActionItem{.text = "Reveal in Browser",
                       .onTriggered = [&seen](const MenuContext& c) { seen.push_back(c.item.value_or("-")); }},
            ActionItem{.text = "Hidden", .isVisible = constant(false)},
            ActionItem{.text = "Off", .isEnabled = constant(false), .isChecked = constant(true)},
        }};
    std::unique_ptr<Menu> menu(buildMenu(&owner, definition, context));
    // Changed after the build on purpose: the handler must still see built.jpg, so the menu can't
    // be reading the caller's variable.
    context.item = "/pictures/changed.jpg";
    EXPECT_EQ(describe(menu.get()), (std::vector<std::string>{"Reveal in Browser", "Off"}));
    QAction* reveal = actionNamed(menu.get(), QStringLiteral("Reveal in Browser"));
    EXPECT_EQ(reveal->parent(), menu.get());
    // No processEvents follows, unlike for command items: the handler has finished when trigger()
    // returns.
    reveal->trigger();
    EXPECT_EQ(seen, std::vector<std::string>{"/pictures/built.jpg"}) << "synchronously, with the build-time context";
    // This item has no handler; only its state is checked. The isChecked rule makes it checkable
    // here too.
    QAction* off = actionNamed(menu.get(), QStringLiteral("Off"));
    EXPECT_FALSE(off->isEnabled());
    EXPECT_TRUE(off->isCheckable());
    EXPECT_TRUE(off->isChecked());
}

TEST_F(MenuBuilding, MenuBarMenusAskNoVisibilityAndTakeNoSubmenus) {
    add({.key = "ck.test.bar.Settings", .title = "Settings"});
    // Counts the calls of a predicate that would hide its item, so the test can tell a rule that
    // is ignored from one that is asked and overruled.
    int visibilityAsked = 0;
    std::vector<std::optional<std::string>> contexts;
    const Predicate countingHidden = [&visibilityAsked](const MenuContext&) {
        ++visibilityAsked;
        return false;
    };
    const MenuDefinition definition{
        .title = "Tools",
        .entries = {
            MenuItem{.key = "ck.test.bar.Settings",
                     .args = {.preset = std::string("p")},
                     .isVisible = countingHidden,
                     .text =
                         [&contexts](const MenuContext& c) {
                             // Records the context on each call. The single entry expected below
                             // means the text is computed once, while the menu is built.
                             contexts.push_back(c.item);
                             return QStringLiteral("Preferences...");
                         },
                     .role = MenuRole::Preferences},
            Separator{.isVisible = countingHidden},
            ActionItem{.text = "About", .isVisible = countingHidden},
            SubMenu{.title = "Sub", .entries = {item("ck.test.bar.Settings")}},
            DynamicItems{
                .generator = [](const MenuContext&) { return std::vector<MenuItem>{item("ck.test.bar.Settings")}; }},
        }};
    QMainWindow window;
    QMenu* menu = addMenuBarMenu(window.menuBar(), definition);
    EXPECT_EQ(menu->title(), QStringLiteral("Tools"));
    // The three entries with a hiding rule all appear, while the submenu and the generated items
    // are dropped without a trace.
    EXPECT_EQ(describe(menu), (std::vector<std::string>{"Preferences...", "-", "About"}));
    EXPECT_EQ(visibilityAsked, 0);
    EXPECT_EQ(contexts, std::vector<std::optional<std::string>>{std::nullopt}) << "an empty context";

    // Command items here are MenuActions without a parent, whereas the ActionItem's action belongs
    // to the menu. Nothing else frees the command's action, so the test deletes it at the end.
    auto* settings = qobject_cast<MenuAction*>(menu->actions().front());
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->parent(), nullptr) << "lives as long as the process";
    EXPECT_EQ(settings->menuRole(), QAction::PreferencesRole);
    EXPECT_EQ(actionNamed(menu, QStringLiteral("About"))->parent(), menu);
    // The item's own preset reaches the command, although the menu was built with an empty
    // context.
    settings->trigger();
    QApplication::processEvents();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs.front(), (CommandArgs{.preset = std::string("p")}));
    delete settings;
}

TEST_F(MenuBuilding, ExecRunsTheChosenCommandAfterwardsAndDeletesTheMenu) {
    auto& command = add({.key = "ck.test.menu.Exec", .title = "Edit"});
    const MenuDefinition definition{.entries = {item("ck.test.menu.Exec")}};
    owner.show();

    // Scheduled first, because exec() returns only after the popup has closed. Return then
    // triggers the active entry.
    whenMenuOpens([](QMenu* popup) {
        popup->setActiveAction(popup->actions().front());
        QTest::keyClick(popup, Qt::Key_Return);
    });
    exec(&owner, definition, owner.mapToGlobal(QPoint(5, 5)), MenuContext{.item = "/pictures/chosen.jpg"});
    // exec() has already returned here, so the command can't run inside the menu's own event loop.
    EXPECT_TRUE(runs.empty()) << "the command runs on the next turn of the event loop";
    QApplication::processEvents();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs.front(), CommandArgs{}) << "the item takes no context arguments unless it asks";

    // Many openings closed without a choice, so that a menu surviving its exec() would show up as
    // a child of the owner.
    for (int opening = 0; opening < 100; ++opening) {
        whenMenuOpens([](QMenu* popup) { popup->close(); });
        exec(&owner, definition, owner.mapToGlobal(QPoint(5, 5)), {});
    }
    // The checks come after another turn of the event loop, so menus may also be deleted there
    // rather than inside exec(). With the menus gone, the command holds none of their actions, and
    // the run count is still the one from the chosen entry.
    QApplication::processEvents();
    EXPECT_TRUE(owner.findChildren<QMenu*>().isEmpty());
    EXPECT_TRUE(command.actions().empty());
    EXPECT_EQ(runs.size(), 1u);
}

} // namespace
