/*
 * Converts profile records to and from JSON, and through that JSON to and from MessagePack.
 * Writing puts every member into one object; reading goes member by member through readRequired
 * and readOptional, which differ only in how they treat an absent key. Both end in the same type
 * checks, so a wrong type throws whether or not the member is required. The member names in
 * to_json and from_json must stay in step, or a stored record no longer reads back whole.
 */
#include "profiles/ProfileMetadata.h"

#include <nlohmann/json.hpp>

namespace lumivant {
namespace {

using nlohmann::json;

// Numbers accept any JSON number (converted to the field's type) and nothing else: nlohmann
// would otherwise also read a boolean as a number.
template <typename T>
T numberOf(const json& value, const char* key) {
    if (!value.is_number()) {
        // Uses nlohmann's own type error, so callers catch the same exception family as for a
        // wrongly typed string or boolean.
        throw json::type_error::create(302, std::string("member ") + key + " must be a number, but is " + value.type_name(), &value);
    }
    return value.get<T>();
}

// `at` throws out_of_range when the key is absent. Strings and booleans rely on the library's own
// type check; the other types pass through numberOf.
template <typename T>
void readRequired(const json& object, const char* key, T& field) {
    const json& value = object.at(key);
    if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, bool>) {
        field = value.get<T>();
    } else {
        field = numberOf<T>(value, key);
    }
}

// Only an absent key leaves the field alone. A key that is present with null or another wrong type
// throws, just as in readRequired.
template <typename T>
void readOptional(const json& object, const char* key, T& field) {
    if (const auto it = object.find(key); it != object.end()) {
        readRequired(object, key, field);
    }
}

} // namespace

// The members already have their defaults here, so an absent "expand_mode" ends as -1 and an
// absent "is_photo_enabled" as true.
ProfileMetadata::ProfileMetadata(const nlohmann::json& json) {
    from_json(json, *this);
}

void to_json(nlohmann::json& json, const ProfileMetadata& m) {
    json = nlohmann::json::object();
    json["id"] = m.id;
    json["author"] = m.author;
    json["caption"] = m.caption;
    json["url"] = m.url;
    json["local_path"] = m.local_path;
    json["maintainer"] = m.maintainer;
    json["revision"] = m.revision;
    json["file_size"] = m.file_size;
    json["download_count"] = m.download_count;
    // The nested pairs, each starting with a string, make nlohmann build an object and not an
    // array.
    json["exports"] = {{"count", m.exports.count}, {"files", m.exports.files}};
    json["updated_at"] = m.updated_at;
    json["datetime"] = m.datetime;
    json["description"] = m.description;
    json["tags"] = m.tags;
    json["ISO_index"] = m.ISO_index;
    json["expand_mode"] = m.expand_mode;
    json["expand_impact"] = m.expand_impact;
    json["is_published"] = m.is_published;
    json["is_video_enabled"] = m.is_video_enabled;
    json["is_photo_enabled"] = m.is_photo_enabled;
    json["color_type"] = m.color_type;
    json["film_type"] = m.film_type;
}

// Members are assigned as they are read, so a throw part-way leaves the earlier ones changed; read
// into a fresh record if the old one must survive a failure.
void from_json(const nlohmann::json& json, ProfileMetadata& m) {
    readRequired(json, "id", m.id);
    readRequired(json, "author", m.author);
    readRequired(json, "caption", m.caption);
    readRequired(json, "url", m.url);
    // Cleared first because, unlike the other optional members, an absent path must not keep the
    // record's previous one.
    m.local_path.clear();
    readOptional(json, "local_path", m.local_path);
    readRequired(json, "maintainer", m.maintainer);
    readRequired(json, "revision", m.revision);
    readRequired(json, "file_size", m.file_size);
    readOptional(json, "download_count", m.download_count);
    if (const auto it = json.find("exports"); it != json.end()) {
        readRequired(*it, "count", m.exports.count);
        readRequired(*it, "files", m.exports.files);
    }
    readOptional(json, "updated_at", m.updated_at);
    readRequired(json, "datetime", m.datetime);
    readOptional(json, "description", m.description);
    readOptional(json, "tags", m.tags);
    readOptional(json, "ISO_index", m.ISO_index);
    readOptional(json, "expand_mode", m.expand_mode);
    readOptional(json, "expand_impact", m.expand_impact);
    readOptional(json, "is_published", m.is_published);
    readOptional(json, "is_video_enabled", m.is_video_enabled);
    readOptional(json, "is_photo_enabled", m.is_photo_enabled);
    readOptional(json, "color_type", m.color_type);
    readOptional(json, "film_type", m.film_type);
}

std::vector<std::uint8_t> toMessagePack(const ProfileMetadata& metadata) {
    return nlohmann::json::to_msgpack(nlohmann::json(metadata));
}

ProfileMetadata fromMessagePack(const std::vector<std::uint8_t>& bytes) {
    // The first flag demands that all bytes are consumed; the second makes a parse error throw
    // instead of yielding a discarded value. Missing required members then throw from the
    // constructor.
    return ProfileMetadata(nlohmann::json::from_msgpack(bytes, true, true));
}

} // namespace lumivant
