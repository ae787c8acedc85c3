#pragma once
// The deferred start-up work, run by single-shot timers once the main window is shown.

namespace lumivant {

inline constexpr int kClearFocusDelayMs = 10;
inline constexpr int kAutoUpdateCheckDelayMs = 5000;

// Every top-level widget that exists now takes no keyboard focus.
void clearTopLevelFocusPolicy();
// The automatic update check, when the setting "check for updates automatically" is on.
void autoUpdateCheck();
// Starts both timers on the GUI thread.
void scheduleDeferredStartUp();

} // namespace lumivant
