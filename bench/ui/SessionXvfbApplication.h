#pragma once
// The editing session's application, on the chosen display or on a private X server of its own,
// for the widget benchmarks over the real session: the program's command tables (controls bind
// themselves to commands), the product's default state and the application's style sheet. Once per process; the server lives
// until the process ends. Set LUMIVANT_BENCH_TWO_CORES=1 to keep the process (and its server) to
// two cores.
#include "commands/CommandContainer.h"
#include "commands/handlers/CommandTables.h"
#include "session/SessionServices.h"
#include "state/State.h"
#include "ui/widgets/StyleSheet.h"

#include "session/SessionBenchStartUp.h"
#include "support/TwoCores.h"
#include "support/XvfbServer.h"

#include <QApplication>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace lumivant::bench {

// The session's application with the tables, state and sheet, on whatever display was chosen.
inline void startSessionApplicationWithTables(const char* name) {
    static const bool started = [name] {
        startSessionApplication(name);
        CommandContainer::installTables(commands::addAllCommandsTo);
        SessionServices::install({.productState = [] { return State::defaults(); }});
        loadAppStyleSheet();
        qApp->setStyleSheet(appStyleSheet());
        return true;
    }();
    (void)started;
}

inline void startSessionApplicationOnXvfb(const char* name, const char* screen) {
    static const bool started = [&] {
        const char* two = std::getenv("LUMIVANT_BENCH_TWO_CORES");
        if (two != nullptr && std::string(two) == "1") keepToTwoCores();
        auto* server = new test::XvfbServer(screen);
        if (!server->running()) throw std::runtime_error("Xvfb did not start");
        server->becomeProcessDisplay();
        startSessionApplicationWithTables(name);
        return true;
    }();
    (void)started;
}

} // namespace lumivant::bench
