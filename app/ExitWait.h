#pragma once
// The last step before the process exits: the renders of documents still open, preview jobs,
// thumbnail renders, parked renderers and histogram computations would otherwise run on into the
// process's end. Stops the open documents' renderers, then waits within the exit's one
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

// Whether this build runs the services' teardown at exit (their destructors, the window's widgets,
// the catalog's closing): only a checker build (ThreadSanitizer, AddressSanitizer), whose reports
// come from it. Decided when the program is built, never by what the exit's deadline has left.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
inline constexpr bool kTeardownAtExit = true;
#else
inline constexpr bool kTeardownAtExit = false;
#endif

// True when nothing runs any more. Every wait ends by `until`; the catalog's as soon as its
// changes cannot be stored by then, which are then kept.
bool waitForBackgroundWorkBeforeExit(ExitClock::time_point until);
// Until the exit's deadline leaves only its tail (exitWaitsEnd), or for `limit` from now.
bool waitForBackgroundWorkBeforeExit();
bool waitForBackgroundWorkBeforeExit(std::chrono::milliseconds limit);

// Main's last step, the same steps on every machine: stops the device's preparation and every
// background job (their stop tokens raised, no new one started), waits for the background work as
// above, gives catalog changes neither stored nor kept their last try, logs each step and the exit
// code, and leaves with quick_exit (the settings and the catalog written or kept by then). Gives
// the exit code back, for main's return and the teardown, only in a checker build and only when
// nothing runs any more.
int finishBeforeExit(int exitCode);

} // namespace lumivant
