// The grain stages: film grain (a grain texture at the full image's scale laid over the image in
// tone bands) and scan grain (noise at the destination's resolution). Grain is random: it is
// checked through its statistics and its worked parameters, never through fixed pixels.
#include "FilmFixtures.h"
#include "ImageStatistics.h"

#include "gpu/MemoryPool.h"
#include "gpu/TextureStorage.h"
#include "gpu/ViewPortHolder.h"
#include "processor/FilmGrainKernel.h"
#include "processor/NoiseTileCache.h"
#include "processor/RangedValueFunctions.h"
#include "processor/ScanGrainKernel.h"
#include "support/GpuTestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <random>

namespace lumivant::test {
namespace {

State grainState(float canvasWidth, float canvasHeight) {
    State s = nothingBuilt();
    s.grain_options.include = true;
    s.grain_options.enabled = true;
    s.grain_options.canvas_size = {canvasWidth, canvasHeight};
    return s;
}

template <typename Stage> RgbaImage runGrain(const State& state, const std::vector<float>& pixels, int width,
                                             int height, const std::function<void(Stage&)>& prepare = {}) {
    auto source = upload(pixels, width, height);
    auto destination = upload(std::vector<float>(pixels.size(), 0.0f), width, height);
    Stage stage(gpuQueue(), state, source, destination, true);
    if (prepare) prepare(stage);
    stage.process();
    return {download(destination), width, height};
}

RgbaImage filmGrain(const State& state, const std::vector<float>& pixels, int width, int height,
                    const std::function<void(FilmGrainKernel&)>& prepare = {}) {
    return runGrain<FilmGrainKernel>(state, pixels, width, height, prepare);
}

RgbaImage scanGrain(const State& state, const std::vector<float>& pixels, int width, int height) {
    return runGrain<ScanGrainKernel>(state, pixels, width, height);
}

double sumOfDifferences(const RgbaImage& a, const RgbaImage& b) {
    double sum = 0.0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        sum += std::fabs(a.pixels[i] - b.pixels[i]);
    return sum;
}

// The strength of a 0..100 grain control: 0.2 at 0, 0.3408 at 20, 0.57 at 50, 1 at 100.
double grainLevel(double value) {
    const double n = value / 100.0;
    return 0.2 + 0.68 * n + 0.12 * n * n;
}

double overlay(double base, double blend) {
    return std::clamp(base <= 0.5 ? 2.0 * base * blend : 1.0 - 2.0 * (1.0 - base) * (1.0 - blend), 0.0, 1.0);
}

// A pixel of a flat grey under a grain value g (0.5 is no grain): the shadow, midtone and highlight
// blends, each weighted by its level, the amount's level and the grey's distance from the band's
// centre (0, 0.5, 1), then the half-and-half mix with the input.
double grainedGrey(double grey, double g, const states::Grain& grain) {
    const auto band = [grey](double centre) { return std::exp(-0.5 * std::pow((grey - centre) / 0.2, 2.0)); };
    const double amount = grainLevel(grain.amount.value);
    double rgb = grey;
    rgb += (overlay(std::pow(rgb, 0.8), g) - rgb) * 2.0 * grainLevel(grain.shadows.value) * amount * band(0.0);
    rgb += (overlay(rgb, g) - rgb) * grainLevel(grain.midtones.value) * amount * band(0.5);
    rgb += (overlay(rgb - 0.2, g) - rgb) * 2.0 * grainLevel(grain.highlights.value) * amount * band(1.0);
    return (rgb + grey) / 2.0;
}

// How much of the grain shows on the grey: the pixel's slope in the grain value.
double grainGain(double grey, const states::Grain& grain) {
    return (grainedGrey(grey, 0.51, grain) - grainedGrey(grey, 0.49, grain)) / 0.02;
}

// The mean a flat grey takes under grain of the given deviation (on the picture): the pixel averaged
// over grain values spread normally around 0.5 with the deviation that gives on this grey. The
// blends bend, so the spread itself moves the mean a little (0.0006 at amount 100, where the grain
// value's deviation is 0.17 and the blends clamp).
double grainedMean(double grey, const states::Grain& grain, double deviation) {
    const double spread = deviation / grainGain(grey, grain);
    double sum = 0.0, weights = 0.0;
    for (int step = -600; step <= 600; ++step) { // six deviations each way, a hundredth at a time
        const double x = step / 100.0;
        const double weight = std::exp(-0.5 * x * x);
        sum += weight * grainedGrey(grey, 0.5 + spread * x, grain);
        weights += weight;
    }
    return sum / weights;
}

// The red channel of a grain render (inside a 2 px margin): its mean and deviation, and their
// standard errors. Neighbouring pixels share their grain, so the N pixels count as N / A independent
// samples, A = (1 + 2 * sum of the positive autocorrelations)^2 the correlation area; the relative
// variance of a sample deviation is (kurtosis - 1) / (4 N / A), that of the mean deviation^2 A / N.
// Every block of the picture shows the one noise tile of the process, so the tile's own mean is
// shared by all of them: a variance of deviation^2 A / T more (T the tile's texels, the grain drawn
// at the picture's scale).
struct GrainSpread {
    double mean = 0.0;
    double deviation = 0.0;
    double meanError = 0.0;
    double relativeDeviationError = 0.0;
};

GrainSpread grainSpread(const RgbaImage& image) {
    const std::vector<double> values = channelValues(image, 0, 2);
    GrainSpread spread;
    spread.mean = meanOf(values);
    spread.deviation = deviationOf(values);
    double fourth = 0.0;
    for (double v : values) fourth += std::pow((v - spread.mean) / spread.deviation, 4.0);
    const double kurtosis = fourth / static_cast<double>(values.size());
    double correlations = 0.0;
    for (int lag = 1; lag <= 32; ++lag) {
        const double r = autocorrelation(image, 0, lag, 2);
        if (r <= 0.0) break;
        correlations += r;
    }
    const double independent = static_cast<double>(values.size()) / std::pow(1.0 + 2.0 * correlations, 2.0);
    const double tileTexels = static_cast<double>(film_grain_tile_size * film_grain_tile_size);
    spread.meanError = spread.deviation / std::sqrt(independent) *
                       std::sqrt(1.0 + static_cast<double>(values.size()) / tileTexels);
    spread.relativeDeviationError = std::sqrt((kurtosis - 1.0) / (4.0 * independent));
    return spread;
}

// Within four standard errors of the ratio of two independent deviations.
double ratioTolerance(double expected, const GrainSpread& a, const GrainSpread& b) {
    return 4.0 * expected * std::hypot(a.relativeDeviationError, b.relativeDeviationError);
}

TEST(FilmGrain, WorkedParameters) {
    // level(20) = 0.2 + 0.68 * 0.2 + 0.12 * 0.04; the section's defaults give a blur of
    // 1 * 4.075 * 1.6 * (0.3 * 0.04 + 0.7 * 0.2 + 0.05) = 1.317 px at viewport scale 1.
    EXPECT_NEAR(grain_response_curve(states::Grain{}.amount), 0.3408f, 1e-6f);
    TextureDesc destination;
    destination.width = 640;
    destination.height = 480;

    FilmGrainKernel full(gpuQueue(), grainState(640, 480), nullptr, nullptr);
    EXPECT_FLOAT_EQ(full.viewport_scale(640, 480), 1.0f);
    EXPECT_NEAR(full.blur_radius(640, 480), 1.317f, 1e-3f);
    const TextureDesc same = full.grain_texture_desc(destination);
    EXPECT_EQ(same.width, 640u);
    EXPECT_EQ(same.height, 480u);
    EXPECT_EQ(same.pixel_format, compact_float_format(gpuQueue()));

    // The editor's preview of the whole frame at a quarter of its size: grain at full scale.
    FilmGrainKernel preview(gpuQueue(), grainState(2560, 1920), nullptr, nullptr);
    EXPECT_FLOAT_EQ(preview.viewport_scale(640, 480), 4.0f);
    EXPECT_NEAR(preview.blur_radius(640, 480), 1.317f / 4.0f, 1e-3f);
    EXPECT_EQ(preview.grain_texture_desc(destination).width, 2560u);
    EXPECT_EQ(preview.grain_texture_desc(destination).height, 1920u);
    // A quarter of the frame shown at that size is at full scale again.
    preview.set_viewport(
        std::make_shared<ViewPortHolder>(ViewPortHolder::Pair{0.5f, 0.5f}, ViewPortHolder::Pair{0.25f, 0.25f},
                                         ViewPortHolder::Pair{2560, 1920}, ViewPortHolder::Pair{640, 480}));
    EXPECT_FLOAT_EQ(preview.viewport_scale(640, 480), 1.0f);
    EXPECT_EQ(preview.grain_texture_desc(destination).width, 640u);

    // "Positive" film: radius factor 1.2 instead of 1.6.
    State positive = grainState(640, 480);
    positive.grain_options.resolution_type = 1;
    EXPECT_NEAR(FilmGrainKernel(gpuQueue(), positive, nullptr, nullptr).blur_radius(640, 480), 1.317f * 0.75f, 1e-3f);

    // The grain texture never exceeds the device's largest image.
    FilmGrainKernel huge(gpuQueue(), grainState(1e7f, 1e7f), nullptr, nullptr);
    const auto largest = huge.get_max_texture_size(TextureDesc::i2D);
    EXPECT_EQ(huge.grain_texture_desc(destination).width, largest.width);
    EXPECT_EQ(huge.grain_texture_desc(destination).height, largest.height);
}

TEST(FilmGrain, GeneratorParametersFromTheSection) {
    struct Case {
        const char* name;
        std::function<void(states::Grain&)> edit;
        GrainGeneratorParameters expected;
    };
    const Case cases[] = {
        {"defaults", [](states::Grain&) {}, {1, 1.6f, 1.0f, 1, 0.5f, 1.0f}},
        {"size beyond 1.4 is clamped", [](states::Grain& g) { g.scale.value = 48.0f; }, {1, 1.6f, 1.4f, 1, 0.5f, 1.0f}},
        {"size below 0.5 is clamped", [](states::Grain& g) { g.scale.value = 0.2f; }, {1, 1.6f, 0.5f, 1, 0.5f, 1.0f}},
        {"colour amount", [](states::Grain& g) { g.color.value = 30.0f; }, {1, 1.6f, 1.0f, 1, 0.3f, 1.0f}},
        {"without colour each channel has its own noise",
         [](states::Grain& g) { g.is_colored = false; },
         {1, 1.6f, 1.0f, 1, 1.0f, 1.0f}},
        {"a cluster size of 0 is the default",
         [](states::Grain& g) { g.cluster_size = 0.0f; },
         {1, 1.6f, 1.0f, 1, 0.5f, 1.0f}},
    };
    for (const Case& c : cases) {
        states::Grain g;
        c.edit(g);
        const GrainGeneratorParameters p = grain_generator_parameters(g);
        EXPECT_EQ(p.is_clustered, c.expected.is_clustered) << c.name;
        EXPECT_FLOAT_EQ(p.cluster_size, c.expected.cluster_size) << c.name;
        EXPECT_FLOAT_EQ(p.scale, c.expected.scale) << c.name;
        EXPECT_EQ(p.colored, c.expected.colored) << c.name;
        EXPECT_NEAR(p.color, c.expected.color, 1e-6f) << c.name;
        EXPECT_FLOAT_EQ(p.rotation, c.expected.rotation) << c.name;
    }
}

TEST(FilmGrain, RendersDifferAndStayInRange) {
    const auto grey = flatPixels(64, 64, 0.5f, 0.5f, 0.5f);
    const State state = grainState(64, 64);
    const RgbaImage first = filmGrain(state, grey, 64, 64);
    const RgbaImage second = filmGrain(state, grey, 64, 64);
    EXPECT_GT(sumOfDifferences(first, second), 1.0) << "every render draws new grain";
    for (std::size_t i = 0; i < first.pixels.size(); ++i) {
        ASSERT_GE(first.pixels[i], 0.0f);
        ASSERT_LE(first.pixels[i], 1.0f);
        if (i % 4 == 3) {
            ASSERT_EQ(first.pixels[i], 1.0f) << "opaque input stays opaque";
        }
    }
    EXPECT_GT(deviationOf(channelValues(first, 0)), 0.005);
}

TEST(FilmGrain, ColourAmountMixesIndependentChannelNoise) {
    const auto grey = flatPixels(96, 96, 0.5f, 0.5f, 0.5f);
    State mono = grainState(96, 96);
    mono.grain_options.color.value = 0.0f;
    const RgbaImage m = filmGrain(mono, grey, 96, 96);
    for (std::size_t i = 0; i < m.pixels.size(); i += 4) {
        ASSERT_EQ(m.pixels[i], m.pixels[i + 1]);
        ASSERT_EQ(m.pixels[i], m.pixels[i + 2]);
    }
    // Half colour: green is half its own noise, half red's (correlation about 0.7).
    const RgbaImage half = filmGrain(grainState(96, 96), grey, 96, 96);
    const double rg = correlationOf(channelValues(half, 0, 2), channelValues(half, 1, 2));
    EXPECT_GT(rg, 0.4);
    EXPECT_LT(rg, 0.95);
    // Without colour every channel has noise of its own.
    State independent = grainState(96, 96);
    independent.grain_options.is_colored = false;
    const RgbaImage i = filmGrain(independent, grey, 96, 96);
    EXPECT_LT(std::fabs(correlationOf(channelValues(i, 0, 2), channelValues(i, 2, 2))), 0.3);
}

TEST(FilmGrain, TonesAndMidtonesShapeTheGrain) {
    const int size = 256;
    const auto renderAt = [&](float level, float midtones) {
        State s = grainState(size, size);
        s.grain_options.midtones.value = midtones;
        return filmGrain(s, flatPixels(size, size, level, level, level), size, size);
    };
    const auto deviationAt = [&](float level, float midtones) {
        return deviationOf(channelValues(renderAt(level, midtones), 0, 2));
    };
    // On a 0.5 grey the midtone band has its full weight: its level goes from 0.2 at Midtones 0 to 1
    // at 100, five times as much grain; the tails of the shadow and highlight bands (e^-3.125 of their
    // weight) add the same small share to both, so the whole grows 3.93 times.
    const GrainSpread low = grainSpread(renderAt(0.5f, 0.0f));
    const GrainSpread high = grainSpread(renderAt(0.5f, 100.0f));
    states::Grain atLow, atHigh;
    atLow.midtones.value = 0.0f;
    atHigh.midtones.value = 100.0f;
    const double expected = grainGain(0.5, atHigh) / grainGain(0.5, atLow);
    EXPECT_NEAR(expected, 3.93, 0.005);
    EXPECT_NEAR(high.deviation / low.deviation, expected, ratioTolerance(expected, low, high));
    // Deep shadows carry less grain than midtones.
    EXPECT_LT(deviationAt(0.05f, 75.0f), 0.5 * deviationAt(0.5f, 75.0f));
}

TEST(FilmGrain, TheLevelFollowsTheAmountAndAMidGreyKeepsItsMean) {
    const int size = 256;
    // Renders of the mean each on a noise tile of its own (the kept tiles let go before each), so
    // that the tiles' own means average out too: eight make the error small enough that grain
    // values 0.01 off 0.5 fail at every amount.
    constexpr int kRendersOfTheMean = 8;
    const auto grey = flatPixels(size, size, 0.5f, 0.5f, 0.5f);
    const auto render = [&](const states::Grain& grain) {
        State s = grainState(size, size);
        s.grain_options.amount = grain.amount;
        return grainSpread(filmGrain(s, grey, size, size));
    };
    const states::Grain defaults;
    const GrainSpread reference = render(defaults);
    for (const float amount : {0.0f, 50.0f, 100.0f}) {
        SCOPED_TRACE(::testing::Message() << "amount " << amount);
        states::Grain grain;
        grain.amount.value = amount;
        const GrainSpread spread = render(grain);
        // The grain's strength scales with level(amount) against level(20) = 0.3408.
        const double expected = grainGain(0.5, grain) / grainGain(0.5, defaults);
        EXPECT_NEAR(spread.deviation / reference.deviation, expected, ratioTolerance(expected, spread, reference));
        // Grain adds no brightness: the mean stays where grain spread evenly around 0.5 leaves the
        // grey, within 0.0032 of 0.5 at amount 100 (the highlight band's blend darkens it that
        // little). Five standard errors: the error is itself estimated from the renders.
        double means = 0.0, deviations = 0.0, errorSquares = 0.0;
        for (int n = 0; n < kRendersOfTheMean; ++n) {
            release_noise_tiles();
            const GrainSpread drawn = render(grain);
            means += drawn.mean;
            deviations += drawn.deviation;
            errorSquares += drawn.meanError * drawn.meanError;
        }
        const double meanError = std::sqrt(errorSquares) / kRendersOfTheMean;
        EXPECT_NEAR(means / kRendersOfTheMean, grainedMean(0.5, grain, deviations / kRendersOfTheMean),
                    5.0 * meanError);
        EXPECT_NEAR(grainedGrey(0.5, 0.5, grain), 0.5, 0.0035);
    }
}

TEST(FilmGrain, GrainIsClumpedAndGrowsWithSize) {
    const int size = 160;
    const auto grey = flatPixels(size, size, 0.5f, 0.5f, 0.5f);
    const auto lengthAt = [&](float scale) {
        State s = grainState(size, size);
        s.grain_options.scale.value = scale;
        return correlationLength(filmGrain(s, grey, size, size), 0, 0.5, 20, 2);
    };
    const int smallest = lengthAt(1.0f);
    const int largest = lengthAt(48.0f);
    EXPECT_GE(smallest, 2) << "neighbouring pixels share grain: not per-pixel noise";
    EXPECT_GT(largest, smallest + 1);
}

TEST(FilmGrain, OverscanMaskScalesTheGrain) {
    const int size = 64;
    const auto grey = flatPixels(size, size, 0.5f, 0.5f, 0.5f);
    // Left half 0: no random grain survives there, so two renders agree on it.
    std::vector<float> halves = flatPixels(size, size, 1.0f, 1.0f, 1.0f);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size / 2; ++x)
            for (int c = 0; c < 3; ++c)
                halves[(static_cast<std::size_t>(y) * size + x) * 4 + c] = 0.0f;
    const auto mask = upload(halves, size, size);
    const auto masked = [&](const std::shared_ptr<TextureHolder>& m) {
        return filmGrain(grainState(size, size), grey, size, size, [&](FilmGrainKernel& k) { k.set_overscan_mask(m); });
    };
    const RgbaImage a = masked(mask);
    const RgbaImage b = masked(mask);
    double left = 0.0, right = 0.0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            for (int c = 0; c < 3; ++c)
                (x < size / 2 ? left : right) += std::fabs(a.at(x, y, c) - b.at(x, y, c));
    EXPECT_EQ(left, 0.0);
    EXPECT_GT(right, 1.0);

