#pragma once
// The exit's one deadline. The close request that ends the program marks it, and from then the
// whole exit has kExitDeadline to the process's end, kExitUnseen of it outside the program: the
// window's answer, the editor's closing and the settings' save, each wait after the event loop
// (it takes what is left before exitWaitsEnd, never a budget of its own), and the tail no
// condition bounds (the kept catalog writes' file written and synced, the threads joined, the
// last log lines), which the waits leave kExitTail for. The services' teardown, the window's
// widgets among them, runs only when what is then left holds it (kExitTeardown); otherwise the
// process leaves without it, everything kept by then.
//
//   markExitRequest();                                // the window's close request
//   queue.waitUntilSettledBy(exitWaitsEnd());         // a wait on the exit's road
#include <chrono>

namespace lumivant {

using ExitClock = std::chrono::steady_clock;

// From the close request to the process's end, on a loaded machine.
inline constexpr std::chrono::milliseconds kExitDeadline{2000};
// What of it the program sees nothing of: the request's way to the window (the window system, the
// event queue) before the mark, and the system's end of the process after its last step (its
// threads and memory let go, the parent told). Measured on one core loaded nine times over: up to
// 150 ms and 600 ms.
inline constexpr std::chrono::milliseconds kExitUnseen{700};
// Left after the waits for the work that follows them: the kept writes' file (a few kilobytes
// written, synced and renamed) and the joins of threads already told to end.
inline constexpr std::chrono::milliseconds kExitTail{300};
// What the services' teardown (their destructors, the catalog's closing, the settings' last save)
// needs of what is left; without it, quick_exit. More than the tail: an exit whose waits took all
// they had never tears down.
inline constexpr std::chrono::milliseconds kExitTeardown{600};
static_assert(kExitTeardown > kExitTail);

// A close request (the window's); a later one, after the first was answered without quitting,
// marks anew. Any thread.
void markExitRequest(ExitClock::time_point at = ExitClock::now());
// The last mark and kExitDeadline, less kExitUnseen: where the program's own part ends. A process
// that leaves without a close request is marked at its first call.
ExitClock::time_point exitDeadline();
// Where the waits end: exitDeadline() less kExitTail.
ExitClock::time_point exitWaitsEnd();
// What is left until `end`, never below zero.
std::chrono::milliseconds exitTimeLeft(ExitClock::time_point end);

} // namespace lumivant
