#include "gpu/SquareLutCubes.h"

#include "imaging/PngDecode.h"

#include <opencv2/core.hpp>

#include <cmath>
#include <exception>
#include <future>

namespace lumivant {

namespace {

struct DecodedSquare {
    Error error;
    std::vector<float> cube; // when the square is c³ x c³ texels
    std::uint64_t tiles = 0;
    std::vector<std::uint8_t> rgba; // RGBA float texels of any other square, for the device conversion
    std::uint64_t width = 0;
    std::uint64_t height = 0;
};

// Texel (r, g, b) of the cube from texel (r, g) of tile b; `red`, `green` and `blue` are the
// channel positions in the source texels, `scale` the texture input's scale for their type.
template <class T>
std::vector<float> lay_out_cube(const T* texels, std::uint64_t channels, int red, int green, int blue, float scale,
                                std::uint64_t tiles) {
    const std::uint64_t n = tiles * tiles;
    const std::uint64_t width = n * tiles;
    std::vector<float> cube(n * n * n * 4);
    float* out = cube.data();
    for (std::uint64_t b = 0; b < n; ++b) {
        const std::uint64_t tile_x = b % tiles, tile_y = b / tiles;
        for (std::uint64_t g = 0; g < n; ++g) {
            const T* in = texels + ((tile_y * n + g) * width + tile_x * n) * channels;
            for (std::uint64_t r = 0; r < n; ++r, in += channels, out += 4) {
                out[0] = static_cast<float>(in[red]) * scale;
                out[1] = static_cast<float>(in[green]) * scale;
                out[2] = static_cast<float>(in[blue]) * scale;
                out[3] = 1.0f;
            }
        }
    }
    return cube;
}

// The cube straight from a decoded BGR or BGRA square of 8 or 16 bits, scaled as the texture input
// scales them (1/256, 1/65536: exact in floats); empty for anything else.
std::vector<float> cube_of_decoded(const cv::Mat& image, std::uint64_t tiles) {
    if (!image.isContinuous() || (image.channels() != 3 && image.channels() != 4))
        return {};
    const auto channels = static_cast<std::uint64_t>(image.channels());
    if (image.depth() == CV_8U)
        return lay_out_cube(image.ptr<std::uint8_t>(), channels, 2, 1, 0, 1.0f / 256.0f, tiles);
    if (image.depth() == CV_16U)
        return lay_out_cube(image.ptr<std::uint16_t>(), channels, 2, 1, 0, 1.0f / 65536.0f, tiles);
    return {};
}

DecodedSquare decode(const void* command_queue, const std::vector<std::uint8_t>& encoded) {
    DecodedSquare square;
    try {
        const auto decoded = codecs::decodePng(encoded);
        const cv::Mat image = decoded ? *decoded : cv::Mat();
        if (!image.empty()) {
            square.tiles = square_lut_tiles(static_cast<std::uint64_t>(image.cols), static_cast<std::uint64_t>(image.rows));
            if (square.tiles != 0)
                square.cube = cube_of_decoded(image, square.tiles);
            if (!square.cube.empty())
                return square;
        }
    } catch (const std::exception&) {
        // Decoded again below, where the failure gets the texture input's own message.
    }
    // Every other image as the texture input decodes and converts it.
    CLutSquareInput decoder(command_queue);
    std::uint64_t channels = 0;
    square.error = decoder.decode_image(encoded, square.rgba, square.width, square.height, channels);
    square.tiles = square.error.ok() ? square_lut_tiles(square.width, square.height) : 0;
    if (square.tiles != 0) {
        square.cube = square_lut_cube(reinterpret_cast<const float*>(square.rgba.data()), square.tiles);
        square.rgba = {};
    }
    return square;
}

std::expected<std::shared_ptr<CLut>, Error> upload(const void* command_queue, const DecodedSquare& square,
                                                   const void* caller_pointer, std::int32_t caller_value) {
    if (!square.error.ok())
        return std::unexpected(square.error);
    if (square.tiles != 0) {
        auto cube = std::make_shared<CLutCubeInput>(command_queue);
        if (Error error = cube->load_from_cube(square.cube, square.tiles * square.tiles); !error.ok())
            return std::unexpected(error);
        return cube;
    }
    auto input = std::make_shared<CLutSquareInput>(command_queue);
    if (Error error = input->load_from_buffer(square.rgba, square.width, square.height); !error.ok())
        return std::unexpected(error);
    return std::make_shared<CLutTransform>(command_queue, input, CLut::lut_3d, 0, caller_pointer, caller_value, false,
                                           std::string{});
}

} // namespace

std::uint64_t square_lut_tiles(std::uint64_t width, std::uint64_t height) {
    if (width == 0 || width != height)
        return 0;
    const auto c = static_cast<std::uint64_t>(std::llround(std::cbrt(static_cast<double>(width))));
    return c * c * c == width ? c : 0;
}

std::vector<float> square_lut_cube(const float* rgba, std::uint64_t tiles) {
    return lay_out_cube(rgba, 4, 0, 1, 2, 1.0f, tiles);
}

std::vector<std::expected<std::shared_ptr<CLut>, Error>>
square_luts_to_cubes(const void* command_queue, const std::vector<const std::vector<std::uint8_t>*>& images,
                     const void* caller_pointer, std::int32_t caller_value) {
    // Decoding is the costly part and touches no device: each image on a thread of its own (not
    // the image library's pool, which an image loading beside this may hold).
    std::vector<std::future<DecodedSquare>> decoding;
    decoding.reserve(images.size());
    for (const auto* image : images)
        decoding.push_back(std::async(std::launch::async, [command_queue, image] { return decode(command_queue, *image); }));
    // The textures are made in order on the caller's thread.
    std::vector<std::expected<std::shared_ptr<CLut>, Error>> luts;
    luts.reserve(images.size());
    for (auto& square : decoding) {
        luts.push_back(upload(command_queue, square.get(), caller_pointer, caller_value));
        if (!luts.back())
            break;
    }
    return luts;
}

} // namespace lumivant
