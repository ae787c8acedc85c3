#include "state/AssetDefaults.h"

#include "overscan/GateCatalogue.h"
#include "overscan/GateRepository.h"
#include "overscan/PatchBundle.h"
#include "overscan/PatchRepository.h"

namespace lumivant::states {

std::vector<PatchState> repositoryPatchDefaults() {
    const auto& repository = get_patch_repository();
    std::vector<PatchState> patches;
    for (const std::uint64_t id : repository->filter({})) {
        if (const auto& bundle = repository->find(id)) patches.push_back(bundle->state());
    }
    return patches;
}

std::optional<std::string> repositoryDefaultGateId() {
    const auto gate = gate_repository()->find(impl::gate_repo_impl::default_gate_key());
    if (!gate) return std::nullopt;
    return gate->id;
}

} // namespace lumivant::states
