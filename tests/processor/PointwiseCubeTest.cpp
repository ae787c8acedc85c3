// A fused run of pure colour stages baked into a cube (PointwiseCubeKernel.h) against the same
// run evaluated directly: the stages' own values at the cube's grid points, close between them,
// the direct result itself outside the cube's domain, and baked again only when the baked
// stages' settings or the textures they bind change; one bake serves every queue of the context,
// and is whole before another queue reads it; the cubes kept stay within their bytes.
#include "FilmFixtures.h"

#include "gpu/QueueContext.h"
#include "gpu/QueueHold.h"
#include "processor/FilmStages.h"
#include "processor/PointwiseCubeCache.h"
#include "processor/PointwiseCubeKernel.h"
#include "processor/PointwiseRunKernel.h"
#include "support/GpuTestEnvironment.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>

namespace lumivant::test {
namespace {

constexpr std::uint64_t kPictureWidth = 61; // not a whole number of strips
constexpr std::uint64_t kPictureHeight = 37;

// The run's stages: white balance, film compression and film expand, none of them neutral.
struct ColourRun {
    std::vector<std::shared_ptr<Kernel>> kernels;
    std::vector<processor::RunMember> slots;

    // With `profile`, the film profile stage (of the state's film profile) runs among them.
    explicit ColourRun(const State& state, bool profile = false) {
        const processor::StageContext context{gpuQueue(), true, {}};
        for (const processor::Stage& row : processor::base_stages()) {
            if (!row.pointwise) continue;
            Kernel* kernel = nullptr;
            if (row.slot == "white balance" || row.slot == "film compression" || row.slot == "film expand" ||
                (profile && row.slot == "film profile")) {
                kernels.push_back(row.create(context, state));
                kernel = kernels.back().get();
            }
            slots.push_back({&row, kernel});
        }
    }
};

State colourState(float temperature) {
    State state;
    state.input.wb.temperature.value = temperature;
    state.input.wb.tint.value = -25.0f;
    state.film_compression.enabled = true;
    state.film_compression.impact.value = 70.0f;
    state.film_compression.range.value = 40.0f;
    state.expand.blacks.value = 5.0f;
    state.expand.whites.value = 95.0f;
    return state;
}

constexpr int kSide = 65;
constexpr std::uint64_t kGridRows = 12;

// The top rows: colours on the cube's grid points (k / (side - 1) per channel), where its lookup
// gives exactly what was baked there. Below: smooth colours over [-0.3, 1.4] on each channel, so
// that some pixels lie outside the cube, opaque but for the bottom rows, whose colours lie inside
// it (the cube stands for opaque pixels only).
std::vector<float> testImage() {
    return pixelsOf(kPictureWidth, kPictureHeight, [](std::uint64_t x, std::uint64_t y) -> Rgba {
        if (y < kGridRows) {
            auto grid = [](std::uint64_t k) { return float(k % kSide) / float(kSide - 1); };
            return {grid(7 * x + y), grid(11 * y + x), grid(3 * x + 5 * y + 17), 1.0f};
        }
        const float u = float(x) / (kPictureWidth - 1), v = float(y) / (kPictureHeight - 1);
        if (y + 6 >= kPictureHeight)
            return {u, 1.0f - v, 0.5f + 0.4f * std::sin(6.0f * u + 4.0f * v), 0.25f + 0.5f * u};
        return {-0.3f + 1.7f * u, -0.3f + 1.7f * v, 0.5f + 0.9f * std::sin(6.0f * u + 4.0f * v), 1.0f};
    });
}

// Cubes on or off, at this test's side, while it lives.
struct CubeSettings {
    bool baked = processor::colour_cubes();
    int side = processor::colour_cube_size();
    explicit CubeSettings(bool bake) {
        processor::set_colour_cubes(bake);
        processor::set_colour_cube_size(kSide);
    }
    ~CubeSettings() {
        processor::set_colour_cubes(baked);
        processor::set_colour_cube_size(side);
    }
};

std::vector<float> runOnce(ColourRun& run, const std::vector<float>& input, bool baked,
                           const void* queue = gpuQueue()) {
    const CubeSettings settings(baked);
    const auto source = upload(input, kPictureWidth, kPictureHeight);
    const auto target = blankTexture(kPictureWidth, kPictureHeight);
    processor::PointwiseRunKernel kernel(queue, true, {});
    kernel.run(run.slots, source, target);
    return download(target);
}

bool insideCube(const float* p) {
    return std::all_of(p, p + 3, [](float c) { return c >= 0.0f && c <= 1.0f; }) && p[3] == 1.0f;
}

// Between grid points the cube interpolates: with this run (a steep highlight roll-off and the
// kinks of the expand stage's clamps) up to two 8-bit steps at 65 points per side; the whole-chain
// cases keep within one (FilmCasesTest.cpp).
constexpr double kBetweenGridPoints = 3.0 / 255.0;

TEST(PointwiseCube, BakedRunMatchesTheStagesInsideAndIsTheStagesOutside) {
    const std::vector<float> input = testImage();
    ColourRun run(colourState(40.0f));
    const std::vector<float> direct = runOnce(run, input, false);
    const std::vector<float> baked = runOnce(run, input, true);
    double atGrid = 0.0, between = 0.0, outside = 0.0, changed = 0.0;
    int outsidePixels = 0;
    for (std::size_t p = 0; p < kPictureWidth * kPictureHeight; ++p) {
        const float* in = &input[p * 4];
        const bool withinCube = insideCube(in);
        double& largest = !withinCube ? outside : p < kGridRows * kPictureWidth ? atGrid : between;
        outsidePixels += withinCube ? 0 : 1;
        for (int c = 0; c < 4; ++c) {
            largest = std::max(largest, double(std::fabs(baked[p * 4 + c] - direct[p * 4 + c])));
            if (c < 3) changed = std::max(changed, double(std::fabs(direct[p * 4 + c] - in[c])));
        }
    }
    EXPECT_GT(changed, 0.05) << "the stages should change the image";
    EXPECT_GT(outsidePixels, 100);
    EXPECT_LE(atGrid, 1e-4) << "at the cube's grid points";
    EXPECT_LE(between, kBetweenGridPoints) << "between the grid points";
    EXPECT_LE(outside, 2e-6) << "outside the cube the stages run";
}

// Between grid points the cube's value is the trilinear mix of what the stages give at the eight
// corners of the colour's grid cell: each pixel lies at its own place inside a cell of its own,
// and each corner image holds one corner of every pixel's cell, run through the stages directly.
TEST(PointwiseCube, BetweenGridPointsTheCubeMixesTheStagesAtTheCellsCorners) {
    ColourRun run(colourState(40.0f));
    struct Place {
        int cell[3];
        float within[3];
    };
    std::vector<Place> places(kPictureWidth * kPictureHeight);
    for (std::size_t p = 0; p < places.size(); ++p)
        for (int c = 0; c < 3; ++c) {
            places[p].cell[c] = int((p * (7 + 5 * c) + 13 * c) % (kSide - 1));
            places[p].within[c] = 0.1f + 0.8f * float((p * (3 + 2 * c) + 5 * c) % 17) / 16.0f;
        }
    auto imageOf = [&](auto colour) {
        std::vector<float> image(places.size() * 4);
        for (std::size_t p = 0; p < places.size(); ++p) {
            for (int c = 0; c < 3; ++c)
                image[p * 4 + c] = colour(places[p], c) / float(kSide - 1);
            image[p * 4 + 3] = 1.0f;
        }
        return image;
    };
    const std::vector<float> baked =
        runOnce(run, imageOf([](const Place& q, int c) { return float(q.cell[c]) + q.within[c]; }), true);
    std::vector<std::vector<float>> corners;
    for (int corner = 0; corner < 8; ++corner)
        corners.push_back(runOnce(
            run, imageOf([corner](const Place& q, int c) { return float(q.cell[c] + ((corner >> c) & 1)); }), false));
    double largest = 0.0;
    for (std::size_t p = 0; p < places.size(); ++p)
        for (int c = 0; c < 4; ++c) {
            double mixed = 0.0;
            for (int corner = 0; corner < 8; ++corner) {
                double weight = 1.0;
                for (int axis = 0; axis < 3; ++axis)
                    weight *= ((corner >> axis) & 1) != 0 ? places[p].within[axis] : 1.0 - places[p].within[axis];
                mixed += weight * corners[corner][p * 4 + c];
            }
            largest = std::max(largest, std::fabs(baked[p * 4 + c] - mixed));
        }
    EXPECT_LE(largest, 1e-4);
}

TEST(PointwiseCube, BakesOnlyWhenTheBakedSettingsChange) {
    processor::release_baked_cubes(); // kept for the process: an earlier run of the test baked these
    const std::vector<float> input = testImage();
    ColourRun first(colourState(12.0f));
    const std::uint64_t before = processor::colour_cube_bakes();
    runOnce(first, input, true);
    EXPECT_EQ(processor::colour_cube_bakes(), before + 1);
    runOnce(first, input, true);
    ColourRun same(colourState(12.0f)); // new kernels, same settings: a render of an unchanged edit
    runOnce(same, input, true);
    EXPECT_EQ(processor::colour_cube_bakes(), before + 1);
    ColourRun moved(colourState(13.0f));
    const std::vector<float> baked = runOnce(moved, input, true);
    EXPECT_EQ(processor::colour_cube_bakes(), before + 2);
    const std::vector<float> direct = runOnce(moved, input, false);
    double largest = 0.0;
    for (std::size_t i = 0; i < baked.size(); ++i) largest = std::max(largest, double(std::fabs(baked[i] - direct[i])));
    EXPECT_LE(largest, kBetweenGridPoints) << "the cube of the new settings";
}

double largestDifference(const std::vector<float>& a, const std::vector<float>& b) {
    double largest = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) largest = std::max(largest, double(std::fabs(a[i] - b[i])));
    return largest;
}

// The canvas's, the whole frame's and the thumbnails' runs take whichever queue is free: a cube
// baked on one queue serves the others of its context.
TEST(PointwiseCube, QueuesOfOneContextShareOneBake) {
    const std::vector<float> input = testImage();
    processor::release_baked_cubes(); // kept for the process: an earlier run of the test baked this one
    ColourRun run(colourState(-31.0f)); // settings no other test bakes
    const void* other = gpuPool().get_default_command_queue();
    ASSERT_NE(other, gpuQueue());
    ASSERT_EQ(queue_context(other), queue_context(gpuQueue()));
    const std::uint64_t before = processor::colour_cube_bakes();
    const std::vector<float> first = runOnce(run, input, true);
    const std::vector<float> second = runOnce(run, input, true, other);
    gpuPool().return_command_queue(other);
    EXPECT_EQ(processor::colour_cube_bakes(), before + 1);
    EXPECT_EQ(largestDifference(first, second), 0.0) << "the other queue reads the whole cube";
}

// A queue the driver is slow to get to: the cube it bakes is kept only once baked, so a run on
// another queue, which reads the kept cube without waiting for that queue, never reads it unwritten.
TEST(PointwiseCube, ARunOnAnotherQueueReadsTheCubeWholeWhileTheBakingQueueIsHeldBack) {
    const std::vector<float> input = testImage();
    ColourRun run(colourState(-37.0f));
    processor::release_baked_cubes(); // baked here, whatever ran before
    // The run kernel at this size has run once, so no launch of it waits for the held one.
    runOnce(run, input, false);
    const void* baking = gpuPool().get_default_command_queue();
    ASSERT_NE(baking, gpuQueue());
    std::vector<float> read;
    {
        const queue_hold::Hold hold(baking);
        const std::uint64_t before = processor::colour_cube_bakes();
        {
            const CubeSettings settings(true);
            const auto target = blankTexture(kPictureWidth, kPictureHeight);
            processor::PointwiseRunKernel bakes(baking, false, {}); // its own run not waited for
            bakes.run(run.slots, upload(input, kPictureWidth, kPictureHeight), target);
        }
        ASSERT_EQ(processor::colour_cube_bakes(), before + 1) << "baked on the held queue";
        read = runOnce(run, input, true);
        EXPECT_EQ(processor::colour_cube_bakes(), before + 1) << "the other queue takes the kept cube";
    }
    gpuPool().return_command_queue(baking);
    EXPECT_EQ(largestDifference(read, runOnce(run, input, true)), 0.0) << "the other queue read the whole cube";
}

// A profile file replaced on disk is loaded anew as other textures: its run bakes anew and shows
// the new profile, though every value its stages bind is as before.
TEST(PointwiseCube, AProfileReplacedOnDiskBakesANewCube) {
    const std::filesystem::path folder = makeTempDir("cube-film-profile");
    const std::filesystem::path profile = folder / "film.xmp";
    std::filesystem::create_directories(folder / "cache");
    const auto dimmed = [](const Rgb3& c) { return Rgb3{c[0] * 0.8f, c[1], c[2] * 0.9f}; };
    writeFilmProfileFile(profile, {dimmed, dimmed, dimmed});
    State state = colourState(-32.0f);
    pointAt(state.film.profile, profile, folder / "cache");
    const std::vector<float> input = testImage();
    ColourRun first(state, true);
    const std::uint64_t before = processor::colour_cube_bakes();
    const std::vector<float> old = runOnce(first, input, true);
    EXPECT_EQ(processor::colour_cube_bakes(), before + 1);

    const auto swapped = [](const Rgb3& c) { return Rgb3{c[2], c[1], c[0]}; };
    writeFilmProfileFile(profile, {swapped, swapped, swapped});
    std::filesystem::last_write_time(profile, std::filesystem::last_write_time(profile) + std::chrono::seconds(2));
    ColourRun replaced(state, true);
    const std::vector<float> baked = runOnce(replaced, input, true);
    EXPECT_EQ(processor::colour_cube_bakes(), before + 2);
    EXPECT_GT(largestDifference(baked, old), 0.05) << "the new profile shows";
    EXPECT_LE(largestDifference(baked, runOnce(replaced, input, false)), kBetweenGridPoints);
}

// Cubes of many settings: those kept stay within their bytes, the last one among them.
TEST(PointwiseCube, CubesKeptStayWithinTheirBytes) {
    const std::vector<float> input = testImage();
    const int cubes = static_cast<int>(processor::baked_cube_byte_limit / (std::uint64_t{kSide} * kSide * kSide * 16)) + 3;
    for (int i = 0; i < cubes; ++i) {
        ColourRun run(colourState(50.0f + float(i)));
        runOnce(run, input, true);
        EXPECT_LE(processor::baked_cube_bytes(), processor::baked_cube_byte_limit) << "after " << i + 1 << " cubes";
    }
    ColourRun last(colourState(50.0f + float(cubes - 1)));
    const std::uint64_t before = processor::colour_cube_bakes();
    runOnce(last, input, true);
    EXPECT_EQ(processor::colour_cube_bakes(), before) << "the cube used last is kept";
}

// A cube used again is the most recently used: the cubes baked after it go before it does (a
// look's cube stays while the thumbnails of other looks bake theirs).
TEST(PointwiseCube, ACubeUsedAgainOutlastsThoseUsedBeforeIt) {
    const std::vector<float> input = testImage();
    const int fitting = static_cast<int>(processor::baked_cube_byte_limit / (std::uint64_t{kSide} * kSide * kSide * 16));
    ASSERT_GE(fitting, 2);
    processor::release_baked_cubes();
    ColourRun used(colourState(20.0f));
    runOnce(used, input, true);
    for (int i = 1; i < fitting; ++i) {
        ColourRun other(colourState(20.0f + 3.0f * float(i)));
        runOnce(other, input, true);
    }
    std::uint64_t before = processor::colour_cube_bakes();
    runOnce(used, input, true);
    ASSERT_EQ(processor::colour_cube_bakes(), before) << "all of them fit";
    ColourRun one_more(colourState(20.0f + 3.0f * float(fitting)));
    runOnce(one_more, input, true);
    before = processor::colour_cube_bakes();
    runOnce(used, input, true);
    EXPECT_EQ(processor::colour_cube_bakes(), before) << "the cube used again is kept";
}

} // namespace
} // namespace lumivant::test
