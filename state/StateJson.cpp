/*
 * Writes and reads the whole edit state as one JSON object with a key per section. Saving and
 * loading are separate because saving writes all these sections, while loading asks for the later
 * ones only when the document's version is high enough to hold them.
 */
#include "state/JsonInstantiation.h"
#include "state/State.h"

namespace lumivant {

using cereal::make_nvp;

template <class Archive> void State::save(Archive& ar, std::uint32_t) const {
    ar(make_nvp("enabled", enabled), make_nvp("input", input), make_nvp("film", film),
       make_nvp("expand", expand), make_nvp("print_options", print_options),
       make_nvp("grain_options", grain_options), make_nvp("bloom_options", bloom_options),
       make_nvp("halation_options", halation_options),
       make_nvp("vignette_options", vignette_options), make_nvp("film_breath", film_breath),
       make_nvp("gate_weave", gate_weave), make_nvp("output", output),
       make_nvp("export_options", export_options), make_nvp("film_compression", film_compression),
       make_nvp("film_damage", film_damage), make_nvp("overscan", overscan));
}

template <class Archive> void State::load(Archive& ar, std::uint32_t version) {
    ar(make_nvp("enabled", enabled), make_nvp("input", input), make_nvp("film", film),
       make_nvp("expand", expand), make_nvp("print_options", print_options),
       make_nvp("grain_options", grain_options), make_nvp("bloom_options", bloom_options),
       make_nvp("halation_options", halation_options),
       make_nvp("vignette_options", vignette_options), make_nvp("film_breath", film_breath),
       make_nvp("gate_weave", gate_weave), make_nvp("output", output),
       make_nvp("export_options", export_options));
    // A section that is not read keeps the value the object had before loading. Version 1 reads
    // none of these three, version 5 film_compression only, version 6 film_damage too, and version
    // 7 all three.
    if (version >= 2) ar(make_nvp("film_compression", film_compression));
    if (version >= 6) ar(make_nvp("film_damage", film_damage));
    if (version >= 7) ar(make_nvp("overscan", overscan));
}

LUMIVANT_STATE_JSON_SAVE_LOAD_VERSIONED(State);

} // namespace lumivant
