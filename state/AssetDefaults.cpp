#include "state/AssetDefaults.h"

namespace lumivant::states {

// Until the gate and patch repositories are part of the build, a default film-damage section has
// no entries and the overscan section keeps its literal gate id.
std::vector<PatchState> repositoryPatchDefaults() { return {}; }

std::optional<std::string> repositoryDefaultGateId() { return std::nullopt; }

} // namespace lumivant::states
