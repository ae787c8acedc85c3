#pragma once
// A memory group of its own below this process's, limited to `limit` bytes (cgroup v1's memory
// hierarchy, or v2 where the parent hands its memory controller down); removed when the runs in it
// have ended. made() is false where groups cannot be made here (not root, no such hierarchy): a test
// that needs one skips "for want of a memory group". Inside it an allocation past the limit does not
// fail: the kernel kills the process.
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace lumivant::test {

class MemoryGroup {
public:
    explicit MemoryGroup(std::uint64_t limit) {
        std::ifstream cgroups("/proc/self/cgroup");
        for (std::string line; std::getline(cgroups, line);) {
            const std::size_t first = line.find(':');
            const std::size_t second = line.find(':', first + 1);
            if (second == std::string::npos) continue;
            const std::string controllers = "," + line.substr(first + 1, second - first - 1) + ",";
            const std::string group = line.substr(second + 1);
            if (controllers.find(",memory,") != std::string::npos) {
                make(std::filesystem::path("/sys/fs/cgroup/memory") / std::filesystem::path(group).relative_path(),
                     "memory.limit_in_bytes", "memory.max_usage_in_bytes", limit);
            } else if (line.compare(0, first, "0") == 0 && controllers == ",,") {
                make(std::filesystem::path("/sys/fs/cgroup") / std::filesystem::path(group).relative_path(),
                     "memory.max", "memory.peak", limit);
            }
            if (made()) break;
        }
    }
    ~MemoryGroup() {
        std::error_code ignored;
        if (made()) std::filesystem::remove(folder_, ignored); // rmdir: the kernel's files go with it
    }
    MemoryGroup(const MemoryGroup&) = delete;
    MemoryGroup& operator=(const MemoryGroup&) = delete;

    bool made() const { return !procs_.empty(); }

    // Moves the process `pid` (every thread of it) into the group; what it allocates from then on
    // counts against the limit. System calls only: a child between its fork and exec may call it.
    bool admit(pid_t pid) const {
        char digits[24];
        int at = sizeof digits;
        for (pid_t rest = pid; rest > 0 || at == sizeof digits; rest /= 10) {
            digits[--at] = static_cast<char>('0' + rest % 10);
        }
        const int fd = ::open(procs_.c_str(), O_WRONLY);
        if (fd < 0) return false;
        const bool moved = ::write(fd, digits + at, sizeof digits - static_cast<std::size_t>(at)) > 0;
        ::close(fd);
        return moved;
    }

    // The most the group has held since it was made, in bytes; 0 where the kernel does not say.
    std::uint64_t peak() const {
        std::ifstream file(peakFile_);
        std::uint64_t bytes = 0;
        file >> bytes;
        return bytes;
    }

private:
    void make(const std::filesystem::path& parent, const char* limitFile, const char* peakFile, std::uint64_t limit) {
        const std::filesystem::path folder = parent / ("lumivant-test-" + std::to_string(::getpid()));
        std::error_code failed;
        if (!std::filesystem::is_directory(parent, failed) || !std::filesystem::create_directory(folder, failed))
            return;
        std::ofstream(folder / limitFile) << limit;
        std::ifstream written(folder / limitFile);
        std::uint64_t read = 0;
        if (!(written >> read) || read != limit) {
            std::filesystem::remove(folder, failed);
            return;
        }
        folder_ = folder;
        procs_ = (folder / "cgroup.procs").string();
        peakFile_ = folder / peakFile;
    }

    std::filesystem::path folder_;
    std::string procs_;
    std::filesystem::path peakFile_;
};

} // namespace lumivant::test
