#pragma once
// What a film filter runs, in the names of its chains' slots. A file of its own that includes no Qt
// header: Qt defines the word "slots" away wherever its headers come first.
#include <string>

namespace lumivant::processor {
class Film;
}

namespace lumivant::export_timing {

// "base: a, b; post: c": the enabled slots of the base and post chains in run order ("none" for a
// chain without any).
std::string filmChainLine(const processor::Film& film);

// Whether the base chain's film profile stage is enabled and holds its profile (without one the
// stage copies the image).
bool filmProfileRuns(const processor::Film& film);

} // namespace lumivant::export_timing
