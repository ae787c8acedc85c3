#pragma once
// The device-side profile entries of one kind, each kept while its file on disk is not replaced,
// and together at most a number of bytes: the least recently used go first. An entry let go while
// a render still holds it stays whole for that render, and is taken back (not made again) when it
// is asked for before the render lets it go.
#include "gpu/Error.h"
#include "gpu/Trace.h"
#include "profiles/ProfileCacheKey.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>

namespace lumivant {

// `Profile` tells the device bytes it holds: std::uint64_t device_bytes() const.
template <class Profile>
class StampedProfileCache {
public:
    // `name` starts the trace lines of this cache ("Film Profile Cache"); `byte_limit` bounds the
    // bytes it keeps (the entry used last is kept even when it alone is larger).
    StampedProfileCache(const char* name, std::uint64_t byte_limit) : name_(name), byte_limit_(byte_limit) {}

    // The entry of `key` while the file at `key.path` keeps the stamp it was loaded with;
    // otherwise what `load(failure)` makes, kept when not empty; `load` writes into `failure` why a
    // profile could not be made (whole or in part). Empty for an empty path or a file that cannot be
    // read. Failures are not remembered as entries: the next get tries again. A key is loaded by
    // one thread at a time (two threads asking for one profile at once make it once), different
    // keys side by side, outside the lock: the canvas's look never waits behind the loads of the
    // presets list's thumbnails, which yield the device to the canvas while they load.
    template <class Load>
    std::shared_ptr<Profile> get(const ProfileCacheKey& key, Load&& load) {
        if (key.path.empty())
            return {};
        if (!check_file_access(key.path, access_mode::read).ok()) {
            trace_hook(" **********  %s error: file %s not found", name_, key.path.c_str());
            std::unique_lock lock(mutex_);
            failures_[key.path] = "the file cannot be read";
            return {};
        }
        std::unique_lock lock(mutex_);
        loaded_.wait(lock, [&] { return !loading_.contains(key); });
        const ProfileFileStamp stamp = ProfileFileStamp::of(key.path);
        if (const auto found = entries_.find(key); found != entries_.end() && found->second.stamp == stamp) {
            Entry& entry = found->second;
            if (!entry.profile)
                entry.profile = entry.let_go.lock(); // still held by a render
            if (entry.profile) {
                entry.used = ++clock_;
                keep_within_limit();
                return entry.profile;
            }
        }
        loading_.insert(key);
        lock.unlock();
        std::string failure;
        std::shared_ptr<Profile> profile;
        try {
            profile = load(failure);
        } catch (...) {
            lock.lock();
            loading_.erase(key);
            loaded_.notify_all();
            throw;
        }
        lock.lock();
        loading_.erase(key);
        loaded_.notify_all();
        if (!profile && failure.empty())
            failure = "the profile could not be made";
        if (failure.empty())
            failures_.erase(key.path);
        else
            failures_[key.path] = failure;
        if (profile) {
            ++loads_;
            entries_.insert_or_assign(key, Entry{profile, profile, stamp, profile->device_bytes(), ++clock_});
            keep_within_limit();
        }
        return profile;
    }

    // Lets every entry go (those renders still hold stay with them until they are done).
    void release_all() {
        std::unique_lock lock(mutex_);
        for (auto& [key, entry] : entries_)
            entry.profile.reset();
        forget_unheld();
    }

    // Why the last load of the file at `path` failed; empty when it succeeded or was never tried.
    std::string failure(const std::string& path) const {
        std::shared_lock lock(mutex_);
        const auto found = failures_.find(path);
        return found != failures_.end() ? found->second : std::string();
    }

    // Entries kept, and their device bytes (tests and diagnostics).
    std::size_t size() const {
        std::shared_lock lock(mutex_);
        std::size_t kept = 0;
        for (const auto& [key, entry] : entries_)
            kept += entry.profile ? 1 : 0;
        return kept;
    }
    std::uint64_t kept_bytes() const {
        std::shared_lock lock(mutex_);
        return kept_bytes_locked();
    }
    // Profiles made so far (a profile taken from the cache or back from a render is not made).
    std::uint64_t loads() const {
        std::shared_lock lock(mutex_);
        return loads_;
    }

private:
    struct Entry {
        std::shared_ptr<Profile> profile; // empty once let go
        std::weak_ptr<Profile> let_go;
        ProfileFileStamp stamp;
        std::uint64_t bytes = 0;
        std::uint64_t used = 0; // the clock at its last get
    };

    std::uint64_t kept_bytes_locked() const {
        std::uint64_t bytes = 0;
        for (const auto& [key, entry] : entries_)
            bytes += entry.profile ? entry.bytes : 0;
        return bytes;
    }

    // The least recently used go until the rest fit; the one used last always stays.
    void keep_within_limit() {
        std::uint64_t kept = kept_bytes_locked();
        while (kept > byte_limit_) {
            Entry* oldest = nullptr;
            for (auto& [key, entry] : entries_)
                if (entry.profile && entry.used != clock_ && (!oldest || entry.used < oldest->used))
                    oldest = &entry;
            if (!oldest)
                break;
            trace_hook(" **********  %s: %llu bytes let go", name_, static_cast<unsigned long long>(oldest->bytes));
            kept -= oldest->bytes;
            oldest->profile.reset();
        }
        forget_unheld();
    }

    // Entries let go that no render holds any more.
    void forget_unheld() {
        std::erase_if(entries_, [](const auto& item) { return !item.second.profile && item.second.let_go.expired(); });
    }

    const char* name_;
    std::uint64_t byte_limit_;
    std::uint64_t clock_ = 0;
    std::uint64_t loads_ = 0;
    mutable std::shared_mutex mutex_;
    std::condition_variable_any loaded_; // a key's load ended
    std::set<ProfileCacheKey> loading_;  // keys a thread is loading now
    std::map<ProfileCacheKey, Entry> entries_;
    std::map<std::string, std::string> failures_; // by path
};

} // namespace lumivant
