#pragma once
// The id of a process that has ended: a child that exited and was reaped. Until the system gives
// the id to another process, nothing runs under it; the tests of what ended processes left use it.
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lumivant::test {

inline pid_t endedProcess() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

} // namespace lumivant::test
