/*
 * Builds, uploads, reads back and compares small RGBA float images for the texture tests. A test
 * fills a host image from a function or a constant, sends it to the texture holder on the shared
 * queue, and later reads the result into a fresh host image to check single texels. Host values
 * are tightly packed, four floats a texel, and the upload relies on that since it passes a bare
 * pointer.
 */
#pragma once
// Small RGBA float images moved between the host and textures of the test process's queue.
#include "gpu/TextureHolder.h"
#include "support/GpuTestEnvironment.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace lumivant::test {

using Texel = std::array<float, 4>;

// The values must number width × height × 4; nothing here enforces it for an image put together by
// hand.
struct HostImage {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::vector<float> values; // RGBA, row after row

    // Needs x < width and y < height, as vector indexing is unchecked. In a 3-wide image texel (1,
    // 2) starts at (2 × 3 + 1) × 4 = 28.
    Texel at(std::uint64_t x, std::uint64_t y) const {
        const std::size_t i = (y * width + x) * 4;
        return {values[i], values[i + 1], values[i + 2], values[i + 3]};
    }
};

// Calls fill once per texel, x fastest, so a fill that keeps state sees the texels in storage
// order.
inline HostImage makeImage(std::uint64_t width, std::uint64_t height,
                           const std::function<Texel(std::uint64_t, std::uint64_t)>& fill) {
    HostImage image{width, height, std::vector<float>(width * height * 4)};
    for (std::uint64_t y = 0; y < height; ++y)
        for (std::uint64_t x = 0; x < width; ++x) {
            const Texel t = fill(x, y);
            for (int c = 0; c < 4; ++c)
                image.values[(y * width + x) * 4 + c] = t[c];
        }
    return image;
}

inline HostImage constantImage(std::uint64_t width, std::uint64_t height, const Texel& value) {
    return makeImage(width, height, [&](std::uint64_t, std::uint64_t) { return value; });
}

// Only the size is set, so the other description fields keep their defaults. The pointer carries
// no length: the values must cover the described size.
inline std::shared_ptr<TextureHolder> upload(const HostImage& image) {
    TextureDesc desc;
    desc.width = image.width;
    desc.height = image.height;
    return TextureHolder::Make(gpuQueue(), desc, image.values.data());
}

inline std::shared_ptr<TextureHolder> emptyTexture(std::uint64_t width, std::uint64_t height) {
    TextureDesc desc;
    desc.width = width;
    desc.height = height;
    return TextureHolder::Make(gpuQueue(), desc);
}

// A failed read is recorded without ending the test, so the image still comes back and its values
// may be too few for at().
inline HostImage download(const std::shared_ptr<TextureHolder>& texture) {
    HostImage image{texture->get_width(), texture->get_height(), {}};
    const Error error = texture->get_contents(image.values);
    EXPECT_TRUE(error.ok()) << error.message();
    return image;
}

// The tolerance is absolute, not relative to the value. All four components are compared even
// after one differs.
inline void expectTexelNear(const Texel& actual, const Texel& expected, float tolerance = 1e-5f) {
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(actual[c], expected[c], tolerance) << "component " << c;
}

} // namespace lumivant::test
