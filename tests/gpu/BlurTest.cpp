// Channel images, the separable convolution with its weight generators, and the fast blur.
#include "gpu/BlurRadius.h"
#include "gpu/ChannelImages.h"
#include "gpu/ConvolutionWeights.h"
#include "gpu/FastBlur.h"
#include "gpu/Function.h"
#include "gpu/Math.h"
#include "gpu/MemoryHolder.h"
#include "gpu/SeparableBlur.h"
#include "gpu/UnaryKernel.h"
#include "gpu/WeightTables.h"
#include "SamplingReference.h"
#include "TextureTestUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <random>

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

TEST(ConvolutionWeights, GaussianWeightsFollowTheirFormula) {
    // radius r: sigma r / 2 (after halving above 17), size max((int)ceil(sqrt(-2 ln accuracy) sigma) + 1,
    // (int)ceil(sigma + 1) x 4 - 1) made odd: radius 4 gives 11 taps of sigma 2; radius 40 is
    // blurred at a quarter size with radius 10: 23 taps of sigma 5.
    struct Case {
        float radius;
        float scale;
        int size;
        double sigma;
    };
    for (const Case c : {Case{4.0f, 1.0f, 11, 2.0}, Case{40.0f, 0.25f, 23, 5.0}, Case{1.0f, 1.0f, 7, 0.5}}) {
        std::vector<float> weights;
        EXPECT_EQ(gaussian_weights_function(0, weights, GaussianBlurOptions{{c.radius, 0, 0, 0}, 0.001f}), c.scale);
        const std::vector<double> expected = test::gaussianTaps(c.size, c.sigma);
        ASSERT_EQ(weights.size(), expected.size()) << c.radius;
        for (std::size_t k = 0; k < expected.size(); ++k)
            EXPECT_NEAR(weights[k], expected[k], 1e-6) << "radius " << c.radius << " tap " << k;
    }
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
    // At x = 2 the taps d = 0, +-1, +-2 are e = 0, 0.5, 1: 4/3, 4/3 - 1/4 and (1 - 1.5)^2 / 2,
    // normalised by their sum 4/3 + 2 (13/12) + 2 (1/8) = 15/4.
    const double sum = 4.0 / 3.0 + 2 * (13.0 / 12.0) + 2 * 0.125;
    for (const auto& [d, w] : {std::pair{0, 4.0 / 3.0}, std::pair{1, 13.0 / 12.0}, std::pair{-2, 0.125}})
        EXPECT_NEAR(weights[static_cast<std::size_t>(d + 7)], w / sum, 1e-6) << d;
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

test::HostImage randomImage(std::uint64_t width, std::uint64_t height, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(0.02f, 1.0f);
    return test::makeImage(width, height, [&](std::uint64_t, std::uint64_t) {
        return Texel{value(random), value(random), value(random), value(random)};
    });
}

// One line of the channel convolution's edge rules: clamp repeats the ends, border leaves the
// taps out, wrap mirrors about the ends.
float convolveLine(const std::vector<float>& line, int p, const std::vector<float>& weights, int address) {
    const int n = static_cast<int>(line.size());
    const int size = static_cast<int>(weights.size());
    float sum = 0.0f;
    for (int j = 0; j < size; ++j) {
        int q = p - size / 2 + j;
        if (q < 0 || q >= n) {
            if (address == LMVT_ADDRESS_BORDER) continue;
            q = address == LMVT_ADDRESS_CLAMP ? (q < 0 ? 0 : n - 1) : (q < 0 ? -q : 2 * n - 1 - q);
        }
        sum += weights[static_cast<std::size_t>(j)] * line[static_cast<std::size_t>(q)];
    }
    return sum;
}

// Red, green and blue of one radius blur in one RGBA pass per direction: the host's separable
// convolution of the same weights, for each edge rule; alpha (radius 0) keeps the destination's.
TEST(GaussianBlur, OneRadiusMatchesAHostConvolutionForEveryEdgeRule) {
    constexpr std::uint64_t w = 29, h = 17;
    const auto image = randomImage(w, h, 7);
    std::vector<float> weights;
    gaussian_weights_function(0, weights, GaussianBlurOptions{{3.0f, 0, 0, 0}, 0.001f});
    for (const int address : {LMVT_ADDRESS_CLAMP, LMVT_ADDRESS_BORDER, LMVT_ADDRESS_WRAP}) {
        const auto destination = test::upload(test::constantImage(w, h, {0.0f, 0.0f, 0.0f, 0.6f}));
        GaussianBlur(test::gpuQueue(), test::upload(image), destination, 3.0f, {}, address).process();
        const auto result = test::download(destination);
        for (int c = 0; c < 3; ++c) {
            std::vector<float> rows(w * h);
            for (std::uint64_t y = 0; y < h; ++y) {
                std::vector<float> line(w);
                for (std::uint64_t x = 0; x < w; ++x)
                    line[x] = image.at(x, y)[c];
                for (std::uint64_t x = 0; x < w; ++x)
                    rows[y * w + x] = convolveLine(line, static_cast<int>(x), weights, address);
            }
            for (std::uint64_t x = 0; x < w; ++x) {
                std::vector<float> column(h);
                for (std::uint64_t y = 0; y < h; ++y)
                    column[y] = rows[y * w + x];
                for (std::uint64_t y = 0; y < h; ++y)
                    ASSERT_NEAR(result.at(x, y)[c], convolveLine(column, static_cast<int>(y), weights, address), 1e-5f)
                        << "edge rule " << address << " at " << x << "," << y << " component " << c;
            }
        }
        for (std::uint64_t i = 0; i < w * h; ++i)
            ASSERT_EQ(result.values[i * 4 + 3], 0.6f);
    }
}

// Channels of one radius are blurred together (one RGBA pass per direction); giving alpha a
// radius of its own splits every channel into planes. Both give red, green and blue alike: at
// full size and reduced (radius 40 blurs at a quarter), with a transform on the way in and out,
// for the Gaussian blur (alpha of radius 0 is left alone) and for the loss of optical resolution
// (all four channels lose resolution together).
TEST(UnaryKernel, ChannelsOfOneRadiusBlurTogetherAsTheirPlanesWould) {
    constexpr std::uint64_t w = 48, h = 36;
    const auto image = randomImage(w, h, 11);
    ChannelTransform logarithmic;
    logarithmic.type = LMVT_log_linear;
    logarithmic.direction = LMVT_Forward;
    logarithmic.slope = {2.0f, 1.5f, 3.0f, 1.0f};
    logarithmic.offset = {1.0f, 0.5f, 2.0f, 0.0f};
    logarithmic.mask = {1, 0, 1, 0};
    using Radii = std::array<float, 4>;
    struct Case {
        const char* name;
        Radii together;
        Radii apart;
        std::function<void(const std::shared_ptr<TextureHolder>&, const Radii&)> blur;
    };
    const auto gaussian = [&](ChannelTransform transform, int edge_mode) {
        return [&image, transform, edge_mode](const std::shared_ptr<TextureHolder>& d, const Radii& radii) {
            GaussianBlur(test::gpuQueue(), test::upload(image), d, radii, transform, edge_mode).process();
        };
    };
    const Case cases[] = {
        {"gaussian 3", {3, 3, 3, 0}, {3, 3, 3, 1.5f}, gaussian({}, LMVT_ADDRESS_CLAMP)},
        {"gaussian 40 (a quarter of the size)", {40, 40, 40, 0}, {40, 40, 40, 5}, gaussian({}, LMVT_ADDRESS_CLAMP)},
        {"gaussian 5 in log", {5, 5, 5, 0}, {5, 5, 5, 2}, gaussian(logarithmic, LMVT_ADDRESS_CLAMP)},
        {"gaussian 30 in log, wrapped", {30, 30, 30, 0}, {30, 30, 30, 4}, gaussian(logarithmic, LMVT_ADDRESS_WRAP)},
        {"optical resolution",
         {2.5f, 2.5f, 2.5f, 2.5f},
         {2.5f, 2.5f, 2.5f, 1.0f},
         [&](const std::shared_ptr<TextureHolder>& d, const Radii& values) {
             OpticalResolution(test::gpuQueue(), test::upload(image), d, values).process();
         }},
    };
    for (const Case& c : cases) {
        const auto together = test::upload(test::constantImage(w, h, {0.0f, 0.0f, 0.0f, 0.5f}));
        c.blur(together, c.together);
        const auto apart = test::upload(test::constantImage(w, h, {0.0f, 0.0f, 0.0f, 0.5f}));
        c.blur(apart, c.apart);
        const auto a = test::download(together);
        const auto b = test::download(apart);
        for (std::uint64_t y = 0; y < h; ++y)
            for (std::uint64_t x = 0; x < w; ++x) {
                for (int k = 0; k < 3; ++k)
                    ASSERT_NEAR(a.at(x, y)[k], b.at(x, y)[k], 1e-5f * std::max(1.0f, std::abs(b.at(x, y)[k])))
                        << c.name << " at " << x << "," << y << " component " << k;
                if (c.together[3] == 0.0f)
                    ASSERT_EQ(a.at(x, y)[3], 0.5f) << c.name;
                else
                    ASSERT_NE(a.at(x, y)[3], 0.5f) << c.name;
            }
    }
}

// A radius's weight tables reach the device once, whoever asks.
// An optical-resolution loss of 0 on alpha beside one loss on the colours: the colours take the
// one RGBA pass of a shared blur (no channel planes) and alpha is copied exactly, in place or not.
TEST(OpticalResolution, AZeroLossBesideOneLossCopiesThatChannel) {
    const auto image = pattern(37, 29);
    const auto colours = test::upload(test::constantImage(37, 29, {0.0f, 0.0f, 0.0f, 0.0f}));
    const auto before = Function::launch_count();
    OpticalResolution(test::gpuQueue(), test::upload(image), colours, DeresolutionOptions{3.0f, 3.0f, 3.0f, 0.0f})
        .process();
    const auto launches = Function::launch_count() - before;
    const auto all = test::upload(test::constantImage(37, 29, {0.0f, 0.0f, 0.0f, 0.0f}));
    const auto allBefore = Function::launch_count();
    OpticalResolution(test::gpuQueue(), test::upload(image), all, DeresolutionOptions{3.0f, 3.0f, 3.0f, 3.0f})
        .process();
    EXPECT_LE(launches, Function::launch_count() - allBefore + 1) << "one copy beside the shared blur";
    const auto inPlace = test::upload(image);
    OpticalResolution(test::gpuQueue(), inPlace, inPlace, DeresolutionOptions{3.0f, 3.0f, 3.0f, 0.0f}).process();
    const auto a = test::download(colours);
    const auto b = test::download(all);
    const auto c = test::download(inPlace);
    for (std::uint64_t y = 0; y < 29; ++y)
        for (std::uint64_t x = 0; x < 37; ++x) {
            for (int k = 0; k < 3; ++k) {
                ASSERT_NEAR(a.at(x, y)[k], b.at(x, y)[k], 1e-6f) << x << "," << y;
                ASSERT_EQ(c.at(x, y)[k], a.at(x, y)[k]) << x << "," << y;
            }
            ASSERT_EQ(a.at(x, y)[3], image.at(x, y)[3]);
            ASSERT_EQ(c.at(x, y)[3], image.at(x, y)[3]);
        }
}

TEST(WeightTables, OneDeviceCopyPerQueueAndContent) {
    const std::vector<float> a{0.25f, 0.5f, 0.25f};
    const std::vector<float> b{0.2f, 0.6f, 0.2f};
    EXPECT_EQ(weight_table(test::gpuQueue(), a), weight_table(test::gpuQueue(), a));
    EXPECT_NE(weight_table(test::gpuQueue(), a), weight_table(test::gpuQueue(), b));
    EXPECT_EQ(weight_table(test::gpuQueue(), {}), nullptr);
    std::vector<float> back(3);
    ASSERT_TRUE(weight_table(test::gpuQueue(), b)->get_contents(back.data(), 3 * sizeof(float)).ok());
    EXPECT_EQ(back, b);

    const auto texture = test::emptyTexture(8, 8);
    FastBlur first(test::gpuQueue(), texture, texture, 6.0f);
    FastBlur second(test::gpuQueue(), texture, texture, 6.0f);
    EXPECT_EQ(first.get_options().weights, second.get_options().weights);
    EXPECT_EQ(first.get_options().offsets, second.get_options().offsets);
    second.set_radius(7.0f);
    EXPECT_NE(first.get_options().weights, second.get_options().weights);
}

// The line kernel of the fast blur against the host's reading of it: pairs of taps read with the
// bilinear filter (its -0.1 shift mixes a tenth of the neighbouring line), samples off the image
// back at the centre, along rows, columns and a slanted direction. The kernel takes each row in
// strips of several pixels: images whose width ends in a partial strip, exactly one strip and a
// single column, so that every pixel of a strip, the image's edges and the last strip show.
TEST(FastBlur, LineKernelReadsPairsOfTapsBilinearly) {
    for (const auto& [w, h] : {std::pair<std::uint64_t, std::uint64_t>{23, 19}, {8, 5}, {1, 6}, {13, 1}}) {
        SCOPED_TRACE(::testing::Message() << w << " x " << h);
        const auto image = randomImage(w, h, 3);
        const std::vector<float> weights{0.2f, 0.15f, 0.1f, 0.05f};
        const std::vector<float> offsets{0.4f, 2.3f, 4.6f, 9.5f};
        const auto texel = [&](int x, int y) {
            return image.at(static_cast<std::uint64_t>(std::clamp(x, 0, int(w) - 1)),
                            static_cast<std::uint64_t>(std::clamp(y, 0, int(h) - 1)));
        };
        const auto mix = [](float a, float b, float t) { return a + (b - a) * t; };
        const auto bilinear = [&](float x, float y, int c) {
            const float px = x - 0.1f, py = y - 0.1f;
            const int i = static_cast<int>(std::floor(px)), j = static_cast<int>(std::floor(py));
            const float fx = px - std::floor(px), fy = py - std::floor(py);
            return mix(mix(texel(i, j)[c], texel(i + 1, j)[c], fx),
                       mix(texel(i, j + 1)[c], texel(i + 1, j + 1)[c], fx), fy);
        };
        for (const auto& direction : {math::float2{1.0f, 0.0f}, math::float2{0.0f, 1.0f}, math::float2{0.6f, 0.8f}}) {
            const float dx = direction.x.get(), dy = direction.y.get();
            const auto source = test::upload(image);
            const auto destination = test::emptyTexture(w, h);
            // Launched over the image as FastBlur launches it.
            Function line(test::gpuQueue(), "kernel_convolve2_line", true, {});
            line.execute([&](CommandEncoder& encoder) {
                encoder.bind(source, destination, weight_table(test::gpuQueue(), weights),
                             weight_table(test::gpuQueue(), offsets), std::int32_t{4}, direction);
                return FastBlur::line_launch_size(*destination);
            });
            const auto result = test::download(destination);
            for (std::uint64_t y = 0; y < h; ++y)
                for (std::uint64_t x = 0; x < w; ++x)
                    for (int c = 0; c < 4; ++c) {
                        float expected = 0.0f;
                        for (std::size_t i = 0; i < weights.size(); ++i) {
                            const auto inside = [](float v, float last, float centre) {
                                return v < 0.0f || v > last ? centre : v;
                            };
                            const float cx = float(x), cy = float(y);
                            const float x0 = inside(cx + dx * offsets[i], w - 1.0f, cx);
                            const float y0 = inside(cy + dy * offsets[i], h - 1.0f, cy);
                            const float x1 = inside(cx - dx * offsets[i], w - 1.0f, cx);
                            const float y1 = inside(cy - dy * offsets[i], h - 1.0f, cy);
                            expected += weights[i] * (bilinear(x0, y0, c) + bilinear(x1, y1, c));
                        }
                        ASSERT_NEAR(result.at(x, y)[c], expected, 1e-5f)
                            << "direction " << dx << "," << dy << " at " << x << "," << y << " component " << c;
                    }
        }
    }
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

    blur.set_radius(1.0f); // sigma 0.7071: three taps exp(-0.5 (d / (2 sigma / 3))²), one pair
    const double outer = std::exp(-0.5 * std::pow(1.0 / (2.0 / 3.0 / std::sqrt(2.0)), 2.0));
    const double centre = 1.0 / (1.0 + 2.0 * outer);
    const double side = outer * centre;
    ASSERT_EQ(blur.get_options().samples, 1);
    EXPECT_NEAR(blur.get_weights()[0], centre / 2 + side, 1e-6);
    EXPECT_NEAR(blur.get_offsets()[0], side / (centre / 2 + side), 1e-6);
}

// One pass of the fast blur's line kernel written out: pairs of shifted bilinear reads at the
// centre plus and minus each offset, a coordinate outside the image replaced by the centre's.
test::HostImage fastBlurPass(const test::HostImage& in, const std::vector<double>& weights,
                             const std::vector<double>& offsets, bool horizontal) {
    test::HostImage out = in;
    for (std::uint64_t y = 0; y < in.height; ++y)
        for (std::uint64_t x = 0; x < in.width; ++x) {
            const auto inside = [](double q, double centre, std::uint64_t size) {
                return q < 0 || q > static_cast<double>(size - 1) ? centre : q;
            };
            std::vector<std::pair<double, Texel>> terms;
            for (std::size_t i = 0; i < weights.size(); ++i) {
                const double dx = horizontal ? offsets[i] : 0.0, dy = horizontal ? 0.0 : offsets[i];
                for (const double sign : {1.0, -1.0}) {
                    const double qx = inside(x + sign * dx, x, in.width), qy = inside(y + sign * dy, y, in.height);
                    terms.push_back({weights[i], test::shiftedBilinear(in, qx, qy)});
                }
            }
            const Texel t = test::weighted(terms);
            std::copy(t.begin(), t.end(), out.values.begin() + static_cast<long>((y * in.width + x) * 4));
        }
    return out;
}

TEST(FastBlur, NonConstantImageMatchesTheLineKernelFormula) {
    const auto image = test::impulseRampChecker(21, 15);
    for (const float radius : {1.0f, 3.0f, 6.0f}) {
        SCOPED_TRACE(radius);
        // sigma = r / sqrt(2); n = ceil(sigma) x 4 - 1 Gaussian taps of sigma 2 sigma / 3, folded
        // into pairs: the centre halved, then outwards; weight = sum of a pair, offset = its centroid.
        const double sigma = radius / std::sqrt(2.0);
        const int n = static_cast<int>(std::ceil(sigma)) * 4 - 1;
        const std::vector<double> taps = test::gaussianTaps(n, 2.0 * sigma / 3.0);
        std::vector<double> half{taps[static_cast<std::size_t>(n / 2)] * 0.5};
        for (int k = n / 2 - 1; k >= 0; --k)
            half.push_back(taps[static_cast<std::size_t>(k)]);
        std::vector<double> weights, offsets;
        for (std::size_t j = 0; j + 1 < half.size(); j += 2) {
            weights.push_back(half[j] + half[j + 1]);
            offsets.push_back(static_cast<double>(j) + half[j + 1] / weights.back());
        }
        const auto expected = fastBlurPass(fastBlurPass(image, weights, offsets, true), weights, offsets, false);
        const auto destination = test::emptyTexture(21, 15);
        FastBlur(test::gpuQueue(), test::upload(image), destination, radius).process();
        const auto result = test::download(destination);
        for (std::uint64_t y = 0; y < 15; ++y)
            for (std::uint64_t x = 0; x < 21; ++x) {
                SCOPED_TRACE(::testing::Message() << x << "," << y);
                test::expectTexelNear(result.at(x, y), expected.at(x, y), 2e-3f); // half-float rows between passes
            }
    }
}

// Sizes whose rows are mostly near an edge, one wide and tall enough for many pixels with every tap
// inside, and one narrower than the taps.
TEST(SeparableBlurs, NonConstantImageMatchesTheConvolutionFormula) {
    // The spline of resolution loss x written out: hw taps each side, weights by the distance
    // e = d / x, normalised.
    const auto spline = [](double x) {
        int m = static_cast<int>(std::ceil(1.5 * x));
        if (m < 5) m = 4;
        const int b = (m + 1) / 2;
        const int hw = b % 2 == 0 ? b + 5 : b + 4;
        std::vector<double> w;
        double sum = 0;
        for (int d = -hw; d <= hw; ++d) {
            const double e = std::fabs(d / x);
            w.push_back(e <= 0.5 ? 4.0 / 3.0 - e * e : e < 1.5 ? 0.5 * (e - 1.5) * (e - 1.5) : 0.0);
            sum += w.back();
        }
        for (double& v : w)
            v /= sum;
        return w;
    };
    struct Case {
        const char* blur;
        std::array<std::vector<double>, 4> weights; // per channel; empty: left alone
        std::function<void(const std::shared_ptr<TextureHolder>&, const std::shared_ptr<TextureHolder>&)> run;
    };
    const Case cases[] = {
        {"gaussian radius 4 (sigma 2, 11 taps)",
         {test::gaussianTaps(11, 2.0), test::gaussianTaps(11, 2.0), test::gaussianTaps(11, 2.0), {}},
         [](const auto& s, const auto& d) { GaussianBlur(test::gpuQueue(), s, d, 4.0f).process(); }},
        {"optical resolution 2 / 3.5 / 0",
         {spline(2.0), spline(3.5), {1.0}, {1.0}},
         [](const auto& s, const auto& d) {
             OpticalResolution(test::gpuQueue(), s, d, DeresolutionOptions{2.0f, 3.5f, 0.0f, 0.0f}).process();
         }},
    };
    for (const auto& [width, height] : {std::pair<std::uint64_t, std::uint64_t>{19, 13}, {45, 21}, {5, 9}})
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.blur << ", " << width << " x " << height);
        const auto image = test::impulseRampChecker(width, height);
        test::HostImage expected = image;
        for (int channel = 0; channel < 4; ++channel) {
            const auto& w = c.weights[static_cast<std::size_t>(channel)];
            if (w.empty()) continue;
            std::array<bool, 4> only{};
            only[static_cast<std::size_t>(channel)] = true;
            expected = test::convolveClamped(test::convolveClamped(expected, w, true, only), w, false, only);
        }
        const auto destination = test::upload(image); // channels left alone keep these values
        c.run(test::upload(image), destination);
        const auto result = test::download(destination);
        for (std::uint64_t y = 0; y < height; ++y)
            for (std::uint64_t x = 0; x < width; ++x) {
                SCOPED_TRACE(::testing::Message() << x << "," << y);
                test::expectTexelNear(result.at(x, y), expected.at(x, y), 1e-5f);
            }
    }
}

