#include "gpu/HostImageConversion.h"

#include <opencv2/imgproc.hpp>

#include <exception>

namespace lumivant {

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

int target_depth(TextureDesc::PixelFormat format) {
    return format == TextureDesc::rgba8uint ? CV_8U : format == TextureDesc::rgba16uint ? CV_16U : CV_32F;
}

} // namespace

Error convert_to_rgba(cv::Mat& image, TextureDesc::PixelFormat format) {
    try {
        if (image.depth() == CV_16S)
            return Error(error_code::not_supported_format, "Image pixel depth is not supported");
        const double scale = depth_scale(image.depth(), format);
        if (scale == 0.0)
            return Error(error_code::not_supported_format, "Image pixel depth is not supported");
        const int channels = image.channels();
        if (channels != 1 && channels != 3 && channels != 4)
            return Error(error_code::not_supported_format, "Image channels depth is not supported");

        // Gray, BGR or BGRA to RGBA with the image library's own conversions: a missing alpha
        // becomes the type's maximum, and depths it does not convert (8-bit signed, 32-bit
        // signed, 16- and 64-bit float) are refused with its message.
        static constexpr int codes[] = {0, cv::COLOR_GRAY2RGBA, 0, cv::COLOR_BGR2RGBA, cv::COLOR_BGRA2RGBA};
        cv::Mat merged;
        cv::cvtColor(image, merged, codes[channels]);
        merged.convertTo(image, CV_MAKETYPE(target_depth(format), 4), scale);
        return {};
    } catch (const cv::Exception& e) {
        return Error(error_code::io_failed, e.what());
    } catch (const std::exception& e) {
        return Error(error_code::io_failed, e.what());
    }
}

} // namespace lumivant
