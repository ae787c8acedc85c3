// Buttons, receivers and menu actions bound to a command: tooltips with the hotkey text, which
// buttons run the command, the enabled state and visibility a refresh gives them, and controls that
// are destroyed while the command lives on.
#include "commands/Command.h"
#include "commands/CommandManager.h"
#include "ui/widgets/MenuAction.h"

#include "CommandsTestSupport.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace lumivant;

namespace {

using enum HotkeyModifier;

// Members are destroyed in reverse order, so the window and the buttons it owns go while the
// manager and its commands still exist.
class CommandBinding : public ::testing::Test, protected test::WithCommandsApplication {
protected:
    void SetUp() override {
        manager = test::emptyCommandManager();
        // A layout constructed with a widget installs itself there and is owned by it; button()
        // relies on it being in place.
        new QVBoxLayout(&window);
    }
    // The window owns the button, so tests keep plain pointers and need not delete it.
    template <class Button> Button* button(const QString& text = QStringLiteral("button")) {
        auto* created = new Button(&window);
        created->setText(text);
        window.layout()->addWidget(created);
        return created;
    }
    commands::Command& add(commands::CommandInfo info) {
        // Replaces whatever action the caller gave with one that records its arguments, so the
        // size of runs is the number of executions.
        info.action = [this](const CommandArgs& args) { runs.push_back(args); };
        return manager->registry().add(std::move(info));
    }
    void click(QAbstractButton* target) {
        window.show();
        QTest::mouseClick(target, Qt::LeftButton);
        // A click only queues the run; without this turn of the event loop runs would still hold
        // the old count.
        QApplication::processEvents();
    }

    std::unique_ptr<CommandManager> manager;
    QWidget window;
    std::vector<CommandArgs> runs;
};

TEST_F(CommandBinding, TooltipsCarryTheHotkeyText) {
    // The hotkey goes in brackets after the tooltip. A hotkey with modifiers but key 0 adds
    // nothing, as does an empty one, while an empty tooltip with a real hotkey still yields "
    // (Ctrl+Z)", leading space included.
    const struct {
        const char* tooltip;
        Hotkey hotkey;
        const char* expected;
    } cases[] = {
        {"Undo Last Edits", {{Ctrl}, Qt::Key_Z}, "Undo Last Edits (Ctrl+Z)"},
        {"Redo", {{Ctrl, Shift}, Qt::Key_Z}, "Redo (Ctrl+Shift+Z)"},
        {"Settings", {}, "Settings"},
        {"Modifiers only", {{Ctrl}, 0}, "Modifiers only"},
        {"", {{Ctrl}, Qt::Key_Z}, " (Ctrl+Z)"},
    };
    int row = 0;
    for (const auto& c : cases) {
        // The rows share one manager, so each gets its own key: ck.test.Tooltip0, ck.test.Tooltip1
        // and so on.
        const std::string key = "ck.test.Tooltip" + std::to_string(row++);
        add({.key = key, .tooltip = c.tooltip, .hotkey = c.hotkey});
        auto* target = button<QPushButton>();
        // An earlier text shows that binding replaces the tooltip and does not append to it.
        target->setToolTip(QStringLiteral("before"));
        manager->addControl(key, target);
        EXPECT_EQ(target->toolTip().toStdString(), c.expected);
    }
}

TEST_F(CommandBinding, PushButtonsAndCheckBoxesRunItOtherButtonsOnlyFollowIt) {
    auto& command = add({.key = "ck.test.Click", .title = "Apply", .titleAsButtonText = true, .tooltip = "Apply it"});
    auto* push = button<QPushButton>();
    auto* check = button<QCheckBox>();
    auto* tool = button<QToolButton>(QStringLiteral("tool"));
    // The list needs its type spelled out, because the three pointers have different types and no
    // common one could be deduced.
    for (QAbstractButton* target : std::initializer_list<QAbstractButton*>{push, check, tool}) {
        command.addButton(target);
    }
    EXPECT_EQ(push->text(), QStringLiteral("Apply"));
    EXPECT_EQ(check->text(), QStringLiteral("Apply"));
    EXPECT_EQ(tool->text(), QStringLiteral("tool")) << "only push buttons and check boxes take the title";
    EXPECT_EQ(tool->toolTip(), QStringLiteral("Apply it"));

    click(push);
    click(check);
    // One run for each of the two clicks, so the check box counts as a button that runs the
    // command too.
    EXPECT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs.front(), CommandArgs{}) << "a click runs with empty arguments";
    click(tool);
    EXPECT_EQ(runs.size(), 2u) << "a tool button does not run the command";

    command.setEnabled(false);
    EXPECT_FALSE(tool->isEnabled()) << "but it follows the enabled state";
    click(push);
    EXPECT_EQ(runs.size(), 2u) << "a disabled button emits no click";
}

TEST_F(CommandBinding, HideWhenDisabledShowsOnlyFromTheNextSetEnabled) {
    auto& command = add({.key = "ck.test.Hide", .initiallyEnabled = false, .hideWhenDisabled = true});
    auto* target = button<QPushButton>();
    auto* action = new QAction(&window);
    command.addButton(target);
    command.addAction(action);
    EXPECT_FALSE(target->isEnabled());
    // The window is not shown in this test, so isVisible() would be false for the button in any
    // case; isHidden() tells whether it was hidden itself.
    EXPECT_FALSE(target->isHidden()) << "binding does not touch the visibility";
    EXPECT_TRUE(action->isVisible());

    // The command is already disabled, so this call changes no state, yet it must still hide the
    // controls. Skipping a call whose value is unchanged would break that.
    command.setEnabled(false);
    EXPECT_TRUE(target->isHidden());
    EXPECT_FALSE(action->isVisible());
    command.setEnabled(true);
    EXPECT_FALSE(target->isHidden());
    EXPECT_TRUE(target->isEnabled());
    EXPECT_TRUE(action->isVisible());
    EXPECT_TRUE(action->isEnabled());
}

