#include "app/ExitWait.h"

#include "app/BackgroundWork.h"
#include "app/LibraryThreads.h"
#include "app/Log.h"
#include "catalog/CatalogRepository.h"
#include "catalog/ClosedCatalogNotice.h"
#include "session/DeviceManager.h"
#include "session/EditorSession.h"
#include "ui/Dialogs.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>

namespace lumivant {

namespace {

using Ms = std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// The session's renders, previews and thumbnails, in rounds of a second with a line after each
// round that found them still running, until the deadline at most.
bool waitForSessionWork(Clock::time_point deadline) {
    constexpr Ms round{1000};
    EditorSession& session = EditorSession::instance();
    for (Ms waited{0};; waited += round) {
        const Ms left = std::chrono::duration_cast<Ms>(deadline - Clock::now());
        if (session.waitForBackgroundWork(std::clamp(left, Ms(0), round))) return true;
        if (left <= round) return false;
        log(levels::info, "[App]", "Waiting at exit for renders and background work:", (waited + round).count(), "ms");
    }
}

// Everything else the program started: histogram computations (holding a command queue and the
// film's caches, which exit destroys), preview loads, conversions, the device's jobs; once the
// owner is stopped, its services too (a pool's threads, idle releases), and the libraries' pools.
bool waitForOtherWork(Clock::time_point deadline) {
    const BackgroundWork& work = BackgroundWork::program();
    const Ms left = std::max(std::chrono::duration_cast<Ms>(deadline - Clock::now()), Ms(0));
    const bool ours = work.stopping() ? work.waitUntilIdle(left) : work.waitForJobs(left);
    // Then Qt's own pool, which its image scaling used.
    if (ours && wait_for_library_pools(std::max(std::chrono::duration_cast<Ms>(deadline - Clock::now()), Ms(0)))) return true;
    std::string names = ours ? "Qt's thread pool" : "";
    for (const std::string& what : work.running()) names += (names.empty() ? "" : ", ") + what;
    log(levels::warning, "[App]", "Background work still running at exit:", names);
    return false;
}

// Changes the catalog has not taken that no file could keep either (a full disk, a folder that
// cannot be written): the user hears why and may make room or let the catalog go, and try again;
// only quitting without them loses them. Without a screen to ask on, they go to the catalog's
// closing as before.
void askWhileChangesAreUnkept(const CatalogRepository& catalog) {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return;
    for (std::size_t left = catalog.pendingWrites(); left > 0; left = catalog.storeOrKeepPendingWritesAgain()) {
        const std::string why = catalog.keptWritesRefusal();
        log(levels::error, "[App]", "Catalog changes neither stored nor kept at exit:", left, why);
        const QString question =
            QString::fromStdString(unkeptChangesQuestion(left, catalog.keptWritesFolder(), why));
        if (!askConfirmation(question, QStringLiteral("Try again"), QStringLiteral("Quit without them"))) {
            log(levels::error, "[App]", "Catalog changes left at exit, the question answered no:", left);
            return;
        }
    }
}

// The documents' renders and the session's jobs, then the catalog's kept changes.
bool waitForSessionBeforeExit(Clock::time_point deadline) {
    // Documents still open (a quit that did not pass the editor's closing) have renders of their
    // own: each stops after its current step, and the services stay until they have ended.
    EditorSession::instance().retireRenderers();
    const bool idle = waitForSessionWork(deadline);
    if (!idle) log(levels::warning, "[App]", "Background work still running at exit");
    // Changes kept while another program held the catalog's lock are stored while the exit's
    // deadline allows; once they cannot be (the lock still held at a try, the next one too late)
    // they are kept beside the catalog, and stored at the next start. A catalog never opened (a
    // program closed before its browser came up) has none and stays closed.
    const CatalogRepository* catalog = CatalogRepository::madeInstance();
    if (catalog != nullptr && !catalog->waitForPendingWritesBy(deadline)) {
        const Clock::time_point keeping = Clock::now();
        if (const std::size_t kept = catalog->keepPendingWritesForNextStart(); kept > 0) {
            // The file is the exit's tail, measured: it is what the deadline leaves kExitTail for.
            log(levels::info, "[App]", "Catalog changes kept for the next start:", kept, "in",
                std::chrono::duration_cast<Ms>(Clock::now() - keeping).count(), "ms");
        }
        askWhileChangesAreUnkept(*catalog);
    }
    return idle;
}

// What the user let go ("Quit without them") or what no screen could ask about: each change tried
// once more while the database takes it, the rest kept if a file can keep them now, the others
// named. The last try the catalog's closing would make, made here on every road out.
void giveUnkeptChangesTheirLastTry() {
    const CatalogRepository* catalog = CatalogRepository::madeInstance();
    if (catalog == nullptr || catalog->pendingWrites() == 0) return;
    if (const std::size_t left = catalog->storeOrKeepPendingWritesAgain(); left > 0) {
        log(levels::error, "[App]", "Catalog changes could not be kept at exit:", left);
    }
}

} // namespace

bool waitForBackgroundWorkBeforeExit(Clock::time_point until) {
    const bool idle = waitForSessionBeforeExit(until);
    return waitForOtherWork(until) && idle;
}

bool waitForBackgroundWorkBeforeExit() { return waitForBackgroundWorkBeforeExit(exitWaitsEnd()); }

bool waitForBackgroundWorkBeforeExit(std::chrono::milliseconds limit) {
    return waitForBackgroundWorkBeforeExit(Clock::now() + limit);
}

int finishBeforeExit(int exitCode) {
    // One deadline from the quit's decision: what the editor's closing and the settings' save took
    // is no longer there for the waits.
    const Clock::time_point until = exitWaitsEnd();
    // A program build under way cannot be stopped and would meet the services a teardown
    // destroys; work waiting for it is let go first, without a queue.
    const bool deviceIdle = DeviceManager::stopPreparationForExit();
    if (!deviceIdle) {
        log(levels::warning, "[App]", "GPU program still being prepared at exit");
    }
    // Every job's stop token raised, nothing new started: what waits for something long ends now.
    BackgroundWork::program().stop();
    log(levels::info, "[App]", "Exit: work stopped, waiting for it ms:", exitTimeLeft(until).count());
    // With a build still running only the session's work (edits and previews for the catalog) is
    // waited for.
    const bool idle = deviceIdle ? waitForBackgroundWorkBeforeExit(until) : (waitForSessionBeforeExit(until), false);
    giveUnkeptChangesTheirLastTry();
    log(levels::info, "[App]", "Exit: settings and catalog written or kept, ms left:", exitTimeLeft(exitDeadline()).count());
    log(levels::info, "[App]", "Exit with code", exitCode);
    // The checkers report from the services' teardown; it may run only when nothing runs any more.
    if (kTeardownAtExit && idle) {
        log(levels::info, "[App]", "Exit: the services' teardown");
        return exitCode;
    }
    log(levels::info, "[App]", "Exit: leaving");
    std::cout.flush();
    std::quick_exit(exitCode);
}

} // namespace lumivant
