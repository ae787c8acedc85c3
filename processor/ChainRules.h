#pragma once
// When each stage of the base and post chains runs, as functions of the State. The chains
// switch their kernels with these in update(); stages that join later take their rule from here.
#include "state/State.h"

#include <optional>

namespace lumivant::processor::rules {

inline constexpr std::int32_t camera_space_type = LMVT_Camera;

// True when any film effect is on, or the input space is not the reference space: otherwise
// the colour-space transforms are skipped and the image keeps its encoding.
bool any_film_effect(const State& state);

inline bool input_transform(const State& s) { return any_film_effect(s) && s.input.space_active; }
inline bool output_transform(const State& s) { return any_film_effect(s) && s.output.space_active; }
inline bool source_boost(const State& s) { return s.input.enabled; }
inline bool camera_profile(const State& s) {
    return s.input.space.type == camera_space_type && s.input.camera.enabled;
}
inline bool ca_reduction(const State& s) { return s.input.ca_reduction.enabled; }
inline bool white_balance(const State& s) { return s.input.enabled; }
inline bool film_compression(const State& s) { return s.film_compression.enabled; }
// The halation and bloom mixer is switched on when either is enabled; otherwise it keeps its
// flag (nullopt) and its parameters.
inline std::optional<bool> halation_bloom_mixer(const State& s) {
    if (s.halation_options.enabled || s.bloom_options.enabled)
        return true;
    return std::nullopt;
}
inline bool halation(const State& s) { return s.halation_options.enabled; }
inline bool bloom(const State& s) { return s.bloom_options.enabled; }
// Inside an enabled overscan the gate draws the vignette itself.
inline bool vignette(const State& s) { return s.vignette_options.enabled && !s.overscan.enabled; }
inline bool overscan(const State& s) { return s.overscan.enabled; }
inline bool film_grain(const State& s) { return s.grain_options.enabled && s.grain_options.type == 0; }
inline bool scan_grain(const State& s) { return s.grain_options.enabled && s.grain_options.type == 1; }
inline bool film_print(const State& s) { return s.print_options.enabled || s.film_breath.enabled; }
bool film_normalize(const State& s);
inline bool film_profile(const State& s) { return s.film.enabled; }
inline bool print_profile(const State& s) {
    return s.print_options.print_media.profile.is_exist && s.print_options.enabled;
}
inline bool cineon_print_transform(const State& s) {
    return s.print_options.cineon_print_space && s.print_options.enabled;
}
inline bool film_expand(const State& s) { return s.expand.enabled; }
inline bool color_head(const State& s) { return s.print_options.color_head.enabled || s.film_breath.enabled; }
inline bool film_damage(const State& s) { return s.film_damage.enabled; }
inline bool film_saturation(const State& s) { return s.print_options.enabled || s.film_breath.enabled; }
// Region-aware stages take the viewport only while overscan is off.
inline bool viewport_to_kernels(const State& s) { return !s.overscan.enabled; }

// Post chain.
// Whether the output blend mixes in the image that entered the film (its "Total impact" below
// full): only then must that image outlive the chains, and a film may not run in place on it.
inline bool reads_unprocessed_image(const State& s) {
    return s.output.include && !(s.output.opacity.map_value() >= 1.0f);
}
inline bool gate_weave(const State& s) { return s.gate_weave.enabled; }
inline bool false_colors(const State& s) { return s.output.false_colors.enabled; }
inline bool clipping_colors(const State& s) { return s.output.clipping_colors.enabled; }
// Both overlay transforms run while either overlay is shown, so the false-colour map never
// depends on the clipping switch.
inline bool overlay_transforms(const State& s) {
    return s.output.false_colors.enabled || s.output.clipping_colors.enabled;
}

} // namespace lumivant::processor::rules
