// The overscan overlay and the viewport overlay against positions and mixes worked out here on
// the host, and the device's size of the overscan parameter record.
#include "gpu/Function.h"
#include "gpu/MemoryHolder.h"
#include "gpu/TextureTestUtils.h"
#include "overscan/OverscanAssembleKernel.h"
#include "overscan/PatchCache.h"
#include "overscan/OverscanOverlayKernel.h"
#include "overscan/ViewportOverlayKernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace lumivant::test {
namespace {

// Absolute and per channel, about a twentieth of one 8-bit step (1 / 255 = 0.0039).
constexpr float kTolerance = 2e-4f;

// The linear, normalised read at the pixel corner (x, y) with mirrored repeat: a corner beyond an
// edge is reflected back across it, then the 2 x 2 texels that meet there are averaged, clamped at
// the edges.
Texel cornerRead(const HostImage& image, int x, int y) {
    // Reflects once, which is enough for corners from -size to 2 * size. With size 16, -3 becomes
    // 3 and 18 becomes 14, while 16 itself is a valid corner and stays.
    const auto mirror = [](int v, int size) { return v < 0 ? -v : v > size ? 2 * size - v : v; };
    x = mirror(x, static_cast<int>(image.width));
    y = mirror(y, static_cast<int>(image.height));
    Texel sum{};
    for (int dy = -1; dy <= 0; ++dy)
        for (int dx = -1; dx <= 0; ++dx) {
            // At corner 0 the left neighbour would be texel -1; clamping makes the edge texel
            // count twice. The same happens at the far edge.
            const auto px = static_cast<std::uint64_t>(std::clamp(x + dx, 0, static_cast<int>(image.width) - 1));
            const auto py = static_cast<std::uint64_t>(std::clamp(y + dy, 0, static_cast<int>(image.height) - 1));
            const Texel t = image.at(px, py);
            for (int c = 0; c < 4; ++c)
                sum[c] += 0.25f * t[c];
        }
    return sum;
}

Texel mixed(const Texel& a, const Texel& b, float t) {
    Texel r{};
    for (int c = 0; c < 4; ++c)
        r[c] = a[c] + (b[c] - a[c]) * t;
    return r;
}

void expectNear(const Texel& got, const Texel& expected, const char* what, int x, int y) {
    // A failed ASSERT leaves only this helper, so the loops of the calling test go on and may
    // report further pixels.
    for (int c = 0; c < 4; ++c)
        ASSERT_NEAR(got[c], expected[c], kTolerance) << what << " at " << x << "," << y << " channel " << c;
}

// A picture that differs in every texel, and a layer whose alpha varies.
HostImage picture(std::uint64_t w, std::uint64_t h) {
    return makeImage(w, h, [=](std::uint64_t x, std::uint64_t y) {
        return Texel{static_cast<float>(x) / w, static_cast<float>(y) / h, 0.3f + 0.02f * ((x * 7 + y * 3) % 11), 1.0f};
    });
}
HostImage layer(std::uint64_t w, std::uint64_t h) {
    return makeImage(w, h, [=](std::uint64_t x, std::uint64_t y) {
        // Alpha takes four values from 0.25 to 0.95, so the layer is nowhere fully transparent or
        // opaque and both base and layer show in each mix.
        return Texel{0.9f - 0.05f * (x % 5), 0.1f + 0.04f * (y % 7), 0.5f, 0.25f + 0.7f * ((x + 2 * y) % 4) / 3.0f};
    });
}

TEST(OverscanOverlayKernel, CentresTheLayerAndRepeatsItVertically) {
    struct Case {
        const char* name;
        std::uint64_t destinationHeight;
        std::uint64_t layerWidth, layerHeight;
        OverscanOverlayKernel::Options options;
    };
    constexpr std::uint64_t kW = 24;
    const Case cases[] = {
        {"same size: offset 0", 16, kW, 16, {}},
        {"a layer 10 rows shorter repeats rows one layer height away", 26, kW, 16, {}},
        {"a layer 4 columns narrower leaves black beside it", 16, kW - 4, 16, {}},
        {"mirrored left to right", 16, kW, 16, {.opacity = 1.0f, .is_h_flipped = true}},
        {"mirrored top to bottom", 26, kW, 16, {.opacity = 1.0f, .is_v_flipped = true}},
        {"opacity 0 keeps the base", 26, kW - 4, 16, {.opacity = 0.0f}},
        {"opacity one half", 16, kW, 16, {.opacity = 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto H = c.destinationHeight;
        const HostImage source = picture(kW, H);
        const HostImage over = layer(c.layerWidth, c.layerHeight);
        auto destination = emptyTexture(kW, H);
        OverscanOverlayKernel kernel(gpuQueue(), upload(source), destination, upload(over), c.options, true);
        kernel.process();
        const HostImage out = download(destination);
        const int w = static_cast<int>(c.layerWidth), h = static_cast<int>(c.layerHeight);
        // The size differences used here are 0, 4 and 10, so the halved offsets are whole and the
        // cast loses nothing. An odd difference would put the reads between corners, which
        // cornerRead does not model.
        const int tx = static_cast<int>((static_cast<float>(kW) - w) * 0.5f);
        const int ty = static_cast<int>((static_cast<float>(H) - h) * 0.5f);
        EXPECT_EQ(kernel.get_offset()[0], (static_cast<float>(kW) - w) * 0.5f);
        EXPECT_EQ(kernel.get_offset()[1], (static_cast<float>(H) - h) * 0.5f);
        for (int y = 0; y < static_cast<int>(H); ++y)
            for (int x = 0; x < static_cast<int>(kW); ++x) {
                int cx = x - tx, cy = y - ty;
                // Opaque black stays the base where a pixel is level with the centred layer but to
                // its left or right.
                Texel base{0.0f, 0.0f, 0.0f, 1.0f};
                if (cx >= 0 && cx < w && cy >= 0 && cy < h) {
                    base = cornerRead(source, x, y);
                } else if (cy < 0) { // above the centred copy: the picture one layer height down
                    // For height 26 and layer height 16 the offset is 5. Row 2 then has cy = -3,
                    // so the picture is read at corner row 18 and the layer at row 13.
                    base = cornerRead(source, x, y + h);
                    cy += h;
                } else if (cy >= h) {
                    base = cornerRead(source, x, y - h);
                    cy -= h;
                }
                // Corners run from 0 to w inclusive, so the mirror image of cx is w - cx, without
                // the -1 that texel indices would need.
                const int ox = c.options.is_h_flipped ? w - cx : cx;
                const int oy = c.options.is_v_flipped ? h - cy : cy;
                // Beside a narrower layer cx lies outside 0 to w, and the read reflects it: for w
                // = 20, column 0 has cx = -2 and reads corner 2. The layer is therefore still
                // mixed there, over black.
                const Texel o = cornerRead(over, ox, oy);
                Texel r = mixed(base, o, o[3]);
                for (int k = 0; k < 3; ++k)
                    r[k] = std::clamp(r[k], 0.0f, 1.0f);
                // Normal blend at opacity p: p of the way to r, twice over (colour and alpha).
                const float p = c.options.opacity;
                // The base alpha is 1 in all these cases, so this comes to 1 for any opacity and
                // the division below cannot hit zero.
                const float a = p + base[3] * (1.0f - p);
                Texel expected{};
                for (int k = 0; k < 3; ++k) {
                    const float normal = std::clamp((r[k] * p + base[k] * base[3] * (1.0f - p)) / a, 0.0f, 1.0f);
                    // At opacity 0.5 the blend goes halfway to r and this step half of that, so
                    // the result lies a quarter of the way from base to r. Opacity 1 gives r and 0
                    // gives the base.
                    expected[k] = base[k] + (normal - base[k]) * p;
                }
                expected[3] = std::clamp(a, 0.0f, 1.0f);
                expectNear(out.at(x, y), expected, "overlay", x, y);
            }
    }
}

TEST(ViewportOverlayKernel, DrawsTheOverlayAtItsOffsetAndRedElsewhere) {
    const HostImage over = layer(10, 6);
    const HostImage base = picture(24, 16);
    auto destination = upload(base); // the source is not read: drawn in place over other contents
    ViewportOverlayKernel(gpuQueue(), destination, destination, upload(over), math::float2(7.0f, 5.0f), true)
        .process();
    const HostImage out = download(destination);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x) {
            const int cx = x - 7, cy = y - 5;
            Texel expected{1.0f, 0.0f, 0.0f, 1.0f};
            // Unlike the overscan overlay, nothing is repeated or reflected outside the rectangle;
            // inside it the layer is mixed over opaque black and not over the earlier picture.
            if (cx >= 0 && cx < 10 && cy >= 0 && cy < 6) {
                const Texel o = cornerRead(over, cx, cy);
                expected = mixed({0.0f, 0.0f, 0.0f, 1.0f}, o, o[3]);
            }
            expectNear(out.at(x, y), expected, "viewport overlay", x, y);
        }
}

TEST(SharedRecords, TheDeviceReadsTheHostRecordsSizes) {
    Function kernel(gpuQueue(), "kernel_test_record_sizes", true, "tests/overscan/kernels/record_sizes.cl");
    auto sizes = MemoryHolder::Make(gpuQueue(), 4 * sizeof(std::uint32_t));
    kernel.execute([&](CommandEncoder& encoder) {
        encoder.bind(sizes);
        // A single work item is enough, as the kernel only has to report a few sizes.
        return CommandEncoder::Size{1, 1, 1};
    });
    std::uint32_t got[4] = {};
    // get_contents returns something that tests true on failure, so false means that the sizes
    // were read back.
    ASSERT_FALSE(sizes->get_contents(got, sizeof(got)));
    // Host and device compile the record separately. If padding made the sizes differ, the kernels
    // would misread the parameters the host writes.
    EXPECT_EQ(got[0], sizeof(overscan_params_t));
    EXPECT_EQ(got[1], sizeof(patch_params_t));
}

} // namespace
} // namespace lumivant::test
