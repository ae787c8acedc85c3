#include "state/AssetDefaults.h"

namespace lumivant::states {

std::vector<PatchState> repositoryPatchDefaults() { return {}; }

std::optional<std::string> repositoryDefaultGateId() { return std::nullopt; }

} // namespace lumivant::states
