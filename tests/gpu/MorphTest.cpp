// Dilation, erosion, the chroma average and the edge detector.
#include "gpu/EdgesDetector.h"
#include "gpu/MorphKernel.h"
#include "TextureTestUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace lumivant {
namespace {

using test::Texel;

test::HostImage onePixel(std::uint64_t size) {
    // The lit texel sits at size / 2 on both axes, (5, 5) for 11, which is the exact centre only
    // for odd sizes.
    return test::makeImage(size, size, [size](std::uint64_t x, std::uint64_t y) {
        return x == size / 2 && y == size / 2 ? Texel{1, 1, 1, 1} : Texel{0, 0, 0, 0};
    });
}

// The white square's side (counted on the centre row and column).
std::uint64_t whiteSide(const test::HostImage& image) {
    std::uint64_t row = 0, column = 0;
    // The width bounds both counts, so the image has to be square. Only the first channel is
    // looked at, and each comparison adds 0 or 1.
    for (std::uint64_t i = 0; i < image.width; ++i) {
        row += image.at(i, image.height / 2)[0] > 0.5f;
        column += image.at(image.width / 2, i)[0] > 0.5f;
    }
    EXPECT_EQ(row, column);
    return row;
}

TEST(MorphKernel, DilateGrowsASinglePixelIntoSquares) {
    const auto source = test::upload(onePixel(11));
    for (std::uint64_t iterations : {1u, 2u}) {
        const auto destination = test::emptyTexture(11, 11);
        DilateKernel(test::gpuQueue(), source, destination, 1, iterations).process();
        const auto result = test::download(destination);
        // Each iteration adds one texel on every side: 1 becomes 3 after one and 5 after two.
        const std::uint64_t side = 2 * iterations + 1;
        EXPECT_EQ(whiteSide(result), side);
        std::uint64_t white = 0;
        for (float v : result.values)
            white += v > 0.5f;
        // Counts channel values, four a texel: 36 for a side of 3. A cross would have the same
        // centre row and column and pass whiteSide, but only 5 lit texels, 20 values.
        EXPECT_EQ(white, side * side * 4) << "a square, not a cross";
    }
}

TEST(MorphKernel, ErodeRemovesAPixelAndKeepsWhiteWhite) {
    const auto destination = test::emptyTexture(9, 9);
    ErodeKernel(test::gpuQueue(), test::upload(onePixel(9)), destination, 1, 1).process();
    for (float v : test::download(destination).values)
        ASSERT_EQ(v, 0.0f);
    const auto white = test::emptyTexture(9, 9);
    // A size of 2 makes the window reach past the border from the outer rows and columns. What
    // lies outside must not count as black, or the rim would darken.
    ErodeKernel(test::gpuQueue(), test::upload(test::constantImage(9, 9, {1, 1, 1, 1})), white, 2, 1).process();
    for (float v : test::download(white).values)
        ASSERT_EQ(v, 1.0f);
}

TEST(MorphKernel, NoIterationsLaunchNothing) {
    // 0.5 is neither of the source's values, so even a plain copy of the source would show. With
    // no iterations the destination keeps what it held.
    const auto destination = test::upload(test::constantImage(4, 4, {0.5f, 0.5f, 0.5f, 0.5f}));
    DilateKernel(test::gpuQueue(), test::upload(onePixel(4)), destination, 1, 0).process();
    for (float v : test::download(destination).values)
        ASSERT_EQ(v, 0.5f);
}

TEST(SaturationAverage, SizeZeroRoundTripsThroughLabAndClamps) {
    const auto image = test::makeImage(6, 4, [](std::uint64_t x, std::uint64_t y) {
        // Column 0 holds components outside 0..1 and the other columns stay within, so the first
        // tests the clamping and the rest the accuracy.
        return x == 0 ? Texel{1.4f, -0.2f, 0.5f, 0.6f} : Texel{0.1f * x, 0.2f * y, 0.5f, 1.0f};
    });
    const auto destination = test::emptyTexture(6, 4);
    // Size 0 averages each pixel with itself alone, which leaves only the conversion to Lab and
    // back.
    SaturationAverage(test::gpuQueue(), test::upload(image), destination, 0, 1).process();
    const auto result = test::download(destination);
    for (std::uint64_t y = 0; y < 4; ++y)
        for (std::uint64_t x = 1; x < 6; ++x)
            test::expectTexelNear(result.at(x, y), image.at(x, y), 2e-3f);
    const Texel clamped = result.at(0, 2);
    for (int c = 0; c < 3; ++c) {
        EXPECT_GE(clamped[c], 0.0f);
        EXPECT_LE(clamped[c], 1.0f);
    }
    EXPECT_NEAR(clamped[3], 0.6f, 1e-3f); // through a half-float intermediate
}

// CIE L*a*b* of an sRGB colour, and back (clamped), from the sRGB, XYZ and Lab formulas.
std::array<double, 3> toLab(const Texel& c) {
    const auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    const double r = linear(c[0]), g = linear(c[1]), b = linear(c[2]);
    // The matrix rows are in percent and divided by the white point, so white, with r = g = b = 1,
    // gives ratios of about 1, hence L* near 100 and a* and b* near 0.
    const double x = (41.24 * r + 35.76 * g + 18.05 * b) / 95.047;
    const double y = (21.26 * r + 71.52 * g + 7.22 * b) / 100.0;
    const double z = (1.93 * r + 11.92 * g + 95.05 * b) / 108.883;
    const auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; };
    return {116.0 * f(y) - 16.0, 500.0 * (f(x) - f(y)), 200.0 * (f(y) - f(z))};
}

