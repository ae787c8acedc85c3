#include "state/JsonInstantiation.h"
#include "state/RangedValue.h"

namespace lumivant::states {

// out_lo and out_hi are never saved: a loaded value keeps the output range of its target.
template <class Archive> void RangedValue::serialize(Archive& ar) {
    ar(cereal::make_nvp("value", value), cereal::make_nvp("min", min), cereal::make_nvp("max", max));
}

template <class Archive> void BoundedValue::serialize(Archive& ar) {
    ar(cereal::make_nvp("value", value), cereal::make_nvp("min", min), cereal::make_nvp("max", max));
}

template <class Archive> void Cut::serialize(Archive& ar, std::uint32_t) {
    ar(cereal::make_nvp("value", value), cereal::make_nvp("min", min), cereal::make_nvp("max", max));
}

LUMIVANT_STATE_JSON_SERIALIZE(RangedValue);
LUMIVANT_STATE_JSON_SERIALIZE(BoundedValue);
LUMIVANT_STATE_JSON_SERIALIZE_VERSIONED(Cut);

} // namespace lumivant::states