TEST_F(CommandBinding, ADestroyedButtonIsLeftOutOfLaterRefreshes) {
    auto& command = add({.key = "ck.test.Gone", .isEnabled = [] { return false; }});
    auto* kept = button<QPushButton>();
    auto* deleted = button<QPushButton>();
    command.addButton(kept);
    command.addButton(deleted);
    // The command still lists this button when it is destroyed. The refresh that follows has to
    // drop it and still reach the other one.
    delete deleted;
    manager->updateCommandStates();
    EXPECT_FALSE(kept->isEnabled());
    ASSERT_EQ(command.buttons().size(), 1u);
    EXPECT_EQ(command.buttons().front().data(), kept);
}

TEST_F(CommandBinding, AReceiverSlotHearsEveryRunAfterTheAction) {
    auto& command = add({.key = "ck.test.Receiver"});
    auto* receiver = button<QCheckBox>();
    // Without a button only the slot is connected; with a button and no slot only the button.
    manager->addControl("ck.test.Receiver", nullptr, receiver, SLOT(toggle()));
    auto* bound = button<QPushButton>();
    bound->setToolTip(QStringLiteral("before"));
    // With a null receiver the slot text goes unused. The count of 1 below is this button, as the
    // earlier call passed none.
    manager->addControl("ck.test.Receiver", bound, nullptr, SLOT(toggle()));
    EXPECT_EQ(command.buttons().size(), 1u);
    // The command has neither tooltip nor hotkey, so binding leaves the text empty instead of
    // keeping "before".
    EXPECT_EQ(bound->toolTip(), QString());

    command.execute(CommandArgs{});
    // Running is deferred, slot included: the box is still unchecked here and changes in the next
    // turn. toggle() also shows that the slot ran once, since a second call would uncheck it
    // again.
    EXPECT_FALSE(receiver->isChecked());
    QApplication::processEvents();
    EXPECT_TRUE(receiver->isChecked());
    EXPECT_EQ(runs.size(), 1u);
}

TEST_F(CommandBinding, MenuActionsCarryTheirArgumentsAndLeaveTheirCommandWhenDestroyed) {
    // The rule says disabled from the start, but the actions below still trigger, because it is
    // not applied to them until updateCommandStates() is called.
    auto& command = add({.key = "ck.test.Menu", .title = "Open in Editor", .isEnabled = [] { return false; }});
    const CommandArgs args{.item = std::string("/a.jpg"), .project = std::string("p1")};

    MenuAction bare(&command, nullptr);
    EXPECT_EQ(bare.text(), QStringLiteral("Open in Editor"));
    EXPECT_EQ(bare.args(), CommandArgs{});
    EXPECT_TRUE(command.actions().empty()) << "registered by its creator, not by itself";

    // Created without a parent, so the unique_ptr is the owner, and resetting it is how the test
    // destroys a registered action.
    std::unique_ptr<MenuAction> first(manager->createMenuAction("ck.test.Menu", args));
    std::unique_ptr<MenuAction> second(manager->createMenuAction("ck.test.Menu", CommandArgs{}));
    auto* plain = new QAction(&window);
    command.addAction(plain);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->parent(), nullptr);
    EXPECT_EQ(command.actions().size(), 3u);

    first->trigger();
    plain->trigger();
    QApplication::processEvents();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0], args);
    EXPECT_EQ(runs[1], CommandArgs{}) << "an action that is no MenuAction runs with empty arguments";

    MenuAction* const remaining = second.get();
    // Destroying the action is enough to take it out of the command: the count drops from 3 to 2
    // with no call to removeAction().
    first.reset();
    ASSERT_EQ(command.actions().size(), 2u);
    manager->updateCommandStates();
    EXPECT_FALSE(remaining->isEnabled());
    EXPECT_FALSE(plain->isEnabled());
    command.removeAction(plain);
    // The second removal finds nothing and must leave the other action in place.
    command.removeAction(plain);
    ASSERT_EQ(command.actions().size(), 1u);
    EXPECT_EQ(command.actions().front().data(), remaining);
}

TEST_F(CommandBinding, AControlDestroyedDuringARefreshIsSkipped) {
    auto& command = add({.key = "ck.test.Reentrant"});
    // Created first, and so ahead of the other in the command's list, which puts the deletion
    // before the refresh reaches the second action.
    std::unique_ptr<MenuAction> first(manager->createMenuAction("ck.test.Reentrant", CommandArgs{}));
    MenuAction* second = manager->createMenuAction("ck.test.Reentrant", CommandArgs{});
    // Switching the first action takes the second with it, in the middle of the refresh.
    QObject::connect(first.get(), &QAction::changed, [&second] {
        delete second;
        // Cleared so that a further changed signal deletes a null pointer, which does nothing, and
        // so the test can see that the handler ran.
        second = nullptr;
    });
    command.setEnabled(false);
    EXPECT_EQ(second, nullptr);
    EXPECT_FALSE(first->isEnabled());
    ASSERT_EQ(command.actions().size(), 1u);
    EXPECT_EQ(command.actions().front().data(), first.get());
}

} // namespace
