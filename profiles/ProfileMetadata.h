#pragma once
// The metadata of one downloadable film or print profile, as the stores keep it (MessagePack of
// the JSON object below) and the catalogue lists it.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace lumivant {

struct ProfileMetadata {
    struct Exports {
        std::uint32_t count = 0;
        std::uint32_t files = 0;
        bool operator==(const Exports&) const = default;
    };

    std::string id;
    std::string url;
    std::uint64_t file_size = 0;
    std::int32_t revision = 0;
    std::int64_t updated_at = 0;
    std::string local_path; // relative to the store's folder, with its own leading "/"
    std::string caption;
    std::string description;
    std::string author;
    std::string maintainer;
    std::string tags; // words the catalogue sorts films by
    bool is_published = false;
    bool is_photo_enabled = true;
    bool is_video_enabled = true;
    std::uint32_t download_count = 0;
    std::int64_t datetime = 0;
    std::uint32_t ISO_index = 0;
    std::int32_t expand_mode = -1; // negative: no expand data (the store reads it from the file)
    float expand_impact = 0.0f;
    std::int32_t color_type = 0;
    std::int32_t film_type = 0;
    Exports exports;

    ProfileMetadata() = default;
    explicit ProfileMetadata(const nlohmann::json& json);

    bool operator==(const ProfileMetadata&) const = default;
};

// Every member; keys serialise sorted.
void to_json(nlohmann::json& json, const ProfileMetadata& metadata);
// Required: id, author, caption, url, maintainer, revision, file_size, datetime (and both members
// of exports when present). Absent optional members keep the record's value; local_path becomes
// "". Throws nlohmann::json's out_of_range / type_error.
void from_json(const nlohmann::json& json, ProfileMetadata& metadata);

std::vector<std::uint8_t> toMessagePack(const ProfileMetadata& metadata);
// Strict: malformed or trailing bytes throw.
ProfileMetadata fromMessagePack(const std::vector<std::uint8_t>& bytes);

} // namespace lumivant
