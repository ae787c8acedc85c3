#pragma once
// What tells two device-side profile entries apart, and the on-disk stamp that tells a replaced
// profile file from the one that was loaded.
#include "gpu/QueueContext.h"
#include "gpu/TextureStorage.h"
#include "state/ColorSpace.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <tuple>

namespace lumivant {

// A profile's cubes are made once per OpenCL context, not per queue: they are read-only textures
// filled from the host as they are created (no upload is left on the queue that made them), so
// every queue of the context may bind them at once. Textures of the two storages do not bind to
// each other's kernels, so the storage is part of the key.
struct ProfileCacheKey {
    const void* context = nullptr;
    TextureStorage storage = TextureStorage::buffer;
    std::string path;
    std::string space_id;
    std::int32_t space_kind = 0;
    std::int32_t variant = 0;

    ProfileCacheKey(const void* queue, std::string profile_path, const ColorSpace& space, std::int32_t profile_variant)
        : context(queue_context(queue)), path(std::move(profile_path)), space_id(space.id), space_kind(space.type),
          variant(profile_variant) {
        if (context != nullptr)
            storage = texture_storage(queue);
    }

    bool operator<(const ProfileCacheKey& other) const {
        return std::tie(context, storage, path, space_id, space_kind, variant) <
               std::tie(other.context, other.storage, other.path, other.space_id, other.space_kind, other.variant);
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
