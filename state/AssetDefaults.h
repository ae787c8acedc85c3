#pragma once
// What the film-damage and overscan sections take from the gate and patch repositories when they
// are default-constructed.
#include <optional>
#include <string>
#include <vector>

#include "state/PatchState.h"

namespace lumivant::states {

// The default PatchState of every kind of the patch repository, in repository order; a kind
// whose lookup fails is left out.
std::vector<PatchState> repositoryPatchDefaults();

// The id of the default gate when the gate repository holds it.
std::optional<std::string> repositoryDefaultGateId();

} // namespace lumivant::states
