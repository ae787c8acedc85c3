#pragma once
// The X11 side of platformDisplayProfiles, open to tests that run their own X server.
#include "imaging/platform/DisplayProfiles.h"

namespace lumivant::platform {

// The profiles of the monitors of the X display `displayName` (nullptr: $DISPLAY); an empty
// list when the display cannot be reached or carries no profile.
QList<DisplayProfileRecord> enumerateDisplayProfiles(const char* displayName);

} // namespace lumivant::platform
