// The post chain's stages after the output blend: gate weave (in place and not), the false-colour
// map with its legend, and the clipping colours, alone and after the false colours.
#include "FilmFixtures.h"

#include "gpu/OverlayImages.h"
#include "processor/ClippingColorsKernel.h"
#include "processor/FalseColorsKernel.h"
#include "processor/GateWeaveKernel.h"
#include "processor/Post.h"
#include "support/GpuTestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace lumivant::test {
namespace {

std::vector<float> weave(const State& state, const std::vector<float>& pixels, std::uint64_t w, std::uint64_t h,
                         bool inPlace) {
    auto source = upload(pixels, w, h);
    // Apart, the destination starts with values no pixel of the picture has.
    auto destination = inPlace ? source : upload(std::vector<float>(pixels.size(), -1.0f), w, h);
    GateWeaveKernel(gpuQueue(), state, source, destination, true).process();
    return download(destination);
}

TEST(GateWeaveKernel, DefaultsReadEachPixelAtItsCorner) {
    constexpr std::uint64_t w = 16, h = 12;
    const auto checkerboard = pixelsOf(w, h, [](std::uint64_t x, std::uint64_t y) {
        const float v = (x + y) % 2 == 0 ? 1.0f : 0.0f;
        return Rgba{v, v, v, 1.0f};
    });
    State state;
    state.gate_weave.include = true;
    for (const bool inPlace : {true, false}) {
        const auto out = weave(state, checkerboard, w, h, inPlace);
        // Each pixel averages itself with its left, upper and upper-left neighbours.
        for (std::uint64_t y = 1; y < h; ++y)
            for (std::uint64_t x = 1; x < w; ++x)
                ASSERT_NEAR(pixelAt(out, w, x, y)[0], 0.5f, 1e-4f) << x << "," << y;
    }
}

TEST(GateWeaveKernel, UncoveredPixelsShowTheUnmovedImage) {
    // Red is the column: a shift to the left by a tenth reads four columns further right.
    constexpr std::uint64_t w = 40, h = 10;
    const auto ramp = pixelsOf(w, h, [](std::uint64_t x, std::uint64_t y) {
        return Rgba{static_cast<float>(x), static_cast<float>(y), 0.5f, 1.0f};
    });
    State shifted;
    shifted.gate_weave.translate_x = 0.1f;
    // A scale above 1 shrinks the picture: a border on all four sides stays uncovered.
    State shrunk;
    shrunk.gate_weave.scale = 1.25f;
    for (const bool inPlace : {true, false}) {
        SCOPED_TRACE(inPlace ? "in place" : "apart");
        const auto left = weave(shifted, ramp, w, h, inPlace);
        for (std::uint64_t y = 1; y < h; ++y)
            for (std::uint64_t x = 0; x < w; ++x) {
                const float red = pixelAt(left, w, x, y)[0];
                if (x < 36) {
                    ASSERT_NEAR(red, static_cast<float>(x) + 3.5f, 1e-3f) << x << "," << y;
                } else if (x > 36) {
                    ASSERT_EQ(pixelAt(left, w, x, y), pixelAt(ramp, w, x, y)) << x << "," << y;
                }
            }
        const auto small = weave(shrunk, ramp, w, h, inPlace);
        for (const auto& [x, y] : {std::pair<std::uint64_t, std::uint64_t>{0, 0}, {w - 1, 0}, {0, h - 1},
                                   {w - 1, h - 1}, {w / 2, 0}, {0, h / 2}})
            EXPECT_EQ(pixelAt(small, w, x, y), pixelAt(ramp, w, x, y)) << x << "," << y;
        // The middle column reads the picture's middle.
        EXPECT_NEAR(pixelAt(small, w, w / 2, h / 2)[0], w / 2 - 0.5f, 1e-3f);
    }
}

// The palette by level, as the exposure map shows it.
constexpr float kPalette[16][3] = {
    {0.28f, 0.16f, 0.31f}, {0.16f, 0.36f, 0.53f}, {0.22f, 0.48f, 0.61f}, {0.30f, 0.59f, 0.65f},
    {0.42f, 0.60f, 0.63f}, {0.51f, 0.55f, 0.48f}, {0.48f, 0.70f, 0.35f}, {0.59f, 0.64f, 0.59f},
    {0.84f, 0.53f, 0.50f}, {0.87f, 0.66f, 0.64f}, {0.85f, 0.86f, 0.78f}, {0.95f, 0.93f, 0.52f},
    {1.00f, 0.97f, 0.33f}, {0.95f, 0.65f, 0.23f}, {0.93f, 0.27f, 0.18f}, {0.80f, 0.10f, 0.05f}};

// The level whose colour a pixel shows, or -1 when it shows none.
int levelOf(const Rgba& c) {
    for (int level = 0; level < 16; ++level)
        if (std::fabs(c[0] - kPalette[level][0]) < 1e-6f && std::fabs(c[1] - kPalette[level][1]) < 1e-6f &&
            std::fabs(c[2] - kPalette[level][2]) < 1e-6f)
            return level;
    return -1;
}

std::vector<float> falseColours(const std::vector<float>& pixels, std::uint64_t w, std::uint64_t h, bool scale) {
    auto destination = blankTexture(w, h);
    FalseColorsKernel(gpuQueue(), {.scale_enabled = scale}, upload(pixels, w, h), destination, true).process();
    return download(destination);
}

TEST(FalseColorsKernel, LevelsOfLuminance) {
    // Luminance = 0.2125 r + 0.7154 g + 0.0721 b; level = its 15-fold, truncated, within 0 .. 15.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        Rgba colour;
        int level;
    };
    const Case cases[] = {
        {{0.0f, 0.0f, 0.0f, 1.0f}, 0},     {{0.5f, 0.5f, 0.5f, 0.4f}, 7},  {{1.0f, 1.0f, 1.0f, 1.0f}, 15},
        {{0.26f, 0.26f, 0.26f, 1.0f}, 3},  {{0.0f, 1.0f, 0.0f, 1.0f}, 10}, {{1.0f, 0.0f, 0.0f, 1.0f}, 3},
        {{0.0f, 0.0f, 1.0f, 1.0f}, 1},     {{-0.3f, -0.1f, 0.0f, 1.0f}, 0}, {{1.5f, 1.2f, 1.0f, 1.0f}, 15},
        {{inf, 0.0f, 0.0f, 1.0f}, 15},     {{nan, 0.5f, 0.5f, 1.0f}, 0},   {{0.5f, nan, nan, 0.5f}, 0},
        {{0.999f, 0.999f, 0.999f, 1.0f}, 14}};
    std::vector<float> pixels;
    for (const Case& c : cases)
        pixels.insert(pixels.end(), c.colour.begin(), c.colour.end());
    const std::uint64_t n = std::size(cases);
    const auto out = falseColours(pixels, n, 1, false);
    for (std::uint64_t i = 0; i < n; ++i) {
        const Rgba got = pixelAt(out, n, i, 0);
        EXPECT_EQ(levelOf(got), cases[i].level) << "case " << i;
        EXPECT_EQ(got[3], cases[i].colour[3]) << "alpha of case " << i;
    }
}

