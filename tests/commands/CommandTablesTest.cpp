// The command tables the program installs, as the manager builds its registry from them.
#include "commands/Command.h"
#include "commands/CommandKeys.h"
#include "commands/CommandManager.h"
#include "commands/handlers/CommandTables.h"

#include "CommandsTestSupport.h"
#include "support/ConsoleCapture.h"

#include <QAction>

#include <gtest/gtest.h>

using namespace lumivant;

TEST(CommandTables, RemoveEditFocusExistsToBeHeardByEveryField) {
    test::commandsApplication();
    // The order matters: the manager builds its registry from the tables installed at its
    // construction. They are emptied again afterwards so that later managers in this process do
    // not pick them up.
    CommandContainer::installTables(commands::addAllCommandsTo);
    CommandManager manager;
    CommandContainer::installTables({});
    const auto command = manager.command(ck::global::RemoveEditFocus);
    ASSERT_NE(command, nullptr);
    const commands::CommandInfo& row = command->info();
    EXPECT_TRUE(row.title.empty());
    EXPECT_TRUE(row.tooltip.empty());
    EXPECT_EQ(row.hotkey.key, 0) << "no hotkey: code and other commands run it";
    EXPECT_TRUE(row.onKeyPress);
    EXPECT_TRUE(row.onlyInLineEdit);
    EXPECT_FALSE(row.onKeyRelease);
    EXPECT_FALSE(row.ignoreInLineEdit);
    EXPECT_FALSE(row.action) << "running it only emits act()";
    // Switching the command off by hand lasts only until the next refresh, which turns it on
    // again.
    command->setEnabled(false);
    manager.updateCommandStates();
    EXPECT_TRUE(command->isEnabled()) << "always enabled";

    // A field binds its slot by the signature string; every run reaches it.
    QAction receiver;
    int heard = 0;
    // QAction emits triggered when its trigger() slot is called, so the counter shows that the
    // slot bound by name was reached.
    QObject::connect(&receiver, &QAction::triggered, [&heard] { ++heard; });
    test::ConsoleCapture console;
    // No button is given, only a receiver and its slot. An unknown key would merely be logged,
    // hence the look at the console afterwards.
    manager.addControl(ck::global::RemoveEditFocus, nullptr, &receiver, SLOT(trigger()));
    EXPECT_EQ(console.text().find("not found"), std::string::npos) << console.text();
    manager.execute(ck::global::RemoveEditFocus, CommandArgs{});
    QApplication::processEvents();
    EXPECT_EQ(heard, 1);
}
