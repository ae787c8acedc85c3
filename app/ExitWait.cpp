#include "app/ExitWait.h"

#include "app/Log.h"
#include "catalog/CatalogRepository.h"
#include "session/DeviceManager.h"
#include "session/EditorSession.h"
#include "ui/views/HistogramInspector.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <thread>

namespace lumivant {

namespace {

using Ms = std::chrono::milliseconds;

// A histogram of the last picture may still be computed when the editor closed just before: it
// holds a command queue and the film's caches, which exit destroys.
bool waitForHistograms(Ms limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (HistogramInspector::runningComputations() > 0) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(Ms(5));
    }
    return true;
}

// The session's renders, previews and thumbnails, in rounds of a second with a line after each
// round that found them still running, at most `limit` in all.
bool waitForSessionWork(Ms limit) {
    constexpr Ms round{1000};
    EditorSession& session = EditorSession::instance();
    for (Ms waited{0};; waited += round) {
        if (session.waitForBackgroundWork(std::min(round, limit - waited))) return true;
        if (waited + round >= limit) return false;
        log(levels::info, "[App]", "Waiting at exit for renders and background work:", (waited + round).count(), "ms");
    }
}

} // namespace

bool waitForBackgroundWorkBeforeExit() {
    // Documents still open (a quit that did not pass the editor's closing) have renders of their
    // own: each stops after its current step, and the services stay until they have ended.
    EditorSession::instance().retireRenderers();
    bool idle = true;
    if (!waitForSessionWork(std::chrono::seconds(30))) {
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
        // Only the catalog's closing stores them; it comes with the services' teardown, which work
        // still running would meet, so they are kept only when nothing runs any more. The closing
        // tries each once more and says what it could not store (CatalogWriteQueue).
        if (idle) {
            log(levels::info, "[App]", "Catalog changes kept at exit, tried again as the catalog closes:",
                catalog->pendingWrites());
        } else {
            log(levels::error, "[App]", "Catalog changes dropped at exit:", catalog->pendingWrites());
        }
    }
    return idle;
}

int finishBeforeExit(int exitCode) {
    // A program build under way cannot be stopped and would meet the services exit destroys; work
    // waiting for it is let go first, without a queue.
    const bool deviceIdle = DeviceManager::stopPreparationForExit();
    if (!deviceIdle) {
        log(levels::warning, "[App]", "GPU program still being prepared at exit");
    }
    const bool idle = waitForBackgroundWorkBeforeExit() && deviceIdle;
    log(levels::info, "[App]", "Exit with code", exitCode);
    if (!idle) {
        std::cout.flush();
        std::quick_exit(exitCode);
    }
    return exitCode;
}

} // namespace lumivant
