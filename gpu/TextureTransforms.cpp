// TextureHolder::Crop, Flip and Rotate90: a new texture filled on the GPU from part of another
// one, or a mirrored or quarter-turned copy of it.
#include "gpu/CommandEncoder.h"
#include "gpu/Kernel.h"
#include "gpu/TextureHolder.h"

#include <cmath>
#include <cstdint>

namespace lumivant {

namespace {

// Called on the result, not the source, so the size handed to the launch is the output's, which
// differs from the source's after a crop or a quarter turn.
CommandEncoder::Size extentOf(const TextureHolder& texture) {
    return {texture.get_width(), texture.get_height(), texture.get_depth()};
}

} // namespace

// The four margins are fractions of the width or height to cut off each side, not coordinates: on
// a width of 1000, left 0.25 and right 0.125 remove 250 and 125 texels and leave 625. An empty
// pointer comes back when nothing would remain, so callers have to test the result.
std::shared_ptr<TextureHolder> TextureHolder::Crop(const std::shared_ptr<TextureHolder>& source, float left,
                                                   float right, float top, float bottom,
                                                   TextureDesc::PixelFormat pixel_format) {
    TextureDesc desc = source->get_desc();
    desc.pixel_format = pixel_format;
    const auto width = static_cast<float>(desc.width);
    const auto height = static_cast<float>(desc.height);
    // Each margin is rounded down by itself, so a partly covered texel stays in the picture: 0.25
    // of 101 is 25.25 and cuts 25. The signed type lets the sums below be compared and subtracted
    // without wrapping.
    const auto l = static_cast<std::int64_t>(std::floor(width * left));
    const auto r = static_cast<std::int64_t>(std::floor(width * right));
    const auto t = static_cast<std::int64_t>(std::floor(height * top));
    const auto b = static_cast<std::int64_t>(std::floor(height * bottom));
    // Nothing left, or margins past the edges: no texture rather than a wrapped-around size.
    if (l + r >= static_cast<std::int64_t>(desc.width) || t + b >= static_cast<std::int64_t>(desc.height))
        return {};
    // The check above leaves at least one texel here, so the cast back to unsigned cannot wrap.
    desc.width = static_cast<std::uint64_t>(static_cast<std::int64_t>(desc.width) - (l + r));
    desc.height = static_cast<std::uint64_t>(static_cast<std::int64_t>(desc.height) - (t + b));
    auto result = TextureHolder::Make(source->get_command_queue(), desc);
    Function crop(source->get_command_queue(), "kernel_crop", default_wait_completed, {});
    crop.execute([&](CommandEncoder& encoder) {
        // The left and top offsets are enough for the kernel; the right and bottom margins are
        // already expressed by the result's smaller size.
        encoder.bind(source, result, static_cast<std::int32_t>(l), static_cast<std::int32_t>(t));
        return extentOf(*result);
    });
    return result;
}

std::shared_ptr<TextureHolder> TextureHolder::Crop(const std::shared_ptr<TextureHolder>& source, float left,
                                                   float right, float top, float bottom) {
    return Crop(source, left, right, top, bottom, source->get_pixel_format());
}

std::shared_ptr<TextureHolder> TextureHolder::Flip(const std::shared_ptr<TextureHolder>& source, FlipMode mode,
                                                   TextureDesc::PixelFormat pixel_format) {
    TextureDesc desc = source->get_desc();
    desc.pixel_format = pixel_format;
    auto result = TextureHolder::Make(source->get_command_queue(), desc);
    Function flip(source->get_command_queue(), "kernel_flip", default_wait_completed, {});
    flip.execute([&](CommandEncoder& encoder) {
        // The mode is a pair of bits, handed over as two separate 0 or 1 flags; a value of 3 sets
        // both, which mirrors along both axes in one launch.
        encoder.bind(source, result, static_cast<std::uint32_t>(mode & 1), static_cast<std::uint32_t>((mode >> 1) & 1));
        return extentOf(*result);
    });
    return result;
}

std::shared_ptr<TextureHolder> TextureHolder::Flip(const std::shared_ptr<TextureHolder>& source, FlipMode mode) {
    return Flip(source, mode, source->get_pixel_format());
}

std::shared_ptr<TextureHolder> TextureHolder::Rotate90(const std::shared_ptr<TextureHolder>& source,
                                                       Rotate90Mode mode, TextureDesc::PixelFormat pixel_format) {
    TextureDesc desc = source->get_desc();
    desc.pixel_format = pixel_format;
    // A quarter turn exchanges the sides, so 1920x1080 becomes 1080x1920. Without a turn the size
    // stays and the kernel still runs, so the caller gets a new texture and not the source itself.
    if (mode != Rotate90Mode::none)
        std::swap(desc.width, desc.height);
    auto result = TextureHolder::Make(source->get_command_queue(), desc);
    Function rotate(source->get_command_queue(), "kernel_rotate90", default_wait_completed, {});
    rotate.execute([&](CommandEncoder& encoder) {
        // The kernel receives the bare number, so the values of Rotate90Mode have to agree with
        // LMVT_Rotate90Mode.
        encoder.bind(source, result, static_cast<std::int32_t>(mode));
        return extentOf(*result);
    });
    return result;
}

std::shared_ptr<TextureHolder> TextureHolder::Rotate90(const std::shared_ptr<TextureHolder>& source,
                                                       Rotate90Mode mode) {
    return Rotate90(source, mode, source->get_pixel_format());
}

} // namespace lumivant