Texel fromLab(const std::array<double, 3>& lab, float alpha) {
    const double fy = (lab[0] + 16.0) / 116.0, fx = lab[1] / 500.0 + fy, fz = fy - lab[2] / 200.0;
    // Undoes f. The cube of t is the ratio f started from, so testing it against the same 0.008856
    // takes the matching branch.
    const auto finv = [](double t) { return t * t * t > 0.008856 ? t * t * t : (t - 16.0 / 116.0) / 7.787; };
    const double x = finv(fx) * 0.95047, y = finv(fy), z = finv(fz) * 1.08883;
    const auto encode = [](double v) {
        // A colour outside sRGB can give a negative v, which takes the linear branch and is
        // clamped to 0; pow would turn it into NaN, which the clamp does not remove.
        const double e = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
        return static_cast<float>(std::clamp(e, 0.0, 1.0));
    };
    return {encode(3.2406 * x - 1.5372 * y - 0.4986 * z), encode(-0.9689 * x + 1.8758 * y + 0.0415 * z),
            encode(0.0557 * x - 0.2040 * y + 1.0570 * z), alpha};
}

TEST(SaturationAverage, AveragesChromaAlongTheLineAndKeepsLightness) {
    // Alternating muted red and green columns: each pixel keeps its own lightness and takes the
    // mean a* and b* of its three neighbours along the row; the columns are uniform, so the
    // vertical pass changes nothing more.
    const Texel red{0.62f, 0.40f, 0.38f, 1.0f};
    // The alphas differ so that an average that took them in would show.
    const Texel green{0.40f, 0.56f, 0.40f, 0.7f};
    const auto image = test::makeImage(8, 6, [&](std::uint64_t x, std::uint64_t) { return x % 2 ? red : green; });
    const auto destination = test::emptyTexture(8, 6);
    SaturationAverage(test::gpuQueue(), test::upload(image), destination, 1, 1).process();
    const auto result = test::download(destination);
    const auto redLab = toLab(red), greenLab = toLab(green);
    ASSERT_GT(std::abs(redLab[0] - greenLab[0]), 1.0) << "lightness that differs shows whether it is kept";
    for (std::uint64_t y = 0; y < 6; ++y)
        for (std::uint64_t x = 1; x < 7; ++x) {
            const bool isRed = x % 2;
            const auto& own = isRed ? redLab : greenLab;
            const auto& other = isRed ? greenLab : redLab;
            // With alternating columns a window of three holds the pixel and two of the other
            // colour, hence (own + 2 * other) / 3. Columns 0 and 7 are left out, as their windows
            // reach past the image.
            const std::array<double, 3> expected{own[0], (own[1] + 2 * other[1]) / 3, (own[2] + 2 * other[2]) / 3};
            SCOPED_TRACE(::testing::Message() << x << "," << y);
            test::expectTexelNear(result.at(x, y), fromLab(expected, isRed ? red[3] : green[3]), 3e-3f);
            EXPECT_NEAR(toLab(result.at(x, y))[0], own[0], 0.3) << "lightness";
        }
}

