/*
 * Keeps the moment of the quit in one atomic, from which each end point is computed anew.
 */
#include "app/ExitDeadline.h"

#include <algorithm>
#include <atomic>

namespace lumivant {

namespace {
// Nanoseconds of the steady clock; 0 while unmarked.
std::atomic<ExitClock::rep> markedAt{0};
} // namespace

void markQuitDecided(ExitClock::time_point at) { markedAt.store(at.time_since_epoch().count()); }

ExitClock::time_point exitDeadline() {
    ExitClock::rep at = markedAt.load();
    if (at == 0) {
        const ExitClock::rep now = ExitClock::now().time_since_epoch().count();
        // Of two racing first callers one stores its time; the other's failed exchange loads that
        // time into `at`, so both get the same deadline.
        at = markedAt.compare_exchange_strong(at, now) ? now : at;
    }
    return ExitClock::time_point(ExitClock::duration(at)) + kExitDeadline - kExitUnseen;
}

ExitClock::time_point exitWaitsEnd() { return exitDeadline() - kExitTail; }

std::chrono::milliseconds exitTimeLeft(ExitClock::time_point end) {
    // Rounded up: 0.2 ms left still gives 1 ms.
    return std::max(std::chrono::ceil<std::chrono::milliseconds>(end - ExitClock::now()), std::chrono::milliseconds(0));
}

} // namespace lumivant
