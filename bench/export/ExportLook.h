#pragma once
// The look an export renders and the refusal to time a render without its film.
#include "state/State.h"

#include <string>

namespace lumivant::export_timing {

// The product defaults with the film section switched on, or the state of the preset file (read
// as outside input, as the presets manager reads it) when `presetPath` is not empty. Needs the
// film-profile catalogue loaded. Throws ExportFailure: kBadInput for a preset that cannot be read
// or that switches the film off, kNoFilmRender when the film profile is not installed.
State exportLook(const std::string& presetPath);

} // namespace lumivant::export_timing
