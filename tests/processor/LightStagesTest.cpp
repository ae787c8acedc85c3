// Halation, bloom (with its emitter) and their mixer: light spread from bright areas, checked on a
// white disk on black (where the light goes, its colour, its decay), on flat images (what must not
// change) and against each other (the mixer's combinations).
#include "FilmFixtures.h"
#include "ImageStatistics.h"

#include "gpu/CommandEncoder.h"
#include "gpu/Function.h"
#include "gpu/LaunchPriority.h"
#include "gpu/MemoryPool.h"
#include "gpu/ViewPortHolder.h"
#include "processor/FilmBloomEmitterKernel.h"
#include "processor/FilmBloomKernel.h"
#include "processor/FilmHalationBloomMixer.h"
#include "processor/FilmHalationKernel.h"
#include "processor/Film.h"
#include "support/GpuTestEnvironment.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>
#include <limits>
#include <memory>

namespace lumivant::test {
namespace {

// A white disk on black, alpha 1.
std::vector<float> diskPixels(int size, float radius) {
    std::vector<float> pixels = flatPixels(size, size, 0.0f, 0.0f, 0.0f);
    const float centre = (size - 1) / 2.0f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if (std::hypot(x - centre, y - centre) <= radius)
                for (int c = 0; c < 3; ++c)
                    pixels[(static_cast<std::size_t>(y) * size + x) * 4 + c] = 1.0f;
    return pixels;
}

// White on the right half, black on the left (a gate mask open on the right).
std::shared_ptr<TextureHolder> rightHalfMask(int size) {
    std::vector<float> pixels = flatPixels(size, size, 1.0f, 1.0f, 1.0f);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size / 2; ++x)
            for (int c = 0; c < 3; ++c)
                pixels[(static_cast<std::size_t>(y) * size + x) * 4 + c] = 0.0f;
    return upload(pixels, size, size);
}

State lightState() {
    State s = nothingBuilt();
    s.halation_options.include = true;
    s.halation_options.enabled = true;
    s.bloom_options.include = true;
    s.bloom_options.enabled = true;
    return s;
}

template <typename Stage> RgbaImage runStage(const State& state, const std::vector<float>& pixels, int width,
                                             int height, const std::function<void(Stage&)>& prepare = {}) {
    auto source = upload(pixels, width, height);
    auto destination = blankTexture(width, height);
    Stage stage(gpuQueue(), state, nullptr, nullptr, true);
    if (prepare) prepare(stage);
    stage.process(source, destination);
    return {download(destination), width, height};
}

RgbaImage halation(const State& s, const std::vector<float>& p, int w, int h,
                   const std::function<void(HalationKernel&)>& prepare = {}) {
    return runStage<HalationKernel>(s, p, w, h, prepare);
}
RgbaImage bloom(const State& s, const std::vector<float>& p, int w, int h,
                const std::function<void(FilmBloomKernel&)>& prepare = {}) {
    return runStage<FilmBloomKernel>(s, p, w, h, prepare);
}
RgbaImage mixer(const State& s, const std::vector<float>& p, int w, int h,
                const std::function<void(HalationBloomMixer&)>& prepare = {}) {
    return runStage<HalationBloomMixer>(s, p, w, h, prepare);
}

// What a stage added to the image at (x, y).
float added(const RgbaImage& out, const std::vector<float>& in, int x, int y, int channel) {
    return out.at(x, y, channel) - in[(static_cast<std::size_t>(y) * out.width + x) * 4 + channel];
}

TEST(Halation, RedGlowWithLessGreenAndNoBlueDecaysAwayFromTheDisk) {
    const int size = 96;
    const float radius = 12.0f;
    const auto disk = diskPixels(size, radius);
    // The image stands for a frame basic_size rows tall; the widest local diffusion (red radius
    // 16 + 0.17 px) shows the decay.
    State s = lightState();
    s.halation_options.basic_size = size;
    s.halation_options.local_diffusion.value = 100.0f;
    const RgbaImage out = halation(s, disk, size, size);
    const int y = size / 2;
    const int edge = static_cast<int>((size - 1) / 2.0f + radius);
    float previous = 2.0f;
    for (int distance : {2, 5, 9, 14}) {
        SCOPED_TRACE(distance);
        const int x = edge + distance;
        const float red = added(out, disk, x, y, 0);
        const float green = added(out, disk, x, y, 1);
        EXPECT_GT(red, 0.002f);
        EXPECT_LT(red, previous);
        EXPECT_GE(green, 0.0f);
        EXPECT_LT(green, red);
        EXPECT_LT(std::fabs(added(out, disk, x, y, 2)), 1e-3f);
        previous = red;
    }
    EXPECT_EQ(out.at(size / 2, size / 2, 3), 1.0f);
}

TEST(Halation, OpacityZeroAndFlatImages) {
    const int size = 48;
    const auto disk = diskPixels(size, 8.0f);
    std::vector<float> translucent = disk;
    for (std::size_t i = 3; i < translucent.size(); i += 4)
        translucent[i] = 0.6f;
    State off = lightState();
    off.halation_options.opacity.value = 0.0f;
    const RgbaImage copy = halation(off, translucent, size, size);
    EXPECT_EQ(copy.pixels, translucent) << "impact 0 copies the source";
    off.halation_options.mask_view.mode = true;
    const RgbaImage masked = halation(off, translucent, size, size);
    for (std::size_t i = 0; i < masked.pixels.size(); ++i)
        ASSERT_EQ(masked.pixels[i], i % 4 == 3 ? 0.6f : 0.0f);

    // A uniform image has nothing to spread.
    const auto grey = flatPixels(size, size, 0.4f, 0.4f, 0.4f);
    const RgbaImage flat = halation(lightState(), grey, size, size);
    for (int c = 0; c < 3; ++c) {
        const auto values = channelValues(flat, c);
        const auto [low, high] = std::minmax_element(values.begin(), values.end());
        EXPECT_LT(*high - *low, 1e-4) << "channel " << c;
    }
}

TEST(Halation, WorkingSizeAndRadii) {
    struct Case {
        float basic_size;
        std::uint64_t width, height, expected_width, expected_height;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {1080.0f, 64, 48, 64, 48},         // no taller than basic_size: its own size
        {1080.0f, 6000, 4000, 1620, 1080}, // taller: basic_size rows, width alike
        {0.0f, 6000, 4000, 1, 1},          // at least one pixel
        {nan, 6000, 4000, 1, 1},           {std::numeric_limits<float>::infinity(), 640, 480, 640, 480},
    };
    for (const Case& c : cases) {
        State s = lightState();
        s.halation_options.basic_size = c.basic_size;
        s.bloom_options.basic_size = c.basic_size;
        HalationKernel h(gpuQueue(), s, nullptr, nullptr);
        FilmBloomKernel b(gpuQueue(), s, nullptr, nullptr);
        EXPECT_EQ(h.working_size(c.width, c.height), (WorkingSize{c.expected_width, c.expected_height}))
            << c.basic_size;
        EXPECT_EQ(b.working_size(c.width, c.height), (WorkingSize{c.expected_width, c.expected_height}))
            << c.basic_size;
        for (float r : h.blur_radii(static_cast<float>(c.expected_height)))
            EXPECT_TRUE(std::isfinite(r) && r >= 0.0f);
    }

    // Defaults at full working height: red 16 * 0.15 * (0 / 3 + 1) + 1.5 * 0.15 * 0.7734, green
    // half of it. A view of a quarter of the frame spreads the size-dependent part four times.
    HalationKernel h(gpuQueue(), lightState(), nullptr, nullptr);
    const auto full = h.blur_radii(1080.0f);
    EXPECT_NEAR(full[0], 2.4f + 0.174015f, 1e-4f);
    EXPECT_NEAR(full[1], full[0] * 0.5f, 1e-5f);
    h.set_viewport(
        std::make_shared<ViewPortHolder>(ViewPortHolder::Pair{0.25f, 0.25f}, ViewPortHolder::Pair{0.25f, 0.25f},
                                         ViewPortHolder::Pair{6000, 4000}, ViewPortHolder::Pair{1500, 1000}));
    EXPECT_NEAR(h.blur_radii(1080.0f)[0] - 0.174015f, 4.0f * 2.4f, 1e-3f);

    // Bloom's working height follows the full image's pixels per viewport pixel.
    FilmBloomKernel b(gpuQueue(), lightState(), nullptr, nullptr);
    b.set_viewport(std::make_shared<ViewPortHolder>(ViewPortHolder::Pair{0.0f, 0.0f}, ViewPortHolder::Pair{0.5f, 0.5f},
                                                    ViewPortHolder::Pair{6000, 4000},
                                                    ViewPortHolder::Pair{1500, 1000}));
    EXPECT_EQ(b.working_size(1500, 1000), (WorkingSize{1500, 1000})) << "1080 / 1000 * 2 is above 1";
    EXPECT_EQ(b.working_size(6000, 4000), (WorkingSize{3240, 2160}));
}

// The highlight mask is dilated by floor((1 - high) * 3) + 4 texels, high being the mapped
// "Background Gain" (0.05 .. 1 over its slider); a value that is no number counts as 1 and the
// size stays within 0 .. 64.
TEST(Halation, MaskDilationWidensAsTheHighThresholdFalls) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        states::RangedValue high;
        std::uint64_t expected;
    };
    const Case cases[] = {
        {{100.0f, 0.0f, 100.0f, 0.05f, 1.0f}, 4}, // high 1
        {{80.0f, 0.0f, 100.0f, 0.05f, 1.0f}, 4},  // the default, 0.81
        {{50.0f, 0.0f, 100.0f, 0.05f, 1.0f}, 5},  // 0.525
        {{20.0f, 0.0f, 100.0f, 0.05f, 1.0f}, 6},  // 0.24
        {{0.0f, 0.0f, 100.0f, 0.05f, 1.0f}, 6},   // 0.05: 2.85 whole texels and 4
        {{0.0f, 0.0f, 100.0f, 0.0f, 1.0f}, 7},    // 0
        {{nan, 0.0f, 100.0f, 0.05f, 1.0f}, 4},
        {{100.0f, 0.0f, 100.0f, 0.0f, -100.0f}, 64},
        {{100.0f, 0.0f, 100.0f, 0.0f, 5.0f}, 0},
    };
    for (const Case& c : cases) {
        State s = lightState();
        s.halation_options.exposure.high = c.high;
        SCOPED_TRACE(s.halation_options.exposure.high.map_value());
        EXPECT_EQ(HalationKernel(gpuQueue(), s, nullptr, nullptr).mask_dilation(), c.expected);
    }
}