    // A 1 x 1 mask is no mask: the grain keeps its strength.
    const RgbaImage none = filmGrain(grainState(size, size), grey, size, size);
    const RgbaImage single = masked(upload({0.0f, 0.0f, 0.0f, 1.0f}, 1, 1));
    const double ratio = deviationOf(channelValues(single, 0, 2)) / deviationOf(channelValues(none, 0, 2));
    EXPECT_GT(ratio, 0.7);
    EXPECT_LT(ratio, 1.4);
}

// The grain texture shows the noise tile in 64 x 64 blocks. Over a flat grey no statistic taken
// by position within a block may stand out from those of the block's interior: hard block edges
// made the step between neighbours 5.9 % smaller across each edge and 4.5 % larger just before.
TEST(FilmGrain, NoStatisticStandsOutByPositionWithinTheNoiseBlocks) {
    constexpr int size = 1024;
    constexpr int block = 64;
    const auto grey = flatPixels(size, size, 0.5f, 0.5f, 0.5f);
    struct Case {
        float rotation; // the turn of the noise coordinates per texel
        double share;   // the share of the interior's value the steps and the level may differ by
    };
    // The section's turn, and none: a smooth field, whose neighbouring texels are alike inside a
    // block and were unrelated across its edge (with hard edges, steps 7-9 % larger there and the
    // level 16 % off). Where two smooth fields cross, their sum is nearer a normal distribution than
    // each: the mean step grows by up to 4 %. Over 30 runs without a fault no position of the
    // turned field stood 1.8 % off, none of the smooth one 4 %: five deviations of a quiet interior
    // alone were 1.3 % and failed one run in sixty.
    for (const Case c : {Case{1.0f, 0.03}, Case{0.0f, 0.055}}) {
    SCOPED_TRACE(testing::Message() << "rotation " << c.rotation);
    State state = grainState(size, size);
    state.grain_options.rotation = c.rotation;
    // By position within a block (0 … 63): the mean step to the right-hand and to the lower
    // neighbour, and the mean of the values and of their squares (the grain's level).
    std::vector<double> across(block), down(block), sum(block), squares(block);
    std::vector<long> pairs(block), values(block);
    for (int render = 0; render < 4; ++render) {
        const RgbaImage out = filmGrain(state, grey, size, size);
        // Two texels of margin: the resampler's 3 x 3 mean clamps at the image's edge.
        for (int y = 2; y < size - 3; ++y)
            for (int x = 2; x < size - 3; ++x) {
                const double v = out.at(x, y, 1);
                across[x % block] += std::fabs(out.at(x + 1, y, 1) - v);
                down[y % block] += std::fabs(out.at(x, y + 1, 1) - v);
                ++pairs[x % block];
                sum[x % block] += v;
                squares[x % block] += v * v;
                ++values[x % block];
            }
    }
    std::vector<double> level(block), mean(block);
    for (int p = 0; p < block; ++p) {
        across[p] /= static_cast<double>(pairs[p]);
        down[p] /= static_cast<double>(pairs[p]); // as many rows per position as columns
        mean[p] = sum[p] / static_cast<double>(values[p]);
        level[p] = std::sqrt(squares[p] / static_cast<double>(values[p]) - mean[p] * mean[p]);
    }
    // The interior: positions 16 … 47, where no edge's crossing reaches. Each position's value is
    // a mean over some 16,000 texels: within five of the interior's standard deviations of the
    // interior's mean, none stands out.
    const auto interior = [](const std::vector<double>& statistic) {
        const std::vector<double> inside(statistic.begin() + 16, statistic.begin() + 48);
        return std::pair{meanOf(inside), deviationOf(inside)};
    };
    // The mean by position varies by a tenth of a percent between runs (each run draws new block
    // placements) and now and then past five deviations of a quiet interior; a seam one could see
    // on a flat grey is a step of 1/255 (0.4 %): half of that still stands out.
    struct Statistic {
        const char* name;
        const std::vector<double>& values;
        double visible; // a share of the interior's value that stands out whatever the spread
    };
    for (const Statistic& s : {Statistic{"step to the right", across, c.share}, Statistic{"step downwards", down, c.share},
                               Statistic{"level", level, c.share}, Statistic{"mean", mean, 0.002}}) {
        const auto [centre, spread] = interior(s.values);
        const double tolerance = std::max(5.0 * spread, s.visible * centre);
        for (int p = 0; p < block; ++p)
            EXPECT_NEAR(s.values[p], centre, tolerance) << s.name << " at position " << p << " of " << block;
    }
    // Mid-grey keeps its mean.
    EXPECT_NEAR(meanOf(mean), 0.5, 0.01);
    }
}

// The resampler lays the grain over runs of pixels of a row as vectors, picking the grain's
// three-column sums per run. Against the per-pixel formula computed here: each pixel's 3 x 3 mean
// of the grain texels around q = trunc(x / (W - 1) * grain width / magnification) (likewise for
// rows), clamped to the grain's edges, laid over the pixel in the three tone bands and mixed half
// and half with it. The cases reach every road of a run: grain as dense as the pixels, sparser
// (an export whose canvas is smaller than the image) and four times denser (a reduced preview),
// a magnified grain, runs at the grain's left and right edges (one whose vector of columns would
// reach one past the row), the last partial run of a width
// that is no multiple of the run, a one-pixel-wide image, the gate mask and translucent pixels.
TEST(FilmGrain, ResamplerRunsFollowThePerPixelFormula) {
    struct Case {
        const char* name;
        int width, height, grainWidth, grainHeight;
        float magnification;
        bool masked;
        bool translucent;
    };
    const Case cases[] = {
        {"grain as dense as the pixels, last run of five", 37, 5, 37, 5, 1.0f, false, false},
        {"sparser grain, runs inside and at both edges", 53, 7, 45, 6, 1.0f, false, false},
        // The second run's first column is 15 of 29: its sixteen columns from 14 reach one past the row.
        {"a run starting 14 columns before the grain's right edge", 31, 3, 29, 3, 1.0f, false, false},
        {"four times denser grain", 21, 4, 84, 16, 1.0f, false, false},
        {"magnified grain over two full runs", 32, 3, 32, 3, 1.7f, false, false},
        {"gate mask and translucent pixels", 50, 4, 50, 4, 1.0f, true, true},
        {"one pixel wide", 1, 3, 1, 3, 1.0f, false, false},
    };
    const double Y[3] = {0.2125, 0.7154, 0.0721};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(17);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        // Colours across the tone bands, a few slightly negative (outside the gamut).
        const auto image = pixelsOf(c.width, c.height, [&](std::uint64_t, std::uint64_t) {
            const float base = unit(random);
            const auto channel = [&] { return std::clamp(base + 0.3f * (unit(random) - 0.5f), -0.05f, 1.0f); };
            return Rgba{channel(), channel(), channel(), c.translucent ? 0.2f + 0.8f * unit(random) : 1.0f};
        });
        const auto grain = pixelsOf(c.grainWidth, c.grainHeight, [&](std::uint64_t, std::uint64_t) {
            return Rgba{unit(random), unit(random), unit(random), 1.0f};
        });
        const auto mask = pixelsOf(c.width, c.height, [&](std::uint64_t, std::uint64_t) {
            return Rgba{unit(random), unit(random), unit(random), 1.0f};
        });

        State state = grainState(static_cast<float>(c.width), static_cast<float>(c.height));
        states::Grain& g = state.grain_options;
        g.scale = {1.0f, 0.0f, 1.0f, 0.0f, c.magnification};
        g.amount.value = 80.0f;
        g.shadows.value = 70.0f;
        g.highlights.value = 90.0f;
        auto destination = blankTexture(c.width, c.height);
        impl::FilmGrainKernelImpl(gpuQueue(), state, upload(image, c.width, c.height), destination,
                                  upload(grain, c.grainWidth, c.grainHeight),
                                  c.masked ? upload(mask, c.width, c.height) : nullptr, true)
            .process();
        const std::vector<float> out = download(destination);

        const double amount = grainLevel(g.amount.value);
        const double shadows = grainLevel(g.shadows.value);
        const double midtones = grainLevel(g.midtones.value);
        const double highlights = grainLevel(g.highlights.value);
        // The grain texel of a pixel coordinate; near a texel boundary rounding may take either.
        const auto texels = [&](int v, int size, int grainSize) {
            const double q = static_cast<double>(v) / std::max(size - 1, 1) * grainSize / c.magnification;
            const int below = static_cast<int>(q);
            std::vector<int> candidates{below};
            if (q - below < 1e-4 && below > 0) candidates.push_back(below - 1);
            if (below + 1 - q < 1e-4) candidates.push_back(below + 1);
            return candidates;
        };
        const auto pixel = [&](int x, int y, int qx, int qy) {
            const Rgba in = pixelAt(image, c.width, x, y);
            std::array<double, 3> grainMean{};
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const Rgba t = pixelAt(grain, c.grainWidth, std::clamp(qx + dx, 0, c.grainWidth - 1),
                                           std::clamp(qy + dy, 0, c.grainHeight - 1));
                    for (int k = 0; k < 3; ++k) grainMean[k] += t[k] / 9.0;
                }
            double highlightMask = 1.0;
            if (c.masked) {
                const Rgba m = pixelAt(mask, c.width, x, y);
                highlightMask = 0.0;
                for (int k = 0; k < 3; ++k) {
                    grainMean[k] *= m[k];
                    highlightMask += Y[k] * m[k];
                }
            }
            const double luma = Y[0] * in[0] + Y[1] * in[1] + Y[2] * in[2];
            const auto bell = [&](double centre) { return std::exp(-0.5 * std::pow((luma - centre) / 0.2, 2.0)); };
            const double alpha = 0.5 + in[3] * 0.5;
            Rgba expected{};
            for (int k = 0; k < 3; ++k) {
                double v = in[k];
                v += (overlay(std::pow(std::max(v, 0.0), 0.8), grainMean[k]) - v) * 2.0 * shadows * amount * bell(0.0);
                v += (overlay(v, grainMean[k]) - v) * midtones * amount * bell(0.5);
                v += (overlay(v - 0.2, grainMean[k]) - v) * 2.0 * highlights * highlightMask * amount * bell(1.0);
                expected[k] = static_cast<float>(std::clamp((v * 0.5 + in[k] * in[3] * 0.5) / alpha, 0.0, 1.0));
            }
            expected[3] = static_cast<float>(std::clamp(alpha, 0.0, 1.0));
            return expected;
        };
        int mismatches = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const Rgba got = pixelAt(out, c.width, x, y);
                double best = std::numeric_limits<double>::infinity();
                for (const int qx : texels(x, c.width, c.grainWidth))
                    for (const int qy : texels(y, c.height, c.grainHeight)) {
                        const Rgba expected = pixel(x, y, qx, qy);
                        double worst = 0.0;
                        for (int k = 0; k < 4; ++k) worst = std::max(worst, std::fabs(double(got[k]) - expected[k]));
                        best = std::min(best, worst);
                    }
                if (best > 2e-4 && ++mismatches <= 5)
                    ADD_FAILURE() << "pixel " << x << ", " << y << " is " << best << " off the formula";
            }
        EXPECT_EQ(mismatches, 0);
    }
}

