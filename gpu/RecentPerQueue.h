#pragma once
// A few device objects kept per command queue and key, the most recently used first; the least
// recently used goes once more than `capacity` are kept. Lookups and insertions take the cache's
// mutex; a caller that makes a missing entry under `lock()` keeps two threads from making it twice.
// A queue's entries go when its pool releases it (a later queue may get its address); so a cache
// lives for the process.
#include "gpu/QueueRelease.h"

#include <cstddef>
#include <iterator>
#include <list>
#include <mutex>
#include <optional>
#include <utility>

namespace lumivant {

template <typename Key, typename Value> class RecentPerQueue {
public:
    explicit RecentPerQueue(std::size_t capacity) : capacity_(capacity) {
        queue_release::forget_on_release([this](const void* queue) { forget(queue); });
    }
    ~RecentPerQueue() = delete;
    RecentPerQueue(const RecentPerQueue&) = delete;
    RecentPerQueue& operator=(const RecentPerQueue&) = delete;

    std::unique_lock<std::mutex> lock() { return std::unique_lock(mutex_); }

    // The entry for the queue and key, moved to the front; call with lock() held.
    std::optional<Value> find(const void* queue, const Key& key) {
        for (auto it = recent_.begin(); it != recent_.end(); ++it)
            if (it->queue == queue && it->key == key) {
                recent_.splice(recent_.begin(), recent_, it);
                return it->value;
            }
        return std::nullopt;
    }

    // Call with lock() held.
    void add(const void* queue, Key key, Value value) {
        recent_.push_front({queue, std::move(key), std::move(value)});
        if (recent_.size() > capacity_) recent_.pop_back();
    }

    // Lets every entry go (their users keep what they hold).
    void clear() {
        std::lock_guard guard(mutex_);
        recent_.clear();
    }

    // Lets the queue's entries go.
    void forget(const void* queue) {
        std::list<Entry> gone; // their values go after the lock is let go
        std::lock_guard guard(mutex_);
        for (auto it = recent_.begin(); it != recent_.end();) {
            const auto next = std::next(it);
            if (it->queue == queue) gone.splice(gone.end(), recent_, it);
            it = next;
        }
    }

private:
    struct Entry {
        const void* queue;
        Key key;
        Value value;
    };
    std::size_t capacity_;
    std::mutex mutex_;
    std::list<Entry> recent_;
};

} // namespace lumivant
