#pragma once
#include <QProcessEnvironment>

#include <cstdlib>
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
    // This process's environment with the server as display and Qt's X11 platform: for a program
    // started to draw on the server.
    QProcessEnvironment programEnvironment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        return environment;
    }

    // Makes the server this process's display under Qt's X11 platform: call before the application
    // object is made.
    void becomeProcessDisplay() const {
        ::setenv("DISPLAY", display.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    }

private:
    pid_t pid = -1;
    std::string display;
};

} // namespace lumivant::test
