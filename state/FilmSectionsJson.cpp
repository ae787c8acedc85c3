/*
 * Defines the JSON members of the film and print sections, with one template per record for both
 * saving and loading. Records nest: a section's call hands its sub-records to the archive, which
 * runs their own templates. Members added in later versions sit behind version checks, so older
 * documents load without them. The keys are the stored format, and renaming one makes existing
 * documents fail to load.
 */
#include "state/JsonInstantiation.h"
#include "state/Print.h"

namespace lumivant::states {

using cereal::make_nvp;

template <class Archive> void FilmProfile::serialize(Archive& ar, std::uint32_t version) {
    ar(make_nvp("enabled", enabled), make_nvp("iso_index", iso_index),
       make_nvp("compression_impact", compression_impact),
       make_nvp("compression_enabled", compression_enabled), make_nvp("profile", profile));
    // Loading version 1 skips this member, which then keeps the value the object already had,
    // false in a fresh profile.
    if (version >= 2) ar(make_nvp("compensate_paper", compensate_paper));
}

template <class Archive> void FilmCompression::serialize(Archive& ar, std::uint32_t) {
    ar(make_nvp("enabled", enabled), make_nvp("impact", impact), make_nvp("white_point", white_point),
       make_nvp("range", range), make_nvp("color_density", color_density));
}

template <class Archive> void Expand::Clipping::serialize(Archive& ar) {
    // This record has no version parameter, so a member added here could not be made conditional
    // on the document's age.
    ar(make_nvp("low", low), make_nvp("high", high));
}

template <class Archive> void Expand::serialize(Archive& ar, std::uint32_t) {
    // The dots are part of the key: "value.mode" is a single name inside the expand object and not
    // a path into a nested one, which is why Value needs no template of its own.
    ar(make_nvp("enabled", enabled), make_nvp("auto_enabled", auto_enabled),
       make_nvp("blacks", blacks), make_nvp("whites", whites), make_nvp("value.mode", value.mode),
       make_nvp("value.impact", value.impact), make_nvp("clipping", clipping));
}

template <class Archive> void ColorHead::Blending::serialize(Archive& ar, std::uint32_t) {
    ar(make_nvp("mode", mode), make_nvp("opacity", opacity));
}

template <class Archive> void ColorHead::serialize(Archive& ar, std::uint32_t) {
    ar(make_nvp("enabled", enabled), make_nvp("yellow", yellow), make_nvp("magenta", magenta),
       make_nvp("cyan", cyan), make_nvp("preserve_exposure", preserve_exposure),
       make_nvp("blending", blending), make_nvp("preserve_density", preserve_density),
       make_nvp("colors_gang", colors_gang));
}

template <class Archive> void SplitToning::serialize(Archive& ar, std::uint32_t) {
    ar(make_nvp("enabled", enabled), make_nvp("shadows", shadows), make_nvp("midtones", midtones),
       make_nvp("highlights", highlights));
}

template <class Archive> void Print::serialize(Archive& ar, std::uint32_t version) {
    ar(make_nvp("enabled", enabled), make_nvp("print_density", print_density),
       make_nvp("exposure", exposure), make_nvp("tonal_contrast", tonal_contrast),
       make_nvp("color_density", color_density), make_nvp("saturation", saturation),
       make_nvp("print_film_emulation", print_film_emulation), make_nvp("print_model", print_model),
       make_nvp("color_head", color_head));
    // The checks add up: a version 3 document supplies cineon_print_space and print_media but not
    // toning, which stays as it was. On saving, the version is the class's current one, so a
    // member behind a higher number would not be written at all.
    if (version >= 2) ar(make_nvp("cineon_print_space", cineon_print_space));
    if (version >= 3) ar(make_nvp("print_media", print_media));
    if (version >= 4) ar(make_nvp("toning", toning));
}

LUMIVANT_STATE_JSON_SERIALIZE_VERSIONED(FilmProfile);
LUMIVANT_STATE_JSON_SERIALIZE_VERSIONED(FilmCompression);
// The macro has to fit the template's signature: Clipping takes no version and uses the plain
// form, the records whose template takes one use the versioned form.
LUMIVANT_STATE_JSON_SERIALIZE(Expand::Clipping);
LUMIVANT_STATE_JSON_SERIALIZE_VERSIONED(Expand);
LUMIVANT_STATE_JSON_SERIALIZE_VERSIONED(ColorHead::Blending);
LUMIVANT_STATE_JSON_SERIALIZE_VERSIONED(ColorHead);
LUMIVANT_STATE_JSON_SERIALIZE_VERSIONED(SplitToning);
LUMIVANT_STATE_JSON_SERIALIZE_VERSIONED(Print);

} // namespace lumivant::states
