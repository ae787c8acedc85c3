#pragma once
// Waiting on what the program shows: a condition is polled until it holds or a generous deadline
// passes. A slow machine makes a row slower, never wrong. A driven program that ends unasked ends
// every wait at once (ProgramEnded, which names how it ended): nothing a row waits for can come.
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

namespace lumivant::program {

using namespace std::chrono_literals;

// Deadlines long enough for a loaded two-core machine; a row fails on what it sees, not on time.
inline constexpr std::chrono::seconds kStartDeadline{180};
inline constexpr std::chrono::seconds kPictureDeadline{90};

// Thrown by a wait whose program ended while it waited; the row stops with it.
class ProgramEnded : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How a driven program that ended unasked ended, with the end of what it wrote; "" while every
// started program runs or was asked to end (ProgramRun keeps the list).
std::string unaskedProgramEnd();

inline void throwIfProgramEnded() {
    if (std::string end = unaskedProgramEnd(); !end.empty()) throw ProgramEnded(end);
}

template <class Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds deadline, std::chrono::milliseconds poll = 50ms) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        if (condition()) return true;
        if (std::string ended = unaskedProgramEnd(); !ended.empty()) {
            // Asked once more: what the program did last may have brought it.
            if (condition()) return true;
            throw ProgramEnded(ended);
        }
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(poll);
    }
}

} // namespace lumivant::program
