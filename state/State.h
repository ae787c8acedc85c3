#pragma once
// The film-processing state of one image: every section of the film pipeline. A value type:
// each thread works on its own copy; only the film-damage and overscan sections own a lock,
// taken while they are copied.
#include <cstdint>

#include "state/FilmDamage.h"
#include "state/FilmSections.h"
#include "state/Grain.h"
#include "state/Input.h"
#include "state/LightSections.h"
#include "state/OutputSections.h"
#include "state/Overscan.h"
#include "state/Print.h"
#include "state/TimeSections.h"

namespace lumivant {

struct State {
    bool enabled = true;
    states::Input input;
    states::FilmProfile film;
    states::FilmCompression film_compression;
    states::Expand expand;
    states::Print print_options;
    states::Grain grain_options;
    states::Halation halation_options;
    states::Bloom bloom_options;
    states::Vignette vignette_options;
    states::FilmDamage film_damage;
    states::FilmBreath film_breath;
    states::Overscan overscan;
    states::GateWeave gate_weave;
    states::Output output;
    states::Export export_options;

    template <class Archive> void save(Archive& ar, std::uint32_t version) const;
    template <class Archive> void load(Archive& ar, std::uint32_t version);
};

} // namespace lumivant
