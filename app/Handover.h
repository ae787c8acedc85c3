#pragma once
// The one way work is handed to another thread: to the GUI thread (postTo, postToApplication,
// HandoverInbox) or to the program's background threads (startInBackground, queueInBackground).
// Qt orders a queued call by its own locks, which a thread checker does not see in an
// uninstrumented Qt; so every hand-over also passes this one lock: the sender holds it while
// posting, the receiver takes it before touching what it got. No other file of the program posts
// a queued call or an event (tests/layers/HandoverRuleTest.cpp finds one that does).
//
//   postToApplication([text] { UIStateStore::instance().showNotification(text); });
//   postTo(view, [view] { view->update(); }); // dropped if the view is destroyed first
#include "app/BackgroundWork.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace lumivant {

inline std::mutex& handoverMutex() {
    static std::mutex mutex;
    return mutex;
}

// Runs `call` on `context`'s thread once its event loop comes to it, after the work posted before
// it; dropped when the context is destroyed first. From any thread, the GUI thread included (a
// call deferred until the present event is done).
template <class Call>
void postTo(QObject* context, Call call) {
    if (context == nullptr) return;
    const std::lock_guard handover(handoverMutex());
    QMetaObject::invokeMethod(
        context,
        [call = std::move(call)]() mutable {
            { const std::lock_guard handedOver(handoverMutex()); }
            call();
        },
        Qt::QueuedConnection);
}

// postTo with the application object as context (it outlives every widget); false, and `call`
// dropped, when there is no application to run it.
template <class Call>
bool postToApplication(Call call) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return false;
    postTo(app, std::move(call));
    return true;
}

// Items posted from any thread, taken whole on the thread that made the inbox: the first post wakes
// it, later ones ride with that wake-up. Destroyed on that thread; a wake-up still on its way then
// is dropped with it.
template <class Item>
class HandoverInbox {
public:
    explicit HandoverInbox(std::function<void(std::vector<Item>)> take) : take_(std::move(take)) {}
    HandoverInbox(const HandoverInbox&) = delete;
    HandoverInbox& operator=(const HandoverInbox&) = delete;

    // Any thread.
    void post(Item item) {
        const std::lock_guard handover(handoverMutex());
        items_.push_back(std::move(item));
        if (woken_) return; // a wake-up is on its way and takes this item too
        woken_ = true;
        QMetaObject::invokeMethod(&receiver_, [this] { takeAll(); }, Qt::QueuedConnection);
    }

    // The object the wake-ups are bound to, on the making thread: a context for postTo whose calls
    // go with the inbox.
    QObject& receiver() { return receiver_; }

private:
    void takeAll() {
        std::vector<Item> items;
        {
            const std::lock_guard handedOver(handoverMutex());
            items.swap(items_);
            woken_ = false;
        }
        take_(std::move(items));
    }

    std::function<void(std::vector<Item>)> take_;
    QObject receiver_; // lives on the making thread: the wake-up runs there
    std::vector<Item> items_;
    bool woken_ = false;
};

// Runs `body` on a thread of its own of the program's owner of background work (false, and `body`
// dropped, once the program leaves).
template <class Body>
bool startInBackground(std::string what, Body body) {
    const std::lock_guard handover(handoverMutex());
    return BackgroundWork::program().start(std::move(what), [body = std::move(body)](std::stop_token) mutable {
        { const std::lock_guard handedOver(handoverMutex()); }
        body();
    }).started();
}

// As startInBackground, on one of the owner's shared threads, after the bodies queued before it.
template <class Body>
bool queueInBackground(std::string what, Body body) {
    const std::lock_guard handover(handoverMutex());
    return BackgroundWork::program().queue(std::move(what), [body = std::move(body)](std::stop_token) mutable {
        { const std::lock_guard handedOver(handoverMutex()); }
        body();
    });
}

} // namespace lumivant
