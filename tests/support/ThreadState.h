#pragma once
// What the kernel says of another thread of this process: whether it sleeps in a blocking wait (a
// lock, a condition, a join) and how often it has gone to sleep. A test waits on these events to
// know that a thread has reached a wait, instead of sleeping and hoping the thread got there.
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace lumivant::test {

inline pid_t currentThreadId() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

struct ThreadState {
    bool asleep = false; // state S or D
    long sleeps = -1;    // voluntary context switches so far
};

inline ThreadState threadState(pid_t thread) {
    ThreadState state;
    std::ifstream status("/proc/self/task/" + std::to_string(thread) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("State:")) {
            state.asleep = line.find("(sleeping)") != std::string::npos || line.find("(disk sleep)") != std::string::npos;
        } else if (line.starts_with("voluntary_ctxt_switches:")) {
            state.sleeps = std::stol(line.substr(line.find(':') + 1));
        }
    }
    return state;
}

// Turns until `done` holds, or the thread sleeps after more than `sleepsBefore` sleeps; true for
// the second.
inline bool waitUntilAsleep(pid_t thread, const std::function<bool()>& done, long sleepsBefore = -1) {
    for (;;) {
        if (done()) return false;
        const ThreadState state = threadState(thread);
        if (state.asleep && state.sleeps > sleepsBefore) return true;
        std::this_thread::yield();
    }
}

} // namespace lumivant::test
