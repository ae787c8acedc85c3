#include "commands/CommandRunQueue.h"

#include <QTimer>

namespace lumivant {

CommandRunQueue& CommandRunQueue::instance() {
    static CommandRunQueue queue;
    return queue;
}

void CommandRunQueue::ask(QObject* context, std::function<void()> run) {
    auto asked = std::make_shared<Run>(Run{std::move(run)});
    const std::lock_guard lock(mutex_);
    runs_.push_back(asked);
    // Posted under the lock: the turns come in the order of the queue, whichever threads ask.
    QTimer::singleShot(0, context, [this, asked] {
        if (take(*asked)) {
            asked->run();
        }
    });
}

bool CommandRunQueue::take(Run& run) {
    const std::lock_guard lock(mutex_);
    // Forget the runs made already (this one's too, when a click came first) or dropped.
    while (!runs_.empty()) {
        const std::shared_ptr<Run> front = runs_.front().lock();
        if (front && !front->made) {
            break;
        }
        runs_.pop_front();
    }
    if (run.made) {
        return false;
    }
    run.made = true;
    return true;
}

bool CommandRunQueue::runNext() {
    std::shared_ptr<Run> next;
    {
        const std::lock_guard lock(mutex_);
        while (!runs_.empty() && !next) {
            next = runs_.front().lock();
            runs_.pop_front();
            if (next && next->made) {
                next.reset();
            }
        }
        if (!next) {
            return false;
        }
        next->made = true;
    }
    next->run();
    return true;
}

std::size_t CommandRunQueue::pending() const {
    const std::lock_guard lock(mutex_);
    std::size_t count = 0;
    for (const std::weak_ptr<Run>& run : runs_) {
        const std::shared_ptr<Run> alive = run.lock();
        count += alive && !alive->made ? 1 : 0;
    }
    return count;
}

} // namespace lumivant
