// Running a command: always on a later turn of the GUI thread's event loop (a posted event, in
// order with every other), the action before act() before the feedback toast, nothing after an
// action that throws.
#include "commands/Command.h"
#include "commands/CommandManager.h"
#include "commands/CommandRunQueue.h"

#include "CommandsTestSupport.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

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

// Commands are run from the GUI thread: work of another thread reaches it through app/Handover.h
// first. An execute from a worker is refused there and never runs.
TEST(CommandRuns, AnExecuteFromAWorkerThreadIsRefusedAndNeverRuns) {
    auto manager = test::emptyCommandManager();
    CommandRunQueue& queue = CommandRunQueue::instance();
    QApplication::processEvents();
    const std::size_t pendingBefore = queue.pending(), madeBefore = queue.made();
    int runs = 0;
    auto& command = manager->registry().add(
        commands::CommandInfo{.key = "ck.test.Worker", .action = [&](const CommandArgs&) { ++runs; }});
    bool refused = false;
    std::jthread([&] {
        try {
            command.execute(CommandArgs{});
        } catch (const std::logic_error&) {
            refused = true;
        }
    }).join();
    EXPECT_TRUE(refused);
    EXPECT_EQ(queue.pending(), pendingBefore);
    QApplication::processEvents();
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(queue.made(), madeBefore);
    command.execute(CommandArgs{});
    QApplication::processEvents();
    EXPECT_EQ(runs, 1) << "the same command executed from the GUI thread runs";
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

// A run is an event posted to its context: pending until its turn makes it, and pending no more
// when its context goes first (the run is dropped). Whoever delivers posted events early tells by
// these counts whether runs remain.
TEST(CommandRuns, ARunIsPendingUntilMadeOrDroppedWithItsContext) {
    test::commandsApplication();
    CommandRunQueue& queue = CommandRunQueue::instance();
    QApplication::processEvents();
    ASSERT_EQ(queue.pending(), 0u);
    const std::size_t madeBefore = queue.made();
    std::vector<std::string> ran;
    auto* gone = new QObject;
    QObject kept;
    queue.ask(gone, [&] { ran.push_back("gone"); });
    queue.ask(&kept, [&] { ran.push_back("kept"); });
    EXPECT_EQ(queue.pending(), 2u);
    delete gone;
    EXPECT_EQ(queue.pending(), 1u);
    QApplication::processEvents();
    EXPECT_EQ(ran, std::vector<std::string>{"kept"});
    EXPECT_EQ(queue.pending(), 0u);
    EXPECT_EQ(queue.made(), madeBefore + 1);
}

// A run is underway from its asking until it returns: also while it waits in a nested loop (a
// question) and after that loop has ended, until the run has acted on the answer; a run that
// throws is underway no more. The close request's rule reads this: a run just past its question
// is the window on its way.
TEST(CommandRuns, ARunIsUnderwayUntilItReturnsNestedLoopAndThrowIncluded) {
    test::commandsApplication();
    CommandRunQueue& queue = CommandRunQueue::instance();
    QApplication::processEvents();
    ASSERT_EQ(queue.underway(), 0u);
    QObject context;
    std::vector<std::size_t> seen;
    queue.ask(&context, [&] {
        seen.push_back(queue.underway()); // made: pending no more, still underway
        QEventLoop question;
        QTimer::singleShot(0, &question, [&] {
            seen.push_back(queue.underway()); // inside the nested loop
            question.quit();
        });
        question.exec();
        seen.push_back(queue.underway()); // the question answered, the run not yet returned
    });
    EXPECT_EQ(queue.underway(), 1u);
    QApplication::processEvents();
    EXPECT_EQ(seen, (std::vector<std::size_t>{1, 1, 1}));
    EXPECT_EQ(queue.underway(), 0u);
    queue.ask(&context, [] { throw std::runtime_error("refused"); });
    QApplication::processEvents();
    EXPECT_EQ(queue.underway(), 0u) << "a run that threw stays underway";
}
