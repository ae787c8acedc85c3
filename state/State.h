#pragma once
// The film-processing state of one image: every section of the film pipeline. A value type:
// each thread works on its own copy; only the film-damage and overscan sections own a lock,
// taken while they are copied.
#include <cstdint>
#include <string>

#include "gpu/Error.h"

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

class ProfileContext;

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

    // The product defaults every new image starts from and every tool resets to. Never fails:
    // a profile that cannot be resolved keeps its id without file paths. Defined in the
    // lumivant_state_defaults library (it reads the pipeline's stream input).
    static State defaults();

    // Stores the film profile id and resolves it in the user's film store: folders, id hash,
    // local path, is_exist. Returns the store's error (602 for an unknown id), keeping the id.
    static Error setFilmProfile(State& state, const std::string& id, const ProfileContext& user);
    // Stores the print medium's profile id and resolves it in the registry of named colour
    // transforms, with the film and print switches that depend on it. Always succeeds: an id the
    // registry lacks shows as is_exist false.
    static Error setPrintProfile(State& state, const std::string& id, const ProfileContext& user);
    // Empties the cache and storage folders of the film, print-medium and camera references.
    static void clearProfilePaths(State& state);
    // For a state read from outside (an imported preset, a stored edit): the references' folders
    // are cleared, a local path that is not inside its own LUT folder ("/LUTs/camera",
    // "/LUTs/film", "/LUTs/print"; also after resolving ".." and backslashes) is dropped, is_exist
    // is cleared, and every reference is resolved again with the installed catalogue: the film
    // and print ids through the profile setters, the camera reference against the user's camera
    // LUT folder.
    static void resolveOutsideProfiles(State& state);

    template <class Archive> void save(Archive& ar, std::uint32_t version) const;
    template <class Archive> void load(Archive& ar, std::uint32_t version);
};

} // namespace lumivant
