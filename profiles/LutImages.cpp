#include "profiles/LutImages.h"

#include "app/ParallelLoop.h"
#include "imaging/PngDecode.h"

#include <fmt/format.h>
#include <opencv2/core.hpp>

#include <exception>

namespace lumivant {

namespace {

Error refused(const std::string& why) {
    return Error(error_code::not_supported_format, "LUT image refused: " + why);
}

// RGBA floats of a BGR or BGRA square, scaled by `scale`.
template <class Sample>
std::vector<float> rgba_texels(const cv::Mat& image, float scale) {
    const int channels = image.channels();
    std::vector<float> rgba(image.total() * 4);
    float* out = rgba.data();
    for (int y = 0; y < image.rows; ++y) {
        const Sample* in = image.ptr<Sample>(y);
        for (int x = 0; x < image.cols; ++x, in += channels, out += 4) {
            out[0] = static_cast<float>(in[2]) * scale;
            out[1] = static_cast<float>(in[1]) * scale;
            out[2] = static_cast<float>(in[0]) * scale;
            out[3] = channels == 4 ? static_cast<float>(in[3]) * scale : 1.0f;
        }
    }
    return rgba;
}

} // namespace

std::expected<SquareLutTexels, Error> decode_lut_image(const ByteVector& encoded) {
    if (encoded.empty())
        return std::unexpected(Error(error_code::io_failed, "LUT image could not be decoded"));
    cv::Mat image;
    try {
        auto decoded = codecs::decodePng(encoded, {}, "LUT image");
        if (!decoded)
            return std::unexpected(Error(error_code::io_failed, "LUT image could not be decoded: " + decoded.error().message()));
        image = std::move(*decoded);
    } catch (const std::exception& e) {
        return std::unexpected(Error(error_code::io_failed, std::string("LUT image could not be decoded: ") + e.what()));
    }
    if (image.empty())
        return std::unexpected(Error(error_code::io_failed, "LUT image could not be decoded"));
    if (image.channels() != 3 && image.channels() != 4)
        return std::unexpected(refused(fmt::format("{} channel(s); a colour LUT has three or four", image.channels())));
    if (image.depth() != CV_8U && image.depth() != CV_16U)
        return std::unexpected(refused("samples of neither 8 nor 16 bits"));
    const auto width = static_cast<std::uint64_t>(image.cols), height = static_cast<std::uint64_t>(image.rows);
    if (square_lut_tiles(width, height) == 0)
        return std::unexpected(
            refused(fmt::format("{} x {} texels; a LUT image is a square of c³ x c³ texels (c ≥ 2: 8, 27, 64, 125, "
                                "216, 343, 512 …)",
                                width, height)));
    SquareLutTexels square;
    square.side = width;
    square.rgba = image.depth() == CV_8U ? rgba_texels<std::uint8_t>(image, 1.0f / 256.0f)
                                         : rgba_texels<std::uint16_t>(image, 1.0f / 65536.0f);
    return square;
}

std::vector<std::expected<std::shared_ptr<CLut>, Error>> lut_images_to_cubes(const void* command_queue,
                                                                             const std::vector<const ByteVector*>& images) {
    // Decoding is the costly part and touches no device: the images side by side.
    std::vector<std::expected<SquareLutTexels, Error>> decoded(images.size(), std::unexpected(Error{}));
    parallel_for(
        0, static_cast<int>(images.size()),
        [&](int first, int end) {
            for (int i = first; i < end; ++i)
                decoded[static_cast<std::size_t>(i)] = decode_lut_image(*images[static_cast<std::size_t>(i)]);
        },
        static_cast<int>(images.size()));
    // The textures are made in order on the caller's thread.
    std::vector<std::expected<std::shared_ptr<CLut>, Error>> luts;
    luts.reserve(images.size());
    for (auto& square : decoded) {
        luts.push_back(square ? square_lut_to_cube(command_queue, *square)
                              : std::expected<std::shared_ptr<CLut>, Error>(std::unexpected(square.error())));
        if (!luts.back())
            break;
    }
    return luts;
}

} // namespace lumivant
