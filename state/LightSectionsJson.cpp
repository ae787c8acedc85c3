/*
 * Maps the bloom, halation and vignette settings to named JSON members and computes two diffusion
 * ranges. The same serialize runs for saving and loading, and a section's call descends into its
 * nested records through their own serialize. On loading, cereal looks members up by name and
 * throws when one is missing, so a renamed or added key breaks older files unless a version check
 * guards it. Members left out, such as include, keep the value the target object already had.
 */
#include "state/JsonInstantiation.h"
#include "state/LightSections.h"

namespace lumivant::states {

using cereal::make_nvp;

// With the default ranges the amount runs from 0 to 100 and maps to 0 to 1, so an amount of 100
// gives 12.
float bloom_range_value_x12(const BloomCore& core) { return core.diffusion_amount.map_value() * 12.0f; }

// Reads the same amount as the x12 variant, through the nested core, so for one bloom it yields
// three times that result.
float bloom_range_value_x36(const Bloom& bloom) {
    return bloom.bloom.diffusion_amount.map_value() * 36.0f;
}

template <class Archive> void MaskView::serialize(Archive& ar) {
    ar(make_nvp("mode", mode), make_nvp("level", level));
}

template <class Archive> void EdgesMask::serialize(Archive& ar) {
    ar(make_nvp("edge_radius", edge_radius), make_nvp("edge_width", edge_width),
       make_nvp("edge_strength", edge_strength), make_nvp("details_radius", details_radius));
}

template <class Archive> void BloomThresholds::serialize(Archive& ar) {
    ar(make_nvp("upper_value", upper_value), make_nvp("min", min), make_nvp("max", max));
}

template <class Archive> void InverseMask::serialize(Archive& ar) {
    ar(make_nvp("edge_radius", edge_radius));
}

template <class Archive> void BloomCore::serialize(Archive& ar) {
    ar(make_nvp("thresholds", thresholds), make_nvp("diffusion_amount", diffusion_amount),
       make_nvp("brightness_amplify", brightness_amplify), make_nvp("inverse_mask", inverse_mask));
}

template <class Archive> void Bloom::serialize(Archive& ar, std::uint32_t) {
    ar(make_nvp("enabled", enabled), make_nvp("mask_view", mask_view),
       make_nvp("basic_size", basic_size), make_nvp("lights_mask_level", lights_mask_level),
       make_nvp("edges_mask", edges_mask), make_nvp("bloom", bloom), make_nvp("falloff", falloff),
       make_nvp("saturation", saturation), make_nvp("impact", impact));
}

template <class Archive> void HalationThresholds::serialize(Archive& ar) {
    ar(make_nvp("threshold", threshold), make_nvp("low", low), make_nvp("high", high));
}

template <class Archive> void Halation::serialize(Archive& ar, std::uint32_t version) {
    ar(make_nvp("enabled", enabled), make_nvp("basic_size", basic_size),
       make_nvp("mask_view", mask_view), make_nvp("exposure", exposure),
       make_nvp("local_diffusion", local_diffusion), make_nvp("hue", hue), make_nvp("power", power),
       make_nvp("blue_compensation", blue_compensation),
       make_nvp("global_diffusion", global_diffusion), make_nvp("opacity", opacity));
    // Version 1 records have no smoothness: reading one leaves the target's value, 0 in a fresh
    // Halation. Asking for the key regardless would throw on such a file.
    if (version >= 2) ar(make_nvp("smoothness", smoothness));
}

template <class Archive> void VignetteGradient::serialize(Archive& ar) {
    // These names match cereal's numbering of unnamed values; value0 must stay size and value1
    // feather, or saved gradients would load swapped.
    ar(make_nvp("value0", size), make_nvp("value1", feather));
}

template <class Archive> void VignettePosition::Coord::serialize(Archive& ar) {
    ar(make_nvp("value0", x), make_nvp("value1", y));
}

template <class Archive> void VignettePosition::serialize(Archive& ar) {
    ar(make_nvp("coord", coord), make_nvp("in_progress", in_progress));
}

template <class Archive> void Vignette::serialize(Archive& ar, std::uint32_t) {
    ar(make_nvp("enabled", enabled), make_nvp("mask_view", mask_view),
       make_nvp("gradient", gradient), make_nvp("exposure", exposure),
       make_nvp("position", position), make_nvp("ratio", ratio), make_nvp("opacity", opacity));
}

// The template bodies are visible in this .cpp alone, so a record dropped from this list can fail
// to link where another file archives it.
LUMIVANT_STATE_JSON_SERIALIZE(MaskView);
LUMIVANT_STATE_JSON_SERIALIZE(EdgesMask);
LUMIVANT_STATE_JSON_SERIALIZE(BloomThresholds);
LUMIVANT_STATE_JSON_SERIALIZE(InverseMask);
LUMIVANT_STATE_JSON_SERIALIZE(BloomCore);
LUMIVANT_STATE_JSON_SERIALIZE_VERSIONED(Bloom);
LUMIVANT_STATE_JSON_SERIALIZE(HalationThresholds);
LUMIVANT_STATE_JSON_SERIALIZE_VERSIONED(Halation);
LUMIVANT_STATE_JSON_SERIALIZE(VignetteGradient);
LUMIVANT_STATE_JSON_SERIALIZE(VignettePosition::Coord);
LUMIVANT_STATE_JSON_SERIALIZE(VignettePosition);
LUMIVANT_STATE_JSON_SERIALIZE_VERSIONED(Vignette);

} // namespace lumivant::states
