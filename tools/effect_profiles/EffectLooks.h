#pragma once
// The named looks installed with the application for the bloom, grain, halation and film-damage
// tools, built from real sections, and the writer of their index files.
#include "profiles/ProfileRepository.h"

#include <string>

namespace lumivant::tools {

states::detail::BloomProfileList bloomLooks();
states::detail::GrainProfileList grainLooks();
states::detail::HalationProfileList halationLooks();
// Motion-picture release prints (the kind-less list) and scanned stills (the photo list).
states::detail::FilmDamageProfileList damageLooks();
states::detail::FilmDamageProfileList photoDamageLooks();

// Writes every index file below `profilesDir` ("<dir>/bloom/index_film.json", ...). Each file is
// written to a temporary name and renamed. Throws std::runtime_error on failure.
void writeEffectIndexFiles(const std::string& profilesDir);

} // namespace lumivant::tools
