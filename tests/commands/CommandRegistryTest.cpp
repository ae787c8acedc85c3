// The registry and the manager around it: filled once from the installed tables, looked up by
// key with a log line for unknown keys, refreshed on every UI state and edit-state publication.
#include "commands/Command.h"
#include "commands/CommandManager.h"
#include "session/EditorSession.h"
#include "ui/widgets/MenuAction.h"

#include "CommandsTestSupport.h"
#include "support/ConsoleCapture.h"

#include <QPushButton>

#include <gtest/gtest.h>

using namespace lumivant;

namespace {

// The search resumes one character after the start of each match, so overlapping matches count
// too: "aa" is found twice in "aaa".
int occurrences(const std::string& text, const std::string& line) {
    int count = 0;
    for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
        ++count;
    }
    return count;
}

} // namespace

TEST(CommandRegistry, FilledOnceFromTheInstalledTables) {
    test::commandsApplication();
    int filled = 0;
    CommandContainer::installTables([&filled](commands::CommandMap& map) {
        ++filled;
        // Three rows go in but two keys come out, because the last row reuses the first key and
        // its title wins.
        commands::addCommand(map, {.key = "ck.test.First", .title = "first"});
        commands::addCommand(map, {.key = "ck.test.Second"});
        commands::addCommand(map, {.key = "ck.test.First", .title = "replaced"});
    });
    CommandManager manager;
    // The installed function captures a local counter by reference, so it is taken out before the
    // test ends. The empty manager below also shows that nothing of it remains.
    CommandContainer::installTables({});
    EXPECT_EQ(filled, 1);
    ASSERT_EQ(manager.registry().commands().size(), 2u);
    EXPECT_EQ(manager.command("ck.test.First")->title(), "replaced") << "a later row replaces an earlier one";
    EXPECT_TRUE(test::emptyCommandManager()->registry().commands().empty());
}

TEST(CommandRegistry, UnknownKeysAreLoggedAndChangeNothing) {
    auto manager = test::emptyCommandManager();
    int runs = 0;
    manager->registry().add({.key = "ck.test.Known",
                             .hotkey = {{}, Qt::Key_K},
                             .isEnabled = [] { return true; },
                             .action = [&runs](const CommandArgs&) { ++runs; }});
    // The tooltip and the disabled state are markers: binding the button to a command could
    // overwrite them, so finding both unchanged shows that the failed addControl left the button
    // alone.
    QPushButton button;
    button.setToolTip(QStringLiteral("untouched"));
    button.setEnabled(false);

    test::ConsoleCapture console;
    EXPECT_EQ(manager->command("ck.test.Missing"), nullptr);
    EXPECT_EQ(manager->command("ck.test.Missing"), nullptr);
    manager->addControl("ck.test.Missing", &button);
    EXPECT_EQ(manager->createMenuAction("ck.test.Missing", CommandArgs{}), nullptr);
    const std::string text = console.text();
    // Four lookups fail: two command calls, addControl and createMenuAction. Each logs its own
    // line, so a repeated miss is not suppressed.
    EXPECT_EQ(occurrences(text, "*ERROR* [Commander] Command not found: ck.test.Missing"), 4) << text;
    EXPECT_EQ(occurrences(text, "*ERROR* [Commander] Unable to add control - command not found \n"), 1) << text;
    EXPECT_EQ(button.toolTip(), QStringLiteral("untouched"));
    EXPECT_FALSE(button.isEnabled());

    // The misses must not have inserted empty entries, and the known command must still refresh,
    // match its key and run.
    EXPECT_EQ(manager->registry().commands().size(), 1u);
    manager->updateCommandStates();
    EXPECT_TRUE(manager->handleKeyEvent(Qt::Key_K, QEvent::KeyPress));
    QApplication::processEvents();
    EXPECT_EQ(runs, 1);
}

TEST(CommandRegistry, UiStateAndEditSettingsPublicationsRefreshEveryPredicate) {
    auto manager = test::emptyCommandManager();
    bool allowed = false;
    int asked = 0;
    auto& guarded = manager->registry().add({.key = "ck.test.Guarded", .isEnabled = [&] {
                                                 ++asked;
                                                 return allowed;
                                             }});
    auto& alwaysOn = manager->registry().add({.key = "ck.test.On", .initiallyEnabled = true});
    auto& alwaysOff = manager->registry().add({.key = "ck.test.Off", .initiallyEnabled = false});
    QPushButton onButton;
    QPushButton offButton;
    alwaysOn.addButton(&onButton);
    alwaysOff.addButton(&offButton);
    // Adding a command does not ask its predicate, so the count is still 0 here and the command is
    // enabled although the predicate would say no.
    EXPECT_TRUE(guarded.isEnabled()) << "the initial state until the first publication";

    UIStateStore::instance().publish();
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(guarded.isEnabled());
    allowed = true;
    // The predicate's answer has changed, but nothing is re-read until a publication. This one
    // comes from the session alone, without the UI state store.
    EditorSession::instance().editSettingsSubject().onNext(EditSettings{});
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(guarded.isEnabled());
    manager->updateCommandStates();
    manager->updateCommandStates();
    // One UI state publication, one edit settings publication and two direct updates make 1 + 1 +
    // 2 = 4. The second direct update asks again although nothing changed between them.
    EXPECT_EQ(asked, 4);

    // Rows without a predicate keep their initial state through all four refreshes, and so do
    // their buttons.
    EXPECT_TRUE(alwaysOn.isEnabled());
    EXPECT_TRUE(onButton.isEnabled());
    EXPECT_FALSE(alwaysOff.isEnabled());
    EXPECT_FALSE(offButton.isEnabled());

    // The commands belong to the manager's registry, so from here on the test reads only its own
    // counter and no longer the references above.
    manager.reset();
    UIStateStore::instance().publish();
    EditorSession::instance().editSettingsSubject().onNext(EditSettings{});
    EXPECT_EQ(asked, 4) << "a destroyed manager refreshes nothing";
}
