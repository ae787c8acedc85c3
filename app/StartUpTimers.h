#pragma once
// The deferred start-up work, run by single-shot timers once the main window is shown.

namespace lumivant {

inline constexpr int kClearFocusDelayMs = 10;
inline constexpr int kAutoUpdateCheckDelayMs = 5000;

class UpdateCheckService;

// Every top-level widget that exists now takes no keyboard focus.
void clearTopLevelFocusPolicy();
// The automatic update check, when the setting "check for updates automatically" is on (by
// default through UpdateCheckService::instance()).
void autoUpdateCheck();
void autoUpdateCheck(UpdateCheckService& service);

// When the deferred work runs and which service checks for updates (null: the instance); tests
// give short delays and a service of their own.
struct DeferredStartUp {
    int autoUpdateCheckDelayMs = kAutoUpdateCheckDelayMs;
    UpdateCheckService* service = nullptr;
};
// Starts both timers on the GUI thread.
void scheduleDeferredStartUp(const DeferredStartUp& timing = {});

} // namespace lumivant
