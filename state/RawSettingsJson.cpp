/*
 * Maps the raw and source settings to JSON objects, with one function per type for both reading
 * and writing. The quoted names are the keys in stored documents, so changing one changes the
 * format; the version argument is ignored.
 */
#include "state/JsonInstantiation.h"
#include "state/RawSettings.h"

using cereal::make_nvp;

template <class Archive> void ToneSettings::serialize(Archive& ar, std::uint32_t) {
    ar(make_nvp("exposure", exposure), make_nvp("contrast", contrast), make_nvp("shadows", shadows),
       make_nvp("highlights", highlights));
}

template <class Archive> void AppleRawSettings::serialize(Archive& ar, std::uint32_t) {
    ar(make_nvp("white_balance", white_balance), make_nvp("tone", tone));
}

template <class Archive> void LumRawSettings::serialize(Archive& ar, std::uint32_t) {
    ar(make_nvp("white_balance", white_balance), make_nvp("gain", gain),
       make_nvp("gain_preserve_hl", gain_preserve_hl), make_nvp("tone", tone));
}

template <class Archive> void SourceSettings::serialize(Archive& ar, std::uint32_t) {
    ar(make_nvp("icc_profile", icc_profile));
}

// The serialize bodies exist only in this source file, so they must be instantiated here for use
// elsewhere.
LUMIVANT_STATE_JSON_SERIALIZE_VERSIONED(ToneSettings);
LUMIVANT_STATE_JSON_SERIALIZE_VERSIONED(AppleRawSettings);
LUMIVANT_STATE_JSON_SERIALIZE_VERSIONED(LumRawSettings);
LUMIVANT_STATE_JSON_SERIALIZE_VERSIONED(SourceSettings);