// A preview much smaller than its grain reads three grain texels per pixel along each axis: a
// grain texture of just those columns, rows or both (made by the generator for that resampler)
// gives the picture the whole grain gives, with the blocks' placements fixed. Cases: magnification
// 1 and 2.5 (the resampler reads the grain's first texels only), one pixel row, grain sizes that
// are no multiple of the preview's, seams crossed in both directions.
TEST(FilmGrain, APreviewFromTheGrainTexelsItReadsEqualsOneFromTheWholeGrain) {
    struct Case {
        const char* name;
        int width, height, grainWidth, grainHeight;
        float magnification;
    };
    const Case cases[] = {
        {"eight grain texels a pixel", 40, 27, 320, 217, 1.0f},
        {"magnified grain", 40, 27, 333, 230, 2.5f},
        {"one pixel row", 40, 1, 333, 23, 1.0f},
        {"a little denser than three texels", 37, 30, 120, 95, 1.3f},
    };
    const GrainResampling ways[] = {{true, false}, {false, true}, {true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(23);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        const auto image = pixelsOf(c.width, c.height, [&](std::uint64_t x, std::uint64_t y) {
            const float v = static_cast<float>(x + y) / static_cast<float>(c.width + c.height);
            return Rgba{v, 0.5f * v + 0.3f * unit(random), 1.0f - v, 1.0f};
        });
        State state = grainState(static_cast<float>(c.grainWidth), static_cast<float>(c.grainHeight));
        state.grain_options.scale = {1.0f, 0.0f, 1.0f, 0.0f, c.magnification};
        state.grain_options.amount.value = 90.0f;
        const std::uint64_t columns = grain_resampled_texels(c.grainWidth, c.width);
        const std::uint64_t rows = grain_resampled_texels(c.grainHeight, c.height);
        ASSERT_GT(columns, 0u);
        ASSERT_GT(rows, 0u);
        const auto laid = [&](GrainResampling way) {
            auto grain = blankTexture(way.columns ? columns : c.grainWidth, way.rows ? rows : c.grainHeight);
            FilmGrainGenerator generator(gpuQueue(), grain_generator_parameters(state.grain_options),
                                         upload(image, c.width, c.height), grain, true);
            generator.set_timer(0.625f);
            generator.set_resampled({c.grainWidth, c.grainHeight, way.columns ? c.width : 0, way.rows ? c.height : 0,
                                     grain_magnification(state.grain_options)});
            generator.process();
            auto destination = upload(image, c.width, c.height);
            impl::FilmGrainKernelImpl resampler(gpuQueue(), state, destination, destination, grain, nullptr, true);
            resampler.set_resampling(way);
            resampler.process();
            return download(destination);
        };
        const std::vector<float> whole = laid({});
        // The grain shows at all: the picture is not the image itself.
        double grained = 0.0;
        for (std::size_t i = 0; i < whole.size(); ++i) grained = std::max(grained, std::abs(double(whole[i]) - image[i]));
        EXPECT_GT(grained, 0.01);
        for (const GrainResampling way : ways) {
            SCOPED_TRACE(way.columns && way.rows ? "columns and rows" : way.columns ? "columns" : "rows");
            const std::vector<float> part = laid(way);
            ASSERT_EQ(whole.size(), part.size());
            double largest = 0.0;
            for (std::size_t i = 0; i < whole.size(); ++i) largest = std::max(largest, std::abs(double(whole[i]) - part[i]));
            EXPECT_LE(largest, 1e-5);
        }
    }
}

// A frame's grain made and laid in bands of rows (a few rows a band here) is the grain of one
// texture, texel for texel: each band's rows read their grain rows at their place in the whole
// grain, all bands show one draw of the blocks, and where the stage runs in place on its source a
// band's grain is made before the rows it reads are laid over. Cases: the grain at the image's
// size, magnified or shrunk, a canvas twice the image's (grain made from a smaller source), and
// canvases five and six times the image's (a preview: the texture holds three grain rows a row,
// and at six times three grain columns a column). Bands of three to five rows, where a band's
// margins are most of its grain, in sizes where the device places a band's first or last row one
// grain row off the host's reckoning, and in place where the band above reads the first row of
// the band below it or a band's grain reads a source row above the rows its grain rows fall on.
TEST(FilmGrain, AFrameLaidInBandsEqualsOneLaidFromTheWholeGrain) {
    struct Case {
        const char* name;
        int width, height;
        float canvas; // times the image's size
        float magnification;
        bool inPlace;
        std::uint64_t bandRows = 21; // a launch's rows, rounded up to its groups' (16), run past a band
    };
    const Case cases[] = {
        {"the image's size, in place", 48, 101, 1.0f, 1.0f, true},
        {"the image's size", 48, 101, 1.0f, 1.0f, false},
        {"a little magnified, in place", 48, 157, 1.0f, 1.02f, true},
        {"magnified, in place", 40, 90, 1.0f, 2.5f, true},
        {"shrunk, in place", 40, 90, 1.0f, 0.8f, true},
        {"a canvas twice the image, in place", 40, 70, 2.0f, 1.3f, true},
        {"a canvas twice the image", 40, 70, 2.0f, 1.0f, false},
        {"a preview, in place", 40, 70, 5.0f, 1.0f, true},
        {"a preview", 40, 70, 5.0f, 1.2f, false},
        {"a preview of three grain columns a column, in place", 40, 70, 6.0f, 1.0f, true},
        {"shrunk, a first row one grain row up", 20, 26, 1.0f, 0.6f, false, 3},
        {"magnified, a last row one grain row down", 20, 51, 1.0f, 1.7f, false, 3},
        {"the image's size, in place, the band above reading this band's first row", 20, 21, 1.0f, 1.0f, true, 5},
        {"shrunk, in place, a canvas one and a half times the image", 16, 21, 1.5f, 0.8f, true, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(31);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        const auto image = pixelsOf(c.width, c.height, [&](std::uint64_t x, std::uint64_t y) {
            const float v = static_cast<float>(x + 2 * y) / static_cast<float>(c.width + 2 * c.height);
            return Rgba{v, 0.5f * v + 0.4f * unit(random), 1.0f - v, 1.0f};
        });
        State state = grainState(c.canvas * static_cast<float>(c.width), c.canvas * static_cast<float>(c.height));
        state.grain_options.scale = {1.0f, 0.0f, 1.0f, 0.0f, c.magnification};
        state.grain_options.amount.value = 90.0f;
        const auto laid = [&](std::uint64_t bandRows) {
            auto source = upload(image, c.width, c.height);
            auto destination = c.inPlace ? source : upload(image, c.width, c.height);
            FilmGrainKernel stage(gpuQueue(), state, source, destination, true);
            stage.set_timer(0.375f);
            stage.set_band_rows(bandRows);
            stage.process();
            return download(destination);
        };
        const std::vector<float> whole = laid(c.height);
        double grained = 0.0;
        for (std::size_t i = 0; i < whole.size(); ++i) grained = std::max(grained, std::abs(double(whole[i]) - image[i]));
        EXPECT_GT(grained, 0.01) << "the grain shows";
        const std::vector<float> banded = laid(c.bandRows);
        ASSERT_EQ(whole.size(), banded.size());
        std::size_t differing = 0;
        for (std::size_t i = 0; i < whole.size(); ++i) differing += whole[i] != banded[i] ? 1 : 0;
        EXPECT_EQ(differing, 0u);
    }
}

// A canvas's preview of a large image (a 24 MP frame fitted to the canvas: some five grain texels a
// pixel) makes its grain texture in bands of a bounded size, which lay the picture its whole grain
// would: laid whole, a canvas's grain took more than the rest of its film run, for each of the
// canvas's runs at once. 800 x 500 pixels of a canvas five times larger: a grain texture of 4000
// columns and three rows a row, 6 M texels whole.
TEST(FilmGrain, APreviewsGrainIsMadeInBandsOfBoundedSize) {
    constexpr int kWidth = 800, kHeight = 500;
    const auto image = pixelsOf(kWidth, kHeight, [](std::uint64_t x, std::uint64_t y) {
        const float v = static_cast<float>(x + 2 * y) / static_cast<float>(kWidth + 2 * kHeight);
        return Rgba{v, 0.5f, 1.0f - v, 1.0f};
    });
    State state = grainState(5.0f * kWidth, 5.0f * kHeight);
    state.grain_options.amount.value = 90.0f;
    MemoryPool& pool = MemoryPool::instance();
    std::uint64_t grainTexelBytes = 0, wholeGrainTexels = 0;
    // The picture and the most the pool held meanwhile, over what it held before.
    const auto laid = [&](std::optional<std::uint64_t> bandRows, std::uint64_t& peak) {
        auto source = upload(image, kWidth, kHeight);
        auto destination = upload(std::vector<float>(image.size(), 0.0f), kWidth, kHeight);
        FilmGrainKernel stage(gpuQueue(), state, source, destination, true);
        const TextureDesc grain = stage.grain_texture_desc(destination->get_desc());
        grainTexelBytes = grain.length() / (grain.width * grain.height);
        wholeGrainTexels = grain.width * 3 * kHeight;
        stage.set_timer(0.375f);
        if (bandRows) stage.set_band_rows(*bandRows);
        pool.trim(gpuQueue());
        const std::uint64_t before = pool.stats(gpuQueue()).held_bytes;
        pool.reset_peak(gpuQueue());
        stage.process();
        peak = pool.stats(gpuQueue()).peak_bytes - before;
        return download(destination);
    };
    std::uint64_t wholePeak = 0, bandedPeak = 0;
    const std::vector<float> whole = laid(kHeight, wholePeak);
    const std::vector<float> banded = laid(std::nullopt, bandedPeak);
    ASSERT_GT(wholeGrainTexels, FilmGrainKernel::preview_band_texels) << "the grain would be laid whole";
    const std::uint64_t imageBytes = std::uint64_t{kWidth} * kHeight * 4 * sizeof(float);
    EXPECT_GE(wholePeak, wholeGrainTexels * grainTexelBytes) << "the pool sees the whole grain";
    EXPECT_LE(bandedPeak, FilmGrainKernel::preview_band_texels * grainTexelBytes + 2 * imageBytes);
    double grained = 0.0;
    for (std::size_t i = 0; i < whole.size(); ++i) grained = std::max(grained, std::abs(double(whole[i]) - image[i]));
    EXPECT_GT(grained, 0.01) << "the grain shows";
    ASSERT_EQ(whole.size(), banded.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < whole.size(); ++i) differing += whole[i] != banded[i] ? 1 : 0;
    EXPECT_EQ(differing, 0u);
}

// A frame laid in bands without a timer of the test's own draws its grain once for all its bands:
// the grain's clumps go on across the seams between bands as they do between any two rows. Bands
// drawing their own values would show a seam every band (rows on both sides of it unrelated).
TEST(FilmGrain, BandsOfOneRunShowOneDrawOfTheGrain) {
    constexpr int kWidth = 96, kHeight = 21 * 8, kBandRows = 21;
    const std::vector<float> grey = pixelsOf(kWidth, kHeight, [](std::uint64_t, std::uint64_t) {
        return Rgba{0.5f, 0.5f, 0.5f, 1.0f};
    });
    State state = grainState(kWidth, kHeight);
    state.grain_options.amount.value = 90.0f;
    const RgbaImage laid = runGrain<FilmGrainKernel>(state, grey, kWidth, kHeight,
                                                     [](FilmGrainKernel& stage) { stage.set_band_rows(kBandRows); });
    // The correlation of the grain (green) of row y with row y + 1, over the pairs that straddle a
    // seam and over the others.
    double mean = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) mean += laid.at(x, y, 1) / (double(kWidth) * kHeight);
    const auto grain = [&](int x, int y) { return double(laid.at(x, y, 1)) - mean; };
    const auto correlation = [&](bool seams) {
        double xy = 0, xx = 0, yy = 0;
        for (int y = 0; y + 1 < kHeight; ++y) {
            if (((y + 1) % kBandRows == 0) != seams) continue;
            for (int x = 0; x < kWidth; ++x) {
                xy += grain(x, y) * grain(x, y + 1);
                xx += grain(x, y) * grain(x, y);
                yy += grain(x, y + 1) * grain(x, y + 1);
            }
        }
        return xy / std::sqrt(xx * yy);
    };
    const double within = correlation(false), across = correlation(true);
    ASSERT_GT(within, 0.3) << "the grain is clumped across rows";
    EXPECT_GT(across, within / 2) << "a seam between bands; within a band " << within;
}

// The order of a frame's bands: each band's grain made once and before it is laid, and where the
// grain is made from the image it is laid on, before any band that writes the image rows it reads
// is laid; at most a few bands' grain held at once (a 24 MP frame in bands of 175 rows).
TEST(FilmGrain, BandsAreMadeBeforeTheRowsTheyReadAreLaidAndFewAreHeldAtOnce) {
    struct Case {
        const char* name;
        std::uint64_t height, grainHeight;
        float magnification;
        bool inPlace;
        std::size_t mostHeld;
        bool resampledRows = false;
    };
    const Case cases[] = {
        {"the image's size, in place", 4000, 4000, 1.0f, true, 2},
        {"a little magnified, in place", 4000, 4000, 1.02f, true, 2},
        {"magnified, in place", 4000, 4000, 2.5f, true, 2},
        {"shrunk, in place", 4000, 4000, 0.8f, true, 3},
        {"a canvas twice the image, in place", 4000, 8000, 1.0f, true, 3},
        {"apart from the image", 4000, 4000, 1.0f, false, 1},
        {"a preview, in place", 4000, 16000, 1.0f, true, 2, true},
        {"a magnified preview, in place", 4000, 16000, 2.5f, true, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GrainBandPlan plan =
            grain_band_plan(c.height, c.grainHeight, c.height, c.magnification, 175, c.inPlace, c.resampledRows);
        ASSERT_EQ(plan.bands.size(), (c.height + 174) / 175);
        std::vector<int> made(plan.bands.size(), 0), laid(plan.bands.size(), 0);
        std::vector<bool> written(c.height, false);
        std::size_t held = 0, mostHeld = 0;
        for (const GrainBandStep& step : plan.steps) {
            const GrainBand& band = plan.bands[step.band];
            if (step.kind == GrainBandStep::Kind::make) {
                EXPECT_EQ(laid[step.band], 0);
                ++made[step.band];
                mostHeld = std::max(mostHeld, ++held);
                // The image rows the generator reads: the bilinear pair around each grain row the
                // band's rows read (the rows around their centre rows).
                const auto grainRow = [&](std::uint64_t y, std::int64_t step) {
                    return std::uint64_t(std::clamp<std::int64_t>(grain_row_of(y, c.height, c.grainHeight, c.magnification) + step,
                                                                  0, std::int64_t(c.grainHeight) - 1));
                };
                const double scale = double(c.height - 1) / double(c.grainHeight - 1);
                const auto first = static_cast<std::uint64_t>(std::floor(double(grainRow(band.first_row, -1)) * scale));
                const auto last = std::min<std::uint64_t>(
                    c.height - 1,
                    static_cast<std::uint64_t>(std::floor(double(grainRow(band.first_row + band.rows - 1, 1)) * scale)) + 1);
                for (std::uint64_t row = first; c.inPlace && row <= last; ++row) {
                    EXPECT_FALSE(written[row]) << "row " << row;
                }
            } else {
                EXPECT_EQ(made[step.band], 1);
                ++laid[step.band];
                --held;
                for (std::uint64_t row = band.first_row; row < band.first_row + band.rows; ++row) written[row] = true;
                // The rows the resampler reads lie in the band's grain.
                if (c.resampledRows) {
                    EXPECT_EQ(band.grain_first_row, 3 * band.first_row);
                    EXPECT_EQ(band.grain_rows, 3 * band.rows);
                    continue;
                }
                EXPECT_LE(band.grain_first_row,
                          std::uint64_t(std::max<std::int64_t>(
                              0, grain_row_of(band.first_row, c.height, c.grainHeight, c.magnification) - 1)));
                EXPECT_GE(band.grain_first_row + band.grain_rows,
                          std::min<std::uint64_t>(
                              c.grainHeight,
                              grain_row_of(band.first_row + band.rows - 1, c.height, c.grainHeight, c.magnification) + 2));
            }
        }
        EXPECT_EQ(std::count(laid.begin(), laid.end(), 1), std::ptrdiff_t(plan.bands.size()));
        EXPECT_LE(mostHeld, c.mostHeld);
    }
}

// The stage itself at a preview much smaller than its canvas, the grain magnified: the grain on
// flat grey varies as much down the picture as across it, in its top and its bottom half alike;
// rows or columns read from the wrong place repeat or stretch it. Cases: a grain sixteen times the
// preview (the stage keeps only the grain rows and columns it reads) and five times (an ordinary
// preview: only the rows), so that the two axes told apart the wrong way round show.
TEST(FilmGrain, APreviewMuchSmallerThanTheCanvasHasGrainAlikeInBothDirections) {
    constexpr int kWidth = 96, kHeight = 64;
    for (const float density : {16.0f, 5.0f}) {
        SCOPED_TRACE(testing::Message() << "grain " << density << " times the preview");
        State state = grainState(density * kWidth, density * kHeight);
        state.grain_options.amount.value = 100.0f;
        state.grain_options.scale = {1.0f, 0.0f, 1.0f, 0.0f, 2.5f}; // magnified: the resampler reads the first rows
        const RgbaImage out = filmGrain(state, flatPixels(kWidth, kHeight, 0.5f, 0.5f, 0.5f), kWidth, kHeight);
        const auto green = [&](int x, int y) { return double(out.pixels[(std::size_t(y) * kWidth + x) * 4 + 1]); };
        for (const int top : {0, kHeight / 2}) {
            SCOPED_TRACE(top == 0 ? "top half" : "bottom half");
            double across = 0.0, down = 0.0;
            for (int y = top; y < top + kHeight / 2 - 1; ++y)
                for (int x = 0; x < kWidth - 1; ++x) {
                    across += std::abs(green(x + 1, y) - green(x, y));
                    down += std::abs(green(x, y + 1) - green(x, y));
                }
            ASSERT_GT(across, 0.0);
            EXPECT_GT(down / across, 0.8);
            EXPECT_LT(down / across, 1.25);
        }
    }
}

// The generator takes each run of texels of a row as vectors of one channel: the noise fields by
// lane, the image's luma at grain size, the colour mix and the write. With its blocks' placements
// fixed, a black image gives the luma-dark field and a white one the luma-bright field, and with
// the colour amount at 1 the green and blue fields appear; any other image must give, texel by
// texel, the dark and bright fields mixed by its luma, and green and blue mixed in by the colour
// amount. Cases: an image of the grain's size (runs read as vectors) and a larger one (sampled
// bilinearly per texel), both with a last run of five texels.
TEST(FilmGrain, GeneratorRunsMixTheFieldsByEachTexelsLuma) {
    struct Case {
        const char* name;
        int width, height, imageWidth, imageHeight;
    };
    const Case cases[] = {
        {"image of the grain's size", 37, 3, 37, 3},
        {"larger image, sampled bilinearly", 37, 3, 45, 4},
    };
    const double Y[3] = {0.2125, 0.7154, 0.0721};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(5);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        const auto image = pixelsOf(c.imageWidth, c.imageHeight, [&](std::uint64_t, std::uint64_t) {
            return Rgba{unit(random), unit(random), unit(random), 1.0f};
        });
        const auto generate = [&](const std::vector<float>& source, float color) {
            GrainGeneratorParameters parameters = grain_generator_parameters(states::Grain{});
            parameters.color = color;
            auto grain = blankTexture(c.width, c.height);
            FilmGrainGenerator generator(gpuQueue(), parameters, upload(source, c.imageWidth, c.imageHeight), grain,
                                         true);
            generator.set_timer(0.375f);
            generator.process();
            return download(grain);
        };
        const auto flat = [&](float v) { return flatPixels(c.imageWidth, c.imageHeight, v, v, v); };
        const std::vector<float> dark = generate(flat(0.0f), 1.0f);
        const std::vector<float> bright = generate(flat(1.0f), 1.0f);
        const float color = 0.3f;
        const std::vector<float> mixed = generate(image, color);

        // The image's luma at grain texel (x, y): the texel itself, or the bilinear filter at
        // x / (w - 1) * (image width - 1) - 0.1 (likewise for rows) over edge-clamped texels.
        const auto luma = [&](int x, int y) {
            const auto at = [&](int u, int v) {
                const Rgba p = pixelAt(image, c.imageWidth, std::clamp(u, 0, c.imageWidth - 1),
                                       std::clamp(v, 0, c.imageHeight - 1));
                return Y[0] * p[0] + Y[1] * p[1] + Y[2] * p[2];
            };
            if (c.imageWidth == c.width && c.imageHeight == c.height) return at(x, y);
            const double px = static_cast<double>(x) / (c.width - 1) * (c.imageWidth - 1) - 0.1;
            const double py = static_cast<double>(y) / (c.height - 1) * (c.imageHeight - 1) - 0.1;
            const int i = static_cast<int>(std::floor(px));
            const int j = static_cast<int>(std::floor(py));
            const double fx = px - i, fy = py - j;
            const double top = at(i, j) + (at(i + 1, j) - at(i, j)) * fx;
            const double bottom = at(i, j + 1) + (at(i + 1, j + 1) - at(i, j + 1)) * fx;
            return top + (bottom - top) * fy;
        };
        int mismatches = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const Rgba d = pixelAt(dark, c.width, x, y);
                const Rgba b = pixelAt(bright, c.width, x, y);
                const Rgba got = pixelAt(mixed, c.width, x, y);
                const double red = d[0] + (b[0] - d[0]) * luma(x, y);
                // The fields with the colour amount at 1 (green and blue alike over black and white).
                const double expected[4] = {red, red + (d[1] - red) * color, red + (d[2] - red) * color, 1.0};
                double worst = 0.0;
                for (int k = 0; k < 4; ++k) worst = std::max(worst, std::fabs(got[k] - expected[k]));
                if (worst > 1e-4 && ++mismatches <= 5)
                    ADD_FAILURE() << "texel " << x << ", " << y << " is " << worst << " off";
            }
        EXPECT_EQ(mismatches, 0);
        // The fields differ: the comparison is not of equal values.
        EXPECT_GT(std::fabs(dark[0] - bright[0]) + std::fabs(dark[4] - bright[4]), 1e-3);
    }
}

