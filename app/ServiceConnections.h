#pragma once
// The application-wide services call no service above them; what one must hear of another comes
// through subjects, the command registry and installed hooks, connected here once at start-up.
namespace lumivant {

// Installs the command tables and makes the command manager, which fills its registry with them;
// has each catalogue reload run "ck.global.ReinitReloadedProfiles"; gives the session the
// application status (may GPU work run, where GPU and memory failures are reported), the product's
// default state and the catalog's stored edits; shows the GPU cache's wait window while a device
// is prepared. Runs once; later calls do nothing.
void connectServices();

} // namespace lumivant
