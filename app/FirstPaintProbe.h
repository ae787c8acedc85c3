#pragma once
// The start-up measurement's end point: with the environment variable LUMIVANT_FIRST_PAINT_PROBE
// set, the first paint of the main window writes "first paint" to standard output once it has
// been drawn and ends the event loop (exit code 0). The start-up benchmark times a launch to that
// line; without the variable nothing is installed. Start-up begins the work the first window does
// not need once that window is painted (afterFirstPaint).
#include <functional>

class QWidget;

namespace lumivant {

inline constexpr const char* kFirstPaintProbeVariable = "LUMIVANT_FIRST_PAINT_PROBE";
inline constexpr const char* kFirstPaintLine = "first paint";

// Installs the probe on `window` when the variable is set; the probe is a child of the window.
void installFirstPaintProbe(QWidget& window);

// Runs `work` on the GUI thread once `window` has been painted for the first time (on the next
// turn of the event loop after that paint); never when the window goes first.
void afterFirstPaint(QWidget& window, std::function<void()> work);

} // namespace lumivant
