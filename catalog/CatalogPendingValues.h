#pragma once
// What writes that the catalog keeps (CatalogWriteQueue.h) will store, so that reads show it
// meanwhile: the browser shows a rating made while another program holds the database's write
// lock, the editor the edit and snapshot. A value is recorded before its write is submitted and
// forgotten once the write settled, unless a later write of the same key replaced it. Any thread.
//
//   const auto token = ratings.set(entryId, 3);
//   queue.submit({..., [&ratings, entryId, token] { ratings.settle(entryId, token); }});
//   if (const std::optional<int> rating = ratings.get(entryId)) ...
#include "catalog/CatalogRows.h"
#include "state/EditSettings.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace lumivant {

template <class Value> class PendingValueMap {
public:
    // Records the value a write of the key will store; the token settles it.
    std::uint64_t set(const std::string& key, Value value) {
        const std::lock_guard lock(mutex_);
        const std::uint64_t token = ++lastToken_;
        values_.insert_or_assign(key, std::pair{std::move(value), token});
        count_ = values_.size();
        return token;
    }

    // The write of `token` settled: its value goes, unless a later write of the key replaced it.
    void settle(const std::string& key, std::uint64_t token) {
        const std::lock_guard lock(mutex_);
        if (const auto found = values_.find(key); found != values_.end() && found->second.second == token) {
            values_.erase(found);
        }
        count_ = values_.size();
    }

    std::optional<Value> get(const std::string& key) const {
        if (empty()) {
            return std::nullopt;
        }
        const std::lock_guard lock(mutex_);
        const auto found = values_.find(key);
        return found != values_.end() ? std::optional<Value>(found->second.first) : std::nullopt;
    }

    // Without a lock: most reads find nothing pending and pay nothing more.
    bool empty() const { return count_.load(std::memory_order_relaxed) == 0; }

    // Calls `visit(key, value)` for each pending value.
    template <class Visit> void forEach(Visit visit) const {
        const std::lock_guard lock(mutex_);
        for (const auto& [key, value] : values_) {
            visit(key, value.first);
        }
    }

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::string, std::pair<Value, std::uint64_t>> values_;
    std::uint64_t lastToken_ = 0;
    std::atomic<std::size_t> count_{0};
};

// A snapshot made or deleted by a kept write.
struct PendingSnapshot {
    SnapshotInfo info;
    EditSettings edit;
    bool deleted = false;
};

// The key of an edit among the pending values: "<table> <id>".
inline std::string pendingEditKey(const std::string& table, const std::string& id) { return table + " " + id; }

struct PendingCatalogValues {
    PendingValueMap<std::int32_t> ratings;                // by entry id
    PendingValueMap<std::optional<EditSettings>> edits; // by pendingEditKey; nothing: cleared
    PendingValueMap<PendingSnapshot> snapshots;           // by snapshot id
};

} // namespace lumivant