// The blurs of the mask and the spread highlights: red and green in the log-linear domain with
// slopes 6.35 (1 + P), 4.35 (1 + P) and 4 (blue left out), then 3.35, 2.35 and 1 at radii
// (1 + P) times the first, P being the mapped "Amplify" (0.5 by default, 2 at its top).
TEST(Halation, BlurPassesTakeTheirSlopesAndRadii) {
    for (const float amplify : {40.0f, 100.0f}) {
        State s = lightState();
        s.halation_options.power.value = amplify;
        const float p = s.halation_options.power.map_value();
        SCOPED_TRACE(p);
        const HalationKernel h(gpuQueue(), s, nullptr, nullptr);
        const auto radii = h.blur_radii(1080.0f);
        const auto passes = h.blur_passes(1080.0f);
        const float slopes[2][3] = {{6.35f * (1 + p), 4.35f * (1 + p), 4.0f}, {3.35f, 2.35f, 1.0f}};
        for (int i = 0; i < 2; ++i) {
            const ChannelTransform& t = passes[static_cast<std::size_t>(i)].transform;
            EXPECT_EQ(t.type, LMVT_log_linear);
            EXPECT_EQ(t.direction, LMVT_Forward);
            EXPECT_EQ(t.mask, (std::array<std::uint32_t, 4>{1, 1, 0, 0}));
            for (int c = 0; c < 3; ++c) {
                EXPECT_NEAR(t.slope[static_cast<arma::uword>(c)], slopes[i][c], 1e-5f) << i << " " << c;
                EXPECT_EQ(t.offset[static_cast<arma::uword>(c)], 1.0f);
            }
        }
        EXPECT_EQ(passes[0].radius, radii);
        EXPECT_NEAR(passes[1].radius[0], radii[0] * (1 + p), 1e-4f);
        EXPECT_NEAR(passes[1].radius[1], radii[1] * (1 + p), 1e-4f);
    }
}

