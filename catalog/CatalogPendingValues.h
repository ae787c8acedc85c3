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
#include <vector>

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

// Moves of what the catalog keeps under a path (CatalogRepository::movePath) that are kept and not
// yet stored: a read by a moved path, or by the id the entry takes there, finds the row still
// under the old path meanwhile, so what was rated and edited stays shown.
//
//   const auto token = moves.add("/p/Trip", "/p/Iceland");
//   const PendingMoves::Stored stored = moves.storedPath("/p/Iceland/a.jpg"); // "/p/Trip/a.jpg"
//   moves.noteId(stored.generation, entryIdFor("/p/Iceland/a.jpg"), idReadAtStoredPath);
//   moves.settle(token);
class PendingMoves {
public:
    std::uint64_t add(std::string from, std::string to) {
        const std::lock_guard lock(mutex_);
        moves_.push_back({std::move(from), std::move(to), ++lastToken_});
        count_ = moves_.size();
        return lastToken_;
    }

    // The move of `token` settled (stored or dropped): the ids noted under any move are forgotten,
    // as a move stored changes where the rows of a later one are.
    void settle(std::uint64_t token) {
        const std::lock_guard lock(mutex_);
        std::erase_if(moves_, [&](const Move& move) { return move.token == token; });
        ids_.clear();
        ++generation_;
        count_ = moves_.size();
    }

    struct Stored {
        std::string path;            // where the rows of the path are until the moves are stored
        std::uint64_t generation = 0; // for noteId
    };
    // The path through every kept move, the newest first; the path itself when none moves it.
    Stored storedPath(const std::string& path) const {
        if (empty()) {
            return {path, 0};
        }
        const std::lock_guard lock(mutex_);
        std::string stored = path;
        for (auto move = moves_.rbegin(); move != moves_.rend(); ++move) {
            stored = movedBack(stored, move->from, move->to);
        }
        return {stored, generation_};
    }

    // The entry of a moved path takes `movedId` there; its row is `storedId` until the move is
    // stored. Nothing when a move settled since storedPath gave `generation`.
    void noteId(std::uint64_t generation, const std::string& movedId, const std::string& storedId) {
        const std::lock_guard lock(mutex_);
        if (generation == generation_ && !moves_.empty()) {
            ids_.insert_or_assign(movedId, storedId);
        }
    }

    // The id of the row that reads of `id` find meanwhile; `id` itself when none was noted.
    std::string storedId(const std::string& id) const {
        if (empty()) {
            return id;
        }
        const std::lock_guard lock(mutex_);
        const auto found = ids_.find(id);
        return found != ids_.end() ? found->second : id;
    }

    // Without a lock: most reads find no move kept.
    bool empty() const { return count_.load(std::memory_order_relaxed) == 0; }

    // `path` as it was before `from` was moved to `to`: the same path when it is not `to` or
    // below it.
    static std::string movedBack(const std::string& path, const std::string& from, const std::string& to) {
        if (path == to) {
            return from;
        }
        if (path.size() > to.size() && path.starts_with(to) && path[to.size()] == '/') {
            return from + path.substr(to.size());
        }
        return path;
    }

private:
    struct Move {
        std::string from;
        std::string to;
        std::uint64_t token;
    };
    mutable std::mutex mutex_;
    std::vector<Move> moves_; // in the order they were kept
    std::unordered_map<std::string, std::string> ids_;
    std::uint64_t lastToken_ = 0;
    std::uint64_t generation_ = 0;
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
    PendingMoves moves;
};

} // namespace lumivant
