#pragma once
// The application-wide services call no service above them; what one must hear of another comes
// through subjects and the command registry, connected here once at start-up.
namespace lumivant {

// Fills the command registry with the global commands and has each catalogue reload run
// "ck.global.ReinitReloadedProfiles". Runs once; later calls do nothing.
void connectServices();

} // namespace lumivant
