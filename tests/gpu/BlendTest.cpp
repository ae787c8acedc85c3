// The blend modes through kernel_blend, the mask, and OverscanMask's listeners.
#include "gpu/BlendKernel.h"
#include "gpu/OverscanMask.h"
#include "TextureTestUtils.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lumivant {
namespace {

using test::Texel;

// One texel of base blended with one texel of overlay through a one-texel mask.
Texel blendOne(const Texel& base, const Texel& overlay, int mode, float opacity, const Texel* mask = nullptr) {
    const auto destination = test::emptyTexture(1, 1);
    BlendKernel kernel(test::gpuQueue(), test::upload(test::constantImage(1, 1, base)), destination,
                       test::upload(test::constantImage(1, 1, overlay)),
                       mask ? test::upload(test::constantImage(1, 1, *mask)) : nullptr, opacity, mode, LMVT_Bilinear,
                       true);
    kernel.process();
    return test::download(destination).at(0, 0);
}

float luma(float r, float g, float b) { return 0.299f * r + 0.587f * g + 0.114f * b; }

TEST(BlendKernel, ModeTable) {
    const Texel base{0.2f, 0.4f, 0.6f, 1.0f};
    const Texel over{1.0f, 0.0f, 0.2f, 1.0f};
    struct Case {
        const char* name;
        int mode;
        float opacity;
        Texel expected;
    };
    // Normal reads the opacity as the overlay's alpha and again in the final mix: o² of the way.
    const Case cases[] = {
        {"normal 1", LMVT_Normal, 1.0f, over},
        {"normal 0", LMVT_Normal, 0.0f, base},
        {"normal 0.5", LMVT_Normal, 0.5f, {0.4f, 0.3f, 0.5f, 1.0f}},
        {"mix 0.5", LMVT_Mix, 0.5f, {0.4f, 0.3f, 0.5f, 1.0f}}, // mixed, then mixed again by k
        {"min 1", LMVT_Min, 1.0f, {0.2f, 0.0f, 0.2f, 1.0f}},
        {"max 1", LMVT_Max, 1.0f, {1.0f, 0.4f, 0.6f, 1.0f}},
        {"add 1", LMVT_Add, 1.0f, {1.0f, 0.4f, 0.8f, 1.0f}},
        {"subtract 1", LMVT_Subtract, 1.0f, {0.0f, 0.4f, 0.4f, 1.0f}},
        {"overlay", LMVT_Overlay, 1.0f, {0.4f, 0.0f, 1.0f - 2.0f * 0.4f * 0.8f, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::expectTexelNear(blendOne(base, over, c.mode, c.opacity), c.expected, 1e-5f);
    }
}

TEST(BlendKernel, OverlayModeChoosesMultiplyOrScreenByTheBase) {
    const Texel base{0.25f, 0.75f, 0.5f, 1.0f};
    const Texel over{0.6f, 0.2f, 0.9f, 1.0f};
    // below 0.5: 2ob; otherwise 1 - 2(1 - b)(1 - o); alpha 1.
    test::expectTexelNear(blendOne(base, over, LMVT_Overlay, 1.0f),
                          {2 * 0.6f * 0.25f, 1 - 2 * 0.25f * 0.8f, 1 - 2 * 0.5f * 0.1f, 1.0f}, 1e-5f);
}

TEST(BlendKernel, LuminosityAndColorKeepLumaAndClipBothWays) {
    // The base's colour moved to the overlay's luma leaves the gamut below 0 and above 1:
    // clipcolor first lifts the negative channel, then pulls the channel above 1 down, using the
    // maximum taken before the first step.
    const Texel base{1.5f, -0.5f, 0.5f, 1.0f};
    const Texel over{0.5f, 0.5f, 0.5f, 1.0f};
    const float l = 0.5f;
    float c[3] = {base[0], base[1], base[2]};
    const float shift = l - luma(c[0], c[1], c[2]);
    for (float& v : c)
        v += shift;
    const float n = std::fmin(std::fmin(c[0], c[1]), c[2]);
    const float x = std::fmax(std::fmax(c[0], c[1]), c[2]);
    ASSERT_LT(n, 0.0f);
    ASSERT_GT(x, 1.0f);
    for (float& v : c)
        v = l + (v - l) * l / (l - n);
    for (float& v : c)
        v = l + (v - l) * (1 - l) / (x - l);
    const Texel result = blendOne(base, over, LMVT_Luminosity, 1.0f);
    test::expectTexelNear(result, {c[0], c[1], c[2], 1.0f}, 1e-4f);
    EXPECT_NEAR(luma(result[0], result[1], result[2]), 0.5f, 1e-4f);

    // Color: the overlay's colour at the base's luma.
    const Texel grey{0.3f, 0.3f, 0.3f, 1.0f};
    const Texel red{0.8f, 0.2f, 0.2f, 1.0f};
    const Texel colored = blendOne(grey, red, LMVT_Color, 1.0f);
    EXPECT_NEAR(luma(colored[0], colored[1], colored[2]), 0.3f, 1e-4f);
    EXPECT_GT(colored[0], colored[1]);
}

// The opacity counts only within [0, 1]; greys outside [0, 1] keep their level in the luma modes
// (nothing to pull into gamut) rather than turning into 0 / 0.
TEST(BlendKernel, OpacityClampedAndGreysOutsideTheRangeKept) {
    const Texel base{0.2f, 0.4f, 0.6f, 1.0f};
    const Texel over{1.0f, 0.0f, 0.2f, 1.0f};
    test::expectTexelNear(blendOne(base, over, LMVT_Normal, 1.5f), over, 1e-5f);
    test::expectTexelNear(blendOne(base, over, LMVT_Luminosity, -0.5f), base, 1e-5f);
    test::expectTexelNear(blendOne(base, over, LMVT_Mix, 2.0f), over, 1e-5f);
    test::expectTexelNear(blendOne({-0.2f, -0.2f, -0.2f, 1.0f}, {0.5f, 0.5f, 0.5f, 1.0f}, LMVT_Color, 1.0f),
                          {-0.2f, -0.2f, -0.2f, 1.0f}, 1e-5f);
    test::expectTexelNear(blendOne({1.5f, 1.5f, 1.5f, 1.0f}, {2.0f, 2.0f, 2.0f, 1.0f}, LMVT_Luminosity, 1.0f),
                          {2.0f, 2.0f, 2.0f, 1.0f}, 1e-5f);
}

TEST(BlendKernel, NormalWithBothAlphasZeroIsTransparentBlack) {
    // A mask whose alpha is 0 makes the overlay's alpha 0 inside the blend, over a base of alpha 0.
    const Texel mask{1.0f, 1.0f, 1.0f, 0.0f};
    test::expectTexelNear(blendOne({0.5f, 0.5f, 0.5f, 0.0f}, {0.3f, 0.7f, 0.1f, 0.0f}, LMVT_Normal, 1.0f, &mask),
                          {0.0f, 0.0f, 0.0f, 0.0f});
}

TEST(BlendKernel, NoMaskBlendsExactlyAsAWhiteMask) {
    const auto base = test::makeImage(16, 12, [](std::uint64_t x, std::uint64_t y) {
        return Texel{x / 16.0f, y / 12.0f, 0.5f, 1.0f};
    });
    const auto over = test::makeImage(16, 12, [](std::uint64_t x, std::uint64_t y) {
        return Texel{1.0f - x / 16.0f, 0.3f, y / 12.0f, 0.8f};
    });
    auto run = [&](const std::shared_ptr<TextureHolder>& mask) {
        const auto destination = test::emptyTexture(16, 12);
        BlendKernel(test::gpuQueue(), test::upload(base), destination, test::upload(over), mask, 0.7f, LMVT_Normal,
                    LMVT_Bilinear)
            .process();
        return test::download(destination).values;
    };
    const auto unmasked = run(nullptr);
    const auto white = run(test::upload(test::constantImage(5, 3, {1.0f, 1.0f, 1.0f, 1.0f})));
    ASSERT_EQ(unmasked.size(), white.size());
    for (std::size_t i = 0; i < unmasked.size(); ++i)
        EXPECT_NEAR(unmasked[i], white[i], 1e-6f) << i;
}

TEST(BlendKernel, EqualSizesAreReadTexelForTexel) {
    const auto base = test::makeImage(9, 5, [](std::uint64_t x, std::uint64_t y) {
        return Texel{x * 0.1f, y * 0.1f, 0.0f, 1.0f};
    });
    const auto destination = test::emptyTexture(9, 5);
    // Overlay alpha 0 premixes the overlay into the base; Normal at opacity 1 then keeps the base.
    BlendKernel(test::gpuQueue(), test::upload(base), destination,
                test::upload(test::constantImage(9, 5, {1.0f, 1.0f, 1.0f, 0.0f})), nullptr, 1.0f, LMVT_Normal,
                LMVT_Bilinear)
        .process();
    const auto result = test::download(destination);
    for (std::uint64_t y = 0; y < 5; ++y)
        for (std::uint64_t x = 0; x < 9; ++x)
            test::expectTexelNear(result.at(x, y), base.at(x, y));
}

TEST(BlendKernel, LaunchWithoutOverlayThrows) {
    const auto texture = test::emptyTexture(2, 2);
    BlendKernel kernel(test::gpuQueue(), texture, test::emptyTexture(2, 2), nullptr, nullptr, 1.0f, LMVT_Normal,
                       LMVT_Bilinear);
    EXPECT_FALSE(kernel.get_has_mask());
    ASSERT_TRUE(kernel.get_mask());
    EXPECT_THROW(kernel.process(), std::runtime_error);
}

TEST(OverscanMask, ListenersAreKeptInOrderAndSetMaskDoesNotNotify) {
    OverscanMask holder;
    EXPECT_FALSE(holder.get_mask());
    std::vector<int> calls;
    const OverscanMask::Listener listener = [&] { calls.push_back(1); };
    holder.add_listener(listener);
    holder.add_listener(listener);
    holder.add_listener([&] { calls.push_back(2); });
    const auto mask = test::emptyTexture(2, 2);
    holder.set_mask(mask);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(holder.get_mask(), mask);
    for (const auto& l : holder.get_listeners())
        l();
    EXPECT_EQ(calls, (std::vector<int>{1, 1, 2}));
}

} // namespace
} // namespace lumivant
