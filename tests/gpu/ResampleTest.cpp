// Resampling filters, crop/flip/rotation and the sampling conventions they share.
#include "gpu/ResampleKernel.h"
#include "SamplingReference.h"
#include "TextureTestUtils.h"

#include <gtest/gtest.h>

namespace lumivant {
namespace {

using test::Texel;

// Red and green grow linearly with x and y, while blue jumps between neighbours: at y = 0 it runs
// 0, 0.7, 0.3 for x = 0, 1, 2. A sample taken from the wrong place therefore shows up even where
// the linear channels barely differ.
test::HostImage ramp(std::uint64_t width, std::uint64_t height) {
    return test::makeImage(width, height, [](std::uint64_t x, std::uint64_t y) {
        return Texel{static_cast<float>(x) * 0.01f, static_cast<float>(y) * 0.02f,
                     static_cast<float>((x * 7 + y * 3) % 11) * 0.1f, 1.0f};
    });
}

// The weights are applied as given, without normalising, so callers must pass four that sum to 1
// to get an average.
Texel mix4(const Texel& a, float wa, const Texel& b, float wb, const Texel& c, float wc, const Texel& d, float wd) {
    Texel r{};
    for (int i = 0; i < 4; ++i)
        r[i] = a[i] * wa + b[i] * wb + c[i] * wc + d[i] * wd;
    return r;
}

// The expected weights are products of 0.9 and 0.1 per axis, for example 0.9 x 0.1 = 0.09. For the
// last texel red becomes 0.9 x 0.99 + 0.1 x 0.98 = 0.989, against 0.99 for a plain copy, so the
// 1e-4 tolerance still tells the two apart.
TEST(ResampleKernel, BilinearEnlargementKeepsTheFixedShift) {
    const auto source = ramp(100, 50);
    const auto destination = test::emptyTexture(200, 100);
    ResampleKernel(test::gpuQueue(), test::upload(source), destination, LMVT_Bilinear).process();
    const auto result = test::download(destination);
    // The first texel reads only the clamped first source texel; the last one mixes the last
    // 2 x 2 block 0.81 / 0.09 / 0.09 / 0.01 because of the -0.1 texel shift.
    test::expectTexelNear(result.at(0, 0), source.at(0, 0));
    test::expectTexelNear(result.at(199, 99), mix4(source.at(99, 49), 0.81f, source.at(98, 49), 0.09f,
                                                   source.at(99, 48), 0.09f, source.at(98, 48), 0.01f),
                          1e-4f);
}

// A flat image survives only if the filter weights sum to 1 at every texel, borders included.
// Alpha has to be 1 here because box averaging writes opaque alpha, and one expected value serves
// all four modes.
TEST(ResampleKernel, ConstantImageStaysConstantUnderEveryFilterAndSize) {
    const Texel value{0.3f, 0.6f, 0.9f, 1.0f};
    const auto source = test::upload(test::constantImage(37, 23, value));
    for (int mode : {LMVT_Bilinear, LMVT_Bicubic, LMVT_Smooth_Bicubic, LMVT_BoxAverage}) {
        // Equal size, enlargement and reduction, with odd sizes that give uneven scale factors.
        for (auto [w, h] : {std::pair{37u, 23u}, std::pair{80u, 51u}, std::pair{11u, 7u}}) {
            const auto destination = test::emptyTexture(w, h);
            ResampleKernel(test::gpuQueue(), source, destination, mode).process();
            const auto result = test::download(destination);
            for (std::uint64_t y = 0; y < h; ++y)
                for (std::uint64_t x = 0; x < w; ++x)
                    for (int c = 0; c < 4; ++c)
                        ASSERT_NEAR(result.at(x, y)[c], value[c], 1e-4f)
                            << "mode " << mode << " size " << w << "x" << h << " at " << x << "," << y;
        }
    }
}

// The source alpha of 0.25 separates a filter that carries alpha through from one that overwrites
// it. Red and green hold the coordinates, so a plain copy would give 2 at (2, 2) instead of the
// filtered value.
TEST(ResampleKernel, FiltersEvenAtEqualSizeAndBoxAverageWritesOpaqueAlpha) {
    const auto source = test::makeImage(4, 4, [](std::uint64_t x, std::uint64_t y) {
        return Texel{static_cast<float>(x), static_cast<float>(y), 0.0f, 0.25f};
    });
    const auto bilinear = test::emptyTexture(4, 4);
    ResampleKernel(test::gpuQueue(), test::upload(source), bilinear, LMVT_Bilinear).process();
    // 0.9 of the texel and 0.1 of its left / upper neighbour.
    test::expectTexelNear(test::download(bilinear).at(2, 2), {1.9f, 1.9f, 0.0f, 0.25f}, 1e-5f);

    // For (2, 2) the block covers columns and rows 0 to 2, whose mean is 1; a block centred on the
    // texel itself would cover 1 to 3 and give 2.
    const auto box = test::emptyTexture(4, 4);
    ResampleKernel(test::gpuQueue(), test::upload(source), box, LMVT_BoxAverage).process();
    // The 3 x 3 block centred on (x - 1, y - 1), alpha forced to 1.
    test::expectTexelNear(test::download(box).at(2, 2), {1.0f, 1.0f, 0.0f, 1.0f}, 1e-5f);
}

TEST(ResampleKernel, BicubicFiltersOnANonConstantImageMatchTheirFormulas) {
    // An impulse, a ramp and a checkerboard: a filter that copied or shifted its input fails.
    const auto source = test::impulseRampChecker(13, 9);
    const auto uploaded = test::upload(source);
    // Pairs a kernel mode with the CPU function that computes the same filter at a source
    // position.
    struct Case {
        int mode;
        test::Texel (*expected)(const test::HostImage&, double, double);
    };
    for (const Case c : {Case{LMVT_Bicubic, test::bicubic}, Case{LMVT_Smooth_Bicubic, test::smoothBicubic}}) {
        for (auto [w, h] : {std::pair{20u, 14u}, std::pair{13u, 9u}, std::pair{7u, 5u}}) {
            const auto destination = test::emptyTexture(w, h);
            ResampleKernel(test::gpuQueue(), uploaded, destination, c.mode).process();
            const auto result = test::download(destination);
            for (std::uint64_t y = 0; y < h; ++y)
                for (std::uint64_t x = 0; x < w; ++x) {
                    SCOPED_TRACE(::testing::Message()
                                 << "mode " << c.mode << " " << w << "x" << h << " at " << x << "," << y);
                    // Both filters take their sample position from the same mapping of destination
                    // texel to source coordinates, so a change to that convention affects both
                    // cases.
                    const auto [u, v] = test::sourcePoint(x, y, w, h, source);
                    test::expectTexelNear(result.at(x, y), c.expected(source, u, v), 1e-4f);
                }
        }
    }
}

// Bicubic reads neighbouring texels, so filtering in place without a copy could pick up texels
// already overwritten. The run into a separate texture is the reference, and the results must
// match exactly, with no tolerance.
TEST(ResampleKernel, SameTextureAsSourceAndDestinationReadsAnUnchangedCopy) {
    const auto source = ramp(40, 30);
    const auto separate = test::emptyTexture(40, 30);
    ResampleKernel(test::gpuQueue(), test::upload(source), separate, LMVT_Bicubic).process();
    const auto texture = test::upload(source);
    ResampleKernel(test::gpuQueue(), texture, texture, LMVT_Bicubic).process();
    EXPECT_EQ(test::download(texture).values, test::download(separate).values);
}

// The constructor itself must throw, as process() is never called.
TEST(ResampleKernel, UnknownModeIsRefused) {
    const auto texture = test::emptyTexture(2, 2);
    EXPECT_THROW(ResampleKernel(test::gpuQueue(), texture, texture, 4), std::invalid_argument);
}

// Each texel stores its own coordinates in red and green, so a result texel names the source texel
// it came from.
test::HostImage indexed(std::uint64_t width, std::uint64_t height) {
    return test::makeImage(width, height, [](std::uint64_t x, std::uint64_t y) {
        return Texel{static_cast<float>(x), static_cast<float>(y), 0.5f, 1.0f};
    });
}

TEST(TextureCrop, CropsByFractionsOfTheSize) {
    const auto source = test::upload(indexed(1000, 500));
    // The margins are left, right, top and bottom: 1000 - 100 - 200 = 700 columns and 500 - 0 -
    // 250 = 250 rows remain, starting at source texel (100, 0) and ending at (799, 249).
    const auto cropped = TextureHolder::Crop(source, 0.1f, 0.2f, 0.0f, 0.5f);
    ASSERT_TRUE(cropped);
    EXPECT_EQ(cropped->get_width(), 700u);
    EXPECT_EQ(cropped->get_height(), 250u);
    EXPECT_EQ(cropped->get_pixel_format(), TextureDesc::rgba32float);
    const auto result = test::download(cropped);
    test::expectTexelNear(result.at(0, 0), {100.0f, 0.0f, 0.5f, 1.0f});
    test::expectTexelNear(result.at(699, 249), {799.0f, 249.0f, 0.5f, 1.0f});
}

// Margins that add up to exactly the full size must already yield an empty holder, not a texture
// of zero width or height.
TEST(TextureCrop, NothingLeftGivesNoTexture) {
    const auto source = test::upload(indexed(100, 50));
    EXPECT_FALSE(TextureHolder::Crop(source, 0.5f, 0.5f, 0.0f, 0.0f));
    EXPECT_FALSE(TextureHolder::Crop(source, 0.0f, 0.0f, 0.5f, 0.5f));
    // Margins that overlap must not wrap the size around.
    EXPECT_FALSE(TextureHolder::Crop(source, 0.6f, 0.5f, 0.0f, 0.0f));
    // On 50 rows these margins remove 35 + 35 = 70, which an unsigned subtraction would turn into
    // a huge height.
    EXPECT_FALSE(TextureHolder::Crop(source, 0.0f, 0.0f, 0.7f, 0.7f));
}

// Mode 1 mirrors columns, 2 mirrors rows, 3 does both and 0 leaves the image as it is.
TEST(TextureFlip, ModesMirrorColumnsRowsOrBoth) {
    const auto image = indexed(2, 2);
    const auto source = test::upload(image);
    const auto both = test::download(TextureHolder::Flip(source, TextureHolder::FlipMode(3)));
    test::expectTexelNear(both.at(0, 0), image.at(1, 1));
    test::expectTexelNear(both.at(1, 0), image.at(0, 1));
    EXPECT_EQ(test::download(TextureHolder::Flip(source, TextureHolder::FlipMode(0))).values, image.values);
    const auto horizontal = test::download(TextureHolder::Flip(source, TextureHolder::FlipMode(1)));
    test::expectTexelNear(horizontal.at(0, 1), image.at(1, 1));
    const auto vertical = test::download(TextureHolder::Flip(source, TextureHolder::FlipMode(2)));
    test::expectTexelNear(vertical.at(0, 0), image.at(0, 1));
}

// With the sides swapped, the source corner that lands at (0, 0) is enough to tell the turn: mode
// 1 is counterclockwise, mode 2 clockwise. A transpose would leave the top-left texel in place.
TEST(TextureRotate90, QuarterTurnsSwapTheSides) {
    const auto image = indexed(4, 2);
    const auto source = test::upload(image);
    const auto up = TextureHolder::Rotate90(source, TextureHolder::Rotate90Mode(1));
    ASSERT_EQ(up->get_width(), 2u);
    ASSERT_EQ(up->get_height(), 4u);
    test::expectTexelNear(test::download(up).at(0, 0), image.at(3, 0)); // top-right comes to top-left
    const auto down = TextureHolder::Rotate90(source, TextureHolder::Rotate90Mode(2));
    test::expectTexelNear(test::download(down).at(0, 0), image.at(0, 1)); // bottom-left comes to top-left
    const auto none = TextureHolder::Rotate90(source, TextureHolder::Rotate90Mode(0));
    EXPECT_EQ(none->get_width(), 4u);
    EXPECT_EQ(test::download(none).values, image.values);
}

} // namespace
} // namespace lumivant
