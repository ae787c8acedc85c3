#pragma once
// Small reactive subjects for application-wide state and events.
//
//   rx::PublishSubject<T>  — onNext(value) goes synchronously, on the calling thread and in
//                            subscription order, to the observers subscribed at that moment;
//                            nothing is kept for later subscribers.
//   rx::BehaviorSubject<T> — the same, and it keeps the last value: a new observer receives it
//                            at once, and value() reads it.
//   rx::Disposable         — what subscribe() returns: the subscription lasts as long as the
//                            disposable (move-only; dispose() or destruction ends it).
//   rx::CompositeDisposable — a bag of disposables ended together (a widget's "subscriptions").
//
// Delivery iterates a snapshot of the observers, so an observer may subscribe, dispose itself or
// others, or publish again while a value is delivered: a new observer first hears the next
// value, a disposed one hears nothing more. Subscribing, disposing and publishing are safe from
// any thread; an observer that touches widgets from another thread posts its work to the GUI
// thread. A disposal from another thread does not wait for a call already running.
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace lumivant::rx {

namespace detail {
// One subscription: knows how to take itself out of its subject.
class SubscriptionState {
public:
    virtual ~SubscriptionState() = default;
    void dispose() {
        if (!disposed_.exchange(true)) {
            detach();
        }
    }
    bool isDisposed() const { return disposed_.load(std::memory_order_acquire); }

protected:
    virtual void detach() = 0;

private:
    std::atomic<bool> disposed_{false};
};
} // namespace detail

class [[nodiscard]] Disposable {
public:
    Disposable() = default;
    explicit Disposable(std::shared_ptr<detail::SubscriptionState> state) : state_(std::move(state)) {}
    Disposable(Disposable&&) noexcept = default;
    Disposable& operator=(Disposable&& other) noexcept {
        if (this != &other) {
            dispose();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    Disposable(const Disposable&) = delete;
    Disposable& operator=(const Disposable&) = delete;
    ~Disposable() { dispose(); }

    void dispose() {
        if (state_) {
            state_->dispose();
            state_.reset();
        }
    }
    bool isDisposed() const { return !state_ || state_->isDisposed(); }

private:
    std::shared_ptr<detail::SubscriptionState> state_;
};

class CompositeDisposable {
public:
    CompositeDisposable() = default;
    CompositeDisposable(const CompositeDisposable&) = delete;
    CompositeDisposable& operator=(const CompositeDisposable&) = delete;
    ~CompositeDisposable() { dispose(); }

    void add(Disposable disposable) {
        std::lock_guard lock(mutex_);
        items_.push_back(std::move(disposable));
    }
    CompositeDisposable& operator+=(Disposable disposable) {
        add(std::move(disposable));
        return *this;
    }
    void dispose() {
        std::vector<Disposable> items;
        {
            std::lock_guard lock(mutex_);
            items.swap(items_);
        }
        // Disposed outside the lock: a disposal may run code that adds to this bag.
        items.clear();
    }
    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return items_.size();
    }

private:
    mutable std::mutex mutex_;
    std::vector<Disposable> items_;
};

template <typename T>
class PublishSubject {
public:
    using Observer = std::function<void(const T&)>;

    PublishSubject() : core_(std::make_shared<Core>()) {}
    PublishSubject(const PublishSubject&) = delete;
    PublishSubject& operator=(const PublishSubject&) = delete;
    ~PublishSubject() { core_->clear(); }

    Disposable subscribe(Observer observer) { return core_->subscribe(std::move(observer)); }
    void onNext(const T& value) const { core_->deliver(value); }
    std::size_t observerCount() const { return core_->count(); }

protected:
    struct Core;

    // An observer entry; the subject's list and the subscriber's disposable share it.
    struct Entry : detail::SubscriptionState {
        Entry(Observer f, std::weak_ptr<Core> c) : function(std::move(f)), core(std::move(c)) {}
        void detach() override {
            if (auto owner = core.lock()) {
                owner->remove(this);
            }
        }
        Observer function;
        std::weak_ptr<Core> core;
    };

    struct Core : std::enable_shared_from_this<Core> {
        Disposable subscribe(Observer observer) {
            auto entry = std::make_shared<Entry>(std::move(observer), this->weak_from_this());
            std::lock_guard lock(mutex);
            entries.push_back(entry);
            return Disposable(entry);
        }
        void remove(const Entry* entry) {
            std::lock_guard lock(mutex);
            std::erase_if(entries, [entry](const auto& e) { return e.get() == entry; });
        }
        void clear() {
            std::lock_guard lock(mutex);
            entries.clear();
        }
        std::size_t count() const {
            std::lock_guard lock(mutex);
            return entries.size();
        }
        std::vector<std::shared_ptr<Entry>> snapshot() const {
            std::lock_guard lock(mutex);
            return entries;
        }
        void deliver(const T& value) const {
            // The snapshot keeps each entry (and its function) alive through its own call, even
            // when the observer disposes itself meanwhile.
            for (const auto& entry : snapshot()) {
                if (!entry->isDisposed()) {
                    entry->function(value);
                }
            }
        }
        mutable std::mutex mutex;
        std::vector<std::shared_ptr<Entry>> entries;
    };

    std::shared_ptr<Core> core_;
};

template <typename T>
class BehaviorSubject {
public:
    using Observer = std::function<void(const T&)>;

    explicit BehaviorSubject(T initial) : value_(std::move(initial)) {}

    // The new observer receives the current value at once, then every later one.
    Disposable subscribe(Observer observer) {
        T current = value();
        Observer first = observer;
        Disposable disposable = subject_.subscribe(std::move(observer));
        first(current);
        return disposable;
    }
    void onNext(const T& value) {
        {
            std::lock_guard lock(mutex_);
            value_ = value;
        }
        subject_.onNext(value);
    }
    T value() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    std::size_t observerCount() const { return subject_.observerCount(); }

private:
    mutable std::mutex mutex_;
    T value_;
    PublishSubject<T> subject_;
};

} // namespace lumivant::rx
