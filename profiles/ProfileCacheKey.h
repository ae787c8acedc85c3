#pragma once
// What tells two device-side profile entries apart, and the on-disk stamp that tells a replaced
// profile file from the one that was loaded.
#include "state/ColorSpace.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <tuple>

namespace lumivant {

struct ProfileCacheKey {
    const void* command_queue = nullptr;
    std::string path;
    std::string space_id;
    std::int32_t space_kind = 0;
    std::int32_t variant = 0;

    ProfileCacheKey(const void* queue, std::string profile_path, const ColorSpace& space, std::int32_t profile_variant)
        : command_queue(queue), path(std::move(profile_path)), space_id(space.id), space_kind(space.type),
          variant(profile_variant) {}

    bool operator<(const ProfileCacheKey& other) const {
        return std::tie(command_queue, path, space_id, space_kind, variant) <
               std::tie(other.command_queue, other.path, other.space_id, other.space_kind, other.variant);
    }
};

// Size and modification time of a file; equal stamps mean the file was not replaced.
struct ProfileFileStamp {
    std::uintmax_t size = 0;
    std::filesystem::file_time_type modified{};

    static ProfileFileStamp of(const std::string& path) {
        std::error_code error;
        ProfileFileStamp stamp;
        stamp.size = std::filesystem::file_size(path, error);
        stamp.modified = std::filesystem::last_write_time(path, error);
        return stamp;
    }
    bool operator==(const ProfileFileStamp&) const = default;
};

} // namespace lumivant
