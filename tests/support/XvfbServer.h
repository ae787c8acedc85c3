#pragma once
#include <string>

#include <sys/types.h>

namespace lumivant::test {

// A private Xvfb on a display number the server picks itself (-displayfd), so tests running in
// parallel never race for one; the server is ended when the object goes.
class XvfbServer {
public:
    explicit XvfbServer(const std::string& screen = "640x480x24", bool withRandr = true);
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // The display name, e.g. ":7"; empty when the server did not start.
    const char* name() const { return display.c_str(); }
    bool running() const { return !display.empty(); }

private:
    pid_t pid = -1;
    std::string display;
};

} // namespace lumivant::test
