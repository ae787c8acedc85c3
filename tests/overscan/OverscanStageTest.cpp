// The overscan stage with the built-in default gate: fallbacks, where the picture lands in the gate
// window, the orientation of the strips, the mask and its listeners, a viewport render against the
// same crop of the whole-frame render, and one full-size render written for a person to look at.
#include "GateFixtures.h"

#include "gpu/TextureTestUtils.h"
#include "gpu/ViewPortHolder.h"
#include "overscan/GateCatalogue.h"
#include "overscan/GateRepository.h"
#include "overscan/OverscanKernel.h"
#include "processor/VignetteKernel.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cmath>

namespace lumivant::test {
namespace {

// Red rises along x and green along y from 0 to 1; blue varies with both.
HostImage ramp(std::uint64_t w, std::uint64_t h) {
    return makeImage(w, h, [=](std::uint64_t x, std::uint64_t y) {
        const float u = static_cast<float>(x) / static_cast<float>(w - 1);
        const float v = static_cast<float>(y) / static_cast<float>(h - 1);
        return Texel{u, v, 0.5f + 0.25f * std::sin(7.0f * u + 3.0f * v), 1.0f};
    });
}

State overscanOn() {
    State state;
    state.overscan.enabled = true;
    state.vignette_options.enabled = false;
    return state;
}

struct Render {
    HostImage image;
    std::shared_ptr<TextureHolder> mask;
    int listenerCalls = 0;
};

Render render(const State& state, const HostImage& picture, std::shared_ptr<ViewPortHolder> viewport = nullptr,
              std::uint64_t outWidth = 0, std::uint64_t outHeight = 0) {
    auto destination = emptyTexture(outWidth ? outWidth : picture.width, outHeight ? outHeight : picture.height);
    OverscanKernel kernel(gpuQueue(), state, upload(picture), destination, true);
    Render r;
    kernel.add_listener([&] { ++r.listenerCalls; });
    kernel.set_viewport(viewport);
    kernel.process();
    r.image = download(destination);
    r.mask = kernel.get_mask();
    return r;
}

TEST(OverscanKernel, FallsBackToTheVignetteOrACopy) {
    const HostImage picture = ramp(64, 48);
    State state = overscanOn();
    state.overscan.id = "no_such_gate";
    const Render copy = render(state, picture);
    EXPECT_EQ(copy.image.values, picture.values) << "an exact copy";
    EXPECT_FALSE(copy.mask);
    EXPECT_EQ(copy.listenerCalls, 0);

    state.vignette_options.enabled = true;
    state.vignette_options.gradient.size.value = 30.0f;
    const Render vignetted = render(state, picture);
    auto expected = emptyTexture(64, 48);
    VignetteKernel(gpuQueue(), state, upload(picture), expected, true).process();
    EXPECT_EQ(vignetted.image.values, download(expected).values) << "the vignette over the whole picture";
    EXPECT_NE(vignetted.image.values, picture.values);
    EXPECT_FALSE(vignetted.mask);
    EXPECT_EQ(vignetted.listenerCalls, 0);

    state.overscan.id = State().overscan.id;
    state.overscan.enabled = false;
    EXPECT_EQ(render(state, picture).image.values, download(expected).values) << "overscan switched off";
}

TEST(OverscanKernel, CentresThePictureOnTheGateWindowAndPublishesTheMask) {
    const auto gate = gate_repository()->find(impl::gate_repo_impl::default_gate_key());
    ASSERT_TRUE(gate);
    const HostImage picture = ramp(480, 320);
    const Render r = render(overscanOn(), picture);
    // Default values: the picture at its own size, its centre on the window's centre.
    const auto centre = gate->geometry.center();
    const auto x = static_cast<std::uint64_t>(std::lround(centre[0] * 479.0f));
    const auto y = static_cast<std::uint64_t>(std::lround(centre[1] * 319.0f));
    const Texel at = r.image.at(x, y);
    EXPECT_NEAR(at[0], 0.5f, 2.0f / 479.0f);
    EXPECT_NEAR(at[1], 0.5f, 2.0f / 319.0f);
    ASSERT_TRUE(r.mask);
    EXPECT_EQ(r.mask->get_width(), 480u);
    EXPECT_EQ(r.mask->get_height(), 320u);
    EXPECT_EQ(r.listenerCalls, 1);
}

// The darkest mask value within a band of rows and columns (fractions of the size).
float darkest(const HostImage& mask, float x0, float x1, float y0, float y1) {
    float m = 1.0f;
    for (auto y = static_cast<std::uint64_t>(y0 * mask.height); y < static_cast<std::uint64_t>(y1 * mask.height); ++y)
        for (auto x = static_cast<std::uint64_t>(x0 * mask.width); x < static_cast<std::uint64_t>(x1 * mask.width); ++x)
            m = std::min(m, mask.at(x, y)[0]);
    return m;
}

TEST(OverscanKernel, TurnsTheStripsWithTheFilmOrientation) {
    const HostImage picture = ramp(480, 320);
    for (const bool horizontal : {false, true}) {
        SCOPED_TRACE(horizontal ? "horizontal: strips above and below" : "vertical: strips left and right");
        State state = overscanOn();
        state.overscan.film_orientation = horizontal ? 1 : 0;
        const Render r = render(state, picture);
        ASSERT_TRUE(r.mask);
        const HostImage mask = download(r.mask);
        const float left = darkest(mask, 0.0f, 0.15f, 0.3f, 0.7f), right = darkest(mask, 0.85f, 1.0f, 0.3f, 0.7f);
        const float top = darkest(mask, 0.3f, 0.7f, 0.0f, 0.15f), bottom = darkest(mask, 0.3f, 0.7f, 0.85f, 1.0f);
        const float holes = 0.5f;
        if (horizontal) {
            EXPECT_LT(top, holes);
            EXPECT_LT(bottom, holes);
            EXPECT_EQ(left, 1.0f);
            EXPECT_EQ(right, 1.0f);
        } else {
            EXPECT_LT(left, holes);
            EXPECT_LT(right, holes);
            EXPECT_EQ(top, 1.0f);
            EXPECT_EQ(bottom, 1.0f);
        }
    }
}

TEST(OverscanKernel, ListenersHearEachRenderOnceInRegistrationOrder) {
    OverscanKernel kernel(gpuQueue(), overscanOn(), upload(ramp(64, 48)), emptyTexture(64, 48), true);
    std::vector<int> heard;
    kernel.add_listener([&] { heard.push_back(1); });
    kernel.add_listener([&] {
        heard.push_back(2);
        EXPECT_TRUE(kernel.get_mask()) << "the mask is stored before the listeners are called";
    });
    kernel.process();
    kernel.process();
    EXPECT_EQ(heard, (std::vector<int>{1, 2, 1, 2}));
}

// The linear read at pixel corner (x, y) of a region of an image: the mean of the 2 x 2 texels
// meeting there, mirrored and clamped at the region's edges.
Texel cornerRead(const HostImage& image, int x0, int y0, int w, int h, int x, int y) {
    const auto mirror = [](int v, int size) { return v < 0 ? -v : v > size ? 2 * size - v : v; };
    x = mirror(x, w);
    y = mirror(y, h);
    Texel sum{};
    for (int dy = -1; dy <= 0; ++dy)
        for (int dx = -1; dx <= 0; ++dx) {
            const Texel t = image.at(static_cast<std::uint64_t>(x0 + std::clamp(x + dx, 0, w - 1)),
                                     static_cast<std::uint64_t>(y0 + std::clamp(y + dy, 0, h - 1)));
            for (int c = 0; c < 4; ++c)
                sum[c] += 0.25f * t[c];
        }
    return sum;
}

TEST(OverscanKernel, AViewportRenderIsTheCropOfTheWholeFrameRender) {
    constexpr int W = 64, H = 48, vx = 16, vy = 12, vw = 32, vh = 24;
    State state = overscanOn();
    state.overscan.perforation_mode = 2; // no strips: they are drawn at random on every render
    state.overscan.offset_x.value = 30.0f; // pulls picture from left of the viewport
    const HostImage whole = ramp(W, H);
    const HostImage visible = makeImage(vw, vh, [&](std::uint64_t x, std::uint64_t y) { return whole.at(vx + x, vy + y); });
    // The whole frame the viewport render works on: the visible part at its place, read at pixel
    // corners, and opaque red around it.
    const HostImage placed = makeImage(W, H, [&](std::uint64_t x, std::uint64_t y) {
        const int cx = static_cast<int>(x) - vx, cy = static_cast<int>(y) - vy;
        if (cx < 0 || cy < 0 || cx >= vw || cy >= vh)
            return Texel{1.0f, 0.0f, 0.0f, 1.0f};
        return cornerRead(visible, 0, 0, vw, vh, cx, cy);
    });
    const Render full = render(state, placed);
    const auto viewport = std::make_shared<ViewPortHolder>(ViewPortHolder::Pair{0.25f, 0.25f},
                                                           ViewPortHolder::Pair{0.5f, 0.5f},
                                                           ViewPortHolder::Pair{W, H}, ViewPortHolder::Pair{vw, vh});
    const Render part = render(state, visible, viewport);
    ASSERT_TRUE(part.mask);
    EXPECT_EQ(part.mask->get_width(), static_cast<std::uint64_t>(vw));
    int red = 0;
    for (int y = 0; y < vh; ++y)
        for (int x = 0; x < vw; ++x) {
            const Texel expected = cornerRead(full.image, vx, vy, vw, vh, x, y);
            const Texel got = part.image.at(static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(y));
            for (int c = 0; c < 4; ++c)
                ASSERT_NEAR(got[c], expected[c], 2e-3f) << x << "," << y << " channel " << c;
            red += got == Texel{1.0f, 0.0f, 0.0f, 1.0f} ? 1 : 0;
        }
    EXPECT_GT(red, vh) << "the columns pulled from outside the viewport are opaque red";
}

TEST(OverscanKernel, AViewportBeyondTheLargestTextureStillRenders) {
    // The whole frame would be 64 / 0.1 = 640 pixels wide, beyond the 256 allowed here (the device
    // allows 16384: a 6000-pixel-wide photo at 400 % needs 24,000): built smaller, then resampled.
    OverscanKernel::set_largest_whole_frame(256);
    const auto viewport = std::make_shared<ViewPortHolder>(ViewPortHolder::Pair{0.45f, 0.45f},
                                                           ViewPortHolder::Pair{0.1f, 0.1f},
                                                           ViewPortHolder::Pair{640, 480},
                                                           ViewPortHolder::Pair{64, 48});
    const HostImage picture = ramp(64, 48);
    const Render r = render(overscanOn(), picture, viewport);
    OverscanKernel::set_largest_whole_frame(0);
    ASSERT_TRUE(r.mask);
    EXPECT_EQ(r.mask->get_width(), 26u) << "cut from the 256-pixel-wide frame: 256 - 2 * floor(256 * 0.45)";
    EXPECT_EQ(r.listenerCalls, 1);
    // The middle of the view shows the middle of the picture, at a quarter of the detail.
    const Texel middle = r.image.at(32, 24);
    EXPECT_NEAR(middle[0], 0.5f, 0.1f);
    EXPECT_NEAR(middle[1], 0.5f, 0.1f);
    for (const float v : r.image.values)
        ASSERT_TRUE(std::isfinite(v));
}

TEST(OverscanKernel, WritesAFullSizeRenderToLookAt) {
    constexpr int W = 1920, H = 1080;
    const HostImage picture = makeImage(W, H, [](std::uint64_t x, std::uint64_t y) {
        const float u = static_cast<float>(x) / W, v = static_cast<float>(y) / H;
        const bool chart = ((x / 120) + (y / 120)) % 2 == 0;
        return Texel{0.2f + 0.6f * u, chart ? 0.55f : 0.35f, 0.2f + 0.6f * v, 1.0f};
    });
    const Render r = render(overscanOn(), picture);
    cv::Mat out(H, W, CV_8UC3);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const Texel t = r.image.at(static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(y));
            const auto byte = [](float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
            out.at<cv::Vec3b>(y, x) = cv::Vec3b(byte(t[2]), byte(t[1]), byte(t[0]));
        }
    const auto path = outputDir("overscan") / "default-gate-1920x1080.png";
    ASSERT_TRUE(cv::imwrite(path.string(), out));
    std::cout << "the default gate over a 1920 x 1080 picture: " << path << '\n';
    EXPECT_EQ(r.listenerCalls, 1);
}

} // namespace
} // namespace lumivant::test