// The highlight mask (1 - smoothstep(low, high, c), the thresholds clamped to 0..1) and the
// contrast of the working copy (smoothstep(low, 1, c), high unread), at every pixel against their
// formulas written out here; both keep the pixel's alpha.
TEST(Halation, MaskAndContrastFollowTheirFormulas) {
    constexpr int width = 13, height = 3;
    const auto image = randomPixels(width, height, 51);
    const auto smooth = [](double edge0, double edge1, double x) {
        const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
        return t * t * (3.0 - 2.0 * t);
    };
    struct Case {
        const char* kernel;
        float low, high;
    };
    for (const Case& c : {Case{"kernel_halation_mask", 0.1f, 0.81f}, Case{"kernel_halation_mask", -0.5f, 1.5f},
                          Case{"kernel_halation_contrast", 0.2f, 0.6f}}) {
        SCOPED_TRACE(std::string(c.kernel) + " " + std::to_string(c.low));
        auto destination = blankTexture(width, height);
        Function(gpuQueue(), c.kernel, true, {}).execute([&](CommandEncoder& encoder) {
            encoder.bind(upload(image, width, height), destination, c.low, c.high);
            return CommandEncoder::Size{width, height, 1};
        });
        const auto out = download(destination);
        const bool mask = std::string(c.kernel) == "kernel_halation_mask";
        for (std::size_t i = 0; i < out.size(); ++i) {
            const double v = image[i];
            const double expected = i % 4 == 3 ? v
                                    : mask     ? 1.0 - smooth(std::clamp(double(c.low), 0.0, 1.0),
                                                              std::clamp(double(c.high), 0.0, 1.0), v)
                                               : smooth(c.low, 1.0, v);
            ASSERT_NEAR(out[i], expected, 1e-5) << "at " << i;
        }
    }
}

