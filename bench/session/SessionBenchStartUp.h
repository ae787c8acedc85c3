#pragma once
// What start-up leaves behind for the session benchmarks: a private data folder with the built-in
// profiles, the program cache of the GPU benchmarks and the device manager over them. Once per
// process; throws std::runtime_error when something is missing.
#include <functional>

namespace lumivant::bench {

void startSessionProcess();
// startSessionProcess, then the application object named `name` (made once, kept until exit), and
// the session's publications switched on.
void startSessionApplication(const char* name);
// Runs the GUI thread's posted work until `done`.
void pumpUntil(const std::function<bool()>& done);

} // namespace lumivant::bench
