/*
 * Measures the time from construction to the first stop, or to destruction if none came, and
 * writes it as one console line.
 */
#include "imaging/Stopwatch.h"

#include "app/Log.h"

#include <utility>

namespace lumivant {

namespace {
// Process-wide switch of the stopwatch lines; nothing turns it off.
constexpr bool kStopwatchEnabled = true;
} // namespace

// The start is the last member declared, so the clock is read after the name has been moved in.
Stopwatch::Stopwatch(std::string name_) : name(std::move(name_)), start(std::chrono::steady_clock::now()) {}

Stopwatch::~Stopwatch() {
    if (!stopped) {
        stop();
    }
}

void Stopwatch::stop() {
    if (stopped) {
        return;
    }
    // Set before the line is written, so a later call or the destructor prints nothing more.
    stopped = true;
    const auto elapsed = std::chrono::steady_clock::now() - start;
    if (kStopwatchEnabled) {
        writeConsoleLine(line(name, elapsed));
    }
}

std::string Stopwatch::line(const std::string& name, std::chrono::steady_clock::duration elapsed) {
    using namespace std::chrono;
    const auto millis = duration_cast<milliseconds>(elapsed).count();
    const auto micros = duration_cast<microseconds>(elapsed).count();
    std::string text = "[Stopwatch] " + name + ": ";
    // Both counts are cut to whole units: 1999 microseconds print as 1 millis, 999 as 999 micros.
    if (millis > 0) {
        text += std::to_string(millis) + " millis";
    } else {
        text += std::to_string(micros) + " micros";
    }
    return text;
}

} // namespace lumivant
