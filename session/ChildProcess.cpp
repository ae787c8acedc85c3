#include "session/ChildProcess.h"

#include <cerrno>

#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lumivant {

namespace {
// The C library's own wrappers of these (sys/pidfd.h) are not declared for C++ in glibc 2.36.
int openProcessDescriptor(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }
void sendThroughDescriptor(int descriptor, int number) {
    ::syscall(SYS_pidfd_send_signal, descriptor, number, nullptr, 0);
}
} // namespace

ChildProcess::ChildProcess(pid_t pid) : pid_(pid), descriptor_(openProcessDescriptor(pid)) {}

ChildProcess::~ChildProcess() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

void ChildProcess::leadsAGroup(posix_spawnattr_t& attributes) {
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    ::posix_spawnattr_setpgroup(&attributes, 0);
}

void ChildProcess::signal(int number) const {
    std::lock_guard lock(mutex_);
    if (!ended_) {
        // Its group's id is its own id while it is unreaped; what it started may outlive it.
        ::kill(-pid_, number);
    }
    if (descriptor_ >= 0) {
        sendThroughDescriptor(descriptor_, number); // ESRCH once it is reaped
    } else if (!ended_) {
        ::kill(pid_, number);
    }
}

bool ChildProcess::hasEnded() const {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_;
}

int ChildProcess::wait() {
    // Its end seen without reaping it: its id stays its own until the flag is set.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
    }
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

} // namespace lumivant
