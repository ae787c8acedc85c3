#include "tools/profile_tool/SquareLut.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace lumivant::tools {

ByteVector makeSquareLutPng(const std::function<Rgb(const Rgb&)>& transform, int cubeRoot) {
    const int n = cubeRoot * cubeRoot;
    const int size = cubeRoot * n;
    cv::Mat image(size, size, CV_16UC3);
    const float step = 1.0f / static_cast<float>(n - 1);
    for (int blue = 0; blue < n; ++blue) {
        const int tileX = (blue % cubeRoot) * n;
        const int tileY = (blue / cubeRoot) * n;
        for (int green = 0; green < n; ++green) {
            auto* row = image.ptr<cv::Vec3w>(tileY + green) + tileX;
            for (int red = 0; red < n; ++red) {
                const Rgb out = transform({red * step, green * step, blue * step});
                // OpenCV keeps pixels in BGR order.
                for (int c = 0; c < 3; ++c) {
                    row[red][2 - c] = static_cast<std::uint16_t>(std::lround(std::clamp(out[c], 0.0f, 1.0f) * 65535.0f));
                }
            }
        }
    }
    std::vector<std::uint8_t> png;
    if (!cv::imencode(".png", image, png, {cv::IMWRITE_PNG_COMPRESSION, 6})) {
        throw std::runtime_error("the LUT image could not be encoded");
    }
    return png;
}

} // namespace lumivant::tools
