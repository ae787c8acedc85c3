// The command states checked before the browser exists (the main window's first showing checks
// them, its workspaces come later) build no browser model: a browser not built yet has nothing
// selected, and building it would list the current folder before the window is painted. A fresh
// process: no earlier test, nor an earlier repeat, may have built the model.
#include "commands/Command.h"
#include "commands/CommandKeys.h"
#include "commands/CommandManager.h"
#include "commands/handlers/CommandTables.h"

#include "app/UIStateStore.h"
#include "catalog/BrowserModel.h"

#include "CommandsTestSupport.h"
#include "support/FreshProcess.h"

#include <gtest/gtest.h>

using namespace lumivant;

TEST(CommandStatesBeforeTheBrowser, BuildNoBrowserModelAndSeeNoSelection) {
    if (!test::inFreshProcess()) return;
    test::commandsApplication();
    CommandContainer::installTables(commands::addAllCommandsTo);
    CommandManager manager;
    CommandContainer::installTables({});
    UIStateStore::instance().state().workspace = workspaces::browser;

    manager.updateCommandStates();
    EXPECT_EQ(BrowserModel::built(), nullptr);
    // The rows that ask for the browser's selection, one of each predicate.
    for (const char* key : {ck::browser::clip::Copy, ck::browser::grid::Edit, ck::global::ShowMetadata}) {
        EXPECT_FALSE(manager.command(key)->isEnabled()) << key;
    }

    // Once built, the rows follow its selection.
    BrowserModel& model = BrowserModel::instance();
    EXPECT_EQ(BrowserModel::built(), &model);
    model.setSelection({"/pictures/one.jpg"});
    manager.updateCommandStates();
    EXPECT_TRUE(manager.command(ck::browser::grid::Edit)->isEnabled());
    EXPECT_TRUE(manager.command(ck::global::ShowMetadata)->isEnabled());
    model.clearSelection();
}
