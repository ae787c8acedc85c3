#pragma once
// Resident memory read from a process's status file (/proc/<pid>/status).
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

namespace lumivant::bench {

// A memory field of a status file ("VmRSS:", "VmHWM:") in KiB; empty where it cannot be read.
inline std::optional<double> statusKib(const std::string& statusFile, std::string_view field) {
    std::ifstream status(statusFile);
    std::string word;
    while (status >> word) {
        if (word == field) {
            double kib = 0;
            if (status >> kib) return kib;
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// The process's resident memory now (VmRSS), in MB; 0 where it cannot be read.
inline double residentMb() { return statusKib("/proc/self/status", "VmRSS:").value_or(0) / 1024.0; }

} // namespace lumivant::bench