TEST(EdgesDetector, FlatImageHasNoEdges) {
    // The destination starts at 0.5, so zeros can only come from the kernel. The source's channels
    // differ from one another but not between pixels, which must not count as an edge.
    const auto destination = test::upload(test::constantImage(40, 30, {0.5f, 0.5f, 0.5f, 0.5f}));
    EdgesDetector(test::gpuQueue(), {0.5f, 2.0f, 1.0f, 10.0f}, test::upload(test::constantImage(40, 30, {0.4f, 0.6f, 0.2f, 1.0f})),
                  destination)
        .process();
    for (float v : test::download(destination).values)
        ASSERT_NEAR(v, 0.0f, 1e-6f);
}

TEST(EdgesDetector, AVerticalStepShowsAsAHorizontalGradient) {
    const auto image = test::makeImage(64, 32, [](std::uint64_t x, std::uint64_t) {
        return x < 32 ? Texel{0.1f, 0.1f, 0.1f, 1.0f} : Texel{0.9f, 0.9f, 0.9f, 1.0f};
    });
    const auto destination = test::emptyTexture(64, 32);
    EdgesDetector(test::gpuQueue(), {1.0f, 0.0f, 2.0f, 20.0f}, test::upload(image), destination).process();
    const auto result = test::download(destination);
    EXPECT_GT(result.at(32, 16)[0], 0.5f); // red: horizontal gradient at the step
    EXPECT_NEAR(result.at(32, 16)[1], 0.0f, 1e-3f); // green: no vertical gradient
    EXPECT_NEAR(result.at(4, 16)[0], 0.0f, 1e-3f); // far from the step
}

// Every pixel of the destination is written, in rows of any width (each a few pixels past or
// short of a multiple of the pixels the kernel takes together): the destination starts at -1,
// which no edge value takes. A step near the right edge shows in the last columns.
TEST(EdgesDetector, EveryPixelIsWrittenWhateverTheWidth) {
    for (const std::uint64_t width : {1u, 7u, 9u, 37u, 61u}) {
        SCOPED_TRACE(testing::Message() << "width " << width);
        const auto image = test::makeImage(width, 5, [width](std::uint64_t x, std::uint64_t) {
            // Written as x + 2 < width because the unsigned width - 2 would wrap for width 1. The
            // last two columns are bright; width 1 is bright throughout.
            return x + 2 < width ? Texel{0.1f, 0.1f, 0.1f, 1.0f} : Texel{0.9f, 0.9f, 0.9f, 1.0f};
        });
        const auto destination = test::upload(test::constantImage(width, 5, {-1.0f, -1.0f, -1.0f, -1.0f}));
        EdgesDetector(test::gpuQueue(), {1.0f, 0.0f, 1.0f, 20.0f}, test::upload(image), destination).process();
        const auto result = test::download(destination);
        for (std::uint64_t y = 0; y < 5; ++y)
            for (std::uint64_t x = 0; x < width; ++x)
                for (int c = 0; c < 4; ++c) ASSERT_GE(result.at(x, y)[c], 0.0f) << "pixel " << x << ", " << y;
        // Width 1 has no step to find. For 7, columns 5 and 6 are bright and width - 2 = 5 is the
        // first of them.
        if (width > 4) {
            EXPECT_GT(result.at(width - 2, 2)[0], 0.5f) << "the step beside the right edge";
        }
    }
}

} // namespace
} // namespace lumivant
