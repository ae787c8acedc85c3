#pragma once
// The command runs asked for and not yet made. A run is an ordinary posted event of its context's
// thread (the GUI thread), in order with every other event posted there: nothing overtakes work
// that was asked for before it. The application delivers the posted events once a key, click or
// wheel turn has been delivered, and again while runs asked for meanwhile remain (`LumivantApp`),
// so what an input asked for is done before the window system's next input is delivered.
//
//   CommandRunQueue::instance().ask(command, [=] { command->run(args); });
//   CommandRunQueue::instance().pending(); // asked for and not yet made
#include <QObject>

#include <atomic>
#include <cstddef>
#include <functional>

namespace lumivant {

class CommandRunQueue {
public:
    static CommandRunQueue& instance();

    // Any thread. Posts the run to the context's thread. When the posted run is dropped unmade
    // (its context destroyed, or the application gone), it counts as pending no more.
    void ask(QObject* context, std::function<void()> run);
    // Runs asked for and neither made nor dropped.
    std::size_t pending() const { return pending_.load(); }
    // Runs made so far: whoever delivers posted events can tell whether a delivery made any.
    std::size_t made() const { return made_.load(); }

private:
    class Ticket;

    std::atomic<std::size_t> pending_{0};
    std::atomic<std::size_t> made_{0};
};

} // namespace lumivant
