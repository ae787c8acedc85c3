#include "imaging/SourceProfile.h"

namespace lumivant {

std::string sourceProfileName(const std::string&) {
    // Wired to IccManager::profileFromImage once the ICC registry is in.
    return "sRGB IEC61966-2.1";
}

} // namespace lumivant
