/*
 * Feeds key events and direct execute calls to a command manager and checks which actions run,
 * when they run and what is logged. The fixture registers commands whose actions only raise a
 * counter, so a test can read the runs from references into one map. handleKeyEvent answers at
 * once whether a command took the key, while the action itself waits for the event loop. Each test
 * that checks a counter for runs therefore calls processEvents first.
 */
#include "app/Paths.h"
#include "commands/Command.h"
#include "commands/CommandManager.h"

#include <QApplication>
#include <QFile>

#include <gtest/gtest.h>

using namespace lumivant;

namespace {

class CommandManagerTest : public ::testing::Test {
protected:
    // QApplication keeps using argc and argv for as long as it lives, so both are static rather
    // than locals of this call.
    void SetUp() override {
        static int argc = 1;
        static char name[] = "command-manager-test";
        static char* argv[] = {name, nullptr};
        if (QApplication::instance() == nullptr) {
            app = std::make_unique<QApplication>(argc, argv);
        }
    }

    // A command that counts its runs.
    int& add(const std::string& key, Hotkey hotkey, bool enabled = true, bool onRelease = false) {
        // Nodes of a std::map stay where they are when others are added, so the reference held by
        // the action and the one returned remain valid after further add calls.
        auto& count = counts[key];
        manager.registry().add(commands::CommandInfo{.key = key,
                                                     .initiallyEnabled = enabled,
                                                     .onKeyPress = !onRelease,
                                                     .onKeyRelease = onRelease,
                                                     .hotkey = std::move(hotkey),
                                                     .action = [&count](const CommandArgs&) { ++count; }});
        return count;
    }

    // Declared first, so it is destroyed last, after the manager. It stays null when an
    // application already existed.
    std::unique_ptr<QApplication> app;
    CommandManager manager;
    std::map<std::string, int> counts;
};

TEST_F(CommandManagerTest, HeldModifiersMustEqualTheHotkeysSet) {
    int& undo = add("ck.test.Undo", Hotkey{{HotkeyModifier::Ctrl}, Qt::Key_Z});
    int& redo = add("ck.test.Redo", Hotkey{{HotkeyModifier::Ctrl, HotkeyModifier::Shift}, Qt::Key_Z});

    // A modifier press returns false but is remembered. The first Z meets the set {Ctrl} and runs
    // Undo; the second meets {Ctrl, Shift}, which equals only Redo's set, so each counter ends at
    // 1.
    EXPECT_FALSE(manager.handleKeyEvent(Qt::Key_Control, QEvent::KeyPress));
    EXPECT_TRUE(manager.handleKeyEvent(Qt::Key_Z, QEvent::KeyPress));
    EXPECT_FALSE(manager.handleKeyEvent(Qt::Key_Shift, QEvent::KeyPress));
    EXPECT_TRUE(manager.handleKeyEvent(Qt::Key_Z, QEvent::KeyPress));
    EXPECT_EQ(undo, 0) << "actions run on a later turn of the event loop";
    QApplication::processEvents();
    EXPECT_EQ(undo, 1);
    EXPECT_EQ(redo, 1);

    // No release events were sent, so both modifiers are still held until this call.
    manager.resetModifiers();
    EXPECT_TRUE(manager.heldModifiers().empty());
    EXPECT_FALSE(manager.handleKeyEvent(Qt::Key_Z, QEvent::KeyPress)) << "Ctrl counts as released after the reset";
}

TEST_F(CommandManagerTest, ModifierKeysOnlyChangeTheHeldSet) {
    const std::pair<int, HotkeyModifier> keys[] = {{Qt::Key_Shift, HotkeyModifier::Shift},
                                                   {Qt::Key_Control, HotkeyModifier::Ctrl},
                                                   {Qt::Key_Alt, HotkeyModifier::Alt},
                                                   {Qt::Key_Meta, HotkeyModifier::Win}};
    for (const auto& [key, modifier] : keys) {
        EXPECT_FALSE(manager.handleKeyEvent(key, QEvent::KeyPress));
        EXPECT_TRUE(manager.heldModifiers().contains(modifier));
        EXPECT_FALSE(manager.handleKeyEvent(key, QEvent::KeyRelease));
        EXPECT_FALSE(manager.heldModifiers().contains(modifier));
        EXPECT_FALSE(manager.handleKeyEvent(key, QEvent::KeyRelease)) << "releasing an unheld modifier";
        EXPECT_TRUE(manager.heldModifiers().empty());
    }
}

TEST_F(CommandManagerTest, SameHotkeyRunsEveryEnabledCommandAndLettersMatchLowerCase) {
    int& first = add("ck.test.First", Hotkey{{}, Qt::Key_Q});
    int& second = add("ck.test.Second", Hotkey{{}, Qt::Key_Q});
    int& disabled = add("ck.test.Disabled", Hotkey{{}, Qt::Key_Q}, false);
    int& onRelease = add("ck.test.Release", Hotkey{{}, Qt::Key_R}, true, true);

    // 'q' is 0x71 while Qt::Key_Q is 0x51, so the match depends on letter case being ignored. One
    // true stands for both enabled commands.
    EXPECT_TRUE(manager.handleKeyEvent('q', QEvent::KeyPress));
    EXPECT_FALSE(manager.handleKeyEvent(Qt::Key_R, QEvent::KeyPress));
    EXPECT_TRUE(manager.handleKeyEvent(Qt::Key_R, QEvent::KeyRelease));
    QApplication::processEvents();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(disabled, 0);
    EXPECT_EQ(onRelease, 1);
}

TEST_F(CommandManagerTest, ExecuteIsDeferredAndUnknownKeysAreLogged) {
    int& runs = add("ck.test.Run", Hotkey{});
    manager.execute("ck.test.Run", CommandArgs{.item = std::string("/a.jpg")});
    EXPECT_EQ(runs, 0);
    QApplication::processEvents();
    EXPECT_EQ(runs, 1);

    // The log file of the process (its data home is private to the test process).
    manager.execute("ck.test.Nothing", CommandArgs{});
    // One execute of an unknown key leaves two error lines, one from the lookup and one from the
    // execute.
    QFile log(QString::fromStdString(paths::logFilePath()));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    EXPECT_TRUE(text.contains("*ERROR* [Commander] Command not found: ck.test.Nothing")) << text.toStdString();
    EXPECT_TRUE(text.contains("*ERROR* [Commander] Unknown command: ck.test.Nothing")) << text.toStdString();
}

} // namespace