// The layer that lays the glow over the image, at every pixel against its formula written out
// here: a random image, working copy, spread highlights and mask of the image's own size (each read
// at the pixel itself), across scattering, amplification, impact, defringe, the gate mask and the
// mask view.
TEST(Halation, TheLayerFollowsItsFormulaAtEveryPixel) {
    constexpr int width = 19, height = 7;
    struct Case {
        float scattering, scatteringAmp, impact, defringe;
        std::uint32_t maskMode;
        bool gate;
    };
    const Case cases[] = {
        {0.225f, 1.0f / (0.5f + 0.5f + 1.0f), 0.8f, 0.0f, 0, false},
        {1.0f, 1.0f / (2.0f + 0.5f + 1.0f), 1.0f, 0.6f, 0, true},
        {0.05f, 1.0f, 0.4f, 1.0f, 1, false},
    };
    const auto image = randomPixels(width, height, 41);
    const auto resampled = randomPixels(width, height, 42);
    const auto spread = randomPixels(width, height, 43);
    const auto mask = randomPixels(width, height, 44);
    const auto gate = randomPixels(width, height, 45);
    const auto at = [](const std::vector<float>& p, std::size_t i, int c) { return static_cast<double>(p[i * 4 + c]); };
    const auto clamp01 = [](double v) { return std::clamp(v, 0.0, 1.0); };
    const auto power = [](double x, double y) { return std::pow(std::max(x, 0.0), y); };
    const auto mix = [](double a, double b, double t) { return a + (b - a) * t; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scattering);
        auto destination = blankTexture(width, height);
        Function layer(gpuQueue(), "kernel_halation_layer", true, {});
        layer.execute([&](CommandEncoder& encoder) {
            encoder.bind(upload(image, width, height), destination, upload(resampled, width, height),
                         upload(spread, width, height), upload(mask, width, height), c.maskMode, c.impact, 0.8f,
                         0.0f, 0.81f, c.scattering, c.scatteringAmp, c.defringe, 0.5f,
                         c.gate ? upload(gate, width, height) : blankTexture(1, 1));
            return CommandEncoder::Size{width, height, 1};
        });
        const auto out = download(destination);
        for (std::size_t i = 0; i < static_cast<std::size_t>(width * height); ++i) {
            std::array<double, 4> in{}, alpha{};
            for (int k = 0; k < 4; ++k) {
                in[k] = at(image, i, k);
                alpha[k] = clamp01(std::max({at(resampled, i, k), at(spread, i, k), in[k]}) - in[k]);
            }
            const double maskLuma = 0.299 * at(mask, i, 0) + 0.587 * at(mask, i, 1) + 0.114 * at(mask, i, 2);
            alpha[0] = clamp01(std::max(1.2 * alpha[0], alpha[1]));
            alpha[1] = std::min(0.892 * alpha[0], alpha[1]);
            std::array<double, 4> result{};
            for (int k = 0; k < 4; ++k) {
                alpha[k] = clamp01(power(alpha[k], (1.87 - c.scattering / 1.8) / 1.2));
                result[k] = in[k] + alpha[k] * maskLuma;
            }
            const double scatteringMask = (0.631 * in[0] + 0.1845 * in[1] + 0.1845 * in[2]) * c.scattering;
            const double redImpact = power(result[0], 2.4);
            const std::array<double, 3> scattered = {
                mix(result[0], clamp01(power(result[0], 0.2 * c.scatteringAmp)), scatteringMask),
                mix(result[1], clamp01(power(result[1], 0.95)), scatteringMask),
                mix(result[2], clamp01(power(result[2], 1.1)), scatteringMask)};
            std::array<double, 4> light{};
            for (int k = 0; k < 4; ++k) {
                const double mixed = k < 3 ? mix(result[k], scattered[static_cast<std::size_t>(k)], redImpact) : result[k];
                light[k] = clamp01(mixed - in[k]);
            }
            light[1] = mix(0.732 * std::min(light[0], light[1]), light[1], light[0]);
            std::array<float, 4> expected{};
            for (int k = 0; k < 4; ++k) {
                double v = in[k] + light[k] * (c.gate ? at(gate, i, k) : 1.0);
                if (k == 2) v = mix(v, 0.0, c.defringe * light[0] * (c.gate ? at(gate, i, 0) : 1.0));
                v = mix(in[k], v, c.impact);
                if (c.maskMode != 0) v = clamp01(v - in[k]);
                expected[static_cast<std::size_t>(k)] = static_cast<float>(k == 3 ? in[3] : v);
            }
            for (int k = 0; k < 4; ++k)
                ASSERT_NEAR(out[i * 4 + k], expected[static_cast<std::size_t>(k)], 2e-4f)
                    << "pixel " << i << " channel " << k;
        }
    }
}

