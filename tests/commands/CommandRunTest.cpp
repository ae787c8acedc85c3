// Running a command: always on a later turn of the GUI thread's event loop (or when the queue of
// runs is run before the user's next input), the action before act() before the feedback toast,
// nothing after an action that throws.
#include "commands/Command.h"
#include "commands/CommandManager.h"

#include "CommandsTestSupport.h"

#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace lumivant;

namespace {

// Records the action's runs, act() and the toasts in the order they happen.
class RunRecorder {
public:
    RunRecorder() {
        toasts_ = UIStateStore::instance().textSubject().subscribe(
            [this](const std::string& text) { events.push_back("toast " + text); });
    }
    void listen(commands::Command& command) {
        QObject::connect(&command, &commands::Command::act, [this] { events.push_back("act"); });
    }
    std::vector<std::string> events;

private:
    rx::Disposable toasts_;
};

} // namespace

TEST(CommandRuns, ActionThenActThenFeedbackOnTheNextTurn) {
    auto manager = test::emptyCommandManager();
    RunRecorder recorder;
    auto& command = manager->registry().add(commands::CommandInfo{
        .key = "ck.test.Copy",
        .feedbackText = "Edits copied",
        .action = [&](const CommandArgs& args) { recorder.events.push_back("action " + args.item.value_or("-")); },
    });
    recorder.listen(command);

    manager->execute("ck.test.Copy", CommandArgs{.item = std::string("/one.jpg")});
    manager->execute("ck.test.Copy", CommandArgs{.item = std::string("/two.jpg")});
    EXPECT_TRUE(recorder.events.empty());
    QApplication::processEvents();
    const std::vector<std::string> expected{"action /one.jpg", "act", "toast Edits copied",
                                            "action /two.jpg", "act", "toast Edits copied"};
    EXPECT_EQ(recorder.events, expected);
}

// The application runs the queue before it delivers the user's next key or click: every run asked
// for so far, of any command, in the order asked; the later turn then runs nothing twice. A run
// whose command is gone by then is left out.
TEST(CommandRuns, RunningThePendingRunsTakesThemAllInOrderAndOnce) {
    auto manager = test::emptyCommandManager();
    std::vector<std::string> runs;
    const auto noting = [&](const std::string& name) {
        return [&runs, name](const CommandArgs& args) { runs.push_back(name + " " + args.item.value_or("-")); };
    };
    manager->registry().add(commands::CommandInfo{.key = "ck.test.Copy", .action = noting("copy")});
    manager->registry().add(commands::CommandInfo{.key = "ck.test.Paste", .action = noting("paste")});
    {
        auto gone = std::make_unique<commands::Command>(commands::CommandInfo{.key = "ck.test.Gone", .action = noting("gone")});
        gone->execute(CommandArgs{});
    }
    manager->execute("ck.test.Copy", CommandArgs{.item = std::string("/one.jpg")});
    manager->execute("ck.test.Paste", CommandArgs{.item = std::string("/two.jpg")});
    manager->execute("ck.test.Copy", CommandArgs{.item = std::string("/three.jpg")});
    commands::Command::runPending();
    const std::vector<std::string> expected{"copy /one.jpg", "paste /two.jpg", "copy /three.jpg"};
    EXPECT_EQ(runs, expected);
    QApplication::processEvents();
    EXPECT_EQ(runs, expected);
}

TEST(CommandRuns, WithoutActionItStillEmitsActAndShowsItsFeedback) {
    auto manager = test::emptyCommandManager();
    RunRecorder recorder;
    auto& command = manager->registry().add(commands::CommandInfo{.key = "ck.test.Signal", .feedbackText = "Done"});
    recorder.listen(command);
    command.execute(CommandArgs{});
    QApplication::processEvents();
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"act", "toast Done"}));
}

TEST(CommandRuns, AThrowingActionLeavesNoActNoToastAndTheProgramRuns) {
    auto& app = test::commandsApplication();
    auto manager = test::emptyCommandManager();
    RunRecorder recorder;
    auto& failing = manager->registry().add(commands::CommandInfo{
        .key = "ck.test.Fail",
        .feedbackText = "Never shown",
        .action = [](const CommandArgs&) { throw std::runtime_error("handler failed"); },
    });
    auto& next = manager->registry().add(commands::CommandInfo{
        .key = "ck.test.Next", .action = [&](const CommandArgs&) { recorder.events.push_back("next"); }});
    recorder.listen(failing);
    app.caught.clear();

    failing.execute(CommandArgs{});
    next.execute(CommandArgs{});
    QApplication::processEvents();
    EXPECT_EQ(app.caught, std::vector<std::string>{"handler failed"}) << "the event delivery caught it";
    EXPECT_EQ(recorder.events, std::vector<std::string>{"next"});
}

TEST(CommandRuns, AnExecuteFromAWorkerThreadRunsOnTheGuiThread) {
    auto manager = test::emptyCommandManager();
    QThread* ranOn = nullptr;
    auto& command = manager->registry().add(commands::CommandInfo{
        .key = "ck.test.Worker", .action = [&](const CommandArgs&) { ranOn = QThread::currentThread(); }});
    std::thread worker([&command] { command.execute(CommandArgs{}); });
    worker.join();
    QApplication::processEvents();
    EXPECT_EQ(ranOn, QApplication::instance()->thread());
}

TEST(CommandRuns, ExecuteIgnoresTheEnabledState) {
    auto manager = test::emptyCommandManager();
    int runs = 0;
    manager->registry().add(commands::CommandInfo{
        .key = "ck.test.Disabled", .initiallyEnabled = false, .action = [&](const CommandArgs&) { ++runs; }});
    manager->execute("ck.test.Disabled", CommandArgs{});
    QApplication::processEvents();
    EXPECT_EQ(runs, 1);
}
