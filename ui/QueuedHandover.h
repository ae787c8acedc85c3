#pragma once
// Work handed between threads through Qt (a queued call, a pool task) is ordered by Qt's own locks,
// which a thread checker does not see in an uninstrumented Qt. Every such hand-over also passes this
// one lock: the sender holds it while posting, the receiver takes it before touching what it got.
#include <QCoreApplication>
#include <QMetaObject>
#include <QRunnable>
#include <QThreadPool>

#include <mutex>
#include <utility>

namespace lumivant {

inline std::mutex& queuedHandoverMutex() {
    static std::mutex mutex;
    return mutex;
}

// Runs `call` on the GUI thread with the application object as context (it outlives every widget).
template <class Call>
void postToApplication(Call call) {
    const std::lock_guard handover(queuedHandoverMutex());
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [call = std::move(call)]() mutable {
            { const std::lock_guard handedOver(queuedHandoverMutex()); }
            call();
        },
        Qt::QueuedConnection);
}

namespace detail {
// A pool task that takes the hand-over lock before it touches anything of its own (a task made
// from a std::function would read its storage first).
template <class Body>
class HandedOverTask final : public QRunnable {
public:
    explicit HandedOverTask(Body body) : body_(std::move(body)) {}
    void run() override {
        { const std::lock_guard handedOver(queuedHandoverMutex()); }
        body_();
    }

private:
    Body body_;
};
} // namespace detail

// Runs `body` on a thread of the pool (the global one is waited for when the application ends).
template <class Body>
void startOnPool(QThreadPool& pool, Body body) {
    const std::lock_guard handover(queuedHandoverMutex());
    pool.start(new detail::HandedOverTask<Body>(std::move(body)));
}

} // namespace lumivant