TEST(Bloom, GlowNearTheDiskSpreadingWithDiffusion) {
    const int size = 128;
    const float radius = 8.0f;
    const auto disk = diskPixels(size, radius);
    const RgbaImage out = bloom(lightState(), disk, size, size);
    const int y = size / 2;
    const int edge = static_cast<int>((size - 1) / 2.0f + radius);
    // 36 d = 25 working pixels of blur at the default diffusion of 0.7.
    const float near = added(out, disk, edge + 4, y, 1);
    const float middle = added(out, disk, edge + 12, y, 1);
    const float far = added(out, disk, edge + 40, y, 1);
    EXPECT_GT(near, 0.01f);
    EXPECT_GT(middle, 0.1f * near) << "the glow reaches about 36 d pixels";
    EXPECT_LT(middle, near);
    EXPECT_LT(far, 0.05f * near);
    EXPECT_LT(std::fabs(added(out, disk, 2, 2, 0)), 1e-4f) << "nothing in the far corner";

    State wider = lightState();
    wider.bloom_options.bloom.diffusion_amount.value = 100.0f;
    const RgbaImage spread = bloom(wider, disk, size, size);
    EXPECT_GT(added(spread, disk, edge + 20, y, 1), added(out, disk, edge + 20, y, 1));
}

TEST(Bloom, ImpactZeroCopiesOrShowsBlack) {
    const int size = 48;
    std::vector<float> disk = diskPixels(size, 8.0f);
    for (std::size_t i = 3; i < disk.size(); i += 4)
        disk[i] = 0.6f;
    State s = lightState();
    s.bloom_options.impact.value = 0.0f;
    EXPECT_EQ(bloom(s, disk, size, size).pixels, disk);
    s.bloom_options.mask_view.mode = true;
    const RgbaImage masked = bloom(s, disk, size, size);
    for (std::size_t i = 0; i < masked.pixels.size(); ++i)
        ASSERT_EQ(masked.pixels[i], i % 4 == 3 ? 0.6f : 0.0f);
}

RgbaImage emitterThreshold(const std::vector<float>& pixels, int width, float upper, float falloff) {
    auto source = upload(pixels, width, 1);
    auto destination = blankTexture(width, 1);
    Function(gpuQueue(), "kernel_glowUpperThreshold", true, {}).execute([&](CommandEncoder& encoder) {
        encoder.bind(source, destination, upper, falloff);
        return CommandEncoder::Size{static_cast<std::uint64_t>(width), 1, 1};
    });
    return {download(destination), width, 1};
}

TEST(BloomEmitter, ThresholdKeepsLightAtOrAboveUpper) {
    // Rec.601 lumas 0.5, 0.799, 0.8 (exactly), 0.95: the threshold 0.8 keeps the last two.
    const std::vector<float> pixels = {0.5f, 0.5f, 0.5f, 1.0f,  0.799f, 0.799f, 0.799f, 1.0f,
                                       0.8f, 0.8f, 0.8f, 0.25f, 1.0f,   0.95f,  0.8f,   1.0f};
    struct Case {
        float falloff;
        float below; // the factor of the pixels below the threshold
    };
    for (const Case& c : {Case{1.0f, 0.0f}, Case{0.0f, 1.0f}, Case{0.25f, 0.75f}}) {
        const RgbaImage out = emitterThreshold(pixels, 4, 0.8f, c.falloff);
        for (int x = 0; x < 4; ++x)
            for (int ch = 0; ch < 4; ++ch) {
                const float in = pixels[static_cast<std::size_t>(x) * 4 + ch];
                const float expected = ch == 3 || x >= 2 ? in : in * c.below;
                EXPECT_NEAR(out.at(x, 0, ch), expected, 1e-6f) << "falloff " << c.falloff << " pixel " << x;
            }
    }
}

TEST(BloomEmitter, BrightnessInStopsAndTheInverseMask) {
    // Without blurs the emission E of a grey 0.3 is weakened by luma(1 - E) = 0.7 and brightened
    // by 2^(2.5 brightness).
    const auto grey = flatPixels(16, 16, 0.3f, 0.3f, 0.3f);
    for (const auto& [brightness, expected] : {std::pair{0.0f, 0.21f}, {1.0f, 0.21f * 5.656854f}}) {
        FilmBloomEmitterKernel::Options o;
        o.upper = 1.0f;
        o.brightness = brightness;
        auto destination = blankTexture(16, 16);
        FilmBloomEmitterKernel(gpuQueue(), o, upload(grey, 16, 16), destination, true).process();
        const RgbaImage out{download(destination), 16, 16};
        EXPECT_NEAR(out.at(5, 7, 0), expected, 1e-5f) << brightness;
        EXPECT_EQ(out.at(5, 7, 3), 1.0f);
    }
    // Where the emission is white over more than the inverse radius, nothing is emitted.
    const auto white = flatPixels(48, 48, 1.0f, 1.0f, 1.0f);
    FilmBloomEmitterKernel::Options o;
    o.upper = 0.5f;
    o.blur_radius = 2.0f;
    o.inverse_radius = 3.0f;
    auto destination = blankTexture(48, 48);
    FilmBloomEmitterKernel(gpuQueue(), o, upload(white, 48, 48), destination, true).process();
    EXPECT_NEAR(RgbaImage({download(destination), 48, 48}).at(24, 24, 1), 0.0f, 1e-6f);
}

