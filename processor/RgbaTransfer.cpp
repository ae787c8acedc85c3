/*
 * Moves RGBA float pixels into a texture and back, on one of two paths: a kernel launch when the
 * texture's format, a custom kernel or host input calls for it, or a direct texture copy
 * otherwise. Each direction decides this from its flags, and the reading side also looks at the
 * source texture's own format. Kernel launches take their size from the texture, so the pixel
 * buffer has to cover every texel before one starts.
 */
#include "processor/RgbaTransfer.h"

#include "gpu/MemoryHolder.h"

#include <stdexcept>

namespace lumivant {

CommandEncoder::Size make_size_from_texture(const std::shared_ptr<TextureHolder>& texture) {
    if (!texture)
        return {0, 0, 0};
    return {texture->get_width(), texture->get_height(), texture->get_depth()};
}

namespace {

// Four 4-byte floats make 16 bytes a texel, so 1920 x 1080 needs 33,177,600 bytes. Rows are
// tightly packed, and a half-float texture still counts as 32-bit floats here.
std::uint64_t rgba_float_bytes(std::uint64_t width, std::uint64_t height) {
    return width * height * 4 * sizeof(float);
}

// A kernel reads or writes every texel's four floats in a caller's device buffer: a shorter
// buffer would be accessed past its end, so it is refused before the launch.
void require_device_length(const std::shared_ptr<MemoryHolder>& buffer, std::uint64_t needed, const char* who) {
    if (buffer->get_length() < needed)
        throw std::runtime_error(std::string(who) + ": device buffer of " + std::to_string(buffer->get_length()) +
                                 " bytes is shorter than the texture's " + std::to_string(needed));
}

} // namespace

// The flags are initialised before set() runs, because set() picks the texture format and the path
// from them. The kernel name is compared by content, so passing the default name explicitly does
// not count as custom.
Rgba2Texture::Rgba2Texture(const void* command_queue, const float* pixels, std::uint64_t width,
                           std::uint64_t height, bool device_buffer, bool half, const std::string& kernel_name,
                           bool wait_until_completed, const std::string& library_path)
    : Function(command_queue, kernel_name, wait_until_completed, library_path), half_(half),
      custom_kernel_(kernel_name != default_kernel) {
    set(pixels, width, height, device_buffer);
}

void Rgba2Texture::set(const float* pixels, std::uint64_t width, std::uint64_t height, bool device_buffer) {
    width_ = width;
    height_ = height;
    device_buffer_ = device_buffer;
    // Leaves texture_ alone: after an earlier upload the getters report the new size while
    // get_texture() still returns the old image, and after construction it is null.
    if (pixels == nullptr)
        return;

    TextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.depth = 1;
    desc.channels = 4;
    desc.pixel_format = half_ ? TextureDesc::rgba16float : TextureDesc::rgba32float;
    desc.type = TextureDesc::i2D;

    // Host pixels take the kernel path even at 32 bits; only a 32-bit device buffer with the
    // default kernel skips the launch.
    if (custom_kernel_ || half_ || !device_buffer) {
        auto texture = TextureHolder::Make(get_command_queue(), desc);
        // The buffer holds the caller's floats, whatever the texture's format.
        const auto buffer = device_buffer
                                ? MemoryHolder::Make(get_command_queue(), static_cast<const void*>(pixels))
                                : MemoryHolder::Make(get_command_queue(), pixels, rgba_float_bytes(width, height), 1);
        // Throws before texture_ is replaced, so a refused buffer leaves the previous texture in
        // place, though the stored size has already changed.
        require_device_length(buffer, rgba_float_bytes(width, height), "Rgba2Texture");
        execute([&](CommandEncoder& encoder) {
            encoder.bind(buffer, texture);
            return make_size_from_texture(texture);
        });
        texture_ = std::move(texture);
        return;
    }
    texture_ = TextureHolder::Make(get_command_queue(), desc, pixels, true);
}

RgbaFromTexture::RgbaFromTexture(const void* command_queue, float* pixels, std::uint64_t length,
                                 const std::shared_ptr<TextureHolder>& source, bool device_buffer, bool half,
                                 const std::string& kernel_name, bool wait_until_completed,
                                 const std::string& library_path)
    : Function(command_queue, kernel_name, wait_until_completed, library_path), device_buffer_(device_buffer),
      half_(half), custom_kernel_(kernel_name != default_kernel) {
    if (!source)
        throw std::runtime_error("RgbaFromTexture: no source texture");
    if (pixels == nullptr)
        throw std::runtime_error("RgbaFromTexture: no target buffer");
    // Computed from the source texture's size, since the caller passes no width or height.
    const std::uint64_t needed = rgba_float_bytes(source->get_width(), source->get_height());
    // A plain copy only when the texture already holds RGBA 32-bit floats.
    const bool convert = custom_kernel_ || half_ || source->get_pixel_format() != TextureDesc::rgba32float ||
                         source->get_channels() != 4;

    // Shared by the device and host branches, which differ only in the buffer the kernel writes
    // to.
    auto run = [&](const std::shared_ptr<MemoryHolder>& buffer) {
        execute([&](CommandEncoder& encoder) {
            encoder.bind(source, buffer);
            return make_size_from_texture(source);
        });
    };

    if (device_buffer_) {
        if (convert) {
            // Wraps the caller's own buffer, so the kernel writes straight into it and no second
            // copy follows.
            const auto buffer = MemoryHolder::Make(get_command_queue(), static_cast<const void*>(pixels));
            require_device_length(buffer, needed, "RgbaFromTexture");
            run(buffer);
            return;
        }
        if (const Error error = source->copy_to_device(pixels); !error.ok())
            throw std::runtime_error("RgbaFromTexture: " + error.message());
        return;
    }
    // Checked before either host path, so nothing is launched or written when the target is too
    // small.
    if (length < needed)
        throw std::runtime_error("RgbaFromTexture: target buffer of " + std::to_string(length) +
                                 " bytes is shorter than the texture's " + std::to_string(needed));
    if (convert) {
        // The kernel cannot write to host memory, so it fills a temporary device buffer of exactly
        // the needed size, which is then read back into the caller's pixels.
        const auto buffer = MemoryHolder::Make(get_command_queue(), needed);
        run(buffer);
        if (const Error error = buffer->get_contents(pixels, needed); !error.ok())
            throw std::runtime_error("RgbaFromTexture: " + error.message());
        return;
    }
    if (const Error error = source->get_contents(pixels, length); !error.ok())
        throw std::runtime_error("RgbaFromTexture: " + error.message());
}

} // namespace lumivant
