// Channel images, the separable convolution with its weight generators, and the fast blur.
#include "gpu/BlurRadius.h"
#include "gpu/ChannelImages.h"
#include "gpu/ConvolutionWeights.h"
#include "gpu/FastBlur.h"
#include "gpu/MemoryHolder.h"
#include "gpu/UnaryKernel.h"
#include "TextureTestUtils.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <numeric>

namespace lumivant {
namespace {

using test::Texel;

test::HostImage pattern(std::uint64_t width, std::uint64_t height) {
    return test::makeImage(width, height, [](std::uint64_t x, std::uint64_t y) {
        return Texel{((x / 4 + y / 4) % 2) ? 0.9f : 0.1f, x / 64.0f, y / 64.0f, 0.3f};
    });
}

TEST(ConvolutionWeights, GaussianIsSymmetricAndNormalised) {
    std::vector<float> weights;
    const float scale = gaussian_weights_function(0, weights, GaussianBlurOptions{{4, 0, 0, 0}, 0.001f});
    EXPECT_EQ(scale, 1.0f);
    ASSERT_EQ(weights.size(), 11u); // first 9, second 11
    EXPECT_NEAR(std::accumulate(weights.begin(), weights.end(), 0.0f), 1.0f, 1e-6f);
    for (std::size_t k = 0; k < weights.size(); ++k)
        EXPECT_FLOAT_EQ(weights[k], weights[weights.size() - 1 - k]);
    EXPECT_EQ(gaussian_weights_function(1, weights, GaussianBlurOptions{{4, 0, 0, 0}, 0.001f}), 1.0f);
    EXPECT_TRUE(weights.empty()); // radius 0: the channel is left alone
}

TEST(ConvolutionWeights, LargeRadiiAreHalvedUntilAtMost17) {
    std::vector<float> weights;
    struct Case {
        float radius;
        float scale;
    };
    for (const Case c : {Case{17.0f, 1.0f}, Case{17.5f, 0.5f}, Case{70.0f, 0.125f}}) {
        EXPECT_EQ(gaussian_weights_function(0, weights, GaussianBlurOptions{{c.radius, 0, 0, 0}, 0.001f}), c.scale)
            << c.radius;
        EXPECT_FALSE(weights.empty());
    }
    EXPECT_THROW(gaussian_weights_function(0, weights, std::any(3.0f)), std::bad_any_cast);
}

TEST(ConvolutionWeights, DeresolutionSpline) {
    std::vector<float> weights;
    make_deresolution_weights(weights, 0.0f);
    EXPECT_EQ(weights, std::vector<float>{1.0f});
    make_deresolution_weights(weights, 2.0f);
    ASSERT_EQ(weights.size(), 15u); // hw = 7
    EXPECT_NEAR(std::accumulate(weights.begin(), weights.end(), 0.0f), 1.0f, 1e-6f);
    for (int d = -7; d <= 7; ++d) {
        if (std::abs(d) >= 3) {
            EXPECT_EQ(weights[static_cast<std::size_t>(d + 7)], 0.0f) << d;
        }
    }
}

TEST(ChannelImages, ChannelSizesFollowTheirScales) {
    ChannelsDesc desc;
    desc.width = 100;
    desc.height = 60;
    desc.scale = {ChannelScale{0.5f, 0.5f}, ChannelScale{0.25f, 0.5f}, ChannelScale{0.0f, 1.0f}, ChannelScale{}};
    const auto set = ChannelsHolder::Make(test::gpuQueue(), desc, {true, true, true, false});
    EXPECT_EQ(set->get_width(0), 50u);
    EXPECT_EQ(set->get_height(0), 30u);
    EXPECT_EQ(set->get_width(1), 25u);
    EXPECT_EQ(set->get_height(1), 30u);
    ASSERT_TRUE(set->get_channel(0));
    EXPECT_EQ(set->get_channel(0)->get_length(), 50u * 30u * 4u);
    EXPECT_FALSE(set->get_channel(2)); // zero size
    EXPECT_FALSE(set->get_channel(3)); // inactive
    EXPECT_EQ(set->size(), 4u);
    EXPECT_THROW(set->get_width(4), std::out_of_range);
}

TEST(ChannelImages, SplitAndMergeAtFullSizeCopyExactly) {
    const auto image = pattern(20, 12);
    const auto source = test::upload(image);
    ChannelsInput input(test::gpuQueue(), source, {}, {}, {true, true, false, true});
    input.process();
    const auto set = input.get_channels_holder();
    ASSERT_TRUE(set);
    EXPECT_EQ(set->get_channel(0)->get_length(), 20u * 12u * sizeof(float));
    EXPECT_FALSE(set->get_channel(2));

    // The destination keeps the components of inactive channels.
    const auto destination = test::upload(test::constantImage(20, 12, {5.0f, 5.0f, 5.0f, 5.0f}));
    ChannelsOutput(test::gpuQueue(), destination, set, {}).process();
    const auto merged = test::download(destination);
    for (std::uint64_t y = 0; y < 12; ++y)
        for (std::uint64_t x = 0; x < 20; ++x) {
            const Texel t = image.at(x, y);
            test::expectTexelNear(merged.at(x, y), {t[0], t[1], 5.0f, t[3]}, 0.0f);
        }

    // Same size keeps the set, another size drops it.
    input.set_source(test::upload(image));
    EXPECT_EQ(input.get_channels_holder(), set);
    input.set_source(test::upload(pattern(10, 12)));
    EXPECT_FALSE(input.get_channels_holder());
}

TEST(ChannelImages, TransformsPassValuesWhenNeutral) {
    const auto image = pattern(8, 8);
    ChannelTransform transform;
    transform.mask = {1, 1, 1, 1};
    transform.type = LMVT_log_linear;
    transform.direction = LMVT_Forward; // slope 0: log-linear passes values unchanged
    ChannelsInput input(test::gpuQueue(), test::upload(image), transform, {}, {true, true, true, true});
    input.process();
    const auto destination = test::emptyTexture(8, 8);
    transform.direction = LMVT_None;
    ChannelsOutput(test::gpuQueue(), destination, input.get_channels_holder(), transform).process();
    EXPECT_EQ(test::download(destination).values, image.values);
}

TEST(GaussianBlur, ColourRadiiLeaveTheDestinationAlphaAlone) {
    const auto destination = test::upload(test::constantImage(32, 24, {0.0f, 0.0f, 0.0f, 0.7f}));
    GaussianBlur blur(test::gpuQueue(), test::upload(pattern(32, 24)), destination, 3.0f);
    blur.process();
    const auto result = test::download(destination);
    for (std::uint64_t y = 0; y < 24; ++y)
        for (std::uint64_t x = 0; x < 32; ++x)
            ASSERT_EQ(result.at(x, y)[3], 0.7f);
    // The checker is blurred: no texel keeps the extremes.
    EXPECT_GT(result.at(4, 4)[0], 0.15f);
    EXPECT_LT(result.at(4, 4)[0], 0.85f);
}

TEST(GaussianBlur, ZeroRadiiWriteNothing) {
    const auto destination = test::upload(test::constantImage(16, 16, {0.25f, 0.5f, 0.75f, 1.0f}));
    GaussianBlur(test::gpuQueue(), test::upload(pattern(16, 16)), destination, std::array<float, 4>{0, 0, 0, 0})
        .process();
    EXPECT_EQ(test::download(destination).values, test::constantImage(16, 16, {0.25f, 0.5f, 0.75f, 1.0f}).values);
}

TEST(GaussianBlur, ClampKeepsAConstantImageConstantWhileBorderDarkensItsEdges) {
    const Texel value{0.5f, 0.5f, 0.5f, 1.0f};
    const auto source = test::upload(test::constantImage(48, 40, value));
    const auto clamped = test::emptyTexture(48, 40);
    GaussianBlur(test::gpuQueue(), source, clamped, 6.0f, {}, LMVT_ADDRESS_CLAMP).process();
    const auto c = test::download(clamped);
    for (std::uint64_t y = 0; y < 40; ++y)
        for (std::uint64_t x = 0; x < 48; ++x)
            ASSERT_NEAR(c.at(x, y)[0], 0.5f, 1e-5f) << x << "," << y;

    const auto bordered = test::emptyTexture(48, 40);
    GaussianBlur(test::gpuQueue(), source, bordered, 6.0f, {}, LMVT_ADDRESS_BORDER).process();
    const auto b = test::download(bordered);
    EXPECT_LT(b.at(0, 20)[0], 0.45f);
    EXPECT_LT(b.at(0, 0)[0], b.at(0, 20)[0]);
    EXPECT_NEAR(b.at(24, 20)[0], 0.5f, 1e-5f);
}

TEST(GaussianBlur, Radius70RunsOnAnEighthSizeChannel) {
    const Texel value{0.2f, 0.4f, 0.6f, 1.0f};
    const auto destination = test::upload(test::constantImage(96, 80, {0.0f, 0.0f, 0.0f, 0.9f}));
    GaussianBlur blur(test::gpuQueue(), test::upload(test::constantImage(96, 80, value)), destination, 70.0f);
    EXPECT_EQ(blur.get_channel_scale(0), (std::array<float, 2>{0.125f, 0.125f}));
    EXPECT_EQ(blur.get_channel_scale(3), (std::array<float, 2>{1.0f, 1.0f}));
    blur.process();
    const auto result = test::download(destination);
    for (std::uint64_t y = 0; y < 80; y += 7)
        for (std::uint64_t x = 0; x < 96; x += 5)
            test::expectTexelNear(result.at(x, y), {0.2f, 0.4f, 0.6f, 0.9f}, 1e-4f); // alpha never written
}

TEST(UnaryKernel, RowWeightsWithoutColumnWeightsSkipTheVerticalPass) {
    UnaryKernel::Options options;
    options.row_weights = [](int channel, std::vector<float>& w, const std::any&) {
        w = channel == 0 ? std::vector<float>{0.5f, 0.0f, 0.5f} : std::vector<float>{};
        return 1.0f;
    };
    options.user_data = 1;
    const auto image = pattern(16, 8);
    const auto destination = test::upload(image);
    UnaryKernel(test::gpuQueue(), test::upload(image), destination, options, {}).process();
    const auto result = test::download(destination);
    // Horizontal average of the two neighbours, no vertical pass, other channels untouched.
    EXPECT_NEAR(result.at(5, 3)[0], 0.5f * (image.at(4, 3)[0] + image.at(6, 3)[0]), 1e-6f);
    EXPECT_EQ(result.at(5, 3)[1], image.at(5, 3)[1]);
}

TEST(FastBlur, RadiusZeroCopiesExactly) {
    const auto image = pattern(30, 20);
    const auto destination = test::emptyTexture(30, 20);
    FastBlur(test::gpuQueue(), test::upload(image), destination, 0.0f).process();
    EXPECT_EQ(test::download(destination).values, image.values);
}

TEST(FastBlur, ScaleAndSampleTables) {
    const auto texture = test::emptyTexture(8, 8);
    FastBlur blur(test::gpuQueue(), texture, texture, 24.0f);
    EXPECT_EQ(blur.get_options().scale, 1.0f);
    blur.set_radius(25.0f);
    EXPECT_EQ(blur.get_options().scale, 2.0f);
    blur.set_radius(60.0f);
    EXPECT_EQ(blur.get_options().scale, 4.0f);
    blur.set_radius(10.0f);
    EXPECT_EQ(blur.get_options().scale, 1.0f);

    blur.set_radius(1.0f); // sigma 0.7071: three taps, one pair
    std::vector<float> k;
    make_gaussian_weights(k, 3, 2.0f * (1.0f / std::sqrt(2.0f)) / 3.0f);
    ASSERT_EQ(blur.get_options().samples, 1);
    EXPECT_NEAR(blur.get_weights()[0], k[1] / 2 + k[0], 1e-6f);
    EXPECT_NEAR(blur.get_offsets()[0], k[0] / (k[1] / 2 + k[0]), 1e-6f);
}

TEST(FastBlur, ConstantImageStaysConstantAtEveryScale) {
    const Texel value{0.3f, 0.5f, 0.7f, 1.0f};
    const auto source = test::upload(test::constantImage(64, 48, value));
    for (float radius : {3.0f, 30.0f, 60.0f}) {
        for (int type : {0, 1}) {
            const auto destination = test::emptyTexture(64, 48);
            FastBlur(test::gpuQueue(), source, destination, radius, type).process();
            const auto result = test::download(destination);
            for (std::uint64_t y = 0; y < 48; y += 3)
                for (std::uint64_t x = 0; x < 64; x += 3)
                    test::expectTexelNear(result.at(x, y), value, 2e-3f); // half-float intermediates
        }
    }
}

} // namespace
} // namespace lumivant

