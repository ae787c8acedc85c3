#pragma once
// The last step before the process exits: the renders of documents still open, preview jobs,
// thumbnail renders, parked renderers and histogram computations would otherwise run on into the
// services that exit destroys, and catalog changes kept while the catalog was busy would be lost.
// Stops the open documents' renderers, then waits a bounded time for each kind of work (a line
// in the log for every second the session's work still runs) and logs what is still running or
// kept. GUI thread, after the event loop.

namespace lumivant {

// True when the services may be torn down: nothing runs any more (catalog changes still kept are
// then stored by the catalog's closing). Otherwise main leaves with quick_exit.
bool waitForBackgroundWorkBeforeExit();

// Main's last step: stops the device's preparation, waits for the background work as above, logs
// the exit code and gives it back when the services may be torn down; otherwise (a program build
// or work still running, which would meet the services exit destroys) leaves at once with
// quick_exit: the settings and the catalog are written by then.
int finishBeforeExit(int exitCode);

} // namespace lumivant
