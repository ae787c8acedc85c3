#pragma once
// The borders of the film pipeline: interleaved RGBA float pixels (host memory or a device
// buffer) into a new texture, and a texture back into such pixels.
#include "gpu/Function.h"
#include "gpu/TextureHolder.h"

#include <cstdint>
#include <memory>
#include <string>

namespace lumivant {

// The launch size of a kernel that follows a texture; {0, 0, 0} for none.
CommandEncoder::Size make_size_from_texture(const std::shared_ptr<TextureHolder>& texture);

class Rgba2Texture : public Function {
public:
    static constexpr const char* default_kernel = "kernel_buffer_to_texture";

    // `pixels` holds width x height RGBA floats; with `device_buffer` it is an OpenCL buffer
    // (cl_mem). `half` makes a 16-bit float texture.
    Rgba2Texture(const void* command_queue, const float* pixels, std::uint64_t width, std::uint64_t height,
                 bool device_buffer = false, bool half = false, const std::string& kernel_name = default_kernel,
                 bool wait_until_completed = false, const std::string& library_path = {});

    // A new texture from the pixels; a null pointer only stores the size and the flag.
    void set(const float* pixels, std::uint64_t width, std::uint64_t height, bool device_buffer);

    const std::shared_ptr<TextureHolder>& get_texture() const { return texture_; }
    std::uint64_t get_width() const { return width_; }
    std::uint64_t get_height() const { return height_; }

private:
    std::uint64_t width_ = 0;
    std::uint64_t height_ = 0;
    std::shared_ptr<TextureHolder> texture_;
    bool device_buffer_ = false;
    bool half_ = false;
    bool custom_kernel_ = false;
};

// Performs the whole transfer in its constructor. `length` is the byte size of `pixels`; the
// texture's W x H x 4 floats must fit. Half-float textures arrive as 32-bit floats. Throws
// std::runtime_error when the copy or the read fails.
class RgbaFromTexture : public Function {
public:
    static constexpr const char* default_kernel = "kernel_texture_to_buffer";

    RgbaFromTexture(const void* command_queue, float* pixels, std::uint64_t length,
                    const std::shared_ptr<TextureHolder>& source, bool device_buffer = false, bool half = false,
                    const std::string& kernel_name = default_kernel, bool wait_until_completed = false,
                    const std::string& library_path = {});

private:
    bool device_buffer_ = false;
    bool half_ = false;
    bool custom_kernel_ = false;
};

} // namespace lumivant
