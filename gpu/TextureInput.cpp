#include "gpu/TextureInput.h"

#include "gpu/Command.h"
#include "gpu/TextureHolder.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <climits>
#include <exception>

namespace lumivant {

namespace impl {

class TextureInput : public Command {
public:
    TextureInput(const void* command_queue, TextureDesc::PixelFormat format)
        : Command(command_queue, true), pixel_format(format) {}

    TextureDesc::PixelFormat pixel_format;
    std::shared_ptr<TextureHolder> texture;
};

} // namespace impl

namespace {

// Scale from a source depth to the pixel format; 0 marks an unsupported depth.
double depth_scale(int depth, TextureDesc::PixelFormat format) {
    switch (depth) {
    case CV_8U:
    case CV_8S:
        return format == TextureDesc::rgba8uint ? 1.0 : format == TextureDesc::rgba16uint ? 256.0 : 1.0 / 256.0;
    case CV_16U:
        return format == TextureDesc::rgba8uint ? 1.0 / 256.0 : format == TextureDesc::rgba16uint ? 1.0 : 1.0 / 65536.0;
    case CV_32S:
        return format == TextureDesc::rgba8uint    ? 1.0 / 65536.0
               : format == TextureDesc::rgba16uint ? 1.0 / 256.0
                                                   : 1.0 / 16777216.0;
    case CV_16F:
    case CV_32F:
    case CV_64F:
        return format == TextureDesc::rgba8uint ? 256.0 : format == TextureDesc::rgba16uint ? 65536.0 : 1.0;
    default:
        return 0.0;
    }
}

double opaque_alpha(int depth) {
    switch (depth) {
    case CV_8U: return 255.0;
    case CV_8S: return 127.0;
    case CV_16U: return 65535.0;
    case CV_32S: return static_cast<double>(INT_MAX);
    default: return 1.0;
    }
}

int target_depth(TextureDesc::PixelFormat format) {
    return format == TextureDesc::rgba8uint ? CV_8U : format == TextureDesc::rgba16uint ? CV_16U : CV_32F;
}

// To RGBA in the pixel format's depth, in place.
Error convert(cv::Mat& image, TextureDesc::PixelFormat format) {
    try {
        if (image.depth() == CV_16S)
            return Error(error_code::not_supported_format, "Image pixel depth is not supported");
        const double scale = depth_scale(image.depth(), format);
        if (scale == 0.0)
            return Error(error_code::not_supported_format, "Image pixel depth is not supported");
        const int channels = image.channels();
        if (channels != 1 && channels != 3 && channels != 4)
            return Error(error_code::not_supported_format, "Image channels depth is not supported");

        std::vector<cv::Mat> planes;
        cv::split(image, planes);
        // Gray, BGR or BGRA to RGBA; a missing alpha is the source type's maximum.
        std::vector<cv::Mat> rgba;
        if (channels == 1)
            rgba = {planes[0], planes[0], planes[0]};
        else
            rgba = {planes[2], planes[1], planes[0]};
        if (channels == 4)
            rgba.push_back(planes[3]);
        else
            rgba.emplace_back(image.rows, image.cols, image.depth(), cv::Scalar(opaque_alpha(image.depth())));
        cv::Mat merged;
        cv::merge(rgba, merged);
        merged.convertTo(image, CV_MAKETYPE(target_depth(format), 4), scale);
        return {};
    } catch (const cv::Exception& e) {
        return Error(error_code::io_failed, e.what());
    } catch (const std::exception& e) {
        return Error(error_code::io_failed, e.what());
    }
}

Error decode(const std::vector<std::uint8_t>& encoded, cv::Mat& image) {
    try {
        if (encoded.empty())
            return Error(error_code::io_failed, "Image data is empty");
        image = cv::imdecode(encoded, cv::IMREAD_UNCHANGED);
        if (image.empty())
            return Error(error_code::io_failed, "Image could not be decoded");
        return {};
    } catch (const cv::Exception& e) {
        return Error(error_code::io_failed, e.what());
    } catch (const std::exception& e) {
        return Error(error_code::io_failed, e.what());
    }
}

} // namespace

TextureInput::TextureInput(const void* command_queue, TextureDesc::PixelFormat pixel_format)
    : impl_(std::make_shared<impl::TextureInput>(command_queue, pixel_format)) {}

TextureInput::~TextureInput() = default;

const std::shared_ptr<TextureHolder>& TextureInput::get_texture() const { return impl_->texture; }

std::shared_ptr<TextureHolder>& TextureInput::get_texture() { return impl_->texture; }

const void* TextureInput::get_command_queue() const { return impl_->get_command_queue(); }

TextureDesc::PixelFormat TextureInput::get_pixel_format() const { return impl_->pixel_format; }

Error TextureInput::load_from_data(const void* data, std::size_t count) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    const std::vector<std::uint8_t> encoded(bytes, bytes + (bytes ? count : 0));
    return TextureInput::load_from_data(encoded);
}

Error TextureInput::load_from_data(const std::vector<std::uint8_t>& encoded) {
    cv::Mat image;
    if (Error error = decode(encoded, image))
        return error;
    if (Error error = convert(image, impl_->pixel_format))
        return error;
    return upload(image.data, static_cast<std::uint64_t>(image.cols), static_cast<std::uint64_t>(image.rows), 1);
}

Error TextureInput::decode_image(const std::vector<std::uint8_t>& encoded, std::vector<std::uint8_t>& out,
                                 std::uint64_t& width, std::uint64_t& height, std::uint64_t& channels) {
    cv::Mat image;
    if (Error error = decode(encoded, image))
        return error;
    if (Error error = convert(image, impl_->pixel_format))
        return error;
    width = static_cast<std::uint64_t>(image.cols);
    height = static_cast<std::uint64_t>(image.rows);
    channels = static_cast<std::uint64_t>(image.channels());
    // Every byte of the converted pixels, whatever the component size.
    const cv::Mat continuous = image.isContinuous() ? image : image.clone();
    out.assign(continuous.data, continuous.data + continuous.total() * continuous.elemSize());
    return {};
}

Error TextureInput::load_from_platform_image(const void*) { return Error(error_code::not_supported_format, {}); }

Error TextureInput::load_from_cube(const float*, std::uint64_t) { return Error(error_code::not_supported_format, {}); }

Error TextureInput::load_from_cube(const std::vector<float>&, std::uint64_t) {
    return Error(error_code::not_supported_format, {});
}

Error TextureInput::load_from_buffer(const void* data, std::uint64_t width, std::uint64_t height) {
    return load_from_buffer(data, width, height, 1);
}

Error TextureInput::load_from_buffer(const void* data, std::uint64_t width, std::uint64_t height,
                                     std::uint64_t depth) {
    return upload(data, width, height, depth);
}

Error TextureInput::load_from_buffer(const std::vector<float>& data, std::uint64_t width, std::uint64_t height) {
    return upload(data.data(), width, height, 1);
}

Error TextureInput::load_from_buffer(const std::vector<std::uint8_t>& data, std::uint64_t width,
                                     std::uint64_t height) {
    return load_from_buffer(data, width, height, 1);
}

Error TextureInput::load_from_buffer(const std::vector<std::uint8_t>& data, std::uint64_t width,
                                     std::uint64_t height, std::uint64_t depth) {
    return upload(data.data(), width, height, depth);
}

Error TextureInput::upload(const void* data, std::uint64_t width, std::uint64_t height, std::uint64_t depth,
                           bool force_3d) {
    TextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.depth = depth;
    desc.channels = 4;
    desc.pixel_format = impl_->pixel_format;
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
