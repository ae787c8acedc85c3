/*
 * Decodes square LUT images into RGBA floats and makes device cubes of them. lut_images_to_cubes
 * first adds up the memory the images need from their headers, then decodes those that fit in
 * parallel, and finally makes the cubes one after another. Each image is judged twice, by its
 * declared size before decoding and by its real size, channels and depth afterwards. Errors travel
 * as values in the slot of their image, and the first one in order ends the result.
 */
#include "profiles/LutImages.h"

#include "app/ParallelLoop.h"
#include "gpu/PngHeader.h"
#include "gpu/ResourceFailure.h"
#include "imaging/DecodeBudget.h"
#include "imaging/PngDecode.h"

#include <fmt/format.h>
#include <opencv2/core.hpp>

#include <exception>
#include <new>
#include <optional>

namespace lumivant {

namespace {

Error refused(const std::string& why) {
    return Error(error_code::not_supported_format, "LUT image refused: " + why);
}

// RGBA floats of a BGR or BGRA square, scaled by `scale`.
template <class Sample>
std::vector<float> rgba_texels(const cv::Mat& image, float scale) {
    // OpenCV stores blue first, so samples 2, 1, 0 become red, green, blue. Each row is fetched
    // through ptr() because rows may be padded in memory.
    const int channels = image.channels();
    std::vector<float> rgba(image.total() * 4);
    float* out = rgba.data();
    for (int y = 0; y < image.rows; ++y) {
        const Sample* in = image.ptr<Sample>(y);
        for (int x = 0; x < image.cols; ++x, in += channels, out += 4) {
            out[0] = static_cast<float>(in[2]) * scale;
            out[1] = static_cast<float>(in[1]) * scale;
            out[2] = static_cast<float>(in[0]) * scale;
            // Without an alpha channel the texel is opaque; the 1.0 is written as it is and not
            // scaled.
            out[3] = channels == 4 ? static_cast<float>(in[3]) * scale : 1.0f;
        }
    }
    return rgba;
}

// Only the width goes into the byte count, which is enough because callers pass equal sides.
Error out_of_host_memory(std::uint64_t width, std::uint64_t height) {
    return Error(error_code::buffer_missing,
                 "LUT image refused: out of memory on the host: " +
                     not_enough_memory_text(fmt::format("its {} x {} texels", grouped(width), grouped(height)),
                                            square_lut_held_bytes(width)));
}

// The side the header declares, when it is a PNG header: its square is judged before a byte of it
// is decoded.
std::optional<std::uint64_t> declared_side(const ByteVector& encoded, Error& refusal) {
    // Without a PNG header there is no side and no refusal, and the decoder has the say. With one,
    // the width is returned even when `refusal` is set, so callers must look at the refusal too.
    const auto header = read_png_header(encoded);
    if (!header)
        return std::nullopt;
    if (const std::string why = square_lut_refusal(header->width, header->height); !why.empty())
        refusal = refused(why);
    return header->width;
}

} // namespace

// Reports each failure as an error value, in order of cost: empty input and a bad declared size
// are turned away before any decoding.
std::expected<SquareLutTexels, Error> decode_lut_image(const ByteVector& encoded) {
    if (encoded.empty())
        return std::unexpected(Error(error_code::io_failed, "LUT image could not be decoded"));
    Error refusal;
    const std::optional<std::uint64_t> side = declared_side(encoded, refusal);
    if (!refusal.ok())
        return std::unexpected(refusal);
    cv::Mat image;
    try {
        auto decoded = codecs::decodePng(encoded, {}, "LUT image");
        if (!decoded)
            return std::unexpected(Error(error_code::io_failed, "LUT image could not be decoded: " + decoded.error().message()));
        image = std::move(*decoded);
    } catch (const std::bad_alloc&) {
        // The header's side, when known, lets the message name the size that did not fit. This
        // handler has to precede the general one, since bad_alloc is itself a std::exception.
        if (side)
            return std::unexpected(out_of_host_memory(*side, *side));
        return std::unexpected(Error(error_code::buffer_missing, "LUT image refused: out of memory on the host"));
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
    // Checked again on the decoded image, because declared_side judges nothing when it finds no
    // header. A side of 512 is 8³, and its 262,144 texels fill a cube of 64³.
    if (const std::string why = square_lut_refusal(width, height); !why.empty())
        return std::unexpected(refused(why));
    SquareLutTexels square;
    square.side = width;
    try {
        // The scale follows the sample depth: 128 of 8 bits and 32768 of 16 bits both become 0.5,
        // and the largest sample stays just below 1. The texel buffer is allocated here, so memory
        // can run out again.
        square.rgba = image.depth() == CV_8U ? rgba_texels<std::uint8_t>(image, 1.0f / 256.0f)
                                             : rgba_texels<std::uint16_t>(image, 1.0f / 65536.0f);
    } catch (const std::bad_alloc&) {
        return std::unexpected(out_of_host_memory(width, height));
    }
    return square;
}

// The pointers in `images` must not be null, and the images must stay alive until the call
// returns.
std::vector<std::expected<std::shared_ptr<CLut>, Error>> lut_images_to_cubes(const void* command_queue,
                                                                             const std::vector<const ByteVector*>& images) {
    // Decoding is the costly part and touches no device: the images side by side, when what they
    // hold together fits in what this process may still be given. The first image beyond that,
    // and every one after it, is refused unread.
    std::vector<std::expected<SquareLutTexels, Error>> decoded(images.size(), std::unexpected(Error{}));
    const std::uint64_t budget = decodeBudgetBytes();
    std::uint64_t held = 0;
    std::size_t fitting = images.size();
    // `fitting` is the number of leading images that may be decoded. If the third of four exceeds
    // the budget it becomes 2: slot 2 gets the refusal, and slot 3 keeps its placeholder error,
    // which is not reported because the last loop stops at slot 2.
    for (std::size_t i = 0; i < images.size() && fitting == images.size(); ++i) {
        Error refusal;
        const std::optional<std::uint64_t> side = declared_side(*images[i], refusal);
        if (!side || !refusal.ok())
            continue; // decode_lut_image says what is wrong with it
        // A running total, since the decoded texels of all fitting images are held at the same
        // time.
        held += square_lut_held_bytes(*side);
        if (held > budget) {
            fitting = i;
            decoded[i] = std::unexpected(refused(fmt::format(
                "{} x {} texels are too large for the memory this process may still take: {} MB for it and the "
                "images before it, {} MB may be had",
                grouped(*side), grouped(*side), grouped(held >> 20), grouped(budget >> 20))));
        }
    }
    // Every index writes only its own slot of a vector already at full size, so the workers need
    // no lock.
    parallel_for(
        0, static_cast<int>(fitting),
        [&](int first, int end) {
            for (int i = first; i < end; ++i)
                decoded[static_cast<std::size_t>(i)] = decode_lut_image(*images[static_cast<std::size_t>(i)]);
        },
        static_cast<int>(fitting));
    // The textures are made in order on the caller's thread.
    std::vector<std::expected<std::shared_ptr<CLut>, Error>> luts;
    luts.reserve(images.size());
    for (auto& square : decoded) {
        luts.push_back(square ? square_lut_to_cube(command_queue, *square)
                              : std::expected<std::shared_ptr<CLut>, Error>(std::unexpected(square.error())));
        // Assigning a new vector gives the memory back at once, where clear() would keep the
        // capacity.
        if (square)
            square->rgba = std::vector<float>(); // the cube holds them now
        // The failed entry is already in the list, so its error is the last item. Images after it
        // may have been decoded, but get no cube.
        if (!luts.back())
            break;
    }
    return luts;
}

} // namespace lumivant
