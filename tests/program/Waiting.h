#pragma once
// Waiting on what the program shows: a condition is polled until it holds or a generous deadline
// passes. A slow machine makes a row slower, never wrong.
#include <chrono>
#include <thread>

namespace lumivant::program {

using namespace std::chrono_literals;

// Deadlines long enough for a loaded two-core machine; a row fails on what it sees, not on time.
inline constexpr std::chrono::seconds kStartDeadline{180};
inline constexpr std::chrono::seconds kPictureDeadline{90};

template <class Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds deadline, std::chrono::milliseconds poll = 50ms) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(poll);
    }
}

} // namespace lumivant::program
