#pragma once
// Overlay images embedded in the program, turned into textures once per command queue, size
// class and colour-space kind: the false-colour gradient bar and the numbered scale.
#include "state/ColorSpace.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

namespace lumivant {
class TextureHolder;
class TextureInput;
} // namespace lumivant

namespace lumivant::overlay {

// 2 above 4096 texels wide, 1 above 1024, otherwise 0.
int image_size_class(std::uint64_t width);

struct NamedImage {
    std::int32_t size_class = 0;
    std::string name;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

class image_cache {
public:
    explicit image_cache(std::uint64_t cache_id) : cache_id_(cache_id) {}
    virtual ~image_cache() = default;

    virtual const std::vector<NamedImage>& images() const = 0;
    virtual std::shared_ptr<TextureHolder> get(const void* command_queue);
    virtual std::shared_ptr<TextureHolder> get(const void* command_queue, int size_class);
    // The texture of the first image of the size class, or an empty one.
    virtual std::shared_ptr<TextureHolder> get(const void* command_queue, int size_class, const ColorSpace& space);

    // Decodes and uploads once per (cache, size class, queue, space kind); empty on failure.
    std::shared_ptr<TextureHolder> load(const void* command_queue, int size_class, const void* data,
                                        std::size_t size, const ColorSpace& space);

private:
    using Key = std::tuple<std::uint64_t, int, const void*, std::int32_t>;
    std::uint64_t cache_id_;
    std::map<Key, std::shared_ptr<TextureInput>> table_;
    std::mutex mutex_;
};

class false_color_gradient_image : public image_cache {
public:
    static false_color_gradient_image& instance();
    const std::vector<NamedImage>& images() const override;

private:
    false_color_gradient_image() : image_cache(3) {}
};

class false_color_scale_image : public image_cache {
public:
    static false_color_scale_image& instance();
    const std::vector<NamedImage>& images() const override;

private:
    false_color_scale_image() : image_cache(2) {}
};

} // namespace lumivant::overlay
