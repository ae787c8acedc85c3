/*
 * Turns PNG bytes or ready four-channel texels in host memory into a texture on one command queue.
 * Encoded input passes through decode, then convert_to_rgba, then upload; the raw buffer overloads
 * skip the first two steps, and those taking a vector check its length first. Successful loads end
 * in upload, which builds a TextureDesc and replaces the texture held in the shared impl object.
 * Failures come back as Error values, where a default-constructed Error means success.
 */
#include "gpu/TextureInput.h"

#include "gpu/Command.h"
#include "gpu/HostImageConversion.h"
#include "imaging/PngDecode.h"
#include "gpu/TextureHolder.h"

#include <opencv2/core.hpp>

#include <exception>

namespace lumivant {

namespace impl {

// State behind the public class: the format that loads convert to or expect, and the result of the
// last upload. The texture pointer stays empty until an upload succeeds.
class TextureInput : public lumivant::Command {
public:
    TextureInput(const void* command_queue, TextureDesc::PixelFormat format)
        : lumivant::Command(command_queue, true), pixel_format(format) {}

    TextureDesc::PixelFormat pixel_format;
    std::shared_ptr<TextureHolder> texture;
};

} // namespace impl

namespace {

// Reports empty input, a decoder error, an empty result and a thrown exception alike as io_failed,
// so callers need no try block. The image is assigned only once the decoder has succeeded.
Error decode(const std::vector<std::uint8_t>& encoded, cv::Mat& image) {
    try {
        if (encoded.empty())
            return Error(error_code::io_failed, "Image data is empty");
        // The images handed to textures (artwork, look-up images) are PNG.
        auto decoded = codecs::decodePng(encoded);
        if (!decoded)
            return Error(error_code::io_failed, decoded.error().message());
        image = std::move(*decoded);
        if (image.empty())
            return Error(error_code::io_failed, "Image could not be decoded");
        return {};
    } catch (const cv::Exception& e) {
        return Error(error_code::io_failed, e.what());
    } catch (const std::exception& e) {
        return Error(error_code::io_failed, e.what());
    }
}

// A host vector must hold every texel it is said to hold: the upload reads that many bytes.
Error check_buffer_length(std::uint64_t available, std::uint64_t width, std::uint64_t height, std::uint64_t depth,
                          TextureDesc::PixelFormat format) {
    // Counted in bytes with four components per texel: 4 x 2 x 1 texels with 4-byte components
    // need 4 * 2 * 1 * 4 * 4 = 128 bytes, which is 32 floats. A longer vector passes and its tail
    // is ignored.
    const std::uint64_t needed = width * height * depth * 4 * TextureDesc::bytes_per_component(format);
    if (available < needed)
        return Error(error_code::buffer_missing, "Buffer length not enough to create the texture");
    return {};
}

} // namespace

TextureInput::TextureInput(const void* command_queue, TextureDesc::PixelFormat pixel_format)
    : impl_(std::make_shared<impl::TextureInput>(command_queue, pixel_format)) {}

TextureInput::~TextureInput() = default;

const std::shared_ptr<TextureHolder>& TextureInput::get_texture() const { return impl_->texture; }

// Hands out the held pointer itself, not a copy: assigning through the reference replaces the
// texture, and a later load shows through it.
std::shared_ptr<TextureHolder>& TextureInput::get_texture() { return impl_->texture; }

const void* TextureInput::get_command_queue() const { return impl_->get_command_queue(); }

TextureDesc::PixelFormat TextureInput::get_pixel_format() const { return impl_->pixel_format; }

Error TextureInput::load_from_data(const void* data, std::size_t count) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // A null pointer gives an empty vector whatever the count, which decode then reports as an
    // error instead of reading from null.
    const std::vector<std::uint8_t> encoded(bytes, bytes + (bytes ? count : 0));
    // The qualified name turns off virtual dispatch, so a subclass overriding the vector overload
    // does not change this one.
    return TextureInput::load_from_data(encoded);
}

Error TextureInput::load_from_data(const std::vector<std::uint8_t>& encoded) {
    cv::Mat image;
    if (Error error = decode(encoded, image))
        return error;
    // Must come before upload, which describes the pixels as four channels in this format without
    // looking at them.
    if (Error error = convert_to_rgba(image, impl_->pixel_format))
        return error;
    return upload(image.data, static_cast<std::uint64_t>(image.cols), static_cast<std::uint64_t>(image.rows), 1);
}

