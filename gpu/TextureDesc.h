#pragma once
// The description of a texture: size, channels, pixel format, dimensionality and access flags.
#include <cstdint>
#include <memory>
#include <string>

namespace lumivant {

class TextureHolder;

struct TextureDesc {
    enum PixelFormat : std::int32_t {
        rgba16float = 0,
        rgba32float = 1,
        rgba8uint = 2,
        rgba16uint = 3,
        rgba32uint = 4,
    };
    enum Type : std::int32_t {
        i1D = 0,
        i2D = 1,
        i3D = 2,
    };

    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t depth = 1;
    std::uint64_t channels = 4;
    PixelFormat pixel_format = rgba32float;
    Type type = i2D;
    std::uint32_t mem_flags = 1; // 1 read-write, 2 write-only, 4 read-only; 8 leaves the device default
    std::string label;

    // Bytes of one component of a pixel format (0 for an unknown format).
    static std::uint64_t bytes_per_component(PixelFormat format);
    // depth * width * height * channels * bytes per component.
    std::uint64_t length() const;

    // Every field but the label.
    bool operator==(const TextureDesc& other) const;
    bool operator!=(const TextureDesc& other) const { return !(*this == other); }

    std::shared_ptr<TextureHolder> make(const void* command_queue, const void* host = nullptr) const;
};

} // namespace lumivant
