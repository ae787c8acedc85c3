#pragma once
// The start-up measurement's end point: with the environment variable LUMIVANT_FIRST_PAINT_PROBE
// set, the first paint of the main window writes "first paint" to standard output once it has
// been drawn and ends the event loop (exit code 0). The start-up benchmark times a launch to that
// line; without the variable nothing is installed.
class QWidget;

namespace lumivant {

inline constexpr const char* kFirstPaintProbeVariable = "LUMIVANT_FIRST_PAINT_PROBE";
inline constexpr const char* kFirstPaintLine = "first paint";

// Installs the probe on `window` when the variable is set; the probe is a child of the window.
void installFirstPaintProbe(QWidget& window);

} // namespace lumivant
