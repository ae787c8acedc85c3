#pragma once
// Work handed between threads through Qt (a queued call, a pool task) is ordered by Qt's own locks,
// which a thread checker does not see in an uninstrumented Qt. Every such hand-over also passes this
// one lock: the sender holds it while posting, the receiver takes it before touching what it got.
#include "app/BackgroundWork.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <mutex>
#include <string>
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

// Runs `body` on a thread of its own of the program's owner of background work (false, and `body`
// dropped, once the program leaves).
template <class Body>
bool startInBackground(std::string what, Body body) {
    const std::lock_guard handover(queuedHandoverMutex());
    return BackgroundWork::program().start(std::move(what), [body = std::move(body)](std::stop_token) mutable {
        { const std::lock_guard handedOver(queuedHandoverMutex()); }
        body();
    }).started();
}

// As startInBackground, on one of the owner's shared threads, after the bodies queued before it.
template <class Body>
bool queueInBackground(std::string what, Body body) {
    const std::lock_guard handover(queuedHandoverMutex());
    return BackgroundWork::program().queue(std::move(what), [body = std::move(body)](std::stop_token) mutable {
        { const std::lock_guard handedOver(queuedHandoverMutex()); }
        body();
    });
}

} // namespace lumivant
