#pragma once
// Where a texture's texels live on its device. Devices that sample images in hardware (GPUs)
// keep textures as OpenCL images; on other devices (PoCL's CPU device) image reads and writes
// are emulated in software, so textures are row-major buffers read by plain loads. Kernels are
// written once against gpu/kernels/texture.h; each storage has its own build of the program.
#include "gpu/TextureDesc.h"

#include <optional>
#include <string>

namespace lumivant {

enum class TextureStorage { image, buffer };

// "image" or "buffer".
std::string to_string(TextureStorage storage);
// The storage named "image" or "buffer"; empty for any other text.
std::optional<TextureStorage> texture_storage_named(const std::string& name);

// The storage every device is forced to, if any: set_forced_texture_storage, or at first use the
// environment variable LUMIVANT_TEXTURE_STORAGE=image|buffer (another value is logged and ignored).
std::optional<TextureStorage> forced_texture_storage();
// Forces (or, with nothing, frees) the storage of textures and programs made from now on.
// Textures and kernels made under different storages do not bind to each other.
void set_forced_texture_storage(std::optional<TextureStorage> storage);

// The storage of textures and programs on the command queue's device: the forced one, otherwise
// images on GPUs with image support and buffers on every other device. Throws std::runtime_error
// when the queue cannot be read.
TextureStorage texture_storage(const void* command_queue);

// The pixel format of an intermediate for which half precision is enough: 16-bit float where
// that halves its memory (images); in buffer storage every texel takes 16 bytes whatever its
// format, and rounding each write to half precision costs more than the write, so 32-bit float.
TextureDesc::PixelFormat compact_float_format(const void* command_queue);

// Forces a storage for the life of the object and restores the previous setting (tests).
class ScopedTextureStorage {
public:
    explicit ScopedTextureStorage(TextureStorage storage);
    ~ScopedTextureStorage();
    ScopedTextureStorage(const ScopedTextureStorage&) = delete;
    ScopedTextureStorage& operator=(const ScopedTextureStorage&) = delete;

private:
    std::optional<TextureStorage> previous_;
};

} // namespace lumivant
