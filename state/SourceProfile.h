#pragma once
// The profile an edit's source is read in: the one the edit names, or the file's own where it names
// none (an edit reset to the defaults, a stored edit written so). The renderer reads the empty name
// by this one rule; the Source panel shows the name the renderer reports, and every open of the
// file reads the stored edit through the renderer again, so all three mean the same by it.
#include "state/RawSettings.h"

#include <string>

namespace lumivant {

inline const std::string& sourceProfileOf(const SourceSettings& chosen, const std::string& filesOwn) {
    return chosen.icc_profile.empty() ? filesOwn : chosen.icc_profile;
}

} // namespace lumivant
