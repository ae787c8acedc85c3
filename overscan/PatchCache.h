#pragma once
// The two process-wide caches of the film-damage patches. patch_cache: a patch image decoded and
// uploaded once per queue, kept within a byte bound (least recently used first out; a texture
// handed out stays valid while its holder keeps it). patch_params_cache: the random choices of the
// patch kernel (which image fills a slot, where and how its patch lies) kept while the damage is
// frozen, until clear() (the damage tool's Refresh, from the GUI thread while renders run).
#include "framework/shaders/shared/PatchParams.h"
#include "overscan/ByteBoundedCache.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

namespace lumivant {

class TextureHolder;

namespace states {
struct PatchImage;
struct PatchState;
} // namespace states

namespace impl {

class patch_cache {
public:
    static constexpr std::uint64_t kDefaultByteLimit = std::uint64_t{512} << 20;

    // The texture of `image` on `queue`; `index` is the index the image was picked under. Empty
    // for an empty image, bytes that do not decode, or any failure; a failure keeps nothing.
    std::shared_ptr<TextureHolder> get_texture(const void* queue, const std::shared_ptr<const states::PatchImage>& image,
                                               std::uint64_t index);

    void set_byte_limit(std::uint64_t bytes);
    std::uint64_t held_bytes() const;
    std::size_t entry_count() const;

private:
    struct Key {
        const void* queue = nullptr;
        std::uint64_t kind = 0; // id hash of the damage kind
        std::uint64_t index = 0;
        std::uint64_t byte_length = 0;
        std::uint64_t width = 0;
        std::uint64_t height = 0;
        auto operator<=>(const Key&) const = default;
    };

    mutable std::mutex mutex_;
    ByteBoundedCache<Key, std::shared_ptr<TextureHolder>> textures_{kDefaultByteLimit};
};

class patch_params_cache {
public:
    // The image index kept for the kind's slot with these settings; the first call keeps `index`.
    std::uint64_t get_index(std::uint64_t index, const states::PatchState& patch, std::uint64_t slot);
    // The record kept for the kind's slot with these settings; the first call keeps `record`.
    patch_params_t get_params(const patch_params_t& record, const states::PatchState& patch, std::uint64_t slot);
    // Forgets every kept choice: the next frozen render draws anew.
    void clear();

private:
    // The kind, the slot and the raw values (truncated) of scale, size balance and negative balance.
    using Key = std::tuple<std::uint64_t, std::uint64_t, std::uint32_t, std::uint32_t, std::uint32_t>;
    static Key make_key(const states::PatchState& patch, std::uint64_t slot);

    std::mutex mutex_;
    std::map<Key, patch_params_t> params_;
    std::map<Key, std::uint64_t> indices_;
};

} // namespace impl

// The process-wide caches, made on first use (thread-safe).
const std::shared_ptr<impl::patch_cache>& get_patch_cache();
const std::shared_ptr<impl::patch_params_cache>& get_patch_params_cache();

} // namespace lumivant
