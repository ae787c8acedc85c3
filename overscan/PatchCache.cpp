/*
 * Serves two needs of the patch kernel: textures already uploaded, and random choices that must
 * not change between renders. A texture lookup takes the lock twice, once to search and once to
 * store, so decoding and uploading run unlocked and do not hold up other threads; two threads may
 * therefore make the same texture at once. Kept choices work by first come: the first value
 * offered for a key stays and later ones are dropped until the maps are cleared.
 */
#include "overscan/PatchCache.h"

#include "gpu/Hash.h"
#include "gpu/TextureHolder.h"
#include "gpu/TextureInput.h"
#include "gpu/Trace.h"
#include "overscan/PatchBundle.h"
#include "state/PatchState.h"

#include <stdexcept>

namespace lumivant {

namespace impl {

std::shared_ptr<TextureHolder> patch_cache::get_texture(const void* queue,
                                                        const std::shared_ptr<const states::PatchImage>& image,
                                                        std::uint64_t index) {
    if (!image || image->bytes.empty())
        return nullptr;
    try {
        // The index counts within one pixel area only, so index 3 of two groups needs the image's
        // width and height to stay apart. The content itself is not compared, only its byte
        // length.
        const Key key{queue, image->patch_id, index, image->bytes.size(), image->width, image->height};
        {
            std::lock_guard lock(mutex_);
            if (const auto* kept = textures_.find(key))
                return *kept;
        }
        lumivant::TextureInput input(queue, TextureDesc::rgba32float);
        if (const Error error = input.load_from_data(image->bytes)) {
            trace_hook(" **** patch_cache PATCH cache error: image buffer is not VALID. message = %s",
                       error.message().c_str());
            return nullptr;
        }
        auto texture = input.get_texture();
        std::lock_guard lock(mutex_); // one made meanwhile is replaced
        textures_.store(key, texture, texture->get_length());
        return texture;
    } catch (const std::runtime_error& e) {
        trace_hook(" **** patch_cache PATCH cache exception: %s", e.what());
    } catch (...) {
        trace_hook(" **** patch_cache PATCH cache exception: %s", "unknown error");
    }
    return nullptr;
}

void patch_cache::set_byte_limit(std::uint64_t bytes) {
    std::lock_guard lock(mutex_);
    textures_.set_byte_limit(bytes);
}

std::uint64_t patch_cache::held_bytes() const {
    std::lock_guard lock(mutex_);
    return textures_.held_bytes();
}

std::size_t patch_cache::entry_count() const {
    std::lock_guard lock(mutex_);
    return textures_.size();
}

patch_params_cache::Key patch_params_cache::make_key(const states::PatchState& patch, std::uint64_t slot) {
    // Truncation lets 12.2 and 12.9 share a kept choice, while 13.0 starts a new one. Zero,
    // negative and NaN values give 0, which also avoids casting a negative float to unsigned,
    // undefined in C++. Opacity and chromaticity are left out, so changing them keeps the patches
    // in place.
    const auto raw = [](float value) { return value > 0.0f ? static_cast<std::uint32_t>(value) : 0u; };
    return {fnv1a_hash(patch.id), slot, raw(patch.scale.value), raw(patch.size_balance.value),
            raw(patch.negative_balance.value)};
}

std::uint64_t patch_params_cache::get_index(std::uint64_t index, const states::PatchState& patch, std::uint64_t slot) {
    const Key key = make_key(patch, slot);
    std::lock_guard lock(mutex_);
    return indices_.try_emplace(key, index).first->second;
}

patch_params_t patch_params_cache::get_params(const patch_params_t& record, const states::PatchState& patch,
                                              std::uint64_t slot) {
    const Key key = make_key(patch, slot);
    std::lock_guard lock(mutex_);
    return params_.try_emplace(key, record).first->second;
}

void patch_params_cache::clear() {
    std::lock_guard lock(mutex_);
    params_.clear();
    indices_.clear();
}

} // namespace impl

const std::shared_ptr<impl::patch_cache>& get_patch_cache() {
    static const auto cache = std::make_shared<impl::patch_cache>();
    return cache;
}

const std::shared_ptr<impl::patch_params_cache>& get_patch_params_cache() {
    static const auto cache = std::make_shared<impl::patch_params_cache>();
    return cache;
}

} // namespace lumivant
