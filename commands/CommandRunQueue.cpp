#include "commands/CommandRunQueue.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QThread>

#include <memory>
#include <stdexcept>

namespace lumivant {

namespace {

QEvent::Type runEventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

} // namespace

// One asked run in the pending count, until it is made, its context is destroyed or its event is
// destroyed unmade.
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
    bool settled_ = false;
};

class CommandRunQueue::RunEvent : public QEvent {
public:
    RunEvent(QObject* context, std::function<void()> run, std::shared_ptr<Ticket> ticket)
        : QEvent(runEventType()), context_(context), run_(std::move(run)), ticket_(std::move(ticket)) {
        // Dropped with its context: pending no more from the moment the context goes.
        gone_ = QObject::connect(context, &QObject::destroyed,
                                 [ticket = std::weak_ptr<Ticket>(ticket_)] {
                                     if (auto held = ticket.lock()) held->settle();
                                 });
    }
    ~RunEvent() override { QObject::disconnect(gone_); }

    void make(std::atomic<std::size_t>& made, std::atomic<std::size_t>& making) {
        QObject::disconnect(gone_);
        if (context_.isNull()) {
            return;
        }
        // Made before it starts: a run that opens a nested event loop is pending no more, but
        // underway until it returns (a throw included).
        ticket_->settle();
        ++made;
        ++making;
        const std::unique_ptr<std::atomic<std::size_t>, void (*)(std::atomic<std::size_t>*)> ended(
            &making, [](std::atomic<std::size_t>* count) { --*count; });
        run_();
    }

private:
    QPointer<QObject> context_;
    std::function<void()> run_;
    std::shared_ptr<Ticket> ticket_;
    QMetaObject::Connection gone_;
};

// Takes the run events on the GUI thread; nothing else is posted to it.
class CommandRunQueue::Receiver : public QObject {
public:
    explicit Receiver(CommandRunQueue& queue) : queue_(queue) {}
    bool event(QEvent* event) override {
        if (event->type() != runEventType()) {
            return QObject::event(event);
        }
        static_cast<RunEvent*>(event)->make(queue_.made_, queue_.making_);
        return true;
    }

private:
    CommandRunQueue& queue_;
};

CommandRunQueue& CommandRunQueue::instance() {
    static CommandRunQueue queue;
    return queue;
}

CommandRunQueue::Receiver& CommandRunQueue::receiver() {
    // Made by the first run asked for, on the GUI thread; it lives as long as the process.
    static Receiver* const made = new Receiver(*this);
    return *made;
}

void CommandRunQueue::ask(QObject* context, std::function<void()> run) {
    const QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() != app->thread()) {
        throw std::logic_error("a command run asked for off the GUI thread");
    }
    auto ticket = std::make_shared<Ticket>(*this);
    QCoreApplication::postEvent(&receiver(), new RunEvent(context, std::move(run), std::move(ticket)));
}

void CommandRunQueue::deliverAsked() {
    // A pass that makes no run (those left were dropped, or wait behind a nested loop) ends it.
    for (;;) {
        const std::size_t madeBefore = made();
        QCoreApplication::sendPostedEvents(&receiver(), runEventType());
        if (pending() == 0 || made() == madeBefore) {
            return;
        }
    }
}

} // namespace lumivant