TEST(FalseColorsKernel, LegendImagesFollowTheDestinationsWidth) {
    struct Case {
        std::uint64_t width;
        int sizeClass;
    };
    FalseColorsKernel kernel(gpuQueue(), nullptr, nullptr);
    for (const Case& c : {Case{1024, 0}, Case{1025, 1}, Case{4096, 1}, Case{4097, 2}, Case{640, 0}}) {
        kernel.set_destination(blankTexture(c.width, 4));
        EXPECT_EQ(kernel.get_overlay(), overlay::false_color_gradient_image::instance().get(gpuQueue(), c.sizeClass))
            << c.width;
        EXPECT_EQ(kernel.scale_overlay().get_overlay(),
                  overlay::false_color_scale_image::instance().get(gpuQueue(), c.sizeClass))
            << c.width;
        ASSERT_TRUE(kernel.get_overlay());
    }
}

TEST(FalseColorsKernel, ScaleDrawsTheLegendMappedIntoTheColours) {
    // A 384 x 216 frame shows the 3840 x 2160 legend images at a tenth: the grey bar in columns
    // 17 to 21 (white at the top, black at the bottom), the scale's panel left of it.
    constexpr std::uint64_t w = 384, h = 216;
    const auto pixels = pixelsOf(w, h, [](std::uint64_t x, std::uint64_t) {
        const float v = 0.3f * static_cast<float>(x) / w;
        return Rgba{v, v, v, 1.0f};
    });
    const auto plain = falseColours(pixels, w, h, false);
    const auto legend = falseColours(pixels, w, h, true);
    // Down the bar the levels fall from the top ones (the bicubic fit softens its short white
    // top) to 0, through every level between.
    std::set<int> barLevels;
    int previous = 15;
    for (std::uint64_t y = 17; y < 196; ++y) {
        const int level = levelOf(pixelAt(legend, w, 19, y));
        ASSERT_GE(level, 0) << "the bar is mapped into the palette, row " << y;
        ASSERT_LE(level, previous) << "row " << y;
        previous = level;
        barLevels.insert(level);
        EXPECT_NE(pixelAt(legend, w, 5, y), pixelAt(plain, w, 5, y)) << "the scale's panel over the map, row " << y;
    }
    EXPECT_GE(*barLevels.rbegin(), 14);
    EXPECT_EQ(*barLevels.begin(), 0);
    EXPECT_EQ(barLevels.size(), static_cast<std::size_t>(*barLevels.rbegin() + 1));
    for (std::uint64_t y = 0; y < h; y += 7)
        for (std::uint64_t x = 40; x < w; x += 5)
            ASSERT_EQ(pixelAt(legend, w, x, y), pixelAt(plain, w, x, y)) << "away from the legend " << x << "," << y;
}

