#pragma once
// The current time as a decimal count of milliseconds, for names that must be unique per
// moment (snapshots are named "Snapshot <count>").
#include <string>

namespace lumivant {

// Whole milliseconds (truncated) since 1970-01-01 00:00:00 UTC by the system clock, in decimal
// without padding or sign; independent of the time zone. Two calls within one millisecond give
// the same text. Reentrant.
std::string currentTimeCountString();

} // namespace lumivant
