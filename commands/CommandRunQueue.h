#pragma once
// The command runs asked for and not yet made. A run is an event of its own kind posted to the GUI
// thread, in order with every other event posted there, so a run waits its turn like any posted
// work. Once a key, click or wheel turn has been delivered, the application makes the runs asked
// for until then, and those they ask for (`deliverAsked`, from `LumivantApp`), so what an input
// asked for is done before the window system's next input is delivered; the other posted work
// (queued calls, deferred deletes) keeps its turn on the event loop.
//
//   CommandRunQueue::instance().ask(command, [=] { command->run(args); });
//   CommandRunQueue::instance().pending(); // asked for and not yet made
//   CommandRunQueue::instance().underway(); // and those still being made
#include <QObject>

#include <atomic>
#include <cstddef>
#include <functional>

namespace lumivant {

class CommandRunQueue {
public:
    static CommandRunQueue& instance();

    // GUI thread only (std::logic_error elsewhere: the queue hands nothing between threads, which
    // is app/Handover.h's work); the context lives there too. Posts the run there. When the context
    // is destroyed first, or the application goes, the run is dropped unmade and counts as pending
    // no more.
    void ask(QObject* context, std::function<void()> run);
    // GUI thread. Makes the runs asked for so far, in the order asked, and again while runs asked
    // for by those remain; delivers nothing else that is posted.
    void deliverAsked();
    // Runs asked for and neither made nor dropped.
    std::size_t pending() const { return pending_.load(); }
    // Those and the runs being made: a run that asked a question is being made until it returns,
    // also in the moment between the question's answer and what the run does with it.
    std::size_t underway() const { return pending_.load() + making_.load(); }
    // Runs made so far.
    std::size_t made() const { return made_.load(); }

private:
    class Ticket;
    class RunEvent;
    class Receiver;

    Receiver& receiver();

    std::atomic<std::size_t> pending_{0};
    std::atomic<std::size_t> made_{0};
    std::atomic<std::size_t> making_{0};
};

} // namespace lumivant
