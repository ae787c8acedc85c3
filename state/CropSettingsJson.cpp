#include "state/CropSettings.h"
#include "state/JsonInstantiation.h"

using cereal::make_nvp;

template <class Archive> void CropParams::serialize(Archive& ar, std::uint32_t) {
    ar(make_nvp("x", x), make_nvp("y", y), make_nvp("w", w), make_nvp("h", h));
}

// perspective, from_editor and interpolation are not part of the document: a loaded crop keeps
// the values of the object it was read into.
template <class Archive> void CropSettings::serialize(Archive& ar, std::uint32_t) {
    ar(make_nvp("enabled", enabled), make_nvp("rotation", rotation), make_nvp("expand", expand),
       make_nvp("crop", crop), make_nvp("proportion_x", proportion_x),
       make_nvp("proportion_y", proportion_y));
}

LUMIVANT_STATE_JSON_SERIALIZE_VERSIONED(CropParams);
LUMIVANT_STATE_JSON_SERIALIZE_VERSIONED(CropSettings);
