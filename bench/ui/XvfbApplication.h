#pragma once
// The process's application on a private X server of its own, with the application's style sheet
// applied; both live until the process ends. Exits when the server does not start.
#include "ui/widgets/StyleSheet.h"

#include "support/XvfbServer.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace lumivant::bench {

inline void startStyledApplicationOnXvfb(const char* name, const char* screen) {
    auto* server = new test::XvfbServer(screen);
    if (!server->running()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        std::exit(1);
    }
    server->becomeProcessDisplay();
    static int argc = 1;
    static std::string program = name;
    static char* argv[] = {program.data(), nullptr};
    new QApplication(argc, argv);
    loadAppStyleSheet();
    qApp->setStyleSheet(appStyleSheet());
}

} // namespace lumivant::bench