std::vector<float> clipped(const std::vector<float>& pixels, const std::optional<ClippingColorsKernel::Options>& options) {
    const std::uint64_t n = pixels.size() / 4;
    auto destination = blankTexture(n, 1);
    auto source = upload(pixels, n, 1);
    if (options)
        ClippingColorsKernel(gpuQueue(), *options, source, destination, true).process();
    else
        ClippingColorsKernel(gpuQueue(), source, destination, true).process();
    return download(destination);
}

TEST(ClippingColorsKernel, ThresholdsAreInclusive) {
    const Rgba blue{0, 0, 1, 0.5f}, red{1, 0, 0, 0.5f};
    const states::ClippingColors defaults;
    struct Case {
        float grey;
        std::optional<ClippingColorsKernel::Options> options;
        std::optional<Rgba> expected; // none: unchanged
    };
    const Case cases[] = {
        {5.0f / 255.0f, ClippingColorsKernel::Options{defaults.low, defaults.high}, blue},
        {250.0f / 255.0f, ClippingColorsKernel::Options{defaults.low, defaults.high}, red},
        {6.0f / 255.0f, ClippingColorsKernel::Options{defaults.low, defaults.high}, std::nullopt},
        {249.0f / 255.0f, ClippingColorsKernel::Options{defaults.low, defaults.high}, std::nullopt},
        // Without options only 0 and below, 1 and above.
        {0.0f, std::nullopt, blue},
        {-0.2f, std::nullopt, blue},
        {0.001f, std::nullopt, std::nullopt},
        {0.999f, std::nullopt, std::nullopt},
        {1.0f, std::nullopt, red},
        {1.3f, std::nullopt, red},
    };
    for (const Case& c : cases) {
        const std::vector<float> pixel = {c.grey, c.grey, c.grey, 0.5f};
        const auto out = clipped(pixel, c.options);
        const Rgba got{out[0], out[1], out[2], out[3]};
        EXPECT_EQ(got, c.expected.value_or(Rgba{c.grey, c.grey, c.grey, 0.5f})) << "grey " << c.grey;
    }
}

TEST(PostChain, ClippingSeesTheFalseColouredImage) {
    constexpr std::uint64_t w = 16, h = 4;
    const auto pixels = pixelsOf(w, h, [](std::uint64_t x, std::uint64_t y) {
        const float v = static_cast<float>(x + y * w) / (w * h - 1); // 0 (clipped blue) to 1 (clipped red)
        return Rgba{v, v, v, 1.0f};
    });
    auto run = [&](bool falseColours, bool clipping) {
        State state = nothingBuilt();
        state.output.false_colors.include = state.output.clipping_colors.include = true;
        state.output.false_colors.enabled = falseColours;
        state.output.false_colors.scale_enabled = false;
        state.output.clipping_colors.enabled = clipping;
        auto destination = blankTexture(w, h);
        processor::Post post(gpuQueue(), state, upload(pixels, w, h), nullptr, destination, true);
        post.update(state);
        post.process(true);
        return download(destination);
    };
    const auto clippedOnly = run(false, true);
    EXPECT_EQ(pixelAt(clippedOnly, w, 0, 0), (Rgba{0, 0, 1, 1}));
    EXPECT_EQ(pixelAt(clippedOnly, w, w - 1, h - 1), (Rgba{1, 0, 0, 1}));
    // No palette colour reaches either threshold: with both on, the map comes out as it went in.
    EXPECT_EQ(run(true, true), run(true, false));
}

} // namespace
} // namespace lumivant::test
