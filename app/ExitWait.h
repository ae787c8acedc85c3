#pragma once
// The last step before the process exits: the renders of documents still open, preview jobs,
// thumbnail renders, parked renderers and histogram computations would otherwise run on into the
// services that exit destroys. Stops the open documents' renderers, then waits within one bound for
// the session's work (a line in the log for every second it still runs), for catalog changes kept
// while another program holds the catalog (what the bound leaves of them is kept beside the catalog
// for the next start; when no file can keep them, the user is asked until they are kept or let go)
// and for everything else the owner of background work (app/BackgroundWork.h)
// runs, each on a condition, and logs what is still running or kept. GUI thread, after the event
// loop.
#include <chrono>

namespace lumivant {

// How long a quit waits for the work still running, the catalog's kept changes among it: the whole
// exit, from the window's close to the process's end, stays within 2 s on a loaded machine (the
// window's close before the waits, the teardown after them).
inline constexpr std::chrono::milliseconds kExitWait{1000};

// True when the services may be torn down: nothing runs any more (catalog changes still kept are
// then stored by the catalog's closing). Otherwise main leaves with quick_exit.
bool waitForBackgroundWorkBeforeExit(std::chrono::milliseconds limit = kExitWait);

// Main's last step: stops the device's preparation and every background job (their stop tokens
// raised, no new one started), waits for the background work as above, logs
// the exit code and gives it back when the services may be torn down; otherwise (a program build
// or work still running, which would meet the services exit destroys) leaves at once with
// quick_exit: the settings and the catalog are written by then.
int finishBeforeExit(int exitCode);

} // namespace lumivant
