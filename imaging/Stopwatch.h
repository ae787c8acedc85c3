#pragma once
// Times a phase of a loader and prints one line to standard output (never to the log).
#include <chrono>
#include <string>

namespace lumivant {

class Stopwatch {
public:
    explicit Stopwatch(std::string name);
    ~Stopwatch(); // stops a stopwatch that was not stopped
    Stopwatch(const Stopwatch&) = delete;
    Stopwatch& operator=(const Stopwatch&) = delete;

    // Prints "[Stopwatch] <name>: <n> millis" (or "<n> micros" below one millisecond) once.
    void stop();

    // The printed text for an elapsed time, without the line end.
    static std::string line(const std::string& name, std::chrono::steady_clock::duration elapsed);

private:
    bool stopped = false;
    std::string name;
    std::chrono::steady_clock::time_point start;
};

} // namespace lumivant
