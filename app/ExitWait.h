#pragma once
// The last step before the process exits: the renders of documents still open, preview jobs,
// thumbnail renders, parked renderers and histogram computations would otherwise run on into the
// services that exit destroys. Stops the open documents' renderers, then waits within the exit's one
// deadline (app/ExitDeadline.h) for the session's work (a line in the log for every second it
// still runs), for catalog changes kept while another program holds the catalog (those that cannot
// be stored by then are kept beside the catalog for the next start; when no file can keep them,
// the user is asked until they are kept or let go)
// and for everything else the owner of background work (app/BackgroundWork.h)
// runs, each on a condition, and logs what is still running or kept. GUI thread, after the event
// loop.
#include "app/ExitDeadline.h"

#include <chrono>

namespace lumivant {

// True when the services may be torn down: nothing runs any more (catalog changes still kept are
// then stored by the catalog's closing). Otherwise main leaves with quick_exit. Every wait ends by
// `until`; the catalog's as soon as its changes cannot be stored by then, which are then kept.
bool waitForBackgroundWorkBeforeExit(ExitClock::time_point until);
// Until the exit's deadline leaves only its tail (exitWaitsEnd), or for `limit` from now.
bool waitForBackgroundWorkBeforeExit();
bool waitForBackgroundWorkBeforeExit(std::chrono::milliseconds limit);

// Main's last step: stops the device's preparation and every background job (their stop tokens
// raised, no new one started), waits for the background work as above, logs the exit code and
// gives it back when the services may be torn down within the exit's deadline; otherwise (a
// program build or work still running, which would meet the services exit destroys, or no time
// left for the teardown) leaves at once with quick_exit: the settings and the catalog are written
// by then.
int finishBeforeExit(int exitCode);

} // namespace lumivant