// A large blur runs a band of rows at a time: with bands of a few rows, over heights that are and
// are not a multiple of them, in place and into another texture, it gives what the blur of one
// plane gives, texel for texel.
TEST(SeparableBlurs, InBandsOfRowsTheBlurIsTheWholePlanesInPlaceOrNot) {
    const std::vector<float> rows = {0.1f, 0.2f, 0.4f, 0.2f, 0.1f};
    const auto weights = [](const std::vector<float>& w) {
        return MemoryHolder::Make(test::gpuQueue(), w.data(), w.size() * sizeof(float), 0);
    };
    // Seven column taps: bands of 32 rows; one: bands of 8, fewer than a work group's rows, whose
    // items past a band's end must write nothing (the next band's rows are read after them).
    for (const std::vector<float>& columns :
         {std::vector<float>{0.05f, 0.1f, 0.15f, 0.4f, 0.15f, 0.1f, 0.05f}, std::vector<float>{1.0f}})
    for (const std::uint64_t height : {std::uint64_t{97}, std::uint64_t{128}, std::uint64_t{131}}) {
        SeparableBlur::Options options;
        options.rows = {weights(rows), static_cast<std::int32_t>(rows.size())};
        options.columns = {weights(columns), static_cast<std::int32_t>(columns.size())};
        options.edge_mode = LMVT_ADDRESS_CLAMP;
        options.active = {true, true, true, false};
        const auto image = test::impulseRampChecker(23, height);
        const auto whole = test::upload(image); // its alpha, which no blur writes, stays
        SeparableBlur(test::gpuQueue(), true, {}).process(test::upload(image), whole, options);
        const auto expected = test::download(whole);
        for (const bool inPlace : {false, true}) {
            SCOPED_TRACE(::testing::Message() << columns.size() << " column taps, " << height << " rows, in place "
                                              << inPlace);
            const auto source = test::upload(image);
            const auto destination = inPlace ? source : test::upload(image);
            SeparableBlur banded(test::gpuQueue(), true, {});
            banded.set_band_rows(1); // as few as the taps allow
            banded.process(source, destination, options);
            const auto result = test::download(destination);
            int differing = 0;
            for (std::uint64_t y = 0; y < height; ++y)
                for (std::uint64_t x = 0; x < 23; ++x)
                    for (int c = 0; c < 4; ++c)
                        differing += result.at(x, y)[c] != expected.at(x, y)[c];
            EXPECT_EQ(differing, 0);
        }
    }
}

