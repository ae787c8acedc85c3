/*
 * Gives the edit-settings record its JSON form, with one template for both directions; the version
 * is ignored, so the same members are expected whatever version a document carries.
 */
#include "state/JsonInstantiation.h"
#include "state/EditSettings.h"

#include <cereal/types/chrono.hpp>

using cereal::make_nvp;

// time_created is written as {"time_since_epoch": {"count": N}}.
template <class Archive> void EditSettings::serialize(Archive& ar, std::uint32_t) {
    ar(make_nvp("time_created", time_created), make_nvp("state", state),
       make_nvp("apple_raw", apple_raw), make_nvp("lum_raw", lum_raw), make_nvp("source", source),
       make_nvp("crop", crop));
}

LUMIVANT_STATE_JSON_SERIALIZE_VERSIONED(EditSettings);