TEST(HalationAndBloom, GateMaskStopsTheLightWhereItIsZero) {
    const int size = 64;
    const auto disk = diskPixels(size, 10.0f);
    const auto mask = rightHalfMask(size);
    const auto single = upload({0.0f, 0.0f, 0.0f, 1.0f}, 1, 1);
    const auto checkLeftHalf = [&](const RgbaImage& out) {
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size / 2 - 1; ++x)
                for (int c = 0; c < 4; ++c)
                    ASSERT_EQ(out.at(x, y, c), disk[(static_cast<std::size_t>(y) * size + x) * 4 + c]) << x << "," << y;
    };
    const State s = lightState();
    {
        SCOPED_TRACE("halation");
        checkLeftHalf(halation(s, disk, size, size, [&](HalationKernel& k) { k.set_overscan_mask(mask); }));
        EXPECT_EQ(halation(s, disk, size, size, [&](HalationKernel& k) { k.set_overscan_mask(single); }).pixels,
                  halation(s, disk, size, size).pixels);
    }
    {
        SCOPED_TRACE("bloom");
        checkLeftHalf(bloom(s, disk, size, size, [&](FilmBloomKernel& k) { k.set_overscan_mask(mask); }));
        EXPECT_EQ(bloom(s, disk, size, size, [&](FilmBloomKernel& k) { k.set_overscan_mask(single); }).pixels,
                  bloom(s, disk, size, size).pixels);
    }
    {
        SCOPED_TRACE("mixer");
        checkLeftHalf(mixer(s, disk, size, size, [&](HalationBloomMixer& k) { k.set_overscan_mask(mask); }));
    }
}

TEST(HalationBloomMixer, CombinesBothEffectsAndTheirMaskViews) {
    const int size = 64;
    const auto disk = diskPixels(size, 10.0f);
    // I the image, H the image with halation, B the bloom glow alone.
    const RgbaImage h = halation(lightState(), disk, size, size);
    State glowOnly = lightState();
    glowOnly.bloom_options.mask_view.mode = true;
    const RgbaImage b = bloom(glowOnly, disk, size, size);
    struct Case {
        const char* name;
        bool halation, bloom, halation_view, bloom_view;
        std::function<float(float i, float h, float b)> expected;
    };
    const Case cases[] = {
        {"both: H + B", true, true, false, false, [](float, float h, float b) { return h + b; }},
        {"bloom mask view: B", true, true, false, true, [](float, float, float b) { return b; }},
        {"halation mask view: H - I", true, true, true, false, [](float i, float h, float) { return h - i; }},
        {"both mask views: the brighter glow", true, true, true, true,
         [](float i, float h, float b) { return std::max(h - i, b); }},
        {"halation alone", true, false, false, false, [](float, float h, float) { return h; }},
        {"bloom alone: B + I", false, true, false, false, [](float i, float, float b) { return b + i; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        State s = lightState();
        s.halation_options.enabled = c.halation;
        s.bloom_options.enabled = c.bloom;
        s.halation_options.mask_view.mode = c.halation_view;
        s.bloom_options.mask_view.mode = c.bloom_view;
        const RgbaImage out = mixer(s, disk, size, size);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                for (int ch = 0; ch < 3; ++ch) {
                    const float i = disk[(static_cast<std::size_t>(y) * size + x) * 4 + ch];
                    ASSERT_NEAR(out.at(x, y, ch), c.expected(i, h.at(x, y, ch), b.at(x, y, ch)), 1e-3f)
                        << x << "," << y << " channel " << ch;
                }
                ASSERT_EQ(out.at(x, y, 3), 1.0f);
            }
    }
}

// The composed pass takes a row in strips of several pixels, reading the working textures and the
// gate mask at each pixel's own footprint: it must give every pixel what the effects' own kernels
// give it (H + B), at the image's edges, in the last, partial strip of a row, with working textures
// smaller than the image (each effect's of its own size) or of its size, with a gate mask of the
// image's size, smaller or larger (its texels of a strip then span more than the strip), and with a
// last strip one pixel short. Textured images, so that a pixel read from a neighbour's place shows.
TEST(HalationBloomMixer, ComposedRowsMatchTheEffectsOwnKernelsAtEveryPixel) {
    struct Case {
        int width, height;
        float halation_rows, bloom_rows; // basic sizes
        int mask_width, mask_height;     // 0: no gate mask
    };
    const Case cases[] = {
        {61, 23, 9.0f, 6.0f, 0, 0},   {61, 23, 9.0f, 6.0f, 61, 23}, {13, 17, 5.0f, 7.0f, 7, 5},
        {8, 9, 1080.0f, 1080.0f, 8, 9}, {1, 11, 4.0f, 3.0f, 0, 0},    {30, 1, 1080.0f, 1080.0f, 0, 0},
        {17, 12, 1080.0f, 5.0f, 17, 12}, {23, 9, 5.0f, 4.0f, 80, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", basic sizes " << c.halation_rows << " / "
                                        << c.bloom_rows << ", mask " << c.mask_width << " x " << c.mask_height);
        State s = lightState();
        s.halation_options.basic_size = c.halation_rows;
        s.bloom_options.basic_size = c.bloom_rows;
        const auto pixels = randomPixels(c.width, c.height, 21);
        const auto mask = c.mask_width > 0 ? upload(randomPixels(c.mask_width, c.mask_height, 22), c.mask_width,
                                                    c.mask_height)
                                           : nullptr;
        const auto masked = [&](auto& stage) {
            if (mask) stage.set_overscan_mask(mask);
        };
        const RgbaImage h = halation(s, pixels, c.width, c.height, masked);
        State glowOnly = s;
        glowOnly.bloom_options.mask_view.mode = true;
        const RgbaImage b = bloom(glowOnly, pixels, c.width, c.height, masked);
        const RgbaImage out = mixer(s, pixels, c.width, c.height, masked);
        float largest = 0.0f;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                for (int ch = 0; ch < 3; ++ch) {
                    ASSERT_NEAR(out.at(x, y, ch), h.at(x, y, ch) + b.at(x, y, ch), 1e-4f)
                        << x << "," << y << " channel " << ch;
                    largest = std::max(largest, std::abs(added(out, pixels, x, y, ch)));
                }
                ASSERT_EQ(out.at(x, y, 3), pixels[(static_cast<std::size_t>(y) * c.width + x) * 4 + 3]) << x << "," << y;
            }
        EXPECT_GT(largest, 0.01f) << "the glows must show for the comparison to mean anything";
    }
}

