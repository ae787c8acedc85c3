#pragma once
// The device-side profile entries of one kind, each kept while its file on disk is not replaced.
#include "gpu/Error.h"
#include "gpu/Trace.h"
#include "profiles/ProfileCacheKey.h"

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

namespace lumivant {

template <class Profile>
class StampedProfileCache {
public:
    // `name` starts the trace lines of this cache ("Film Profile Cache").
    explicit StampedProfileCache(const char* name) : name_(name) {}

    // The entry of `key` while the file at `key.path` keeps the stamp it was loaded with;
    // otherwise what `load(failure)` makes, kept when not empty; `load` writes into `failure` why a
    // profile could not be made (whole or in part). Empty for an empty path or a file that cannot be
    // read. Failures are not remembered as entries: the next get tries again.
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
        const ProfileFileStamp stamp = ProfileFileStamp::of(key.path);
        if (const auto found = entries_.find(key); found != entries_.end() && found->second.stamp == stamp)
            return found->second.profile;
        std::string failure;
        std::shared_ptr<Profile> profile = load(failure);
        if (!profile && failure.empty())
            failure = "the profile could not be made";
        if (failure.empty())
            failures_.erase(key.path);
        else
            failures_[key.path] = failure;
        if (profile)
            entries_.insert_or_assign(key, Entry{profile, stamp});
        return profile;
    }

    // Why the last load of the file at `path` failed; empty when it succeeded or was never tried.
    std::string failure(const std::string& path) const {
        std::shared_lock lock(mutex_);
        const auto found = failures_.find(path);
        return found != failures_.end() ? found->second : std::string();
    }

    // Entries held (tests and diagnostics).
    std::size_t size() const {
        std::shared_lock lock(mutex_);
        return entries_.size();
    }

private:
    struct Entry {
        std::shared_ptr<Profile> profile;
        ProfileFileStamp stamp;
    };
    const char* name_;
    mutable std::shared_mutex mutex_;
    std::map<ProfileCacheKey, Entry> entries_;
    std::map<std::string, std::string> failures_; // by path
};

} // namespace lumivant
