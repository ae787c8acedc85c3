#pragma once
// A folder of the process that main or a test sets (the program cache, the driver kernel records),
// read from any thread; until it is set, or once it is set to empty, the caller's default holds.
#include <filesystem>
#include <mutex>

namespace lumivant::opencl {

class FolderSetting {
public:
    void set(const std::filesystem::path& folder) {
        std::lock_guard lock(mutex_);
        folder_ = folder;
    }
    // The folder set, or `fallback` when none is.
    template <class Fallback>
    std::filesystem::path get_or(Fallback&& fallback) const {
        {
            std::lock_guard lock(mutex_);
            if (!folder_.empty()) return folder_;
        }
        return fallback();
    }

private:
    mutable std::mutex mutex_;
    std::filesystem::path folder_;
};

} // namespace lumivant::opencl
