#pragma once
// What a forked child wrote into its end of a pipe: reads the parent's end to the end of the
// stream, closes it and reaps the child.
#include <string>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lumivant::test {

inline std::string readChildOutput(int readEnd, pid_t child) {
    std::string out;
    char buffer[4096];
    for (ssize_t count; (count = ::read(readEnd, buffer, sizeof buffer)) > 0;) out.append(buffer, count);
    ::close(readEnd);
    ::waitpid(child, nullptr, 0);
    return out;
}

} // namespace lumivant::test
