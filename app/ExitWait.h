#pragma once
// The last step before the process exits: preview jobs, thumbnail renders and parked renderers
// would otherwise run on into the services that exit destroys. Waits a bounded time and logs a
// warning when work is still running. GUI thread, after the event loop.

namespace lumivant {

void waitForBackgroundWorkBeforeExit();

} // namespace lumivant
