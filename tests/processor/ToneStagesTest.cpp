// The per-pixel tone and colour stages of the base chain (white balance, source boost, film
// compression, film print, film normalize, film expand, colour head, film saturation) on a few
// pixels each, against values worked out by hand from their formulas, and with stored edits that
// hold anything a document can hold.
#include "FilmFixtures.h"

#include "gpu/Function.h"
#include "gpu/QueueHold.h"
#include "gpu/TransformTypes.h"
#include "processor/ColorHeadKernel.h"
#include "processor/FilmCompressionKernel.h"
#include "processor/FilmExpandKernel.h"
#include "processor/FilmNormalizeKernel.h"
#include "processor/FilmPrintKernel.h"
#include "processor/FilmSaturationKernel.h"
#include "processor/SourceBoostKernel.h"
#include "processor/WhiteBalanceKernel.h"
#include "support/FreshProcess.h"
#include "support/GpuTestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <string>

namespace lumivant::test {
namespace {

using Pixels = std::vector<float>;

// One row of pixels, each given as (r, g, b, a).
Pixels row(std::initializer_list<std::array<float, 4>> pixels) {
    Pixels out;
    for (const auto& p : pixels)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::array<float, 4> grey(float v, float alpha = 1.0f) { return {v, v, v, alpha}; }

Rgb3 rgbAt(const Pixels& out, std::size_t pixel) { return {out[pixel * 4], out[pixel * 4 + 1], out[pixel * 4 + 2]}; }

void expectRgbNear(const Pixels& out, std::size_t pixel, const Rgb3& expected, float tolerance) {
    for (std::size_t c = 0; c < 3; ++c)
        EXPECT_NEAR(out[pixel * 4 + c], expected[c], tolerance) << "pixel " << pixel << " channel " << c;
}

float rec601(const Rgb3& c) { return 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2]; }

// Runs a stage made as the chain makes it over one row of pixels; stages with their own refresh
// take the State through it, as the chain's update does.
template <typename K> Pixels runOn(const void* queue, const State& state, const Pixels& pixels) {
    const std::uint64_t width = pixels.size() / 4;
    auto destination = blankTexture(width, 1);
    K kernel(queue, state, upload(pixels, width, 1), destination, true);
    if constexpr (requires { kernel.update(state); }) kernel.update(state);
    kernel.process();
    return download(destination);
}

template <typename K> Pixels run(const State& state, const Pixels& pixels) {
    return runOn<K>(gpuQueue(), state, pixels);
}

Pixels normalize(bool direction, const Pixels& pixels) {
    const std::uint64_t width = pixels.size() / 4;
    auto destination = blankTexture(width, 1);
    FilmNormalizeKernel(gpuQueue(), upload(pixels, width, 1), destination, direction, true).process();
    return download(destination);
}

TEST(WhiteBalanceStage, TemperatureAndTintOnMidGrey) {
    struct Case {
        float temperature, tint; // slider values, -100 .. 100 mapped to -0.8 .. 0.8
        Rgb3 expected;
    };
    // Warmer, cooler (blue clipped), magenta, green.
    for (const Case& c :
         {Case{100.0f, 0.0f, {0.610f, 0.494f, 0.326f}}, Case{-100.0f, 0.0f, {0.288f, 0.539f, 1.0f}},
          Case{0.0f, 100.0f, {0.608f, 0.457f, 0.653f}}, Case{0.0f, -100.0f, {0.355f, 0.563f, 0.375f}}}) {
        State state;
        state.input.wb.temperature.value = c.temperature;
        state.input.wb.tint.value = c.tint;
        const Pixels out = run<WBKernel>(state, row({grey(0.5f, 0.25f)}));
        SCOPED_TRACE("temperature " + std::to_string(c.temperature) + ", tint " + std::to_string(c.tint));
        expectRgbNear(out, 0, c.expected, 1e-3f);
        EXPECT_EQ(out[3], 0.25f) << "alpha passes";
    }
}

TEST(WhiteBalanceStage, NeutralLeavesThePixels) {
    const Pixels pixels = randomPixels(16, 1, 11);
    const Pixels out = run<WBKernel>(State{}, pixels);
    for (std::size_t i = 0; i < out.size(); ++i)
        EXPECT_NEAR(out[i], pixels[i], 2e-4f) << i;
}

TEST(SourceBoostStage, ContrastCurveAndExposure) {
    struct Case {
        const char* name;
        std::function<void(State&)> edit;
        float in, expected;
    };
    const auto developer = [](float contrast, float midtone = 0.0f) {
        return [=](State& s) {
            s.input.developer.enabled = true;
            s.input.developer.contrast.value = contrast;
            s.input.developer.midtone_point.value = midtone;
        };
    };
    const Case cases[] = {
        {"contrast 50 darkens below the midtone", developer(50.0f), 0.25f, 0.1432f},
        {"contrast 50 keeps the midtone", developer(50.0f), 0.5f, 0.5f},
        {"contrast 50 brightens above the midtone", developer(50.0f), 0.75f, 0.8568f},
        {"contrast -50 is the inverse curve", developer(-50.0f), 0.143157f, 0.25f},
        {"the midtone point moves the fixed point", developer(50.0f, 20.0f), 0.3f, 0.3f},
        {"developer off: exposure +1 doubles", [](State& s) { s.input.camera.exposure.compensation = 1.0f; }, 0.3f,
         0.6f},
        {"developer off: exposure clamps at 1", [](State& s) { s.input.camera.exposure.compensation = 1.0f; }, 0.7f,
         1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        State state;
        c.edit(state);
        const Pixels out = run<SourceBoost>(state, row({grey(c.in, 0.4f)}));
        expectRgbNear(out, 0, {c.expected, c.expected, c.expected}, 2e-4f);
        EXPECT_EQ(out[3], 0.4f) << "alpha passes";
    }
}

// With the developer on, the luminosity blend puts the curved luminance on the input's own colour,
// also where a wide-gamut input lies outside [0, 1]: the colour of a clamped input would lose its
// hue. Computed here with the blend's formulas (set the luminance, then bring the colour back
// inside [0, 1] around it), for a curve that changes nothing and the colour contrast at 0.
TEST(SourceBoostStage, TheLuminosityBlendTakesTheUnclampedInput) {
    const auto luma = [](const Rgb3& c) { return rec601(c); };
    const auto expected = [&](const Rgb3& input) {
        Rgb3 curved;
        for (std::size_t i = 0; i < 3; ++i) curved[i] = std::clamp(input[i], 0.0f, 1.0f);
        const float shift = luma(curved) - luma(input);
        Rgb3 c{input[0] + shift, input[1] + shift, input[2] + shift};
        const float l = luma(c);
        const float n = std::min({c[0], c[1], c[2]});
        const float x = std::max({c[0], c[1], c[2]});
        for (float& v : c) {
            if (n < 0.0f && l > n) v = l + (v - l) * l / (l - n);
        }
        for (float& v : c) {
            if (x > 1.0f && x > l) v = l + (v - l) * (1.0f - l) / (x - l);
        }
        for (float& v : c) v = std::clamp(v, 0.0f, 1.0f);
        return c;
    };
    const std::array<float, 4> inputs[] = {{1.4f, 0.5f, 0.2f, 1.0f}, {-0.2f, 0.4f, 0.6f, 1.0f}, {0.3f, 0.5f, 0.7f, 1.0f}};
    State state;
    state.input.developer.enabled = true;
    state.input.developer.contrast.value = 0.0f;
    state.input.developer.color_contrast.value = 0.0f;
    const Pixels out = run<SourceBoost>(state, row({inputs[0], inputs[1], inputs[2]}));
    for (std::size_t i = 0; i < std::size(inputs); ++i) {
        const Rgb3 input{inputs[i][0], inputs[i][1], inputs[i][2]};
        expectRgbNear(out, i, expected(input), 2e-3f);
    }
}

// The colour boost works on U and V alone: the Rec.601 luma stays, the chroma grows or shrinks.
TEST(SourceBoostStage, ColourBoostScalesChromaAtEqualLuma) {
    const Pixels pixels = row({{0.6f, 0.45f, 0.3f, 1.0f}});
    const Rgb3 in = rgbAt(pixels, 0);
    const auto chroma = [](const Rgb3& c) {
        const float u = -0.14713f * c[0] - 0.28886f * c[1] + 0.436f * c[2];
        const float v = 0.615f * c[0] - 0.51499f * c[1] - 0.10001f * c[2];
        return std::hypot(u, v);
    };
    for (const float boost : {60.0f, -60.0f}) {
        State state;
        state.input.developer.enabled = true;
        state.input.developer.color_boost.value = boost;
        const Rgb3 out = rgbAt(run<SourceBoost>(state, pixels), 0);
        EXPECT_NEAR(rec601(out), rec601(in), 1e-4f) << boost;
        if (boost > 0)
            EXPECT_GT(chroma(out), chroma(in) * 1.1f);
        else
            EXPECT_LT(chroma(out), chroma(in) * 0.9f);
    }
}

TEST(FilmCompressionStage, HighlightsRollOffByTheirWeight) {
    // Defaults: tone 0.6, threshold 0.27, white point 1, preserve saturation 0.5. The weight's luma
    // is taken from the inverted colour, so it is largest for white (0.556), 0.070 for mid grey
    // and practically 0 for black; both blends apply their opacity (the colour's luma) twice.
    State state;
    const Pixels out = run<FilmCompression>(
        state, row({grey(0.5f), grey(0.8f), grey(1.0f), grey(0.0f), {0.9f, 0.7f, 0.3f, 1.0f}, grey(0.5f, 0.5f)}));
    expectRgbNear(out, 0, {0.4933f, 0.4933f, 0.4933f}, 2e-4f);
    expectRgbNear(out, 1, {0.7149f, 0.7149f, 0.7149f}, 2e-4f);
    expectRgbNear(out, 2, {1.0f, 1.0f, 1.0f}, 1e-6f);
    expectRgbNear(out, 3, {0.0f, 0.0f, 0.0f}, 1e-6f);
    expectRgbNear(out, 4, {0.8589f, 0.6427f, 0.2507f}, 3e-4f);
    EXPECT_EQ(out[23], 1.0f) << "the output is opaque";

    // A white point of 1.2 tones white down to 1 / 1.2; white moves by its weight 0.556 of the way.
    state.film_compression.white_point.value = 120.0f;
    const Pixels white = run<FilmCompression>(state, row({grey(1.0f)}));
    expectRgbNear(white, 0, {0.9074f, 0.9074f, 0.9074f}, 2e-4f);
}

TEST(FilmPrintStage, ExposureContrastAndEmulation) {
    // Greys through the 65-point print LUT, looked up at the raw normalised coordinates (no
    // half-texel shift): 0.5 lands on cell 32 exactly, 0.25 between cells 15 (a quarter) and 16.
    struct Case {
        const char* name;
        std::function<void(states::Print&)> edit;
        float in, expected;
    };
    const Case cases[] = {
        {"exposure +1", [](states::Print& p) { p.exposure = 1.0f; }, 0.5f, 0.5916f},
        {"exposure -1", [](states::Print& p) { p.exposure = -1.0f; }, 0.5f, 0.3505f},
        {"exposure +3", [](states::Print& p) { p.exposure = 3.0f; }, 0.5f, 0.7827f},
        {"a stored exposure of +7 prints as +3", [](states::Print& p) { p.exposure = 7.0f; }, 0.5f, 0.7827f},
        {"exposure +1.5 halfway between the +1 and +2 rows", [](states::Print& p) { p.exposure = 1.5f; }, 0.5f,
         0.6416f},
        {"exposure -1.5 halfway between the -1 and -2 rows", [](states::Print& p) { p.exposure = -1.5f; }, 0.5f,
         0.3037f},
        {"emulation lifts black by the proof offset", [](states::Print& p) { p.print_film_emulation = true; }, 0.0f,
         0.0516f},
        {"emulation with the contrast model",
         [](states::Print& p) {
             p.print_film_emulation = true;
             p.print_model = 100;
         },
         0.5f, 0.4930f},
        {"a positive contrast acts doubled", [](states::Print& p) { p.tonal_contrast.value = 25.0f; }, 0.25f, 0.1567f},
        {"a negative contrast does not", [](states::Print& p) { p.tonal_contrast.value = -25.0f; }, 0.25f, 0.3436f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        State state;
        c.edit(state.print_options);
        const Pixels out = run<FilmPrintKernel>(state, row({grey(c.in, 0.75f)}));
        expectRgbNear(out, 0, {c.expected, c.expected, c.expected}, 2e-4f);
        EXPECT_EQ(out[3], 0.75f) << "alpha passes";
    }
}

// A device's queues share one identity cube (a cube per queue held one for each of them), made
// whole before any stage reads it: a stage on another queue prints as the first queue does.
TEST(FilmPrintStage, QueuesOfOneContextShareOneIdentityCube) {
    const void* other = gpuPool().get_default_command_queue();
    ASSERT_NE(other, nullptr);
    ASSERT_NE(other, gpuQueue());
    State state;
    state.print_options.exposure = 1.0f;
    {
        const impl::FilmPrintKernelProfile first(gpuQueue(), state, true), second(other, state, true);
        EXPECT_EQ(first.get_identity(), second.get_identity());
        expectRgbNear(runOn<FilmPrintKernel>(other, state, row({grey(0.5f)})), 0, {0.5916f, 0.5916f, 0.5916f}, 2e-4f);
    }
    gpuPool().return_command_queue(other);
}

// The identity cube is made by the queue that first asks for it: with that queue held back in the
// driver, a stage on another queue still prints from the whole cube.
TEST(FilmPrintStage, AStageOnAnotherQueuePrintsFromTheWholeIdentityCubeWhileItsMakerIsHeldBack) {
    if (!inFreshProcess()) return; // the cube is made once per process
    const void* maker = gpuPool().get_default_command_queue();
    ASSERT_NE(maker, gpuQueue());
    State state;
    state.print_options.exposure = 1.0f;
    const Pixels greys = row({grey(0.2f), grey(0.5f), grey(0.8f)});
    Pixels printed;
    {
        const queue_hold::Hold hold(maker);
        const impl::FilmPrintKernelProfile first(maker, state, true); // makes the cube on the held queue
        printed = run<FilmPrintKernel>(state, greys);
        EXPECT_EQ(first.get_identity(), impl::FilmPrintKernelProfile(gpuQueue(), state, true).get_identity());
    }
    gpuPool().return_command_queue(maker);
    const Pixels whole = run<FilmPrintKernel>(state, greys);
    for (std::size_t i = 0; i < greys.size(); ++i) EXPECT_EQ(printed[i], whole[i]) << "value " << i;
}

TEST(FilmPrintStage, ColourDensityMovesChannelsAgainstTheBrightest) {
    // Inputs at (k + 0.5) / 65 read LUT cell k, whose identity colour is k / 64: (0.75, 0.5, 0.25),
    // luma 0.54625, so the amount is 0.20375 towards (density -1) or away from (+1) the maximum.
    const Pixels pixels = row({{48.5f / 65.0f, 32.5f / 65.0f, 16.5f / 65.0f, 1.0f}});
    State state;
    state.print_options.color_density.value = -100.0f;
    expectRgbNear(run<FilmPrintKernel>(state, pixels), 0, {0.75f, 0.55094f, 0.35188f}, 2e-4f);
    state.print_options.color_density.value = 100.0f;
    expectRgbNear(run<FilmPrintKernel>(state, pixels), 0, {0.75f, 0.44906f, 0.14813f}, 2e-4f);
}

TEST(FilmPrintStage, StrengthFromTheDepartureFromNeutral) {
    struct Case {
        const char* name;
        std::function<void(states::Print&)> edit;
        float opacity;
    };
    const Case cases[] = {
        {"neutral", [](states::Print&) {}, 0.0f},
        {"emulation alone", [](states::Print& p) { p.print_film_emulation = true; }, 1.0f},
        {"exposure 0.003 stops: ln(1.5)", [](states::Print& p) { p.exposure = 0.003f; }, 0.405465f},
        {"contrast 0.1 (mapped 0.001): ln(1.5)", [](states::Print& p) { p.tonal_contrast.value = 0.1f; }, 0.405465f},
        {"colour density -1 (mapped -0.01): full", [](states::Print& p) { p.color_density.value = -1.0f; }, 1.0f},
    };
    for (const Case& c : cases) {
        State state;
        c.edit(state.print_options);
        FilmPrintKernel kernel(gpuQueue(), state, nullptr, nullptr, true);
        EXPECT_NEAR(kernel.get_opacity(), c.opacity, 1e-4f) << c.name;
    }
}

TEST(FilmPrintStage, NeutralSettingsCopyTheInputExactly) {
    Pixels pixels = randomPixels(12, 1, 5);
    pixels[0] = 4.0f; // beyond the LUT
    pixels[5] = -0.01f;
    const Pixels out = run<FilmPrintKernel>(State{}, pixels);
    ASSERT_EQ(out.size(), pixels.size());
    EXPECT_EQ(std::memcmp(out.data(), pixels.data(), out.size() * sizeof(float)), 0);
}

// The chain makes a Film per render and updates it once: the LUT is evaluated by the first run
// after an update and not again, and not at all while the stage leaves the image as it is.
TEST(FilmPrintStage, LutEvaluatedOncePerUpdate) {
    State state;
    state.print_options.exposure = 1.0f;
    auto source = upload(row({grey(0.5f)}), 1, 1);
    auto destination = blankTexture(1, 1);
    FilmPrintKernel kernel(gpuQueue(), state, source, destination, true);
    const auto launches = [&] {
        const auto before = Function::launch_count();
        kernel.process();
        return Function::launch_count() - before;
    };
    kernel.update(state);
    EXPECT_EQ(launches(), 2u) << "LUT and print";
    EXPECT_EQ(launches(), 1u) << "print only";
    state.print_options.exposure = -1.0f;
    kernel.update(state);
    EXPECT_EQ(launches(), 2u);
    EXPECT_NEAR(download(destination)[0], 0.3505f, 2e-4f) << "the LUT follows the latest update";
    kernel.update(State{});
    EXPECT_EQ(launches(), 1u) << "neutral settings need no LUT";
}

TEST(FilmNormalizeStage, Rec709AndSrgbCurves) {
    const Pixels out = normalize(false, row({grey(0.5f, 0.3f), grey(0.045f)}));
    expectRgbNear(out, 0, {0.5465f, 0.5465f, 0.5465f}, 2e-4f); // linear 0.2596
    expectRgbNear(out, 1, {0.0999f, 0.0999f, 0.0999f}, 2e-4f); // the linear segment: linear 0.01
    EXPECT_EQ(out[3], 0.3f) << "alpha passes";
    // The other direction undoes it.
    const Pixels back = normalize(true, row({grey(0.54641f), grey(0.0999f)}));
    expectRgbNear(back, 0, {0.5f, 0.5f, 0.5f}, 2e-4f);
    expectRgbNear(back, 1, {0.045f, 0.045f, 0.045f}, 2e-4f);
}

TEST(FilmExpandStage, BlackAndWhitePoints) {
    const Pixels pixels =
        row({grey(0.2f), grey(0.5f), grey(0.8f), grey(0.1f), grey(0.95f), {0.35f, 0.5f, 0.65f, 0.4f}});
    State state;
    state.expand.blacks.value = 20.0f;
    state.expand.whites.value = 80.0f;
    const Pixels out = run<FilmExpandKernel>(state, pixels);
    const float expected[] = {0.0f, 0.5f, 1.0f, 0.0f, 1.0f};
    for (std::size_t i = 0; i < 5; ++i)
        expectRgbNear(out, i, {expected[i], expected[i], expected[i]}, 1e-5f);
    expectRgbNear(out, 5, {0.25f, 0.5f, 0.75f}, 1e-5f);
    EXPECT_EQ(out[23], 0.4f) << "alpha passes";

    // Luminosity mode: the stretched luminance on the input's colour, alpha still the input's.
    state.expand.value.mode = LMVT_Luminosity;
    const Pixels luminosity = run<FilmExpandKernel>(state, pixels);
    EXPECT_NEAR(rec601(rgbAt(luminosity, 5)), rec601({0.25f, 0.5f, 0.75f}), 1e-4f);
    EXPECT_EQ(luminosity[23], 0.4f);

    // Impact 0 keeps the input; points that meet leave every pixel as it is.
    state.expand.value.mode = LMVT_Normal;
    state.expand.value.impact = 0.0f;
    EXPECT_EQ(run<FilmExpandKernel>(state, pixels), pixels);
    state.expand.value.impact = 1.0f;
    state.expand.blacks.value = 30.0f;
    state.expand.whites.value = 30.0f;
    EXPECT_EQ(run<FilmExpandKernel>(state, pixels), pixels);
}

TEST(FilmSaturationStage, GreyToColourWithTheOpacityTwice) {
    // Rec.601 grey of (0.6, 0.4, 0.2) is 0.437; 0.5 keeps a quarter of the difference.
    struct Case {
        float saturation;
        Rgb3 expected;
    };
    for (const Case& c : {Case{50.0f, {0.4778f, 0.4277f, 0.3778f}}, Case{0.0f, {0.437f, 0.437f, 0.437f}},
                          Case{100.0f, {0.6f, 0.4f, 0.2f}}}) {
        State state;
        state.print_options.saturation.value = c.saturation;
        const Pixels out = run<FilmSaturationKernel>(state, row({{0.6f, 0.4f, 0.2f, 0.5f}}));
        expectRgbNear(out, 0, c.expected, 2e-4f);
        EXPECT_EQ(out[3], 1.0f) << "the output is opaque";
    }
}

State cyanHead() {
    State state;
    state.print_options.color_head.cyan.value = 50.0f;
    state.print_options.color_head.preserve_exposure.value = 0.0f;
    return state;
}

TEST(ColorHeadStage, CyanFilterLight) {
    // Each channel rises by a third of the filter's complement (1 - (29, 203, 234) / 255).
    const Pixels out = run<ColorHeadKernel>(cyanHead(), row({grey(0.3f, 0.6f)}));
    expectRgbNear(out, 0, {0.5954f, 0.3680f, 0.3275f}, 1e-3f);
    EXPECT_EQ(out[3], 0.6f) << "alpha passes";
}

TEST(ColorHeadStage, NeutralKeepsThePixels) {
    const Pixels pixels = randomPixels(16, 1, 3);
    const Pixels out = run<ColorHeadKernel>(State{}, pixels);
    for (std::size_t i = 0; i < out.size(); ++i)
        EXPECT_NEAR(out[i], pixels[i], 1e-3f) << i;
}

TEST(ColorHeadStage, OpacityMovesTheSquareOfTheWay) {
    const Pixels pixels = row({grey(0.3f), {0.2f, 0.5f, 0.7f, 1.0f}});
    State state = cyanHead();
    const Pixels full = run<ColorHeadKernel>(state, pixels);
    state.print_options.color_head.blending.opacity.value = 50.0f;
    const Pixels half = run<ColorHeadKernel>(state, pixels);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        EXPECT_NEAR(half[i], pixels[i] + 0.25f * (full[i] - pixels[i]), 1e-4f) << i;
}

TEST(ColorHeadStage, PreserveDensityKeepsTheInputLuminance) {
    const Pixels pixels = row({{0.6f, 0.4f, 0.2f, 1.0f}, grey(0.3f), {0.2f, 0.5f, 0.7f, 1.0f}});
    State state = cyanHead();
    state.print_options.color_head.magenta.value = -30.0f;
    state.print_options.color_head.preserve_density = true;
    const Pixels out = run<ColorHeadKernel>(state, pixels);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(rec601(rgbAt(out, i)), rec601(rgbAt(pixels, i)), 1e-4f) << i;
        EXPECT_GT(std::fabs(out[i * 4] - pixels[i * 4]), 0.01f) << "the colour changes at " << i;
    }
}

TEST(ColorHeadStage, SplitToningTintsItsBand) {
    // Warm shadows: a dark grey turns warm, a light grey is out of the band; disabled toning
    // ignores the tones.
    const Pixels pixels = row({grey(0.1f), grey(0.9f)});
    State state;
    state.print_options.toning.shadows.value = 100.0f;
    state.print_options.toning.enabled = true;
    const Pixels toned = run<ColorHeadKernel>(state, pixels);
    EXPECT_GT(toned[0], toned[2] + 0.02f) << "red above blue in the shadows";
    expectRgbNear(toned, 1, {0.9f, 0.9f, 0.9f}, 2e-3f);
    state.print_options.toning.enabled = false;
    const Pixels untoned = run<ColorHeadKernel>(state, pixels);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        EXPECT_NEAR(untoned[i], pixels[i], 1e-3f) << i;
}

TEST(ColorHeadStage, OverscanMaskKeepsTheGate) {
    // A 4 x 2 image of grey 0.3; the mask is black at pixel 1 (the gate) and white elsewhere.
    const std::uint64_t width = 4, height = 2;
    const Pixels pixels(width * height * 4, 0.3f);
    auto destination = blankTexture(width, height);
    ColorHeadKernel kernel(gpuQueue(), cyanHead(), upload(pixels, width, height), destination, true);
    kernel.process();
    EXPECT_EQ(kernel.get_overscan_mask()->get_width(), 1u) << "a 1 x 1 texture stands for no mask";
    const Pixels unmasked = download(destination);
    for (std::size_t i = 0; i < width * height; ++i)
        EXPECT_GT(unmasked[i * 4], 0.5f) << "every pixel filtered without a mask, " << i;

    Pixels gate(width * height * 4, 1.0f);
    std::fill_n(gate.begin() + 4, 3, 0.0f);
    ColorHeadKernel masked(gpuQueue(), cyanHead(), upload(pixels, width, height), destination, true);
    masked.set_overscan_mask(upload(gate, width, height));
    masked.process();
    const Pixels out = download(destination);
    expectRgbNear(out, 1, {0.3f, 0.3f, 0.3f}, 1e-6f);
    for (const std::size_t i : {0u, 2u, 3u, 4u, 5u, 6u, 7u})
        expectRgbNear(out, i, rgbAt(unmasked, i), 1e-6f);
}

// Whatever a stored edit holds, no stage writes NaN or infinity, also for inputs outside [0, 1].
TEST(ToneStages, NoStoredEditMakesNaNOrInfinity) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    using Slider = std::function<void(states::RangedValue&)>;
    using Number = std::function<float(float lo, float hi)>;
    struct Edit {
        const char* name;
        Slider slider;
        Number number;
        std::int32_t mode;
        bool flag;
    };
    const Edit edits[] = {
        {"every control at its minimum", [](states::RangedValue& v) { v.value = v.min; },
         [](float lo, float) { return lo; }, LMVT_Normal, false},
        {"every control at its maximum", [](states::RangedValue& v) { v.value = v.max; },
         [](float, float hi) { return hi; }, LMVT_Color, true},
        {"not a number", [=](states::RangedValue& v) { v.value = nan; }, [=](float, float) { return nan; }, -1, true},
        {"far above", [](states::RangedValue& v) { v.value = 1e30f; }, [](float, float) { return 1e30f; }, 99, true},
        {"far below", [](states::RangedValue& v) { v.value = -1e30f; }, [](float, float) { return -1e30f; },
         LMVT_Subtract, false},
        {"empty ranges, zero numbers", [](states::RangedValue& v) { v.min = v.max = v.value; },
         [](float, float) { return 0.0f; }, LMVT_Luminosity, true},
    };
    const auto apply = [](const Edit& e, State& s) {
        auto& dev = s.input.developer;
        for (states::RangedValue* v : {&s.input.wb.temperature,
                                       &s.input.wb.tint,
                                       &dev.contrast,
                                       &dev.midtone_point,
                                       &dev.color_contrast,
                                       &dev.color_boost,
                                       &s.film_compression.impact,
                                       &s.film_compression.range,
                                       &s.film_compression.color_density,
                                       &s.print_options.tonal_contrast,
                                       &s.print_options.color_density,
                                       &s.print_options.saturation,
                                       &s.print_options.color_head.yellow,
                                       &s.print_options.color_head.magenta,
                                       &s.print_options.color_head.cyan,
                                       &s.print_options.color_head.preserve_exposure,
                                       &s.print_options.color_head.blending.opacity,
                                       &s.print_options.toning.shadows,
                                       &s.print_options.toning.midtones,
                                       &s.print_options.toning.highlights})
            e.slider(*v);
        dev.enabled = true;
        s.input.camera.exposure.compensation = e.number(-3.0f, 3.0f);
        s.film_compression.white_point.value = e.number(50.0f, 120.0f);
        s.print_options.exposure = e.number(-3.0f, 3.0f);
        s.print_options.print_density = e.number(0.0f, 8.0f);
        s.print_options.print_film_emulation = e.flag;
        s.print_options.print_model = e.flag ? 100 : 200;
        s.expand.blacks.value = e.number(-20.0f, 30.0f);
        s.expand.whites.value = e.number(30.0f, 120.0f);
        s.expand.value.impact = e.number(0.0f, 1.0f);
        s.expand.value.mode = e.mode;
        s.print_options.color_head.preserve_density = e.flag;
        s.print_options.toning.enabled = true;
    };
    const float inputs[] = {-0.01f, 0.0f, 0.5f, 1.0f, 1.01f, 4.0f};
    Pixels pixels;
    for (const float v : inputs)
        pixels.insert(pixels.end(), {v, v, v, 1.0f});
    // Colours mixing them: every pair, with the third channel taken from the other end.
    for (std::size_t i = 0; i < 6; ++i)
        for (std::size_t j = 0; j < 6; ++j)
            pixels.insert(pixels.end(), {inputs[i], inputs[j], inputs[5 - j], 1.0f});
    using Stage = std::function<Pixels(const State&, const Pixels&)>;
    const std::pair<const char*, Stage> stages[] = {
        {"white balance", run<WBKernel>},
        {"source boost", run<SourceBoost>},
        {"film compression", run<FilmCompression>},
        {"film print", run<FilmPrintKernel>},
        {"film normalize", [](const State&, const Pixels& p) { return normalize(false, p); }},
        {"film normalize back", [](const State&, const Pixels& p) { return normalize(true, p); }},
        {"film expand", run<FilmExpandKernel>},
        {"colour head", run<ColorHeadKernel>},
        {"film saturation", run<FilmSaturationKernel>},
    };
    for (const Edit& edit : edits) {
        State state;
        apply(edit, state);
        for (const auto& [name, stage] : stages) {
            const Pixels out = stage(state, pixels);
            for (std::size_t i = 0; i < out.size(); ++i)
                ASSERT_TRUE(std::isfinite(out[i]))
                    << name << ", " << edit.name << ": " << out[i] << " at pixel " << i / 4 << " channel " << i % 4;
        }
    }
}

} // namespace
} // namespace lumivant::test
