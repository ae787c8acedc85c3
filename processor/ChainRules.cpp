/*
 * Decides from the State alone whether any film effect is active and whether film normalisation
 * runs.
 */
#include "processor/ChainRules.h"

namespace lumivant::processor::rules {

bool any_film_effect(const State& s) {
    const bool effect = s.input.ca_reduction.enabled || s.expand.enabled || s.print_options.enabled ||
                        s.print_options.color_head.enabled || s.film.enabled || s.grain_options.enabled ||
                        s.bloom_options.enabled || s.halation_options.enabled || s.vignette_options.enabled ||
                        s.film_breath.enabled;
    return effect || s.input.space.id != s.input.working_space.id;
}

bool film_normalize(const State& s) {
    // With "linear" print media the profile's normalize flag is ignored and enabled print options
    // do not count; otherwise the flag is required, and either switch suffices.
    if (s.print_options.print_media.profile.id == "linear")
        return s.film.enabled;
    return s.film.profile.normalize && (s.film.enabled || s.print_options.enabled);
}

} // namespace lumivant::processor::rules
