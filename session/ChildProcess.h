#pragma once
// A process this one started as the leader of a process group of its own (posix_spawn with
// POSIX_SPAWN_SETPGROUP), signalled through a descriptor of the process itself (a pidfd), never
// through its id: once it is reaped its id may be another program's, and a kill meant for it (a stop
// that comes while its end is being reaped) must reach nobody. Without a pidfd (an old kernel), a
// signal goes by its id only until its end is seen, before it is reaped. Until then the signal
// reaches its whole group too: what it started itself (a shell's command, a driver's linker) holds
// its pipes, and a read of them would wait for that as long as it runs.
//
//   ChildProcess child(pid); // spawned with ChildProcess::leadsAGroup(attributes)
//   std::stop_callback killAtStop(stop, [&] { child.signal(SIGKILL); });
//   const int status = child.wait();
//
// Its end is its own, not its pipes': what it started may hold them after it died (a crash, an
// out-of-memory kill), and whoever reads them watches endDescriptor or hasEnded beside them.
#include <mutex>
#include <spawn.h>
#include <sys/types.h>

namespace lumivant {

class ChildProcess {
public:
    explicit ChildProcess(pid_t pid);
    // Sets the spawn's attributes so the process leads a group of its own.
    static void leadsAGroup(posix_spawnattr_t& attributes);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Sends the signal to the process while it runs; nothing once it has ended. Any thread.
    void signal(int number) const;
    // Waits for its end and reaps it; its status as waitpid gives it.
    int wait();
    // Whether it has ended, without reaping it (a signal still reaches what it left in its group).
    bool hasEnded() const;
    // A descriptor that polls readable once it has ended; -1 without one (ask hasEnded).
    int endDescriptor() const { return descriptor_; }

private:
    pid_t pid_;
    int descriptor_; // its pidfd, -1 without one
    mutable std::mutex mutex_;
    bool ended_ = false; // seen ended, and about to be reaped
};

} // namespace lumivant
