// Lookup-table identities, inputs and conversions, the stream transform and the histogram.
#include "gpu/CLut.h"
#include "gpu/Histogram.h"
#include "gpu/MemoryHolder.h"
#include "gpu/StreamTransform.h"
#include "TransferCurves.h"
#include "TextureTestUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>

namespace lumivant {
namespace {

using test::Texel;

// Reads one RGBA texel from a downloaded cube of edge n, where x varies fastest, then y, then z.
// For n = 2, texel (1, 0, 1) starts at ((1 * 2 + 0) * 2 + 1) * 4 = 20. Nothing checks the range,
// so the caller keeps x, y and z below n.
Texel texel3d(const std::vector<float>& values, std::uint64_t n, std::uint64_t x, std::uint64_t y, std::uint64_t z) {
    const std::size_t i = ((z * n + y) * n + x) * 4;
    return {values[i], values[i + 1], values[i + 2], values[i + 3]};
}

TEST(CLut, IdentitiesHoldTheirCoordinates) {
    // With two entries per axis the levels are 0 and 1, so the texel at (1, 0, 1) must hold red 1,
    // green 0 and blue 1.
    CLut3DIdentity cube(test::gpuQueue(), {2, TextureDesc::rgba32float});
    std::vector<float> values;
    ASSERT_TRUE(cube.get_texture()->get_contents(values).ok());
    test::expectTexelNear(texel3d(values, 2, 1, 0, 1), {1.0f, 0.0f, 1.0f, 1.0f});
    EXPECT_EQ(cube.get_lut_type(), CLut::lut_3d);
    EXPECT_EQ(cube.get_channels(), 4u);

    // A square table lays its 64 blue slices out as 8 x 8 tiles of 64 x 64 texels, hence 512 on
    // each side.
    CLut2DIdentity square(test::gpuQueue(), {64, TextureDesc::rgba32float});
    ASSERT_EQ(square.get_texture()->get_width(), 512u);
    ASSERT_EQ(square.get_texture()->get_height(), 512u);
    EXPECT_EQ(square.get_lut_size(), 64u);
    const auto image = test::download(square.get_texture());
    // Column 65 is column 1 of the second tile, so red and blue are both one step. The step is
    // 1/64 here, while the line below divides by N - 1.
    test::expectTexelNear(image.at(65, 0), {1.0f / 64.0f, 0.0f, 1.0f / 64.0f, 1.0f});

    // Entry 3 of five starts at float 12 and holds 3 / 4 in each colour, with alpha 1.
    CLut1DIdentity line(test::gpuQueue(), 5);
    EXPECT_EQ(line.get_texture()->get_type(), TextureDesc::i1D);
    ASSERT_TRUE(line.get_texture()->get_contents(values).ok());
    test::expectTexelNear({values[12], values[13], values[14], values[15]}, {0.75f, 0.75f, 0.75f, 1.0f});
}

TEST(CLut, CubeInputIsAlwaysACube) {
    CLutCubeInput input(test::gpuQueue());
    // The data is one flat array of RGBA floats, so an edge of 33 takes 33 * 33 * 33 * 4 of them.
    std::vector<float> data(33 * 33 * 33 * 4, 0.5f);
    ASSERT_TRUE(input.load_from_cube(data, 33).ok());
    EXPECT_EQ(input.get_lut_size(), 33u);
    EXPECT_EQ(input.get_texture()->get_depth(), 33u);
    // An edge of 1 is the smallest cube, a single texel. It must stay a 3D texture and not turn
    // into a flat one.
    ASSERT_TRUE(input.load_from_cube(std::vector<float>(4, 0.0f), 1).ok());
    EXPECT_EQ(input.get_texture()->get_type(), TextureDesc::i3D);
    // An edge of 2 needs 2 * 2 * 2 * 4 = 32 floats. Ten do not fill it, so the load must report an
    // error.
    EXPECT_FALSE(input.load_from_cube(std::vector<float>(10, 0.0f), 2).ok());
}

TEST(CLut, ConversionsBetweenShapesKeepTheIdentity) {
    const auto square = std::make_shared<CLut2DIdentity>(test::gpuQueue(), CLut::Options{16, TextureDesc::rgba32float});
    // No size is given, so the cube takes over the source's 16 entries per axis.
    CLutTransform to_cube(test::gpuQueue(), square, CLut::lut_3d);
    EXPECT_EQ(to_cube.get_lut_size(), 16u);
    EXPECT_EQ(to_cube.get_kernel_name(), "kernel_convert2DLut_to_3DLut");
    std::vector<float> values;
    ASSERT_TRUE(to_cube.get_texture()->get_contents(values).ok());
    // Each cube texel reads the square identity at its own tile and texel: the square's levels
    // are steps of 1/16 (its denominators are N, not N - 1).
    for (auto [x, y, z] : {std::array<std::uint64_t, 3>{0, 0, 0}, {15, 3, 7}, {5, 15, 15}})
        test::expectTexelNear(texel3d(values, 16, x, y, z), {x / 16.0f, y / 16.0f, z / 16.0f, 1.0f}, 1e-3f);

    const auto cube = std::make_shared<CLut3DIdentity>(test::gpuQueue(), CLut::Options{9, TextureDesc::rgba32float});
    // A cube can also be converted to a cube of another size. Texel (4, 2, 0) of the five-entry
    // result stands for 4/4, 2/4 and 0/4.
    CLutTransform resampled(test::gpuQueue(), cube, CLut::lut_3d, 5);
    ASSERT_TRUE(resampled.get_texture()->get_contents(values).ok());
    test::expectTexelNear(texel3d(values, 5, 4, 2, 0), {1.0f, 0.5f, 0.0f, 1.0f}, 1e-3f);

    // The line follows the cube's grey diagonal. The middle one of its three entries starts at
    // float 4 and is grey 0.5.
    CLutTransform to_line(test::gpuQueue(), cube, CLut::lut_1d, 3);
    ASSERT_TRUE(to_line.get_texture()->get_contents(values).ok());
    test::expectTexelNear({values[4], values[5], values[6], values[7]}, {0.5f, 0.5f, 0.5f, 1.0f}, 1e-3f);
}

// A lookup table of any shape holding host values.
struct HostLut : CLut, TextureInput {
    // Type and size are stated by the test, not derived from the texture: the Hald table below has
    // size 4 but is loaded as a 64 x 1 image.
    HostLut(Type type, std::uint64_t size) : TextureInput(test::gpuQueue()), type_(type), size_(size) {}
    // Both overloads name TextureInput explicitly, so that the table hands out the texture its
    // load calls filled. An unqualified call would call itself without end.
    const std::shared_ptr<TextureHolder>& get_texture() const override { return TextureInput::get_texture(); }
    std::shared_ptr<TextureHolder>& get_texture() override { return TextureInput::get_texture(); }
    std::uint64_t get_lut_size() const override { return size_; }
    Type get_lut_type() const override { return type_; }
    Type type_;
    std::uint64_t size_;
};

TEST(CLut, HaldImageIsCopiedIntoACube) {
    // A Hald LUT of N = 4: 64 texels in memory order, here a 64 x 1 line.
    std::vector<float> texels(64 * 4);
    // Every float gets its own value from 0 to 255, so a swapped texel or channel shows. Whole
    // numbers this small are exact in a float, which lets the test compare without a tolerance.
    std::iota(texels.begin(), texels.end(), 0.0f);
    auto hald = std::make_shared<HostLut>(CLut::lut_hald, 4);
    ASSERT_TRUE(hald->load_from_buffer(texels, 64, 1).ok());
    CLutHaldTo3DTransform cube(test::gpuQueue(), hald);
    std::vector<float> values;
    ASSERT_TRUE(cube.get_texture()->get_contents(values).ok());
    EXPECT_EQ(values, texels);
}

// A linear read at normalised u of a line of n entries (texel centres at (i + 0.5) / n; beyond
// the outer centres the mirrored neighbour is the edge texel itself).
float linearRead(const std::function<float(int)>& entry, int n, float u) {
    // Shifts u to a scale on which entry i sits at i. For n = 8 and u = 0.25, t is 1.5, so the
    // result is half of entry 1 and half of entry 2.
    const float t = u * static_cast<float>(n) - 0.5f;
    const float i0 = std::floor(t);
    const float a = t - i0;
    // At u = 0, t is -0.5 and the two neighbours are -1 and 0. Clamping makes both entry 0, so the
    // read gives the edge value unmixed.
    const auto at = [&](float i) { return entry(std::clamp(static_cast<int>(i), 0, n - 1)); };
    return (1.0f - a) * at(i0) + a * at(i0 + 1.0f);
}

TEST(CLut, ConversionsToALineLookUpEachEntryOnce) {
    // Each entry of a 5-entry line reads the source once at its identity value k / 4. Looking up
    // twice (or once per row of the launch grid) gives other values, since neither table is the
    // identity.
    constexpr int line = 5;
    constexpr int n1 = 8;
    // The three curves differ in shape: one bends, one falls and one zigzags. A channel read from
    // another's curve therefore cannot pass by chance.
    const auto red = [](int i) { return std::pow(i / 7.0f, 2.0f); };
    const auto green = [](int i) { return 1.0f - i / 7.0f; };
    const auto blue = [](int i) { return 0.2f + 0.1f * static_cast<float>(i % 3); };
    std::vector<float> entries;
    for (int i = 0; i < n1; ++i)
        entries.insert(entries.end(), {red(i), green(i), blue(i), 1.0f});
    auto source1d = std::make_shared<HostLut>(CLut::lut_1d, n1);
    ASSERT_TRUE(source1d->load_from_buffer(entries, n1, 1).ok());

    constexpr int n3 = 3;
    // A scrambled but repeatable value between 0.05 and 0.95. Each axis and channel has its own
    // weight, so swapped axes show. For (1, 2, 0) and channel 0, 7 + 6 = 13 leaves 4 after the
    // modulo, which gives 0.05 + 0.45 = 0.5.
    const auto cubeEntry = [](int x, int y, int z, int c) {
        return 0.05f + 0.9f * static_cast<float>((x * 7 + y * 3 + z * 5 + c * 2) % 9) / 8.0f;
    };
    std::vector<float> cube;
    // The loops run z, y, x from the outside in, so that red varies fastest, the order texel3d
    // also assumes.
    for (int z = 0; z < n3; ++z)
        for (int y = 0; y < n3; ++y)
            for (int x = 0; x < n3; ++x)
                cube.insert(cube.end(), {cubeEntry(x, y, z, 0), cubeEntry(x, y, z, 1), cubeEntry(x, y, z, 2), 1.0f});
    auto source3d = std::make_shared<CLutCubeInput>(test::gpuQueue());
    ASSERT_TRUE(source3d->load_from_cube(cube, n3).ok());

    // Trilinear read of the cube on its grey diagonal, one axis after the other.
    const auto cubeRead = [&](float v, int c) {
        // The innermost read blends along x, the next blends those results along y, and the outer
        // one along z. All three use the same v, since a grey input has equal coordinates.
        return linearRead(
            [&](int z) {
                return linearRead(
                    [&](int y) { return linearRead([&](int x) { return cubeEntry(x, y, z, c); }, n3, v); }, n3, v);
            },
            n3, v);
    };
    struct Case {
        std::shared_ptr<CLut> source;
        std::function<Texel(float)> expected;
    };
    // The lambdas hold references to the curves and sizes above, so the table must not outlive
    // this test body.
    const Case cases[] = {
        {source1d,
         [&](float v) {
             return Texel{linearRead(red, n1, v), linearRead(green, n1, v), linearRead(blue, n1, v), 1.0f};
         }},
        {source3d,
         [&](float v) {
             return Texel{cubeRead(v, 0), cubeRead(v, 1), cubeRead(v, 2), 1.0f};
         }},
    };
    for (const Case& c : cases) {
        CLutTransform converted(test::gpuQueue(), c.source, CLut::lut_1d, line);
        std::vector<float> values;
        ASSERT_TRUE(converted.get_texture()->get_contents(values).ok());
        // Exactly 20 floats: one row of five texels. The reads below index up to values[19] and
        // rely on this.
        ASSERT_EQ(values.size(), std::size_t{line} * 4);
        for (int k = 0; k < line; ++k) {
            SCOPED_TRACE(converted.get_kernel_name() + " entry " + std::to_string(k));
            // For k = 1 the 1D source is read at 0.25, where red is (1/49 + 4/49) / 2 = 0.051. A
            // second lookup at 0.051 would fall before the first texel centre and give 0, far
            // outside the tolerance.
            test::expectTexelNear({values[k * 4], values[k * 4 + 1], values[k * 4 + 2], values[k * 4 + 3]},
                                  c.expected(static_cast<float>(k) / (line - 1)), 1e-4f);
        }
    }
}

TEST(StreamTransformLutCache, OneCubePerQueueSpaceAndDirection) {
    auto& cache = StreamTransformLutCache::instance();
    ColorSpace space; // no tables: the one-entry default cube
    const auto first = cache.get(test::gpuQueue(), space, LMVT_Forward);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->get_lut_size(), 1u);
    // Shared pointers compare by address, so the cache must return the very same cube for a
    // repeated key. An equal copy would fail.
    EXPECT_EQ(cache.get(test::gpuQueue(), space, LMVT_Forward), first);
    EXPECT_NE(cache.get(test::gpuQueue(), space, LMVT_Inverse), first);
    // The second queue is borrowed from the pool and has to go back. Only an EXPECT stands
    // between, which does not leave the test when it fails.
    const auto other_queue = test::gpuPool().get_default_command_queue();
    EXPECT_NE(cache.get(other_queue, space, LMVT_Forward), first);
    test::gpuPool().return_command_queue(other_queue);
}

// A small image whose values leave 0 to 1 on purpose: red runs from -0.2 to 1.3, blue starts at
// 1.2 and alpha reaches 2.6. A clamp anywhere in the transform is thus visible.
test::HostImage rampImage() {
    return test::makeImage(6, 4, [](std::uint64_t x, std::uint64_t y) {
        return Texel{-0.2f + 0.3f * x, 0.1f * y, 1.2f - 0.1f * x, 0.5f + 0.7f * y};
    });
}

TEST(StreamTransform, IdentitySpaceCopiesAtFullImpactAndClampsAtNone) {
    const auto image = rampImage();
    const auto source = test::upload(image);
    const auto copied = test::emptyTexture(6, 4);
    // At impact 1 the identity must not touch a value, not even those outside 0 to 1, so the
    // comparison is exact.
    StreamTransform(test::gpuQueue(), source, copied, ColorSpace{}, LMVT_Forward, 1.0f).process();
    EXPECT_EQ(test::download(copied).values, image.values);

    const auto clamped = test::emptyTexture(6, 4);
    // At impact 0 the colours are clamped but alpha is not: texel (5, 3) goes from (1.3, 0.3, 0.7,
    // 2.6) to (1, 0.3, 0.7, 2.6).
    StreamTransform(test::gpuQueue(), source, clamped, ColorSpace{}, LMVT_Forward, 0.0f).process();
    const auto result = test::download(clamped);
    for (std::uint64_t y = 0; y < 4; ++y)
        for (std::uint64_t x = 0; x < 6; ++x) {
            const Texel in = image.at(x, y);
            test::expectTexelNear(result.at(x, y), {std::clamp(in[0], 0.0f, 1.0f), std::clamp(in[1], 0.0f, 1.0f),
                                                    std::clamp(in[2], 0.0f, 1.0f), in[3]});
        }
}

ColorSpace rec709Gamma() {
    ColorSpace space;
    space.id = "test_gamma";
    // A default ColorSpace counts as identity, so this flag is cleared for the curve to apply.
    space.transform_func.is_identity = 0;
    space.transform_func.gamma = test::rec709GammaParameters();
    // Set after the parameters are assigned, because that assignment replaces the whole gamma
    // struct, this flag included.
    space.transform_func.gamma.enabled = 1;
    return space;
}

TEST(StreamTransform, GammaCurvesByDirection) {
    // One value on the straight part of the curve near black and one at white, so both branches
    // are run.
    const auto source = test::upload(test::makeImage(2, 1, [](std::uint64_t x, std::uint64_t) {
        return x == 0 ? Texel{0.01f, 0.01f, 0.01f, 1.0f} : Texel{1.0f, 1.0f, 1.0f, 1.0f};
    }));
    const auto forward = test::emptyTexture(2, 1);
    StreamTransform(test::gpuQueue(), source, forward, rec709Gamma(), LMVT_Forward, 1.0f).process();
    const auto f = test::download(forward);
    // Near black the Rec. 709 curve is a plain factor of 4.5, so 0.01 becomes 0.045. White must
    // stay at 1.
    EXPECT_NEAR(f.at(0, 0)[0], 0.045f, 1e-6f);
    EXPECT_NEAR(f.at(1, 0)[0], 1.0f, 1e-5f);
    // None runs the inverse curves: 0.01 is below the gamma-side break.
    const auto none = test::emptyTexture(2, 1);
    StreamTransform(test::gpuQueue(), source, none, rec709Gamma(), LMVT_None, 1.0f).process();
    EXPECT_NEAR(test::download(none).at(0, 0)[0], 0.01f / 4.5f, 1e-7f);
}

TEST(StreamTransform, LogCurvesByDirection) {
    ColorSpace space;
    space.id = "test_logc";
    space.transform_func.is_identity = 0;
    space.transform_func.log = test::logC800Parameters();
    // Each column a value: below and above the breaks of both sides, and LogC's 18 % grey.
    const std::vector<float> values{0.005f, 0.12f, 0.18f, 0.391007f, 0.7f};
    // Alpha is 0.25 in every column and must come out unchanged, since the curves apply to colour
    // only.
    const auto source = test::upload(test::makeImage(values.size(), 1, [&](std::uint64_t x, std::uint64_t) {
        const float v = values[x];
        return Texel{v, v, v, 0.25f};
    }));
    struct Case {
        LMVT_TransformDirection direction;
        double (*expected)(double);
    };
    // Forward decodes LogC to linear light here, whereas Forward in the gamma test above encodes.
    // The direction alone does not say which way a curve goes.
    for (const Case c : {Case{LMVT_Forward, test::logCDecode}, Case{LMVT_Inverse, test::logCEncode}}) {
        const auto destination = test::emptyTexture(values.size(), 1);
        StreamTransform(test::gpuQueue(), source, destination, space, c.direction, 1.0f).process();
        const auto result = test::download(destination);
        for (std::size_t x = 0; x < values.size(); ++x)
            test::expectTexelNear(result.at(x, 0),
                                  {static_cast<float>(c.expected(values[x])), static_cast<float>(c.expected(values[x])),
                                   static_cast<float>(c.expected(values[x])), 0.25f},
                                  2e-5f);
    }
    // The published LogC code value of 18 % grey, both ways.
    EXPECT_NEAR(test::logCEncode(0.18), 0.391007, 1e-6);
    // These two checks run on the host alone. They pin the reference formulas that the loop above
    // compares the transform with.
    EXPECT_NEAR(test::logCDecode(0.391007), 0.18, 1e-6);
}

TEST(StreamTransform, ForwardTableRescalesBeforeTheLookup) {
    ColorSpace space;
    space.id = "test_cube";
    space.transform_lut.is_identity = 0;
    auto table = std::make_shared<std::vector<float>>();
    for (int z = 0; z < 2; ++z)
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) {
                // Only the black and the white corner have colours of their own; the other six
                // entries are 0.4 in each channel.
                const bool high = x + y + z == 3;
                const bool low = x + y + z == 0;
                // The table holds three floats per entry without alpha, 24 in all, unlike the RGBA
                // cubes above.
                table->insert(table->end(), {high ? 0.7f : low ? 0.1f : 0.4f, high ? 0.8f : low ? 0.2f : 0.4f,
                                             high ? 0.9f : low ? 0.3f : 0.4f});
            }
    space.transform_lut.forward = {1, 2, 3, table};
    const auto source = test::upload(test::makeImage(2, 1, [](std::uint64_t x, std::uint64_t) {
        // Both inputs lie slightly outside 0 to 1 and must land exactly on the table's end
        // corners. Blending in just 1 % of a 0.4 neighbour would move red from 0.1 to 0.103, more
        // than the tolerance allows.
        return x == 0 ? Texel{-0.01f, -0.01f, -0.01f, 1.0f} : Texel{1.009f, 1.009f, 1.009f, 1.0f};
    }));
    const auto destination = test::emptyTexture(2, 1);
    StreamTransform(test::gpuQueue(), source, destination, space, LMVT_Forward, 1.0f).process();
    const auto result = test::download(destination);
    test::expectTexelNear(result.at(0, 0), {0.1f, 0.2f, 0.3f, 1.0f}, 1e-3f);
    test::expectTexelNear(result.at(1, 0), {0.7f, 0.8f, 0.9f, 1.0f}, 1e-3f);
}

