#pragma once
// A few device objects kept per command queue and key, the most recently used first; the least
// recently used goes once more than `capacity` are kept. Lookups and insertions take the cache's
// mutex; a caller that makes a missing entry under `lock()` keeps two threads from making it twice.
#include <cstddef>
#include <list>
#include <mutex>
#include <optional>
#include <utility>

namespace lumivant {

template <typename Key, typename Value> class RecentPerQueue {
public:
    explicit RecentPerQueue(std::size_t capacity) : capacity_(capacity) {}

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
