#pragma once
// The stage lines on standard error: one per stage, "stage <name> <milliseconds>", with the median
// of the warm runs beside the first (cold) run when the road ran more than once, and a note on what
// the stage did.
#include <cstdint>
#include <string>
#include <vector>

namespace lumivant::export_timing {

struct Stage {
    std::string name;
    double ms = 0.0;
    std::string note; // loader and bit depth, colour conversion, ...; empty for none
    std::string memory = {}; // the fresh memory it touched; empty for none
    std::string alongside = {}; // what of it ran beside an earlier stage; empty for none
};

using StageList = std::vector<Stage>;

// The steady clock in nanoseconds, and the milliseconds since such a reading.
std::uint64_t steadyNowNs();
double millisecondsSince(std::uint64_t startNs);

// The median (mean of the middle two for an even count); 0 for none.
double median(std::vector<double> values);

// "stage <name> <ms>[ warm-median <ms>][ (<note>)][ (<alongside>)][ [<memory>]]" with one decimal.
std::string stageLine(const Stage& first, const std::vector<double>& warm);

// The lines of every stage of the road: runs[0] is the cold run, the others are warm; every run
// lists the same stages in the same order. A last line "stage run" sums each run's stages.
std::vector<std::string> roadLines(const std::vector<StageList>& runs);

} // namespace lumivant::export_timing
