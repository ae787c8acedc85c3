/*
 * Stores the output and batch export settings under fixed JSON keys, with a set of members that
 * grows by version. Each version check adds to what lower versions hold, and the same code writes
 * and reads, so a member introduced later is skipped for an older record and keeps the target's
 * value.
 */
#include "state/JsonInstantiation.h"
#include "state/OutputSections.h"

namespace lumivant::states {

using cereal::make_nvp;

template <class Archive> void FalseColors::serialize(Archive& ar, std::uint32_t version) {
    ar(make_nvp("enabled", enabled));
    if (version >= 2) ar(make_nvp("scale_enabled", scale_enabled));
}

template <class Archive> void ClippingColors::serialize(Archive& ar, std::uint32_t) {
    ar(make_nvp("enabled", enabled));
}

template <class Archive> void Output::serialize(Archive& ar, std::uint32_t version) {
    ar(make_nvp("false_colors", false_colors), make_nvp("opacity", opacity));
    if (version >= 2) ar(make_nvp("space_active", space_active));
    // The checks are cumulative: a version 2 record stops after space_active, while version 3
    // carries both that flag and the clipping overlay.
    if (version >= 3) ar(make_nvp("clipping_colors", clipping_colors));
}

template <class Archive> void Export::serialize(Archive& ar, std::uint32_t version) {
    ar(make_nvp("options.resolution", options.resolution), make_nvp("enabled.grain", enabled.grain),
       make_nvp("enabled.bloom", enabled.bloom), make_nvp("enabled.halation", enabled.halation),
       make_nvp("enabled.vignette", enabled.vignette),
       make_nvp("enabled.auto_expand", enabled.auto_expand),
       make_nvp("enabled.film_breath", enabled.film_breath),
       make_nvp("enabled.gate_weave", enabled.gate_weave),
       make_nvp("enabled.camera_profile", enabled.camera_profile));
    // Version 2 uses the same keys as version 1. Version 3 adds these three but not overscan, so
    // loading a version 3 record leaves overscan false in a fresh Export.
    if (version >= 3) {
        ar(make_nvp("enabled.film_damage", enabled.film_damage),
           make_nvp("enabled.film_compression", enabled.film_compression),
           make_nvp("enabled.developer", enabled.developer));
    }
    if (version >= 4) ar(make_nvp("enabled.overscan", enabled.overscan));
}

LUMIVANT_STATE_JSON_SERIALIZE_VERSIONED(FalseColors);
LUMIVANT_STATE_JSON_SERIALIZE_VERSIONED(ClippingColors);
LUMIVANT_STATE_JSON_SERIALIZE_VERSIONED(Output);
LUMIVANT_STATE_JSON_SERIALIZE_VERSIONED(Export);

} // namespace lumivant::states
