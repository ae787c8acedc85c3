#pragma once
// The command runs asked for and not yet made, in the order they were asked for. A run is made on a
// later turn of the GUI thread's event loop, or sooner: before the next click or wheel turn from
// the window system is delivered (`LumivantApp` calls runNext until it gives false). A busy
// program gets a key and the click after it at once; a command the key fired must act on what was
// selected when it was typed, not on what the click selects.
//
//   CommandRunQueue::instance().ask(command, [=] { command->run(args); });
//   while (CommandRunQueue::instance().runNext()) {}
#include <QObject>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace lumivant {

class CommandRunQueue {
public:
    static CommandRunQueue& instance();

    // Any thread. Queues the run and posts its turn to the context's thread (the GUI thread). The
    // turn holds the run: when the turn is dropped unmade (its context destroyed, or the
    // application gone), so is the run.
    void ask(QObject* context, std::function<void()> run);
    // GUI thread. Makes the oldest run still asked for; false when there was none. The run is
    // marked made before it starts, so an exception it throws, or a nested event loop it opens,
    // never makes it twice.
    bool runNext();
    // Runs asked for and not yet made.
    std::size_t pending() const;

private:
    struct Run {
        std::function<void()> run;
        bool made = false; // under the queue's mutex
    };
    // Marks the run made and gives true when it was not made yet.
    bool take(Run& run);

    mutable std::mutex mutex_;
    std::deque<std::weak_ptr<Run>> runs_;
};

} // namespace lumivant
