/*
 * Walks the process's task directory in /proc and raises each thread's nice value on its own,
 * carrying on past a failed thread and remembering the failure in the result.
 */
#include "session/ProcessPriority.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/resource.h>

namespace lumivant {

bool lowerProcessPriority(pid_t pid, int nice) {
    std::error_code error;
    std::filesystem::directory_iterator tasks("/proc/" + std::to_string(pid) + "/task", error);
    if (error) {
        return false;
    }
    bool lowered = true;
    for (const std::filesystem::directory_entry& task : tasks) {
        const auto tid = static_cast<id_t>(std::strtol(task.path().filename().c_str(), nullptr, 10));
        // -1 is a valid nice value, so only errno, cleared beforehand, tells a failed getpriority
        // from a real answer.
        errno = 0;
        const int current = ::getpriority(PRIO_PROCESS, tid);
        if (errno != 0) {
            lowered = false;
            continue;
        }
        if (current < nice && ::setpriority(PRIO_PROCESS, tid, nice) != 0) {
            lowered = false;
        }
    }
    return lowered;
}

} // namespace lumivant