// A soft blur (kSoftMaximumRadius) halves the image above sigma 5 where a sharp one blurs at full
// size up to 17. On a hard-edged picture (a bright disc cut by the top edge on a checker with a
// ramp, sizes that do not halve evenly) it stays within 0.2 of the sharp blur at every texel and
// within 0.01 on average, from the first radius that is halved to one halved twice; the largest
// differences lie on the disc's rim, where the blur is steepest (measured: at most 0.15, 0.008 on
// average).
TEST(FastBlur, SoftBlurOfAReducedCopyStaysNearTheFullSizeBlur) {
    constexpr std::uint64_t w = 157, h = 101;
    const auto source = test::upload(test::makeImage(w, h, [](std::uint64_t x, std::uint64_t y) {
        const float dx = static_cast<float>(x) - 120.0f, dy = static_cast<float>(y) - 30.0f;
        const float disc = dx * dx + dy * dy < 28.0f * 28.0f ? 0.8f : 0.0f;
        const float checker = ((x / 9 + y / 7) % 2) ? 0.6f : 0.05f;
        return Texel{disc + checker, static_cast<float>(x) / w, disc, 1.0f - static_cast<float>(y) / h};
    }));
    struct Case {
        float radius;
        float scale; // of the soft blur's reduced copy
    };
    for (const Case c : {Case{7.5f, 2.0f}, Case{10.0f, 2.0f}, Case{14.0f, 2.0f}, Case{20.0f, 4.0f}, Case{24.0f, 4.0f}}) {
        SCOPED_TRACE(c.radius);
        const auto sharp = test::emptyTexture(w, h);
        const auto soft = test::emptyTexture(w, h);
        FastBlur(test::gpuQueue(), source, sharp, c.radius).process();
        FastBlur blur(test::gpuQueue(), source, soft, c.radius);
        blur.set_maximum_radius(FastBlur::kSoftMaximumRadius);
        EXPECT_EQ(blur.get_options().scale, c.scale);
        blur.process();
        const auto expected = test::download(sharp);
        const auto result = test::download(soft);
        double largest = 0.0, sum = 0.0;
        for (std::size_t i = 0; i < result.values.size(); ++i) {
            const double d = std::fabs(static_cast<double>(result.values[i]) - expected.values[i]);
            largest = std::max(largest, d);
            sum += d;
        }
        EXPECT_LT(largest, 0.2);
        EXPECT_LT(sum / static_cast<double>(result.values.size()), 0.01);
    }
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
        expectRefused(
            [&] {
                GaussianBlur(test::gpuQueue(), source, destination, std::array<float, 4>{0, 0, 0, r});
            },
            r);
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
         [&](const auto& d) {
             OpticalResolution(test::gpuQueue(), source, d, DeresolutionOptions{1e6f, 1e6f, 1e6f, 0}).process();
         }},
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
