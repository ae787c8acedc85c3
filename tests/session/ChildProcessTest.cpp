// A kernel compiler is killed at a stop (session/KernelChildren.h). A stop that comes once the
// compiler has been reaped must reach nobody, not the process that took its id since.
#include "session/ChildProcess.h"

#include "support/ChildOutput.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lumivant {
namespace {

void say(int out, const std::string& text) {
    [[maybe_unused]] const ssize_t n = ::write(out, text.data(), text.size());
}

// In a pid namespace of its own, where the next process id can be chosen: a child started, ended
// and reaped through ChildProcess; its id given to a new process; then the kill of a stop. Says
// "untouched" when the new process ended as it meant to, "killed" when the kill reached it.
void killAfterTheReap(int out) {
    const pid_t first = ::fork();
    if (first == 0) ::_exit(0);
    ChildProcess child(first);
    child.wait();
    const int lastPid = ::open("/proc/sys/kernel/ns_last_pid", O_WRONLY | O_CLOEXEC);
    const std::string before = std::to_string(first - 1);
    if (lastPid < 0 || ::write(lastPid, before.data(), before.size()) < 0) {
        say(out, std::string("(no choice of ids: ") + std::strerror(errno) + ")");
        return;
    }
    ::close(lastPid);
    int gate[2];
    if (::pipe(gate) != 0) return say(out, "(no pipe)");
    const pid_t second = ::fork();
    if (second == 0) { // ends when the gate closes
        ::close(gate[1]);
        char c;
        while (::read(gate[0], &c, 1) < 0 && errno == EINTR) {
        }
        ::_exit(0);
    }
    ::close(gate[0]);
    if (second != first) return say(out, "(the id was not given again)");
    child.signal(SIGKILL);
    ::close(gate[1]);
    int status = 0;
    ::waitpid(second, &status, 0);
    say(out, WIFSIGNALED(status) ? "killed" : "untouched");
}

TEST(ChildProcess, AKillAfterTheReapReachesNotTheProcessThatTookItsId) {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t outer = ::fork();
    ASSERT_GE(outer, 0);
    if (outer == 0) {
        ::close(pipeFds[0]);
        const int flags = CLONE_NEWPID | (::geteuid() != 0 ? CLONE_NEWUSER : 0);
        if (::unshare(flags) != 0) {
            say(pipeFds[1], std::string("(no pid namespace: ") + std::strerror(errno) + ")");
            ::_exit(0);
        }
        const pid_t inner = ::fork(); // the namespace's first process
        if (inner == 0) {
            killAfterTheReap(pipeFds[1]);
            ::_exit(0);
        }
        ::close(pipeFds[1]);
        ::waitpid(inner, nullptr, 0);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    const std::string said = test::readChildOutput(pipeFds[0], outer);
    if (said.starts_with("(")) GTEST_SKIP() << "the machine does not let the test choose a process id: " << said;
    EXPECT_EQ(said, "untouched") << "a kill meant for a reaped child reached the process that took its id";
}

// While the child runs, the kill reaches it.
TEST(ChildProcess, AKillBeforeItsEndEndsIt) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::pause();
        ::_exit(0);
    }
    ChildProcess child(pid);
    child.signal(SIGKILL);
    const int status = child.wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

} // namespace
} // namespace lumivant
