#pragma once
// The process's resident memory now (VmRSS of /proc/self/status), in MB; 0 where it cannot be read.
#include <fstream>
#include <string>

namespace lumivant::bench {

inline double residentMb() {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word) {
        if (word == "VmRSS:") {
            double kb = 0;
            status >> kb;
            return kb / 1024.0;
        }
    }
    return 0;
}

} // namespace lumivant::bench
