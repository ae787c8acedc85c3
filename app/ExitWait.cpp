#include "app/ExitWait.h"

#include "app/Log.h"
#include "session/EditorSession.h"

#include <chrono>

namespace lumivant {

void waitForBackgroundWorkBeforeExit() {
    if (!EditorSession::instance().waitForBackgroundWork(std::chrono::seconds(5))) {
        log(levels::warning, "[App]", "Background work still running at exit");
    }
}

} // namespace lumivant
