/*
 * Serves embedded overlay images as textures, decoding each at its first request and keeping it in
 * a table. The shorter get() overloads fill in class 0 and a default colour space, the last one
 * picks the entry from images(), and load() looks up or creates the texture under the mutex.
 */
#include "gpu/OverlayImages.h"

#include "gpu/FalseColorImageData.h"
#include "gpu/TextureHolder.h"
#include "gpu/TextureInput.h"

#include <exception>

namespace lumivant::overlay {

// Both limits belong to the lower class: 4096 gives 1 and 4097 gives 2.
int image_size_class(std::uint64_t width) {
    if (width > 4096)
        return 2;
    if (width > 1024)
        return 1;
    return 0;
}

std::shared_ptr<TextureHolder> image_cache::get(const void* command_queue) { return get(command_queue, 0); }

std::shared_ptr<TextureHolder> image_cache::get(const void* command_queue, int size_class) {
    return get(command_queue, size_class, ColorSpace{});
}

std::shared_ptr<TextureHolder> image_cache::get(const void* command_queue, int size_class,
                                                const ColorSpace& space) {
    for (const auto& image : images())
        if (image.size_class == size_class)
            return load(command_queue, size_class, image.data, image.size, space);
    return {};
}

std::shared_ptr<TextureHolder> image_cache::load(const void* command_queue, int size_class, const void* data,
                                                 std::size_t size, const ColorSpace& space) {
    if (!data)
        return {};
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    const std::vector<std::uint8_t> encoded(bytes, bytes + size);
    // Held through decoding as well as lookup, so two threads asking for the same key cannot both
    // decode it.
    std::lock_guard lock(mutex_);
    // Only the kind of the space counts: two spaces of one type share a texture. The data is not
    // part of the key either, so a hit ignores the bytes passed in.
    const Key key{cache_id_, size_class, command_queue, space.type};
    if (const auto found = table_.find(key); found != table_.end())
        return found->second->get_texture();
    if (encoded.empty())
        return {};
    try {
        auto input = std::make_shared<TextureInput>(command_queue, TextureDesc::rgba32float);
        if (!input->load_from_data(encoded).ok())
            return {};
        // Reached only after a successful decode; a failure leaves no entry, and the next request
        // tries again.
        table_.emplace(key, input);
        return input->get_texture();
    } catch (const std::exception&) {
        return {};
    }
}

namespace {
// All three classes point at the same bytes, so the class changes the name and the cache key but
// not the picture.
std::vector<NamedImage> three_classes(const char* stem, const std::uint8_t* data, std::size_t size) {
    const std::string name(stem);
    return {{0, name + "_1k", data, size}, {1, name + "_4k", data, size}, {2, name + "_8k", data, size}};
}
} // namespace

false_color_gradient_image& false_color_gradient_image::instance() {
    static false_color_gradient_image cache;
    return cache;
}

const std::vector<NamedImage>& false_color_gradient_image::images() const {
    static const std::vector<NamedImage> list =
        three_classes("falsecolor_gradient", falsecolor_gradient_png, falsecolor_gradient_png_size);
    return list;
}

false_color_scale_image& false_color_scale_image::instance() {
    static false_color_scale_image cache;
    return cache;
}

const std::vector<NamedImage>& false_color_scale_image::images() const {
    static const std::vector<NamedImage> list =
        three_classes("falsecolor_scale", falsecolor_scale_png, falsecolor_scale_png_size);
    return list;
}

} // namespace lumivant::overlay
