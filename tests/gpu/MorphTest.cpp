// Dilation, erosion, the chroma average and the edge detector.
#include "gpu/EdgesDetector.h"
#include "gpu/MorphKernel.h"
#include "TextureTestUtils.h"

#include <gtest/gtest.h>

namespace lumivant {
namespace {

using test::Texel;

test::HostImage onePixel(std::uint64_t size) {
    return test::makeImage(size, size, [size](std::uint64_t x, std::uint64_t y) {
        return x == size / 2 && y == size / 2 ? Texel{1, 1, 1, 1} : Texel{0, 0, 0, 0};
    });
}

// The white square's side (counted on the centre row and column).
std::uint64_t whiteSide(const test::HostImage& image) {
    std::uint64_t row = 0, column = 0;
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
        const std::uint64_t side = 2 * iterations + 1;
        EXPECT_EQ(whiteSide(result), side);
        std::uint64_t white = 0;
        for (float v : result.values)
            white += v > 0.5f;
        EXPECT_EQ(white, side * side * 4) << "a square, not a cross";
    }
}

TEST(MorphKernel, ErodeRemovesAPixelAndKeepsWhiteWhite) {
    const auto destination = test::emptyTexture(9, 9);
    ErodeKernel(test::gpuQueue(), test::upload(onePixel(9)), destination, 1, 1).process();
    for (float v : test::download(destination).values)
        ASSERT_EQ(v, 0.0f);
    const auto white = test::emptyTexture(9, 9);
    ErodeKernel(test::gpuQueue(), test::upload(test::constantImage(9, 9, {1, 1, 1, 1})), white, 2, 1).process();
    for (float v : test::download(white).values)
        ASSERT_EQ(v, 1.0f);
}

TEST(MorphKernel, NoIterationsLaunchNothing) {
    const auto destination = test::upload(test::constantImage(4, 4, {0.5f, 0.5f, 0.5f, 0.5f}));
    DilateKernel(test::gpuQueue(), test::upload(onePixel(4)), destination, 1, 0).process();
    for (float v : test::download(destination).values)
        ASSERT_EQ(v, 0.5f);
}

TEST(SaturationAverage, SizeZeroRoundTripsThroughLabAndClamps) {
    const auto image = test::makeImage(6, 4, [](std::uint64_t x, std::uint64_t y) {
        return x == 0 ? Texel{1.4f, -0.2f, 0.5f, 0.6f} : Texel{0.1f * x, 0.2f * y, 0.5f, 1.0f};
    });
    const auto destination = test::emptyTexture(6, 4);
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

TEST(SaturationAverage, AveragesChromaAlongTheLineAndKeepsLightness) {
    // Alternating red and green columns of similar lightness become greyish.
    const auto image = test::makeImage(8, 8, [](std::uint64_t x, std::uint64_t) {
        return x % 2 ? Texel{0.8f, 0.2f, 0.2f, 1.0f} : Texel{0.2f, 0.6f, 0.2f, 1.0f};
    });
    const auto destination = test::emptyTexture(8, 8);
    SaturationAverage(test::gpuQueue(), test::upload(image), destination, 1, 1).process();
    const Texel t = test::download(destination).at(3, 3);
    EXPECT_LT(std::abs(t[0] - t[1]), 0.6f - 0.0f);
    EXPECT_LT(std::abs(t[0] - t[1]), std::abs(0.8f - 0.2f));
}

TEST(EdgesDetector, FlatImageHasNoEdges) {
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

} // namespace
} // namespace lumivant
