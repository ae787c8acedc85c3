#pragma once
// The application of the adjustment-tool benchmarks over the real editing session: start-up's
// session process, the program's command tables (the sliders' numeric fields bind themselves to
// one), the product's default state and the application's style sheet. Once per process; call it
// after choosing the display.
#include "commands/CommandContainer.h"
#include "commands/handlers/CommandTables.h"
#include "session/SessionServices.h"
#include "state/State.h"
#include "ui/widgets/StyleSheet.h"

#include "session/SessionBenchStartUp.h"

#include <QApplication>

namespace lumivant::bench {

inline void startToolBenchApplication(const char* name) {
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

} // namespace lumivant::bench
