#pragma once
// The last step before the process exits: preview jobs, thumbnail renders, parked renderers and
// histogram computations would otherwise run on into the services that exit destroys, and catalog changes kept while the
// catalog was busy would be lost. Waits a bounded time for each and logs what is still running or
// kept. GUI thread, after the event loop.

namespace lumivant {

// True when the services may be torn down: nothing runs any more, or catalog changes are still
// kept, which only the catalog's closing stores. Otherwise main leaves with quick_exit.
bool waitForBackgroundWorkBeforeExit();

} // namespace lumivant
