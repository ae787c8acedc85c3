/*
 * Moves pictures between host matrices and textures: both directions describe the matrix as plain
 * interleaved pixels and hand that to a kernel. Uploading checks the type, takes a texture from
 * the pool and queues the kernel; reading back picks the matrix to write, then runs the opposite
 * kernel into it.
 */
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
    // The step, not width times pixel size, since a region cut from a larger matrix has gaps
    // between its rows.
    pixels.row_bytes = image.step[0];
    // The callers admit 8 and 16 bits alone, so whatever is not CV_16U is 8-bit.
    pixels.bits = image.depth() == CV_16U ? 16 : 8;
    pixels.channels = image.channels();
    return pixels;
}

bool interleavedType(int type) {
    return type == CV_8UC3 || type == CV_16UC3 || type == CV_8UC4 || type == CV_16UC4;
}

// Whether `spare` can take a result of `rows` x `cols` of `type`: continuous, that shape, and its
// pixels held by no other matrix (this handle is the only owner; memory of the caller's own, which
// OpenCV does not count, is never written).
bool writableOver(const cv::Mat& spare, int rows, int cols, int type) {
    // Adding 0 reads the count atomically. A caller that passes its matrix without std::move still
    // holds a handle, so the count is at least 2 and a new matrix is made.
    return spare.u != nullptr && spare.isContinuous() && spare.rows == rows && spare.cols == cols &&
           spare.type() == type && CV_XADD(&spare.u->refcount, 0) == 1;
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
    // The shared header raises the matrix's reference count, which keeps counted pixels alive
    // while the kernel is queued.
    InterleavedToTexture(queue, interleaved(decoded), texture, cube, std::make_shared<const cv::Mat>(decoded))
        .process();
    return texture;
}

cv::Mat textureToBGR(const void* queue, const std::shared_ptr<TextureHolder>& texture, int depth, cv::Mat spare) {
    if (!texture || (depth != CV_8U && depth != CV_16U)) {
        throw std::invalid_argument("textureToBGR: no texture, or a depth other than 8 or 16 bits");
    }
    const int rows = static_cast<int>(texture->get_height());
    const int cols = static_cast<int>(texture->get_width());
    const int type = CV_MAKETYPE(depth, 3);
    cv::Mat bgr = writableOver(spare, rows, cols, type) ? std::move(spare) : cv::Mat(rows, cols, type);
    TextureToInterleaved(queue, texture, interleaved(bgr)).process();
    return bgr;
}

} // namespace lumivant
