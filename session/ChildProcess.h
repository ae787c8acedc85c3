#pragma once
// A process this one started, signalled through a descriptor of the process itself (a pidfd), never
// through its id: once it is reaped its id may be another program's, and a kill meant for it (a stop
// that comes while its end is being reaped) must reach nobody. Without a pidfd (an old kernel), a
// signal goes by its id only until its end is seen, before it is reaped.
//
//   ChildProcess child(pid);
//   std::stop_callback killAtStop(stop, [&] { child.signal(SIGKILL); });
//   const int status = child.wait();
#include <mutex>
#include <sys/types.h>

namespace lumivant {

class ChildProcess {
public:
    explicit ChildProcess(pid_t pid);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Sends the signal to the process while it runs; nothing once it has ended. Any thread.
    void signal(int number) const;
    // Waits for its end and reaps it; its status as waitpid gives it.
    int wait();

private:
    pid_t pid_;
    int descriptor_; // its pidfd, -1 without one
    mutable std::mutex mutex_;
    bool ended_ = false; // seen ended, and about to be reaped
};

} // namespace lumivant
