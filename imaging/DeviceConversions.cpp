#include "imaging/DeviceConversions.h"

#include "gpu/InterleavedTransfer.h"
#include "gpu/MemoryPool.h"
#include "gpu/TextureHolder.h"

#include <stdexcept>
#include <string>

namespace lumivant {

namespace {

InterleavedPixels interleaved(const cv::Mat& image) {
    InterleavedPixels pixels;
    pixels.data = const_cast<uchar*>(image.data);
    pixels.width = static_cast<std::uint64_t>(image.cols);
    pixels.height = static_cast<std::uint64_t>(image.rows);
    pixels.row_bytes = image.step[0];
    pixels.bits = image.depth() == CV_16U ? 16 : 8;
    pixels.channels = image.channels();
    return pixels;
}

bool interleavedType(int type) {
    return type == CV_8UC3 || type == CV_16UC3 || type == CV_8UC4 || type == CV_16UC4;
}

} // namespace

std::shared_ptr<TextureHolder> decodedToTexture(const void* queue, const cv::Mat& decoded, const CubeLookup* cube) {
    if (decoded.empty() || !interleavedType(decoded.type())) {
        throw std::invalid_argument("decodedToTexture: an image of OpenCV type " + std::to_string(decoded.type()));
    }
    TextureDesc desc;
    desc.width = static_cast<std::uint64_t>(decoded.cols);
    desc.height = static_cast<std::uint64_t>(decoded.rows);
    auto texture = MemoryPool::instance().texture(queue, desc);
    InterleavedToTexture(queue, interleaved(decoded), texture, cube, std::make_shared<const cv::Mat>(decoded))
        .process();
    return texture;
}

cv::Mat textureToBGR(const void* queue, const std::shared_ptr<TextureHolder>& texture, int depth) {
    if (!texture || (depth != CV_8U && depth != CV_16U)) {
        throw std::invalid_argument("textureToBGR: no texture, or a depth other than 8 or 16 bits");
    }
    cv::Mat bgr(static_cast<int>(texture->get_height()), static_cast<int>(texture->get_width()), CV_MAKETYPE(depth, 3));
    TextureToInterleaved(queue, texture, interleaved(bgr)).process();
    return bgr;
}

} // namespace lumivant