TEST(ScanGrain, WorkedParameters) {
    // The noise keeps its size relative to a 1920 x 1080 frame.
    ScanGrainKernel scan(gpuQueue(), grainState(5200, 3100), nullptr, nullptr);
    EXPECT_FLOAT_EQ(scan.noise_scale(1920, 1080), 2.4f);
    EXPECT_FLOAT_EQ(scan.noise_scale(3840, 2160), 4.8f);
    // 4.075 / max(5200 / 1920, 3100 / 1080) * 1.87 * level(20).
    EXPECT_NEAR(scan.blur_radius(1920, 1080), 0.90476f, 1e-4f);
}

TEST(ScanGrain, NoiseFollowsItsControls) {
    const int size = 96;
    const auto grey = flatPixels(size, size, 0.5f, 0.5f, 0.5f, 0.3f);
    const State state = grainState(size, size);
    const RgbaImage first = scanGrain(state, grey, size, size);
    const RgbaImage second = scanGrain(state, grey, size, size);
    EXPECT_GT(sumOfDifferences(first, second), 1.0) << "every launch draws new noise";
    for (std::size_t i = 3; i < first.pixels.size(); i += 4)
        ASSERT_EQ(first.pixels[i], 1.0f) << "alpha forced to 1";

    // Amount 0 still leaves noise (level 0.1 after halving), less than amount 100.
    State none = state;
    none.grain_options.amount.value = 0.0f;
    State full = state;
    full.grain_options.amount.value = 100.0f;
    const double weak = deviationOf(channelValues(scanGrain(none, grey, size, size), 0));
    const double strong = deviationOf(channelValues(scanGrain(full, grey, size, size), 0));
    EXPECT_GT(weak, 0.002);
    EXPECT_GT(strong, 2.0 * weak);

    State mono = state;
    mono.grain_options.color.value = 0.0f;
    const RgbaImage m = scanGrain(mono, grey, size, size);
    for (std::size_t i = 0; i < m.pixels.size(); i += 4)
        ASSERT_EQ(m.pixels[i], m.pixels[i + 2]);
}

