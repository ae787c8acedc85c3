#pragma once
// A texture on a device with the description that made it. Kernels read and write textures; the
// host moves pixels in and out through get_contents and copy_to_device. Its storage is an OpenCL
// image or a row-major buffer of texels, as texture_storage() decides for the queue's device
// (gpu/TextureStorage.h); the host sees the same bytes either way.
#include "gpu/Error.h"
#include "gpu/ResourceFailure.h"
#include "gpu/TextureDesc.h"
#include "gpu/TransformTypes.h"
#include "gpu/TextureStorage.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace lumivant {

namespace texture {
// What TextureHolder::Make throws; its cause says whether the image was too large for the device
// or memory ran out (its text then says so in words) or the device failed (none).
class memory_exception : public std::exception {
public:
    explicit memory_exception(std::string message, ResourceFailure cause = ResourceFailure::none)
        : message_(std::move(message)), cause_(cause) {}
    const char* what() const noexcept override { return message_.c_str(); }
    ResourceFailure cause() const { return cause_; }

private:
    std::string message_;
    ResourceFailure cause_;
};
} // namespace texture

class TextureHolder : public std::enable_shared_from_this<TextureHolder> {
public:
    virtual ~TextureHolder() = default;
    virtual const void* get_command_queue() const = 0;
    // The cl_mem: an image, or a buffer holding the texels row by row (plane by plane in 3D).
    virtual const void* get_memory() const = 0;
    virtual void* get_memory() = 0;
    // Blocking read of the whole texture: 603 when length < get_length(), 400 when the read fails.
    virtual Error get_contents(void* host, std::uint64_t length) const = 0;
    // Resizes to get_length() bytes' worth of floats and reads into it.
    virtual Error get_contents(std::vector<float>& values) const;
    // Enqueues a copy of the whole texture into a device buffer (cl_mem); 603 for null.
    virtual Error copy_to_device(void* buffer) const = 0;
    virtual std::uint64_t get_width() const = 0;
    virtual std::uint64_t get_height() const = 0;
    virtual std::uint64_t get_depth() const = 0;
    virtual std::uint64_t get_channels() const = 0;
    virtual std::uint64_t get_length() const = 0;
    virtual TextureDesc::PixelFormat get_pixel_format() const = 0;
    virtual TextureDesc::Type get_type() const = 0;
    virtual TextureDesc get_desc() const = 0;
    virtual TextureStorage get_storage() const = 0;

    // A new texture in the queue's storage. With copy_from_object false, host data (when given)
    // fills it; with true the pointer is a 2D device image or a buffer (cl_mem) whose contents are
    // copied in. Throws only texture::memory_exception ("TextureHolder::Make: ...", or for an image
    // larger than the device takes or memory that ran out, a text that says so). An image is bound
    // by the device's image limits; a buffer texture by its texels (addressed by int) and the
    // device's largest allocation only, so an image wider or taller than the device's largest
    // image still has a texture where textures are buffers.
    static std::shared_ptr<TextureHolder> Make(const void* command_queue, const TextureDesc& desc,
                                               const void* data = nullptr, bool copy_from_object = false);

    // Bit set: 1 mirrors columns, 2 mirrors rows, 3 both, 0 copies.
    enum FlipMode : std::uint32_t { horizontal = 1, vertical = 2 };
    // 1 a quarter turn counter-clockwise as displayed, 2 clockwise, 0 a copy.
    enum Rotate90Mode : std::int32_t { none = LMVT_Rotate90_None, up = LMVT_Rotate90_Up, down = LMVT_Rotate90_Down };

    // A new texture on the source's queue without the given fractions of its width (left,
    // right) and height (top, bottom); empty when nothing would be left.
    static std::shared_ptr<TextureHolder> Crop(const std::shared_ptr<TextureHolder>& source, float left, float right,
                                               float top, float bottom, TextureDesc::PixelFormat pixel_format);
    static std::shared_ptr<TextureHolder> Crop(const std::shared_ptr<TextureHolder>& source, float left, float right,
                                               float top, float bottom);
    static std::shared_ptr<TextureHolder> Flip(const std::shared_ptr<TextureHolder>& source, FlipMode mode,
                                               TextureDesc::PixelFormat pixel_format);
    static std::shared_ptr<TextureHolder> Flip(const std::shared_ptr<TextureHolder>& source, FlipMode mode);
    static std::shared_ptr<TextureHolder> Rotate90(const std::shared_ptr<TextureHolder>& source, Rotate90Mode mode,
                                                   TextureDesc::PixelFormat pixel_format);
    static std::shared_ptr<TextureHolder> Rotate90(const std::shared_ptr<TextureHolder>& source, Rotate90Mode mode);
};

} // namespace lumivant
