/*
 * Draws the damage patches as a chain: the first one drawn reads the source, and each later one
 * reads the destination its predecessor wrote. When the chain stays empty, the base pass runs in
 * its place.
 */
#include "processor/FilmDamageKernel.h"

#include "gpu/MemoryPool.h"
#include "gpu/TextureHolder.h"
#include "overscan/PatchBundle.h"
#include "overscan/PatchKernel.h"
#include "overscan/PatchRepository.h"

namespace lumivant {

FilmDamageKernel::FilmDamageKernel(const void* command_queue, const State& state,
                                   std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
                                   bool wait_until_completed, const std::string& library_path)
    : PassKernel(command_queue, std::move(source), std::move(destination), wait_until_completed, library_path),
      state_(state) {}

FilmDamageKernel::~FilmDamageKernel() = default;

void FilmDamageKernel::process() {
    // The list also decides about the fallback pass below, so ids left from an earlier run would
    // suppress it.
    drawn_.clear();
    const auto& damage = state_.film_damage;
    const auto patches = damage.patches(); // under the section's lock
    if (damage.enabled && !patches.empty()) {
        auto mask = mask_;
        if (!mask) { // no overscan mask: a 1 x 1 texture stands for none
            TextureDesc desc = get_source()->get_desc();
            desc.width = desc.height = 1;
            mask = MemoryPool::instance().texture(get_command_queue(), desc);
        }
        const float amount = damage.total_amount.map_value(false);
        const float opacity = damage.opacity.map_value(false);
        const float chromaticity = damage.chromaticity.map_value(false);
        // Moves on only after a draw, so a skipped entry leaves the next patch's input unchanged.
        auto current = get_source();
        const auto& repository = get_patch_repository();
        for (const auto& entry : patches) {
            if (!entry.enabled)
                continue;
            // A copy of the repository's pointer: the kernel keeps the bundle alive itself.
            const std::shared_ptr<const PatchBundle> bundle = repository->find(entry.id_hash());
            if (!bundle)
                continue;
            // Scaling a copy keeps state_ as it was set, so repeated runs do not compound the
            // master values.
            states::PatchState patch = entry;
            // The patch's raw value is multiplied by the mapped master: 0.8 under a master of 0.5
            // gives 0.4.
            patch.amount.value *= amount;
            patch.opacity.value *= opacity;
            patch.chromaticity.value *= chromaticity;
            PatchKernel kernel(get_command_queue(), patch, bundle, {damage.amount_jitter, damage.freeze, mask}, current,
                               get_destination(), get_wait_completed(), get_library_path());
            kernel.set_viewport(get_viewport());
            kernel.process();
            // From the second drawn patch on, input and output are the same texture.
            current = get_destination();
            drawn_.push_back(entry.id);
        }
    }
    // Reached with the section disabled, with no patches, or with every entry disabled or unknown
    // to the repository.
    if (drawn_.empty())
        PassKernel::process();
}

} // namespace lumivant
