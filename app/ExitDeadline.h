#pragma once
// The exit's one deadline. The moment the quit is decided (the window's close request answered by
// quitting, whatever question it waited behind first) marks it, and from then the whole exit has
// kExitDeadline to the process's end, kExitUnseen of it outside the program: the editor's closing
// and the settings' save, each wait after the event loop (it takes what is left before
// exitWaitsEnd, never a budget of its own), and the tail no condition bounds (the kept catalog
// writes' file written and synced, the catalog's last try, the last log lines), which the waits
// leave kExitTail for. The deadline bounds the waits only: the exit's steps are the same whatever
// is left of it (app/ExitWait.h).
//
//   markQuitDecided();                                // the window quits
//   queue.waitUntilSettledBy(exitWaitsEnd());         // a wait on the exit's road
#include <chrono>

namespace lumivant {

using ExitClock = std::chrono::steady_clock;

// From the quit's decision to the process's end, on a loaded machine.
inline constexpr std::chrono::milliseconds kExitDeadline{2000};
// What of it the program sees nothing of: the window's answer to the request (its close delay and
// a loaded event queue) before the mark, and the system's end of the process after its last step
// (its threads and memory let go, the parent told). Measured on one core loaded nine times over:
// up to 150 ms and 600 ms.
inline constexpr std::chrono::milliseconds kExitUnseen{700};
// Left after the waits for the work that follows them: the kept writes' file (a few kilobytes
// written, synced and renamed), the catalog's last try and the joins of threads already told to end.
inline constexpr std::chrono::milliseconds kExitTail{300};
static_assert(kExitTail < kExitDeadline - kExitUnseen);

// The quit decided (the window's); a later one marks anew. Any thread.
void markQuitDecided(ExitClock::time_point at = ExitClock::now());
// The last mark and kExitDeadline, less kExitUnseen: where the program's own part ends. A process
// that leaves without a quit decided by the window is marked at its first call.
ExitClock::time_point exitDeadline();
// Where the waits end: exitDeadline() less kExitTail.
ExitClock::time_point exitWaitsEnd();
// What is left until `end`, never below zero.
std::chrono::milliseconds exitTimeLeft(ExitClock::time_point end);

} // namespace lumivant
