#include "state/JsonInstantiation.h"
#include "state/PatchState.h"

namespace lumivant::states {

using cereal::make_nvp;

// The kind parameters (amount_factor ... random_angle) are not saved: a loaded entry keeps those
// of the entry it was read into.
template <class Archive> void PatchState::serialize(Archive& ar, std::uint32_t) {
    ar(make_nvp("enabled", enabled), make_nvp("id", id), make_nvp("name", name),
       make_nvp("amount", amount), make_nvp("opacity", opacity), make_nvp("scale", scale),
       make_nvp("size_balance", size_balance), make_nvp("negative_balance", negative_balance),
       make_nvp("chromaticity", chromaticity));
}

LUMIVANT_STATE_JSON_SERIALIZE_VERSIONED(PatchState);

} // namespace lumivant::states
