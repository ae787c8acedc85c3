#pragma once
// The last step before the process exits: preview jobs, thumbnail renders, parked renderers and
// histogram computations would otherwise run on into the services that exit destroys, and catalog changes kept while the
// catalog was busy would be lost. Waits a bounded time for each and logs what is still running or
// kept. GUI thread, after the event loop.

namespace lumivant {

void waitForBackgroundWorkBeforeExit();

} // namespace lumivant
