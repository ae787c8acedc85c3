#pragma once
// Host pixels into textures: encoded images in memory (PNG and the other formats OpenCV reads)
// with 1, 3 or 4 channels of 8-bit, 16-bit unsigned, 32-bit signed or float components, and
// ready RGBA buffers. Every image becomes four channels in the input's pixel format with a fixed
// scale per source depth; failures come back as Error values.
#include "gpu/Error.h"
#include "gpu/TextureDesc.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace lumivant {

class TextureHolder;

class TextureIO {
public:
    virtual ~TextureIO() = default;
    virtual const std::shared_ptr<TextureHolder>& get_texture() const = 0;
    virtual std::shared_ptr<TextureHolder>& get_texture() = 0;
};

namespace impl {
class TextureInput;
}

// Host images decoded and converted to four channels, as TextureInput uploads them.
struct DecodedImage {
    std::vector<std::uint8_t> bytes;
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t channels = 0;
};

class TextureInput : public TextureIO {
public:
    TextureInput(const void* command_queue, TextureDesc::PixelFormat pixel_format = TextureDesc::rgba32float);
    ~TextureInput() override;

    const std::shared_ptr<TextureHolder>& get_texture() const override;
    std::shared_ptr<TextureHolder>& get_texture() override;

    virtual Error load_from_data(const void* data, std::size_t count);
    virtual Error load_from_data(const std::vector<std::uint8_t>& encoded);
    // Decodes and converts only; out gets every byte of the converted pixels.
    virtual Error decode_image(const std::vector<std::uint8_t>& encoded, std::vector<std::uint8_t>& out,
                               std::uint64_t& width, std::uint64_t& height, std::uint64_t& channels);
    virtual Error load_from_platform_image(const void* image);
    virtual Error load_from_cube(const float* data, std::uint64_t lut_size);
    // A buffer of width x height x depth RGBA texels in the input's pixel format.
    virtual Error load_from_buffer(const void* data, std::uint64_t width, std::uint64_t height);
    virtual Error load_from_buffer(const void* data, std::uint64_t width, std::uint64_t height, std::uint64_t depth);
    virtual Error load_from_cube(const std::vector<float>& data, std::uint64_t lut_size);
    virtual Error load_from_buffer(const std::vector<float>& data, std::uint64_t width, std::uint64_t height);
    virtual Error load_from_buffer(const std::vector<std::uint8_t>& data, std::uint64_t width, std::uint64_t height);
    virtual Error load_from_buffer(const std::vector<std::uint8_t>& data, std::uint64_t width, std::uint64_t height,
                                   std::uint64_t depth);

    const void* get_command_queue() const;
    TextureDesc::PixelFormat get_pixel_format() const;

protected:
    // The upload without virtual dispatch; type 3D when depth >= 2 unless force_3d.
    Error upload(const void* data, std::uint64_t width, std::uint64_t height, std::uint64_t depth,
                 bool force_3d = false);

private:
    std::shared_ptr<impl::TextureInput> impl_;
};

} // namespace lumivant
