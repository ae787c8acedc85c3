#include "app/ExitWait.h"

#include "app/Log.h"
#include "catalog/CatalogRepository.h"
#include "session/EditorSession.h"
#include "ui/views/HistogramInspector.h"

#include <chrono>
#include <thread>

namespace lumivant {

namespace {

// A histogram of the last picture may still be computed when the editor closed just before: it
// holds a command queue and the film's caches, which exit destroys.
bool waitForHistograms(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (HistogramInspector::runningComputations() > 0) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace

bool waitForBackgroundWorkBeforeExit() {
    bool idle = true;
    if (!EditorSession::instance().waitForBackgroundWork(std::chrono::seconds(5))) {
        log(levels::warning, "[App]", "Background work still running at exit");
        idle = false;
    }
    if (!waitForHistograms(std::chrono::seconds(5))) {
        log(levels::warning, "[App]", "Histogram computations still running at exit:",
            HistogramInspector::runningComputations());
        idle = false;
    }
    // Changes kept while another program held the catalog's lock get a last while to be stored;
    // what is still kept after it is written out, change by change, as the catalog closes. A catalog
    // never opened (a program closed before its browser came up) has none and stays closed.
    const CatalogRepository* catalog = CatalogRepository::madeInstance();
    if (catalog != nullptr && !catalog->waitForPendingWrites(std::chrono::seconds(5))) {
        log(levels::error, "[App]", "Catalog changes not stored at exit:", catalog->pendingWrites());
        return true; // only the catalog's closing stores them
    }
    return idle;
}

} // namespace lumivant
