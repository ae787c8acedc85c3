/*
 * Stores and restores the input section and the records it contains, including the profile file
 * reference CLutFile. Input::load reads the members common to all versions first and then the
 * newer ones by version, whereas Input::save writes everything. Where the stored form differs from
 * the members, as with the colour-space flags and the path hashes, save and load convert or skip
 * it. Reads go straight into the target, so a failure part way leaves it partly changed.
 */
#include "state/JsonInstantiation.h"
#include "state/Input.h"

namespace lumivant::states {

using cereal::make_nvp;

void CLutFile::set(const std::string& profile_id, const std::string& path) {
    id = profile_id;
    // The hash must follow the id, so both are set together; assigning id alone would leave a
    // stale hash to be saved.
    id_hash = fnv1a_hash(id);
    local_path = path;
}

template <class Archive> void CLutFile::save(Archive& ar) const {
    // id_hash is written as stored, but the three path hashes are computed from the current
    // strings at this moment, so they cannot lag behind a changed path.
    ar(make_nvp("id", id), make_nvp("is_exist", is_exist), make_nvp("normalize", normalize),
       make_nvp("id_hash", id_hash), make_nvp("local_path", local_path),
       make_nvp("cache_dir_path", cache_dir_path), make_nvp("storage_dir_path", storage_dir_path),
       make_nvp("path_hash", fnv1a_hash(local_path)),
       make_nvp("cache_dir_hash", fnv1a_hash(cache_dir_path)),
       make_nvp("storage_dir_hash", fnv1a_hash(storage_dir_path)));
}

namespace {
// The path members are optional: one that is missing or unreadable keeps its value.
template <class Archive> void loadOptional(Archive& ar, const char* key, std::string& into) {
    // Catching the base class covers both a missing key and a wrong JSON type, so neither stops
    // the rest of the document from loading.
    try {
        ar(make_nvp(key, into));
    } catch (const cereal::Exception&) {
    }
}
} // namespace

template <class Archive> void CLutFile::load(Archive& ar) {
    // These four are required, and a missing one throws. id_hash is taken from the document and
    // not recomputed from id.
    ar(make_nvp("id", id), make_nvp("is_exist", is_exist), make_nvp("normalize", normalize),
       make_nvp("id_hash", id_hash));
    // The path hashes in the document are not read back, because the next save derives them again.
    loadOptional(ar, "local_path", local_path);
    loadOptional(ar, "cache_dir_path", cache_dir_path);
    loadOptional(ar, "storage_dir_path", storage_dir_path);
}

template <class Archive> void Camera::Exposure::serialize(Archive& ar, std::uint32_t) {
    ar(make_nvp("enabled", enabled), make_nvp("compensation", compensation), make_nvp("min", min),
       make_nvp("max", max), make_nvp("delim", delim));
}

template <class Archive> void Camera::serialize(Archive& ar, std::uint32_t) {
    ar(make_nvp("enabled", enabled), make_nvp("profile", profile), make_nvp("exposure", exposure));
}

template <class Archive> void WhiteBalance::serialize(Archive& ar, std::uint32_t) {
    ar(make_nvp("temperature", temperature), make_nvp("tint", tint));
}

template <class Archive> void CAReduction::serialize(Archive& ar, std::uint32_t) {
    ar(make_nvp("enabled", enabled), make_nvp("basic_size", basic_size), make_nvp("amount", amount),
       make_nvp("details", details));
}

template <class Archive> void Developer::serialize(Archive& ar, std::uint32_t version) {
    // From version 2 on the key is neither written nor expected, and include keeps the value it
    // had.
    if (version <= 1) ar(make_nvp("include", include));
    ar(make_nvp("enabled", enabled), make_nvp("contrast", contrast),
       make_nvp("midtone_point", midtone_point), make_nvp("color_contrast", color_contrast),
       make_nvp("color_boost", color_boost));
}

template <class Archive> void Input::save(Archive& ar, std::uint32_t) const {
    // The colour space's int flags are written as booleans.
    ar(make_nvp("enabled", enabled), make_nvp("space.type", space.type),
       make_nvp("space.id", space.id), make_nvp("space.name", space.name),
       make_nvp("space.expandable", space.expandable != 0),
       make_nvp("space.transform_func.is_identity", space.transform_func.is_identity != 0),
       make_nvp("space.transform_lut.is_identity", space.transform_lut.is_identity != 0),
       make_nvp("camera", camera), make_nvp("ca_reduction", ca_reduction), make_nvp("wb", wb),
       make_nvp("precision_half", precision_half), make_nvp("space_active", space_active),
       make_nvp("developer", developer));
}

template <class Archive> void Input::load(Archive& ar, std::uint32_t version) {
    // The document holds JSON booleans, which the archive refuses to read into an int, so they
    // pass through these locals.
    bool expandable = false, funcIdentity = false, lutIdentity = false;
    ar(make_nvp("enabled", enabled), make_nvp("space.type", space.type),
       make_nvp("space.id", space.id), make_nvp("space.name", space.name),
       make_nvp("space.expandable", expandable),
       make_nvp("space.transform_func.is_identity", funcIdentity),
       make_nvp("space.transform_lut.is_identity", lutIdentity));
    // The flags are converted only after the whole read has succeeded; if it throws, they keep
    // their earlier values.
    space.expandable = expandable ? 1 : 0;
    space.transform_func.is_identity = funcIdentity ? 1 : 0;
    space.transform_lut.is_identity = lutIdentity ? 1 : 0;
    ar(make_nvp("camera", camera), make_nvp("ca_reduction", ca_reduction));
    // A version 5 document supplies wb, precision_half and space_active, but developer keeps its
    // current value because it is read only from version 8. Since save writes all four without a
    // check, a document gets everything back only if it carries version 8 or higher.
    if (version >= 2) ar(make_nvp("wb", wb));
    if (version >= 3) ar(make_nvp("precision_half", precision_half));
    if (version >= 4) ar(make_nvp("space_active", space_active));
    if (version >= 8) ar(make_nvp("developer", developer));
}

LUMIVANT_STATE_JSON_SAVE_LOAD(CLutFile);
LUMIVANT_STATE_JSON_SERIALIZE_VERSIONED(Camera::Exposure);
LUMIVANT_STATE_JSON_SERIALIZE_VERSIONED(Camera);
LUMIVANT_STATE_JSON_SERIALIZE_VERSIONED(WhiteBalance);
LUMIVANT_STATE_JSON_SERIALIZE_VERSIONED(CAReduction);
LUMIVANT_STATE_JSON_SERIALIZE_VERSIONED(Developer);
LUMIVANT_STATE_JSON_SAVE_LOAD_VERSIONED(Input);

} // namespace lumivant::states