// Leaves the held texture alone, and writes the output arguments only after both decoding and
// conversion have succeeded.
Error TextureInput::decode_image(const std::vector<std::uint8_t>& encoded, std::vector<std::uint8_t>& out,
                                 std::uint64_t& width, std::uint64_t& height, std::uint64_t& channels) {
    cv::Mat image;
    if (Error error = decode(encoded, image))
        return error;
    if (Error error = convert_to_rgba(image, impl_->pixel_format))
        return error;
    width = static_cast<std::uint64_t>(image.cols);
    height = static_cast<std::uint64_t>(image.rows);
    channels = static_cast<std::uint64_t>(image.channels());
    // Every byte of the converted pixels, whatever the component size.
    const cv::Mat continuous = image.isContinuous() ? image : image.clone();
    // Needs rows without padding between them, hence the clone above. A 10 x 5 image of 16-byte
    // texels gives 50 * 16 = 800 bytes.
    out.assign(continuous.data, continuous.data + continuous.total() * continuous.elemSize());
    return {};
}

Error TextureInput::load_from_platform_image(const void*) { return Error(error_code::not_supported_format, {}); }

Error TextureInput::load_from_cube(const float*, std::uint64_t) { return Error(error_code::not_supported_format, {}); }

Error TextureInput::load_from_cube(const std::vector<float>&, std::uint64_t) {
    return Error(error_code::not_supported_format, {});
}

// No length comes with a raw pointer, so the caller must guarantee width x height texels in the
// input's pixel format.
Error TextureInput::load_from_buffer(const void* data, std::uint64_t width, std::uint64_t height) {
    return load_from_buffer(data, width, height, 1);
}

Error TextureInput::load_from_buffer(const void* data, std::uint64_t width, std::uint64_t height,
                                     std::uint64_t depth) {
    return upload(data, width, height, depth);
}

Error TextureInput::load_from_buffer(const std::vector<float>& data, std::uint64_t width, std::uint64_t height) {
    // The float count is turned into bytes because the check follows the pixel format, not the
    // vector's element type. The floats are uploaded as they lie in memory, with no conversion.
    if (Error error = check_buffer_length(data.size() * sizeof(float), width, height, 1, impl_->pixel_format))
        return error;
    return upload(data.data(), width, height, 1);
}

Error TextureInput::load_from_buffer(const std::vector<std::uint8_t>& data, std::uint64_t width,
                                     std::uint64_t height) {
    return load_from_buffer(data, width, height, 1);
}

Error TextureInput::load_from_buffer(const std::vector<std::uint8_t>& data, std::uint64_t width,
                                     std::uint64_t height, std::uint64_t depth) {
    if (Error error = check_buffer_length(data.size(), width, height, depth, impl_->pixel_format))
        return error;
    return upload(data.data(), width, height, depth);
}

// Common end of the loads. A failure thrown by Make leaves the previous texture in place, since
// the member is assigned only afterwards.
Error TextureInput::upload(const void* data, std::uint64_t width, std::uint64_t height, std::uint64_t depth,
                           bool force_3d) {
    TextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.depth = depth;
    desc.channels = 4;
    desc.pixel_format = impl_->pixel_format;
    // Depth is tested before height: 16 x 1 x 4 is 3D, 256 x 1 x 1 is 1D and 64 x 64 x 1 is 2D.
    // With force_3d even a single slice becomes 3D.
    desc.type = (force_3d || depth >= 2) ? TextureDesc::i3D : height == 1 ? TextureDesc::i1D : TextureDesc::i2D;
    desc.mem_flags = 1;
    std::shared_ptr<TextureHolder> texture;
    try {
        texture = TextureHolder::Make(impl_->get_command_queue(), desc, data);
    } catch (const std::exception& e) {
        return Error(error_code::io_failed, e.what());
    }
    impl_->texture = texture;
    if (!texture)
        return Error(error_code::not_supported_format, "Texture could not be created from the image");
    return {};
}

} // namespace lumivant
