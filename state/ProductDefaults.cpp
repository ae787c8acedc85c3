// The product defaults: what a newly opened image starts from and what every tool resets to.
// Built into lumivant_state_defaults, which links the pipeline's stream input.
#include "processor/StreamInput.h"
#include "state/AssetDefaults.h"
#include "state/ProfileContext.h"
#include "state/State.h"

namespace lumivant {

// Builds a fresh state in steps: section flags, profile ids and their resolution, the input space,
// then the damage patches. It is returned by value, so a caller can change its copy without
// affecting later defaults.
State State::defaults() {
    State state;
    state.enabled = true;

    state.input.include = true;
    state.input.enabled = true;
    state.film.include = true;
    state.film.enabled = false;
    state.expand.include = true;
    state.expand.enabled = false;
    state.print_options.include = true;
    // Print's own initialiser switches the stage on; the product default turns it off.
    state.print_options.enabled = false;
    state.grain_options.include = true;
    state.grain_options.enabled = false;
    state.bloom_options.include = true;
    state.bloom_options.enabled = false;
    state.halation_options.include = true;
    state.halation_options.enabled = false;
    state.film_damage.include = true;
    state.film_damage.enabled = false;
    state.film_breath.include = false;
    state.film_breath.enabled = false;
    state.gate_weave.include = false;
    state.gate_weave.enabled = false;

    state.film.profile.id = defaultFilmProfileId;
    state.print_options.print_media.profile.id = defaultPrintProfileId;
    // Resolves the two ids set just above, so it must come after them. Errors are discarded, and
    // without an installed catalogue the ids stay while their paths remain empty.
    applyProfiles(state);

    state.input.space = processor::ps::StreamInput().get_space(0);

    state.print_options.include = true;
    state.print_options.enabled = false;

    for (const states::PatchState& patch : states::builtinPatchDefaults()) {
        // Passes whole records, including the kind parameters that PatchState's serialize never
        // writes.
        state.film_damage.setPatch(patch);
    }
    return state;
}

} // namespace lumivant
