#pragma once
// What start-up leaves behind for the session benchmarks: a private data folder with the built-in
// profiles, the program cache of the GPU benchmarks and the device manager over them. Once per
// process; throws std::runtime_error when something is missing.
namespace lumivant::bench {

void startSessionProcess();

} // namespace lumivant::bench
