#include "gpu/HostImageConversion.h"

#include <climits>
#include <exception>
#include <vector>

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

} // namespace lumivant