// Sums all bins of a channel. Counts are whole numbers and stay exact in a float up to 2^24, so
// the tests can compare totals with EXPECT_EQ.
float total(const Histogram::Channel& channel) { return arma::accu(channel); }

TEST(HistogramImage, CountsEveryTexelOnce) {
    const auto image = test::makeImage(300, 70, [](std::uint64_t x, std::uint64_t y) {
        // Spreads v over 0.001 to about 0.987, which keeps red and green off the ends. A value in
        // bin 256 would drop out of the result and spoil the total.
        const float v = 0.001f + 0.99f * static_cast<float>((x * 13 + y * 7) % 255) / 255.0f;
        return Texel{v, 0.95f - 0.9f * v, 0.5f, 1.0f}; // all inside (0, 255/256]
    });
    HistogramImage histogram(test::gpuQueue(), test::upload(image), {});
    ASSERT_TRUE(histogram.process().ok());
    const Histogram& h = histogram.get_histogram();
    ASSERT_EQ(h.channels_count, 4u);
    ASSERT_EQ(h.size, 256u);
    for (std::size_t c = 0; c < 4; ++c)
        EXPECT_EQ(total(h.channel(c)), 21000.0f) << "channel " << c;
}

TEST(HistogramImage, BinsOfOneColour) {
    HistogramImage histogram(test::gpuQueue(), test::upload(test::constantImage(16, 16, {1.0f, 0.5f, 0.25f, 1.0f})),
                             {});
    ASSERT_TRUE(histogram.process().ok());
    const Histogram& h = histogram.get_histogram();
    EXPECT_EQ(total(h.channel(0)), 0.0f); // red 1.0 counts in bin 256, which the result leaves out
    // The bin is the value times 256: 0.5 goes to 128 and 0.25 to 64. All 16 * 16 = 256 texels
    // share it.
    EXPECT_EQ(h.channel(1)(128), 256.0f);
    EXPECT_EQ(h.channel(2)(64), 256.0f);
    // The last channel is luma, not alpha. 0.621 * 256 is 158.98 and counts in bin 159, so the
    // product is not simply cut down to 158.
    EXPECT_EQ(h.channel(3)(159), 256.0f); // luma 0.621
}