TEST(ScanGrain, TheBlurRunsEvenAtRadiusZero) {
    // norm(scale) 0 makes the radius 0: the image still reaches the destination (left black by
    // the fixture) through the blur.
    State state = grainState(64, 64);
    state.grain_options.scale = {0.0f, 0.0f, 48.0f, 1.0f, 2.5f};
    ScanGrainKernel probe(gpuQueue(), state, nullptr, nullptr);
    ASSERT_EQ(probe.blur_radius(64, 64), 0.0f);
    const RgbaImage out = scanGrain(state, flatPixels(64, 64, 0.6f, 0.6f, 0.6f), 64, 64);
    EXPECT_NEAR(meanOf(channelValues(out, 1)), 0.6, 0.05);
}

// Sizes from saved documents and degenerate images never give a non-finite pixel or an error.
TEST(GrainStages, DegenerateSizesGiveFiniteResults) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    const std::pair<int, int> images[] = {{1, 1}, {1, 64}, {64, 1}, {16, 16}};
    // An infinite canvas asks for the device's largest grain texture: only its size is checked.
    for (const auto& [cw, ch] : {std::pair{0.0f, 0.0f}, {nan, nan}, {-3.0f, 5.0f}, {infinity, 100.0f}})
        for (const auto& [w, h] : images) {
            SCOPED_TRACE(testing::Message() << "canvas " << cw << " x " << ch << ", image " << w << " x " << h);
            const State state = grainState(cw, ch);
            FilmGrainKernel probe(gpuQueue(), state, nullptr, nullptr);
            TextureDesc desc;
            desc.width = w;
            desc.height = h;
            const TextureDesc grain = probe.grain_texture_desc(desc);
            EXPECT_GE(grain.width, 1u);
            EXPECT_GE(grain.height, 1u);
            EXPECT_LE(grain.width, probe.get_max_texture_size(TextureDesc::i2D).width);
            EXPECT_TRUE(std::isfinite(probe.blur_radius(w, h)) && probe.blur_radius(w, h) >= 0.0f);
            if (std::isinf(cw)) continue;
            const auto pixels = randomPixels(w, h, 3);
            EXPECT_TRUE(allFinite(filmGrain(state, pixels, w, h).pixels));
            EXPECT_TRUE(allFinite(scanGrain(state, pixels, w, h).pixels));
        }
}

} // namespace
} // namespace lumivant::test
