#include "commands/CommandRunQueue.h"

#include <memory>

namespace lumivant {

// One asked run in the pending count, until it is made or its posted call is destroyed unmade.
class CommandRunQueue::Ticket {
public:
    explicit Ticket(CommandRunQueue& queue) : queue_(queue) { ++queue_.pending_; }
    ~Ticket() { settle(); }
    Ticket(const Ticket&) = delete;
    Ticket& operator=(const Ticket&) = delete;

    void settle() {
        if (!settled_) {
            settled_ = true;
            --queue_.pending_;
        }
    }

private:
    CommandRunQueue& queue_;
    bool settled_ = false; // touched by one thread at a time: the asker, then the context's thread
};

CommandRunQueue& CommandRunQueue::instance() {
    static CommandRunQueue queue;
    return queue;
}

void CommandRunQueue::ask(QObject* context, std::function<void()> run) {
    auto ticket = std::make_shared<Ticket>(*this);
    QMetaObject::invokeMethod(
        context,
        [this, ticket, run = std::move(run)] {
            // Made before it starts: a run that opens a nested event loop is pending no more.
            ticket->settle();
            ++made_;
            run();
        },
        Qt::QueuedConnection);
}

} // namespace lumivant