namespace lumivant {
namespace {

// The refusal every blur gives a radius that is not a finite number of at least 0.
void expectRefused(const std::function<void()>& action, float radius) {
    try {
        action();
        ADD_FAILURE() << "radius " << radius << " was accepted";
    } catch (const InvalidBlurRadius& refused) {
        EXPECT_EQ(refused.error().value(), error_code::invalid_value) << radius;
        EXPECT_NE(refused.error().message().find("Blur radius"), std::string::npos) << refused.error().message();
    }
}

TEST(BlurRadius, NonFiniteAndNegativeRadiiAreRefusedBeforeAnyWork) {
    // An infinite radius hung the calling thread, NaN gave an all-NaN image, a negative radius
    // threw std::length_error from inside the fast blur.
    const auto source = test::upload(pattern(16, 12));
    const auto destination = test::emptyTexture(16, 12);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const float r : {inf, -inf, nan, -1.0f, -1e-6f}) {
        SCOPED_TRACE(r);
        EXPECT_EQ(check_blur_radius(r).value(), error_code::invalid_value);
        expectRefused([&] { FastBlur(test::gpuQueue(), source, destination, r); }, r);
        expectRefused([&] { FastBlur(test::gpuQueue(), source, destination, r, 1); }, r);
        expectRefused([&] { GaussianBlur(test::gpuQueue(), source, destination, r); }, r);
        expectRefused([&] { GaussianBlur(test::gpuQueue(), source, destination, std::array<float, 4>{0, 0, 0, r}); }, r);
        expectRefused([&] { OpticalResolution(test::gpuQueue(), r); }, r);

        // The setters refuse before anything changes: the old radius still blurs.
        FastBlur fast(test::gpuQueue(), source, destination, 2.0f);
        const std::vector<float> weights = fast.get_weights();
        expectRefused([&] { fast.set_radius(r); }, r);
        EXPECT_EQ(fast.get_weights(), weights);
        GaussianBlur gaussian(test::gpuQueue(), source, destination, 2.0f);
        const std::size_t taps = gaussian.get_row_size(0);
        expectRefused([&] { gaussian.set_radius({r, r, r, 0.0f}); }, r);
        expectRefused([&] { gaussian.set_user_data(GaussianBlurOptions{{r, 0, 0, 0}, 0.001f}); }, r);
        EXPECT_EQ(gaussian.get_row_size(0), taps);
        EXPECT_EQ(std::any_cast<GaussianBlurOptions>(gaussian.get_options().user_data).radius[0], 2.0f);
    }
    for (const float r : {0.0f, 1e-30f, 5.0f, 1e30f})
        EXPECT_TRUE(check_blur_radius(r).ok()) << r;
}

TEST(BlurRadius, LargestExtentAnImageCanShow) {
    struct Case {
        std::uint64_t width, height;
        float expected;
    };
    // min(longer side, 17 x the largest power of two within the shorter side)
    for (const Case c : {Case{100, 100, 100.0f}, Case{3, 100, 34.0f}, Case{4000, 3000, 4000.0f}, Case{1, 1, 1.0f},
                         Case{0, 5, 0.0f}, Case{5, 1, 5.0f}, Case{1, 600, 17.0f}, Case{200, 8, 136.0f}})
        EXPECT_EQ(max_blur_extent(c.width, c.height, 17.0f), c.expected) << c.width << "x" << c.height;
}

TEST(BlurRadius, HugeRadiiStillWriteTheDestination) {
    // A Gaussian radius of 1e6 reduced the channel to nothing and left the destination as it was.
    const auto image = test::makeImage(40, 24, [](std::uint64_t x, std::uint64_t y) {
        return Texel{static_cast<float>(x) / 39.0f, static_cast<float>(y) / 23.0f, 0.5f, 1.0f};
    });
    const auto source = test::upload(image);
    struct Case {
        const char* blur;
        std::function<void(const std::shared_ptr<TextureHolder>&)> run;
    };
    const Case cases[] = {
        {"gaussian", [&](const auto& d) { GaussianBlur(test::gpuQueue(), source, d, 1e6f).process(); }},
        {"fast", [&](const auto& d) { FastBlur(test::gpuQueue(), source, d, 1e6f).process(); }},
        {"fast wide", [&](const auto& d) { FastBlur(test::gpuQueue(), source, d, 1e6f, 1).process(); }},
        {"optical resolution",
         [&](const auto& d) { OpticalResolution(test::gpuQueue(), source, d, DeresolutionOptions{1e6f, 1e6f, 1e6f, 0}).process(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blur);
        const auto destination = test::upload(test::constantImage(40, 24, {-5.0f, -5.0f, -5.0f, 1.0f}));
        c.run(destination);
        const auto result = test::download(destination);
        float low = 1.0f, high = 0.0f;
        for (std::uint64_t y = 0; y < 24; ++y)
            for (std::uint64_t x = 0; x < 40; ++x) {
                const Texel t = result.at(x, y);
                ASSERT_GE(t[0], -1e-3f) << x << "," << y << " not written";
                ASSERT_LE(t[0], 1.0f + 1e-3f) << x << "," << y;
                low = std::min(low, t[0]);
                high = std::max(high, t[0]);
            }
        // The ramp from 0 to 1 is flattened, not copied.
        EXPECT_LT(high - low, 0.8f) << low << " .. " << high;
    }
}

} // namespace
} // namespace lumivant
