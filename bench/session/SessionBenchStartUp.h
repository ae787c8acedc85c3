#pragma once
// What start-up leaves behind for the session benchmarks: a private data folder with the built-in
// profiles, the program cache of the GPU benchmarks and the device manager over them. Once per
// process; throws std::runtime_error when something is missing.
#include <functional>

namespace lumivant {
class Renderer;
}

namespace lumivant::bench {

void startSessionProcess();
// startSessionProcess, then the application object named `name` (made once, kept until exit), and
// the session's publications switched on.
void startSessionApplication(const char* name);
// Gives the renderer a viewport of width x height at scale 1 in the middle of its prepared image;
// throws std::runtime_error when the prepared image is smaller.
void setCentredViewport(Renderer& renderer, int width, int height);
// Runs the GUI thread's posted work until `done`.
void pumpUntil(const std::function<bool()>& done);
// Closes every document and waits, as the program's exit does, until their renderers and the
// caches the last one kept are released: a release still running when the benchmark returns meets
// the caches' statics destroyed by the exit. Throws std::runtime_error after two minutes.
void closeDocumentsAndWaitForTheirRelease();

} // namespace lumivant::bench