// Each effect is many passes over the image, on a whole frame seconds under load: a run made stale
// (a slider moved) ends between them instead of running them all beside the canvas's runs, a
// background run and an interactive one alike, in each of the ways the effects are run. The run
// turns stale with its first kernel; a whole run launches many more.
TEST(HalationAndBloom, AStaleRunEndsBetweenItsPasses) {
    const int size = 96;
    const auto disk = diskPixels(size, 16.0f);
    State maskView = lightState();
    maskView.bloom_options.mask_view.mode = true;
    State halationOnly = lightState();
    halationOnly.bloom_options.enabled = false;
    State bloomOnly = lightState();
    bloomOnly.halation_options.enabled = false;
    struct Case {
        const char* name;
        std::function<void(const State&, const std::shared_ptr<TextureHolder>&, const std::shared_ptr<TextureHolder>&)> run;
        State state;
    };
    const auto staged = [](auto tag) {
        return [](const State& s, const std::shared_ptr<TextureHolder>& from, const std::shared_ptr<TextureHolder>& to) {
            typename decltype(tag)::type stage(gpuQueue(), s, nullptr, nullptr, true);
            stage.process(from, to);
        };
    };
    const Case cases[] = {
        {"the mixer, both composed", staged(std::type_identity<HalationBloomMixer>{}), lightState()},
        {"the mixer, halation composed alone", staged(std::type_identity<HalationBloomMixer>{}), halationOnly},
        {"the mixer, bloom composed alone", staged(std::type_identity<HalationBloomMixer>{}), bloomOnly},
        {"the mixer with a mask view", staged(std::type_identity<HalationBloomMixer>{}), maskView},
        {"halation", staged(std::type_identity<HalationKernel>{}), lightState()},
        {"bloom", staged(std::type_identity<FilmBloomKernel>{}), lightState()},
    };
    for (const Case& c : cases) {
        for (const bool background : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (background ? ", background" : ", interactive"));
            const auto source = upload(disk, size, size);
            const auto destination = blankTexture(size, size);
            std::uint64_t start = Function::launch_count();
            c.run(c.state, source, destination);
            const std::uint64_t whole = Function::launch_count() - start;
            start = Function::launch_count();
            const auto stale = [&] { return Function::launch_count() > start; };
            if (background) {
                const launch_priority::BackgroundScope scope(stale);
                c.run(c.state, source, destination);
                EXPECT_TRUE(scope.superseded());
            } else {
                const launch_priority::InteractiveScope scope(stale);
                c.run(c.state, source, destination);
                EXPECT_TRUE(scope.superseded());
            }
            const std::uint64_t stalePasses = Function::launch_count() - start;
            EXPECT_GE(whole, 12u);
            EXPECT_LE(stalePasses * 3, whole) << stalePasses << " of " << whole << " launches after the run turned stale";
        }
    }
}

