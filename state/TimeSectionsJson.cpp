/*
 * Maps film breath and gate weave to JSON, each function serving both reading and writing. A
 * TimeCurve becomes an object holding one "impact" record, so a curve's slider sits one level
 * deeper than the section's own impact.
 */
#include "state/JsonInstantiation.h"
#include "state/TimeSections.h"

namespace lumivant::states {

using cereal::make_nvp;

template <class Archive> void TimeCurve::serialize(Archive& ar, std::uint32_t) {
    ar(make_nvp("impact", impact));
}

// include has no key here: loading leaves it untouched, although operator== compares it.
template <class Archive> void FilmBreath::serialize(Archive& ar, std::uint32_t) {
    ar(make_nvp("enabled", enabled), make_nvp("period", period), make_nvp("length", length),
       make_nvp("exposure", exposure), make_nvp("contrast", contrast), make_nvp("color", color),
       make_nvp("impact", impact));
}

// scale, the translations and angle are plain numbers, so clampToRanges checks only that they are
// finite and sets no limits.
template <class Archive> void GateWeave::serialize(Archive& ar, std::uint32_t) {
    ar(make_nvp("enabled", enabled), make_nvp("auto_zoom", auto_zoom), make_nvp("period", period),
       make_nvp("length", length), make_nvp("scale", scale), make_nvp("translate_x", translate_x),
       make_nvp("translate_y", translate_y), make_nvp("angle", angle),
       make_nvp("translate_curve_x", translate_curve_x),
       make_nvp("translate_curve_y", translate_curve_y), make_nvp("rotate", rotate),
       make_nvp("impact", impact));
}

LUMIVANT_STATE_JSON_SERIALIZE_VERSIONED(TimeCurve);
LUMIVANT_STATE_JSON_SERIALIZE_VERSIONED(FilmBreath);
LUMIVANT_STATE_JSON_SERIALIZE_VERSIONED(GateWeave);

} // namespace lumivant::states