TEST(HistogramImage, NegativeAndNotANumberCountInBinZero) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Odd columns hold values that have no bin of their own and even ones plain zeros. Both kinds
    // must meet in bin 0.
    const auto image = test::makeImage(8, 8, [&](std::uint64_t x, std::uint64_t) {
        return x % 2 ? Texel{nan, -5.0f, -std::numeric_limits<float>::infinity(), 1.0f} : Texel{0, 0, 0, 1};
    });
    HistogramOptions options;
    // With luma at 0 for each texel, the fourth channel meets the same expectation as the three
    // colours.
    options.luma_type = 7; // unknown: luma 0
    HistogramImage histogram(test::gpuQueue(), test::upload(image), options);
    ASSERT_TRUE(histogram.process().ok());
    for (std::size_t c = 0; c < 4; ++c) {
        // Checking the bin and the total together shows that all 64 texels arrived and that none
        // was counted elsewhere as well.
        EXPECT_EQ(histogram.get_histogram().channel(c)(0), 64.0f) << c;
        EXPECT_EQ(total(histogram.get_histogram().channel(c)), 64.0f) << c;
    }
}

TEST(HistogramImage, EdgeClippingAndTransform) {
    std::vector<float> channel(256, 10.0f);
    // Edges are widths in bins and may be fractions. 1.5 from the left empties bin 0 and takes
    // half of bin 1, 10 to 5; 1 from the right empties bin 255 alone.
    impl::clip_histogram_edges(channel, 1.5f, 1.0f);
    EXPECT_EQ(channel[0], 0.0f);
    EXPECT_EQ(channel[1], 5.0f);
    EXPECT_EQ(channel[2], 10.0f);
    EXPECT_EQ(channel[254], 10.0f);
    EXPECT_EQ(channel[255], 0.0f);

    HistogramOptions options;
    options.transform.enabled = true; // the default identity space
    options.clip_edges = true;
    options.left_edge = 1.0f;
    options.right_edge = 1.0f;
    HistogramImage histogram(test::gpuQueue(), test::upload(test::constantImage(10, 10, {0.0f, 0.5f, 1.0f, 1.0f})),
                             options);
    ASSERT_TRUE(histogram.process().ok());
    // Red is 0 in all 100 texels, so bin 0 would hold 100 if the left edge of one bin did not
    // clear it.
    EXPECT_EQ(histogram.get_histogram().channel(0)(0), 0.0f); // bin 0 trimmed
    EXPECT_EQ(histogram.get_histogram().channel(1)(128), 100.0f);

    // A copy, so that scaling it leaves the histogram's own channel as it was.
    Histogram::Channel c = histogram.get_histogram().channel(1);
    // All 100 counts sit in bin 128, so that bin is scaled from 100 to the given 2.
    normalize(c, 2.0f);
    EXPECT_EQ(c(128), 2.0f);
}

