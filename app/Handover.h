#pragma once
// The one way work is handed to another thread's event loop: a call posted to it (postTo,
// postToApplication) or items gathered for it (HandoverInbox). Qt orders a queued call by its own
// locks, which a thread checker does not see in an uninstrumented Qt; so under the checker each
// hand-over is an edge of its own: the sender releases the closure (or the inbox) it has written,
// the receiver acquires it before touching what it got. Nothing orders two senders with each
// other, so a race between two threads that both post stays in sight (tests/app/HandoverTest.cpp
// expects the checker to report one). No other file of the program posts a queued call or an
// event (tests/layers/HandoverRuleTest.cpp finds one that does). Work for the background threads
// goes to BackgroundWork, whose locks and threads the checker sees without help.
//
//   postToApplication([text] { UIStateStore::instance().showNotification(text); });
//   postTo(view, [view] { view->update(); }); // dropped if the view is destroyed first
#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
extern "C" {
void __tsan_ignore_thread_begin(void);
void __tsan_ignore_thread_end(void);
void AnnotateIgnoreSyncBegin(const char* file, int line);
void AnnotateIgnoreSyncEnd(const char* file, int line);
}
#endif

namespace lumivant {

namespace handover_edge {

#if defined(__SANITIZE_THREAD__)
inline void release(const void* edge) { __tsan_release(const_cast<void*>(edge)); }
inline void acquire(const void* edge) { __tsan_acquire(const_cast<void*>(edge)); }

// What only the edge orders (Qt's copy of a posted closure, an inbox's shared list and its lock):
// unseen by the checker while it lives, so that it neither reports it nor orders the senders by it.
class Unseen {
public:
    Unseen() {
        __tsan_ignore_thread_begin();
        AnnotateIgnoreSyncBegin(__FILE__, __LINE__);
    }
    ~Unseen() {
        AnnotateIgnoreSyncEnd(__FILE__, __LINE__);
        __tsan_ignore_thread_end();
    }
    Unseen(const Unseen&) = delete;
    Unseen& operator=(const Unseen&) = delete;
};
#else
inline void release(const void*) {}
inline void acquire(const void*) {}
struct Unseen {
    Unseen() {} // a guard to the reader; nothing to do without the checker
};
#endif

// A posted call in a box of its own, whose address is the hand-over's edge: released once the
// sender has written it, acquired by whichever thread runs or drops it.
template <class Call>
class Boxed {
public:
    explicit Boxed(Call call) : call_(std::make_unique<Call>(std::move(call))) { release(call_.get()); }
    Boxed(Boxed&&) noexcept = default;
    Boxed& operator=(Boxed&&) = delete;
    ~Boxed() {
        if (call_) acquire(call_.get());
    }
    void operator()() {
        acquire(call_.get());
        (*call_)();
    }

private:
    std::unique_ptr<Call> call_;
};

} // namespace handover_edge

// Runs `call` on `context`'s thread once its event loop comes to it, after the work posted before
// it; dropped when the context is destroyed first. From any thread, the GUI thread included (a
// call deferred until the present event is done).
template <class Call>
void postTo(QObject* context, Call call) {
    if (context == nullptr) return;
    handover_edge::Boxed<Call> boxed(std::move(call));
    const handover_edge::Unseen qtsCopy;
    QMetaObject::invokeMethod(context, std::move(boxed), Qt::QueuedConnection);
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
// is dropped with it. The inbox itself is the edge of its hand-overs: what a sender wrote before
// its post is seen by the take that gets its item.
template <class Item>
class HandoverInbox {
public:
    explicit HandoverInbox(std::function<void(std::vector<Item>)> take) : take_(std::move(take)) {}
    HandoverInbox(const HandoverInbox&) = delete;
    HandoverInbox& operator=(const HandoverInbox&) = delete;
    ~HandoverInbox() { handover_edge::acquire(this); } // items never taken go with it

    // Any thread.
    void post(Item item) {
        handover_edge::release(this);
        const handover_edge::Unseen shared;
        const std::lock_guard lock(mutex_);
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
            const handover_edge::Unseen shared;
            const std::lock_guard lock(mutex_);
            items.swap(items_);
            woken_ = false;
        }
        handover_edge::acquire(this);
        take_(std::move(items));
    }

    std::function<void(std::vector<Item>)> take_;
    QObject receiver_; // lives on the making thread: the wake-up runs there
    std::mutex mutex_;
    std::vector<Item> items_;
    bool woken_ = false;
};

} // namespace lumivant
