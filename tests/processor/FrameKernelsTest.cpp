// The kernels that place and shade the picture in its frame: the transformation, the perspective
// warp with its coefficients (against OpenCV's perspective transform) and the vignette (its preview,
// its aspect ratio and its view-port region against a crop of the whole-frame render).
#include "FilmFixtures.h"

#include "processor/TransformKernel.h"
#include "processor/VignetteKernel.h"
#include "processor/WarpKernel.h"
#include "support/GpuTestEnvironment.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <optional>
#include <random>

namespace lumivant::test {
namespace {

constexpr std::uint64_t kW = 64;
constexpr std::uint64_t kH = 48;

// Red rises along x and green along y, each from 0 at the first pixel to 1 at the last; blue varies
// with both; alpha is 1.
std::vector<float> rampPixels(std::uint64_t w = kW, std::uint64_t h = kH) {
    return pixelsOf(w, h, [=](std::uint64_t x, std::uint64_t y) {
        const float u = static_cast<float>(x) / static_cast<float>(std::max<std::uint64_t>(w - 1, 1));
        const float v = static_cast<float>(y) / static_cast<float>(std::max<std::uint64_t>(h - 1, 1));
        return Rgba{u, v, 0.5f + 0.25f * std::sin(7.0f * u + 3.0f * v), 1.0f};
    });
}

std::vector<float> transformed(const std::vector<float>& pixels, std::uint64_t w, std::uint64_t h,
                               const TransformKernel::Options& options, bool inPlace = false) {
    auto source = upload(pixels, w, h);
    auto destination = inPlace ? source : blankTexture(w, h);
    TransformKernel(gpuQueue(), options, source, destination, true).process();
    return download(destination);
}

TEST(TransformKernel, PlacesThePictureInItsFrame) {
    using Position = std::array<float, 2>;
    // Where each case shows the picture: the point of the picture (both coordinates from 0 to 1)
    // that a pixel at (u, v) of the frame shows.
    struct Case {
        const char* name;
        TransformKernel::Options options;
        std::function<Position(float u, float v)> shows;
    };
    const Case cases[] = {
        {"identity", {}, [](float u, float v) { return Position{u, v}; }},
        {"scale 2: the middle half enlarged", {.scale_x = 2.0f, .scale_y = 2.0f},
         [](float u, float v) { return Position{0.25f + u / 2.0f, 0.25f + v / 2.0f}; }},
        {"scale 0.5: the whole picture at half size in the middle", {.scale_x = 0.5f, .scale_y = 0.5f},
         [](float u, float v) { return Position{2.0f * u - 0.5f, 2.0f * v - 0.5f}; }},
        {"shift right by a quarter", {.x = 0.25f}, [](float u, float v) { return Position{u + 0.25f, v}; }},
        {"shift before scaling", {.x = 0.2f, .scale_x = 2.0f},
         [](float u, float v) { return Position{0.5f + (u + 0.2f - 0.5f) / 2.0f, v}; }},
        {"scale on one axis", {.scale_y = 0.5f}, [](float u, float v) { return Position{u, 2.0f * v - 0.5f}; }},
        {"no scale leaves no picture", {.scale_x = 0.0f}, [](float, float) { return Position{-1.0f, -1.0f}; }},
    };
    const auto pixels = rampPixels();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto out = transformed(pixels, kW, kH, c.options);
        for (std::uint64_t y = 0; y < kH; ++y)
            for (std::uint64_t x = 0; x < kW; ++x) {
                const auto [px, py] = c.shows(static_cast<float>(x) / (kW - 1), static_cast<float>(y) / (kH - 1));
                const Rgba got = pixelAt(out, kW, x, y);
                // Within half a pixel of the frame's edge either answer is right.
                const float mx = 1.0f / kW, my = 1.0f / kH;
                const bool inside = px >= mx && px <= 1.0f - mx && py >= my && py <= 1.0f - my;
                const bool outside = px < -mx || px > 1.0f + mx || py < -my || py > 1.0f + my;
                if (outside) {
                    ASSERT_EQ(got, (Rgba{0.0f, 0.0f, 0.0f, 1.0f})) << "opaque black at " << x << "," << y;
                } else if (inside) {
                    // The ramps read back the position, to the half pixel by which the positions
                    // x / (W - 1) stand off the texel centres.
                    ASSERT_NEAR(got[0], px, 0.51f / (kW - 1)) << x << "," << y;
                    ASSERT_NEAR(got[1], py, 0.51f / (kH - 1)) << x << "," << y;
                    ASSERT_NEAR(got[3], 1.0f, 1e-6f);
                }
            }
    }
}

// The last column and row lie at exactly 1.0: inside, so the identity leaves no black edge, and
// the corners copy their pixels exactly.
TEST(TransformKernel, IdentityKeepsTheLastColumnAndRow) {
    const auto pixels = rampPixels();
    for (const bool inPlace : {false, true}) {
        const auto out = transformed(pixels, kW, kH, {}, inPlace);
        for (std::uint64_t i = 0; i < kW; ++i)
            ASSERT_NEAR(pixelAt(out, kW, i, kH - 1)[1], 1.0f, 1e-6f) << "last row, column " << i;
        for (std::uint64_t i = 0; i < kH; ++i)
            ASSERT_NEAR(pixelAt(out, kW, kW - 1, i)[0], 1.0f, 1e-6f) << "last column, row " << i;
        using Corner = std::pair<std::uint64_t, std::uint64_t>;
        for (const auto& [x, y] : {Corner{0, 0}, Corner{kW - 1, 0}, Corner{0, kH - 1}, Corner{kW - 1, kH - 1}})
            EXPECT_EQ(pixelAt(out, kW, x, y), pixelAt(pixels, kW, x, y)) << x << "," << y;
    }
    // One pixel, one column: nothing divides by zero.
    const std::vector<float> one = {0.3f, 0.6f, 0.9f, 1.0f};
    EXPECT_EQ(transformed(one, 1, 1, {}), one);
    const auto column = transformed(rampPixels(1, 5), 1, 5, {.scale_y = 2.0f});
    for (std::size_t i = 0; i < column.size(); ++i)
        ASSERT_TRUE(std::isfinite(column[i])) << i;
}

TEST(TransformKernel, RotatesAQuarterTurnAndRunsInPlace) {
    // A quarter turn of a square frame: the pixel at (u, v) shows the picture at (v, 1 - u).
    constexpr std::uint64_t n = 40;
    const auto pixels = rampPixels(n, n);
    const TransformKernel::Options turn{.angle = std::numbers::pi_v<float> / 2.0f};
    const auto out = transformed(pixels, n, n, turn);
    for (std::uint64_t y = 0; y < n; ++y)
        for (std::uint64_t x = 0; x < n; ++x) {
            const Rgba got = pixelAt(out, n, x, y);
            ASSERT_NEAR(got[0], static_cast<float>(y) / (n - 1), 0.51f / (n - 1)) << x << "," << y;
            ASSERT_NEAR(got[1], 1.0f - static_cast<float>(x) / (n - 1), 0.51f / (n - 1)) << x << "," << y;
        }
    EXPECT_EQ(transformed(pixels, n, n, turn, true), out);
    const TransformKernel::Options enlarge{.x = 0.1f, .scale_x = 1.5f, .scale_y = 1.5f};
    EXPECT_EQ(transformed(pixels, n, n, enlarge, true), transformed(pixels, n, n, enlarge));
}

TEST(WarpKernel, CoefficientsAreOpenCvsPerspectiveTransform) {
    EXPECT_EQ(WarpKernel::coefficients({0.1f, 0.2f, 0.3f, 0.05f, 0.0f, 0.15f, 0.2f, 0.1f}, false),
              WarpKernel::kIdentity);
    EXPECT_EQ(WarpKernel::coefficients({}, true), WarpKernel::kIdentity);

    std::mt19937 random(24);
    std::uniform_real_distribution<float> displacement(-0.2f, 0.3f);
    std::vector<WarpKernel::Corners> cases(20);
    for (auto& w : cases)
        for (float& value : w)
            value = displacement(random);
    // Corners that span no quadrilateral: all four on one line, and all at one point.
    cases.push_back({0, 1, 0.5f, 1, 0, 0, 0.2f, 0});
    cases.push_back({0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f});
    for (std::size_t trial = 0; trial < cases.size(); ++trial) {
        const WarpKernel::Corners& w = cases[trial];
        const cv::Point2f square[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        const cv::Point2f target[4] = {{w[0], 1 - w[1]}, {1 - w[2], 1 - w[3]}, {1 - w[4], w[5]}, {w[6], w[7]}};
        const cv::Mat expected = cv::getPerspectiveTransform(square, target);
        const auto matrix = WarpKernel::coefficients(w, true);
        for (int i = 0; i < 9; ++i)
            ASSERT_NEAR(matrix[static_cast<std::size_t>(i)], static_cast<float>(expected.at<double>(i / 3, i % 3)),
                        1e-5f)
                << "trial " << trial << " element " << i;
    }
}

TEST(WarpKernel, IdentityCopiesAndOutsideIsBlack) {
    constexpr std::uint64_t w = 37, h = 23; // sizes whose fractions are not exact in binary
    const auto pixels = randomPixels(w, h, 5);
    for (const bool inPlace : {false, true}) {
        auto source = upload(pixels, w, h);
        auto destination = inPlace ? source : blankTexture(w, h);
        WarpKernel(gpuQueue(), WarpKernel::coefficients({}, false), source, destination, true).process();
        EXPECT_EQ(download(destination), pixels) << (inPlace ? "in place" : "apart");
    }
    // The coefficients are read column by column with v measured upwards: this matrix doubles both
    // coordinates about the bottom-left corner, so the frame's bottom-left quarter shows the picture
    // from its bottom-left corner at twice its pixels' spacing and the rest is opaque black.
    constexpr std::uint64_t n = 32;
    const auto square = randomPixels(n, n, 6);
    auto destination = blankTexture(n, n);
    WarpKernel(gpuQueue(), {2, 0, 0, 0, 2, 0, 0, 0, 1}, upload(square, n, n), destination, true).process();
    const auto out = download(destination);
    for (std::uint64_t y = 0; y < n; ++y)
        for (std::uint64_t x = 0; x < n; ++x) {
            const bool shown = x < n / 2 && y >= n / 2;
            const Rgba expected = shown ? pixelAt(square, n, 2 * x, 2 * y - n) : Rgba{0, 0, 0, 1};
            ASSERT_EQ(pixelAt(out, n, x, y), expected) << x << "," << y;
        }
}

// The vignette over opaque pixels: the output over the input, per pixel (1 where unchanged).
std::vector<float> vignetteFactors(const State& state, std::uint64_t w, std::uint64_t h,
                                   const std::shared_ptr<ViewPortHolder>& viewport = nullptr) {
    const auto pixels = pixelsOf(w, h, [](std::uint64_t x, std::uint64_t y) {
        return Rgba{0.3f + 0.5f * static_cast<float>((x * 7 + y * 3) % 11) / 10.0f, 0.6f, 0.9f, 1.0f};
    });
    auto destination = blankTexture(w, h);
    VignetteKernel kernel(gpuQueue(), state, upload(pixels, w, h), destination, true);
    kernel.set_viewport(viewport);
    kernel.process();
    const auto out = download(destination);
    std::vector<float> factors(w * h);
    for (std::size_t i = 0; i < factors.size(); ++i)
        factors[i] = out[i * 4] / pixels[i * 4];
    return factors;
}

TEST(VignetteKernel, ExposureZeroLeavesTheImageUpToTheClamp) {
    State state;
    state.vignette_options.exposure.value = 0.0f;
    state.vignette_options.position.coord = {0.3f, -0.4f};
    auto pixels = randomPixels(kW, kH, 3);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] *= 1.5f; // a third of the red channel above 1
        pixels[i + 3] = 1.0f;
    }
    auto destination = blankTexture(kW, kH);
    VignetteKernel(gpuQueue(), state, upload(pixels, kW, kH), destination, true).process();
    const auto out = download(destination);
    for (std::size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR(out[i], std::min(pixels[i], 1.0f), 1e-6f) << i;
}

// A stored edit may hold anything: values beyond a slider act as the slider's end, and a value that
// is not a number as the slider's default.
TEST(VignetteKernel, StoredValuesBeyondTheSlidersActAsTheirEnds) {
    constexpr std::uint64_t w = 48, h = 32;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    State within;
    within.vignette_options.exposure.value = 2.0f;
    within.vignette_options.ratio.value = -100.0f;
    within.vignette_options.position.coord = {1.0f, 0.0f};
    State beyond = within;
    beyond.vignette_options.exposure.value = 40.0f;
    beyond.vignette_options.ratio.value = -1e9f;
    beyond.vignette_options.position.coord = {7.0f, nan};
    beyond.vignette_options.opacity.value = nan;
    EXPECT_EQ(vignetteFactors(beyond, w, h), vignetteFactors(within, w, h));
}

TEST(VignetteKernel, PreviewShowsAHardEdgeThreeStopsDown) {
    constexpr std::uint64_t n = 64;
    for (const auto& [maskView, dragging] : {std::pair{true, false}, {false, true}}) {
        SCOPED_TRACE(maskView ? "mask view" : "dragging the centre");
        State state;
        state.vignette_options.mask_view.mode = maskView;
        state.vignette_options.position.in_progress = dragging;
        // What the preview replaces: a soft edge, a brightening and a weak opacity.
        state.vignette_options.exposure.value = 1.0f;
        state.vignette_options.opacity.value = 30.0f;
        const auto factors = vignetteFactors(state, n, n);
        for (std::uint64_t y = 0; y < n; ++y)
            for (std::uint64_t x = 0; x < n; ++x) {
                // Distance from the centre in image heights: the edge lies at half the height.
                const double d = std::hypot((x + 0.5) / n - 0.5, (y + 0.5) / n - 0.5);
                const float factor = factors[y * n + x];
                if (d < 0.499) {
                    ASSERT_NEAR(factor, 1.0f, 1e-6f) << x << "," << y;
                } else if (d > 0.502) {
                    ASSERT_NEAR(factor, 0.125f, 1e-6f) << x << "," << y;
                }
            }
    }
}

// Half the length of the undarkened run through the centre, along a row or a column.
float undarkenedHalfLength(const std::vector<float>& factors, std::uint64_t w, std::uint64_t h, bool alongRow) {
    int count = 0;
    const std::uint64_t n = alongRow ? w : h;
    for (std::uint64_t i = 0; i < n; ++i) {
        const float f = alongRow ? factors[(h / 2) * w + i] : factors[i * w + w / 2];
        count += f > 0.5f ? 1 : 0;
    }
    return static_cast<float>(count) / 2.0f;
}

TEST(VignetteKernel, RatioStretchesTheContour) {
    // A frame twice as wide as tall, the hard edge at 0.3 frame heights (14.4 pixels) from the centre.
    constexpr std::uint64_t w = 96, h = 48;
    struct Case {
        float ratio;
        float halfWidth, halfHeight; // pixels
    };
    for (const Case& c : {Case{0.0f, 14.4f, 14.4f}, Case{-100.0f, 14.4f, 7.2f}, Case{100.0f, 7.2f, 14.4f}}) {
        State state;
        state.vignette_options.mask_view.mode = true;
        state.vignette_options.gradient.size.value = 30.0f;
        state.vignette_options.ratio.value = c.ratio;
        const auto factors = vignetteFactors(state, w, h);
        EXPECT_NEAR(undarkenedHalfLength(factors, w, h, true), c.halfWidth, 1.0f) << "ratio " << c.ratio;
        EXPECT_NEAR(undarkenedHalfLength(factors, w, h, false), c.halfHeight, 1.0f) << "ratio " << c.ratio;
    }
}

TEST(VignetteKernel, ViewPortRegionIsTheCropOfTheWholeFrame) {
    constexpr std::uint64_t w = 96, h = 64;
    State state;
    state.vignette_options.exposure.value = -2.0f;
    state.vignette_options.gradient.size.value = 35.0f;
    state.vignette_options.gradient.feather.value = 40.0f;
    state.vignette_options.position.coord = {0.3f, -0.2f};
    state.vignette_options.ratio.value = 40.0f;
    const auto whole = vignetteFactors(state, w, h);

    // The region x from 0.25 to 0.75 and y from 0.5 to 0.75 of the frame, at the frame's resolution.
    const auto region = std::make_shared<ViewPortHolder>(ViewPortHolder::Pair{0.25f, 0.5f},
                                                         ViewPortHolder::Pair{0.5f, 0.25f},
                                                         ViewPortHolder::Pair{96, 64}, ViewPortHolder::Pair{48, 16});
    const auto cropped = vignetteFactors(state, 48, 16, region);
    for (std::uint64_t y = 0; y < 16; ++y)
        for (std::uint64_t x = 0; x < 48; ++x)
            ASSERT_NEAR(cropped[y * 48 + x], whole[(y + 32) * w + x + 24], 1e-4f) << x << "," << y;

    // A region without area, or not a number, stands for the whole frame.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    using Region = std::pair<ViewPortHolder::Pair, ViewPortHolder::Pair>;
    for (const auto& [origin, size] : {Region{{0.2f, 0.2f}, {0.0f, 0.5f}}, Region{{0.2f, 0.2f}, {0.5f, 0.0f}},
                                       Region{{0.6f, 0.2f}, {-0.3f, 0.5f}}, Region{{nan, 0.2f}, {0.5f, 0.5f}}}) {
        const auto odd = std::make_shared<ViewPortHolder>(origin, size, ViewPortHolder::Pair{96, 64},
                                                          ViewPortHolder::Pair{96, 64});
        EXPECT_EQ(vignetteFactors(state, w, h, odd), whole) << origin.x << " " << size.x << "x" << size.y;
    }
}

} // namespace
} // namespace lumivant::test
