#pragma once
// The command line of lumivant-export and the checks that need no start-up.
#include <string>

namespace lumivant::export_timing {

inline constexpr const char* kUsage = "usage: lumivant-export [--preset FILE.lvpreset] [--repeat N] [--host-borders] [--kernel-times] INPUT OUTPUT.jpg";

struct ExportOptions {
    std::string input;
    std::string output;
    std::string preset; // empty: the product defaults with the film switched on
    int repeat = 1;     // load-to-write passes in the one process
    bool hostBorders = false; // the earlier road: float and 8-bit conversions on the host
    bool kernelTimes = false; // each film kernel waited for and timed, summed per kernel
    bool help = false;
};

// Throws ExportFailure(kBadInput) for an unknown option, a missing or bad value, a number of
// paths other than two or an output that is not a .jpg/.jpeg file.
ExportOptions parseExportOptions(int argc, const char* const* argv);

// Throws ExportFailure(kBadInput) naming the file when it is missing, a folder or unreadable.
void requireReadableFile(const std::string& path, const std::string& what);

} // namespace lumivant::export_timing
