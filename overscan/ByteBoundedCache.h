#pragma once
// A map whose entries count their device bytes against a bound: storing past the bound drops the
// least recently used entries (never the one just stored, so an entry larger than the bound stays
// alone). Values are shared pointers, so a result handed out outlives its entry. Not locked: its
// owner locks around every call.
#include <cstdint>
#include <list>
#include <map>
#include <utility>

namespace lumivant {

template <typename Key, typename Value> class ByteBoundedCache {
public:
    explicit ByteBoundedCache(std::uint64_t byte_limit) : byte_limit_(byte_limit) {}

    // The value of key, marked as used now; null when there is none.
    const Value* find(const Key& key) {
        const auto found = entries_.find(key);
        if (found == entries_.end())
            return nullptr;
        use_order_.splice(use_order_.end(), use_order_, found->second.use);
        return &found->second.value;
    }

    // Stores (or replaces) the value of key, then drops entries over the bound.
    void store(const Key& key, Value value, std::uint64_t bytes) {
        erase(key);
        held_bytes_ += bytes;
        entries_.emplace(key, Entry{std::move(value), bytes, use_order_.insert(use_order_.end(), key)});
        while (held_bytes_ > byte_limit_ && use_order_.size() > 1)
            erase(use_order_.front());
    }

    void clear() {
        entries_.clear();
        use_order_.clear();
        held_bytes_ = 0;
    }

    void set_byte_limit(std::uint64_t bytes) { byte_limit_ = bytes; }
    std::uint64_t held_bytes() const { return held_bytes_; }
    std::size_t size() const { return entries_.size(); }

private:
    struct Entry {
        Value value;
        std::uint64_t bytes = 0;
        typename std::list<Key>::iterator use; // place in the use order
    };

    void erase(const Key& key) {
        const auto found = entries_.find(key);
        if (found == entries_.end())
            return;
        held_bytes_ -= found->second.bytes;
        use_order_.erase(found->second.use);
        entries_.erase(found);
    }

    std::map<Key, Entry> entries_;
    std::list<Key> use_order_; // least recently used first
    std::uint64_t held_bytes_ = 0;
    std::uint64_t byte_limit_;
};

} // namespace lumivant
