#include "support/XvfbServer.h"

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace lumivant::test {

XvfbServer::XvfbServer(const std::string& screen, bool withRandr) {
    int fds[2];
    if (::pipe(fds) != 0)
        return;
    pid = ::fork();
    if (pid == 0) {
        // The server ends with the test process, even when that one crashes, and holds none of
        // its output pipes.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int devNull = ::open("/dev/null", O_WRONLY);
        ::dup2(devNull, STDOUT_FILENO);
        ::dup2(devNull, STDERR_FILENO);
        ::close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        if (withRandr)
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", screen.c_str(),
                     static_cast<char*>(nullptr));
        else
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", screen.c_str(),
                     "-extension", "RANDR", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    char buffer[16] = {};
    ssize_t got = 0;
    while (got < static_cast<ssize_t>(sizeof buffer) - 1) {
        const ssize_t n = ::read(fds[0], buffer + got, sizeof buffer - 1 - got);
        if (n <= 0)
            break;
        got += n;
        if (buffer[got - 1] == '\n')
            break;
    }
    ::close(fds[0]);
    // The server writes its display number and a line end once it accepts clients.
    if (got > 1 && buffer[got - 1] == '\n') {
        display = std::to_string(std::atoi(buffer));
        display.insert(display.begin(), ':');
    }
}

XvfbServer::~XvfbServer() {
    if (pid > 0) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
}

} // namespace lumivant::test