TEST(HistogramAcc, AFailedReadReturnsItsErrorAndKeepsThePreviousResult) {
    // Partial histograms of one group: a count of 3 in bin 10 of every channel.
    std::vector<std::uint32_t> partial(257 * 4, 0);
    for (std::size_t c = 0; c < 4; ++c)
        partial[c * 257 + 10] = 3;
    const auto buffer = MemoryHolder::Make(test::gpuQueue(), partial.data(), partial.size() * sizeof(std::uint32_t), 1);
    // Stands in for a device whose read-back fails on demand. While fail is false it passes the
    // call on to the real read, so one object can succeed first and fail later.
    struct FailingRead : impl::HistogramAcc {
        using impl::HistogramAcc::HistogramAcc;
        Error read_sums(const MemoryHolder& summed, std::vector<std::uint32_t>& counters) const override {
            if (fail) return Error(error_code::io_failed, "Memory could not be read");
            return impl::HistogramAcc::read_sums(summed, counters);
        }
        bool fail = false;
    };
    FailingRead accumulator(test::gpuQueue(), buffer, 256, 4, {});
    ASSERT_TRUE(accumulator.process(256 * 4, 256, 1).ok());
    ASSERT_EQ(accumulator.get_result().size(), 4u);
    // The partial counts have 257 bins per channel, one after the other. The single group's 3 must
    // reach bin 10 as it is.
    EXPECT_EQ(accumulator.get_result()[2][10], 3.0f);
    // auto drops any reference, so this is a copy and the last comparison does not set the result
    // against itself.
    const auto before = accumulator.get_result();
    accumulator.fail = true;
    // The same call as before, but now the read fails. Its code and message must come back
    // unchanged, and no half-updated counts may replace the earlier result.
    const Error error = accumulator.process(256 * 4, 256, 1);
    EXPECT_EQ(error.value(), error_code::io_failed);
    EXPECT_EQ(error.message(), "Memory could not be read");
    EXPECT_EQ(accumulator.get_result(), before);
}

TEST(HistogramImage, NoSourceLeavesZeros) {
    // A null source is not an error: process succeeds, and even the luma channel can be read and
    // sums to zero.
    HistogramImage histogram(test::gpuQueue(), nullptr, {});
    EXPECT_TRUE(histogram.process().ok());
    EXPECT_EQ(total(histogram.get_histogram().channel(3)), 0.0f);
}

} // namespace
} // namespace lumivant