TEST(HalationBloomMixer, BothEffectsOffCopiesWithoutIntermediates) {
    State s = lightState();
    s.halation_options.enabled = false;
    s.bloom_options.enabled = false;
    const auto pixels = randomPixels(40, 30, 5);
    auto source = upload(pixels, 40, 30);
    auto destination = blankTexture(40, 30);
    HalationBloomMixer mix(gpuQueue(), s, nullptr, nullptr, true);
    const auto before = MemoryPool::instance().stats(gpuQueue());
    mix.process(source, destination);
    const auto after = MemoryPool::instance().stats(gpuQueue());
    EXPECT_EQ(download(destination), pixels);
    EXPECT_EQ(after.allocations + after.reuses, before.allocations + before.reuses) << "no texture was asked for";
}

// Sizes from saved documents and degenerate images never give a non-finite pixel or an error.
TEST(HalationAndBloom, DegenerateSizesGiveFiniteResults) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float basic : {0.0f, nan, -5.0f})
        for (const auto& [w, h] : {std::pair{1, 1}, {1, 64}, {64, 1}, {24, 24}}) {
            SCOPED_TRACE(testing::Message() << "basic size " << basic << ", image " << w << " x " << h);
            State s = lightState();
            s.halation_options.basic_size = basic;
            s.bloom_options.basic_size = basic;
            const auto pixels = randomPixels(w, h, 9);
            EXPECT_TRUE(allFinite(halation(s, pixels, w, h).pixels));
            EXPECT_TRUE(allFinite(bloom(s, pixels, w, h).pixels));
            EXPECT_TRUE(allFinite(mixer(s, pixels, w, h).pixels));
        }
}

// A photo through the film filter with the default grain, halation and bloom, written for a person
// to compare (before, after, and a midtone crop enlarged four times). The grain must be film grain:
// clumped over neighbouring pixels and partly shared by the colour channels, not per-pixel noise.
TEST(FilmEffects, PhotoWithGrainHalationAndBloom) {
    const int width = 960, height = 640;
    const auto photo = photoLikeImage(width, height);
    State state = lightState();
    state.grain_options.include = true;
    state.grain_options.enabled = true;
    state.grain_options.canvas_size = {static_cast<float>(width), static_cast<float>(height)};
    // The frame stands for one of basic_size rows: the look of the defaults on a 1080-row frame.
    state.halation_options.basic_size = static_cast<float>(height);
    state.bloom_options.basic_size = static_cast<float>(height);
    auto destination = blankTexture(width, height);
    processor::Film film(gpuQueue(), state, upload(photo, width, height), destination, nullptr, true);
    film.process();
    const RgbaImage after{download(destination), width, height};
    ASSERT_TRUE(allFinite(after.pixels));

    // The grain on a smooth stretch of the backdrop, below the faces.
    RgbaImage grain{{}, 320, 80};
    for (int y = 370; y < 450; ++y)
        for (int x = 560; x < 880; ++x)
            for (int c = 0; c < 4; ++c)
                grain.pixels.push_back(after.at(x, y, c) - photo[(static_cast<std::size_t>(y) * width + x) * 4 + c]);
    EXPECT_GT(deviationOf(channelValues(grain, 0)), 0.004) << "grain is visible";
    EXPECT_GT(autocorrelation(grain, 1, 1), 0.3) << "grain is clumped";
    const double rg = correlationOf(channelValues(grain, 0), channelValues(grain, 1));
    EXPECT_GT(rg, 0.3) << "colour grain shares much of its structure between channels";
    EXPECT_LT(rg, 0.95);

    const auto dir = outputDir("film-effects");
    writePng(dir / "photo-before.png", photo, width, height);
    writePng(dir / "photo-grain-halation-bloom.png", after.pixels, width, height);
    const int cropX = 560, cropY = 350, cropW = 160, cropH = 120, zoom = 4;
    std::vector<float> crop;
    for (int y = 0; y < cropH * zoom; ++y)
        for (int x = 0; x < cropW * zoom; ++x)
            for (int c = 0; c < 4; ++c)
                crop.push_back(after.at(cropX + x / zoom, cropY + y / zoom, c));
    writePng(dir / "photo-grain-crop-4x.png", crop, cropW * zoom, cropH * zoom);
    std::cout << "film effects images in " << dir << "\n";
}

} // namespace
} // namespace lumivant::test
