// Chromatic aberration reduction: a coloured fringe beside a highlight loses its chroma and keeps
// its lightness (measured in OpenCV's CIE L*a*b*), images without fringes pass through, the working
// size, and working textures that do not outlive a run.
#include "FilmFixtures.h"

#include "gpu/MemoryPool.h"
#include "processor/CAReductionKernel.h"
#include "support/GpuTestEnvironment.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <limits>

namespace lumivant::test {
namespace {

constexpr std::uint64_t kW = 64;
constexpr std::uint64_t kH = 48;
constexpr std::uint64_t kFringe = 30; // the fringe's first column

// A white highlight on the left, a magenta fringe two pixels wide beside its edge, dark grey beyond.
std::vector<float> fringePixels() {
    return pixelsOf(kW, kH, [](std::uint64_t x, std::uint64_t y) {
        const float shade = 0.02f * static_cast<float>(y % 3); // not quite uniform
        if (x < kFringe)
            return Rgba{1.0f, 1.0f - shade, 1.0f, 1.0f};
        if (x < kFringe + 2)
            return Rgba{0.85f, 0.3f + shade, 0.85f, 1.0f};
        return Rgba{0.15f + shade, 0.15f, 0.15f, 1.0f};
    });
}

std::vector<float> reduced(const State& state, const std::vector<float>& pixels, std::uint64_t w, std::uint64_t h) {
    auto destination = blankTexture(w, h);
    CAReductionKernel(gpuQueue(), state, upload(pixels, w, h), destination, true).process();
    return download(destination);
}

State caState() {
    State state;
    state.input.ca_reduction.enabled = true;
    return state;
}

// L*, a*, b* of an sRGB pixel.
cv::Vec3f lab(const Rgba& c) {
    cv::Mat rgb(1, 1, CV_32FC3, cv::Scalar(c[0], c[1], c[2]));
    cv::Mat out;
    cv::cvtColor(rgb, out, cv::COLOR_RGB2Lab);
    return out.at<cv::Vec3f>(0, 0);
}

float chroma(const cv::Vec3f& lab) { return std::hypot(lab[1], lab[2]); }

TEST(CAReductionKernel, FringeBesideAHighlightLosesItsChroma) {
    const auto pixels = fringePixels();
    const auto out = reduced(caState(), pixels, kW, kH);
    for (std::uint64_t y = 0; y < kH; ++y)
        for (std::uint64_t x = kFringe; x < kFringe + 2; ++x) {
            const cv::Vec3f before = lab(pixelAt(pixels, kW, x, y));
            const cv::Vec3f after = lab(pixelAt(out, kW, x, y));
            EXPECT_LT(chroma(after), 0.5f * chroma(before)) << x << "," << y;
            EXPECT_NEAR(after[0], before[0], 1.0f) << "lightness at " << x << "," << y;
            EXPECT_EQ(pixelAt(out, kW, x, y)[3], 1.0f);
        }
    // Away from the edge nothing changes beyond the L*a*b* round trip.
    for (std::uint64_t y = 0; y < kH; ++y)
        for (const std::uint64_t x : {std::uint64_t{0}, std::uint64_t{10}, std::uint64_t{50}, kW - 1})
            for (int c = 0; c < 3; ++c)
                ASSERT_NEAR(pixelAt(out, kW, x, y)[c], pixelAt(pixels, kW, x, y)[c], 2e-3f) << x << "," << y;
}

TEST(CAReductionKernel, WithoutFringesTheImageStays) {
    struct Case {
        const char* name;
        std::vector<float> pixels;
        float amount;
    };
    const Case cases[] = {
        {"uniform", pixelsOf(kW, kH, [](std::uint64_t, std::uint64_t) { return Rgba{0.8f, 0.3f, 0.6f, 0.7f}; }),
         50.0f},
        {"amount 0", fringePixels(), 0.0f},
        {"random", randomPixels(kW, kH, 9), 0.0f},
    };
    for (const Case& c : cases) {
        State state = caState();
        state.input.ca_reduction.amount.value = c.amount;
        const auto out = reduced(state, c.pixels, kW, kH);
        for (std::size_t i = 0; i < out.size(); ++i)
            ASSERT_NEAR(out[i], c.pixels[i], 2e-3f) << c.name << " at " << i;
    }
}

TEST(CAReductionKernel, WorkingSize) {
    struct Case {
        std::uint64_t width, height;
        float basicSize;
        std::uint64_t workingWidth, workingHeight;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {64, 48, 720.0f, 64, 48},        // no taller than basic_size: its own size
        {6000, 4000, 720.0f, 1080, 720}, //
        {1000, 720, 720.0f, 1000, 720},  //
        {4001, 3000, 500.0f, 666, 500},  // truncated
        {6000, 4000, 0.0f, 1, 1},        // no number of pixels: one row, never none
        {6000, 4000, -5.0f, 1, 1},       //
        {6000, 4000, nan, 1, 1},         //
        {6000, 4000, inf, 6000, 4000},   // never enlarged
        {1, 1, 720.0f, 1, 1},            //
        {1, 3000, 720.0f, 1, 720},       // never a zero width
        {3000, 1, 0.5f, 3000, 1},        // never a zero height
    };
    for (const Case& c : cases) {
        State state = caState();
        state.input.ca_reduction.basic_size = c.basicSize;
        const CAReductionKernel kernel(gpuQueue(), state, nullptr, nullptr);
        EXPECT_EQ(kernel.working_size(c.width, c.height), (WorkingSize{c.workingWidth, c.workingHeight}))
            << c.width << "x" << c.height << " at " << c.basicSize;
    }
}

TEST(CAReductionKernel, NoWorkingTextureOutlivesARun) {
    // At 96 x 72 with basic_size 36 the image is analysed at half size; in place, as the chain runs.
    State state = caState();
    state.input.ca_reduction.basic_size = 36.0f;
    auto texture = upload(randomPixels(96, 72, 4), 96, 72);
    CAReductionKernel kernel(gpuQueue(), state, texture, texture, true);
    kernel.process(); // the pool now holds what a run needs
    const auto inUse = [] {
        const auto stats = MemoryPool::instance().stats(gpuQueue());
        return stats.held_bytes - stats.unused_bytes;
    };
    const auto before = inUse();
    const auto allocations = MemoryPool::instance().stats(gpuQueue()).allocations;
    kernel.process();
    EXPECT_EQ(inUse(), before);
    EXPECT_EQ(MemoryPool::instance().stats(gpuQueue()).allocations, allocations);

    // Saved documents may hold any basic_size and sliders outside their ranges; one-pixel images.
    State odd = caState();
    odd.input.ca_reduction.basic_size = std::numeric_limits<float>::quiet_NaN();
    odd.input.ca_reduction.details.value = 1e9f;
    odd.input.ca_reduction.amount.value = std::numeric_limits<float>::quiet_NaN();
    for (const auto& [w, h] : {std::pair<std::uint64_t, std::uint64_t>{1, 1}, {1, 5}, {7, 1}, {9, 9}})
        for (const State& s : {caState(), odd})
            for (const float v : reduced(s, randomPixels(w, h, 8), w, h))
                ASSERT_TRUE(std::isfinite(v)) << w << "x" << h;
}

} // namespace
} // namespace lumivant::test
