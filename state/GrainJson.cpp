/*
 * Saves and loads the grain section. Saving writes all the stored members regardless of version,
 * while loading first resets the section, then reads what the document's version offers and puts
 * the built-in ranges back.
 */
#include "state/Grain.h"
#include "state/JsonInstantiation.h"

namespace lumivant::states {

using cereal::make_nvp;

template <class Archive> void Grain::CanvasSize::serialize(Archive& ar) {
    ar(make_nvp("width", width), make_nvp("height", height));
}

template <class Archive> void Grain::save(Archive& ar, std::uint32_t) const {
    ar(make_nvp("scale", scale), make_nvp("enabled", enabled), make_nvp("canvas_size", canvas_size),
       make_nvp("amount", amount), make_nvp("shadows", shadows), make_nvp("midtones", midtones),
       make_nvp("highlights", highlights), make_nvp("color", color),
       make_nvp("cluster_size", cluster_size), make_nvp("rotation", rotation),
       make_nvp("is_colored", is_colored), make_nvp("is_clustered", is_clustered),
       make_nvp("resolution_factor", resolution_factor),
       make_nvp("resolution_type", resolution_type), make_nvp("type", type));
}

namespace {
// Only the value of a ranged member comes from the document; its ranges stay the constructor's.
void keepRanges(RangedValue& loaded, const RangedValue& constructed) {
    // If a document holds scale with value 3 and max 10, the result is value 3 with the
    // constructor's max of 48. The value is not clamped to the restored range.
    const float value = loaded.value;
    loaded = constructed;
    loaded.value = value;
}
} // namespace

template <class Archive> void Grain::load(Archive& ar, std::uint32_t version) {
    // The reset means members an old document lacks get defaults instead of leftovers from the
    // previous section. If a later read throws, the previous contents are already gone.
    const Grain fresh;
    *this = fresh;
    ar(make_nvp("scale", scale));
    keepRanges(scale, fresh.scale);
    ar(make_nvp("enabled", enabled), make_nvp("canvas_size", canvas_size), make_nvp("amount", amount),
       make_nvp("shadows", shadows), make_nvp("midtones", midtones),
       make_nvp("highlights", highlights), make_nvp("color", color),
       make_nvp("cluster_size", cluster_size), make_nvp("rotation", rotation),
       make_nvp("is_colored", is_colored), make_nvp("is_clustered", is_clustered));
    // A version 1 document leaves resolution_factor at 75 and both resolution_type and type at 0.
    if (version >= 2) {
        ar(make_nvp("resolution_factor", resolution_factor),
           make_nvp("resolution_type", resolution_type));
        keepRanges(resolution_factor, fresh.resolution_factor);
    }
    if (version >= 3) ar(make_nvp("type", type));
}

LUMIVANT_STATE_JSON_SERIALIZE(Grain::CanvasSize);
LUMIVANT_STATE_JSON_SAVE_LOAD_VERSIONED(Grain);

} // namespace lumivant::states
