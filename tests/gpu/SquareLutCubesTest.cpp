// Square LUT images made into cubes on the host: the same cube as the device conversion, other
// sizes still converted on the device, and a list that ends at the first image that fails.
#include "gpu/SquareLutCubes.h"
#include "gpu/TextureHolder.h"
#include "TextureTestUtils.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cmath>

namespace lumivant {
namespace {

// A PNG of random texels (16-bit BGR unless told): any texel taken from the wrong tile, row,
// column or channel differs.
std::vector<std::uint8_t> randomSquarePng(int side, int seed, int type = CV_16UC3) {
    cv::Mat bgr(side, side, type);
    cv::RNG rng(static_cast<std::uint64_t>(seed));
    rng.fill(bgr, cv::RNG::UNIFORM, 0, CV_MAT_DEPTH(type) == CV_16U ? 65536 : 256);
    std::vector<std::uint8_t> bytes;
    if (!cv::imencode(".png", bgr, bytes))
        ADD_FAILURE() << "could not encode the fixture";
    return bytes;
}

std::vector<float> contents(const std::shared_ptr<CLut>& lut) {
    std::vector<float> values;
    EXPECT_TRUE(lut->get_texture()->get_contents(values).ok());
    return values;
}

// The LUT the device conversion makes of the same image.
std::shared_ptr<CLut> convertedOnTheDevice(const std::vector<std::uint8_t>& png) {
    auto square = std::make_shared<CLutSquareInput>(test::gpuQueue());
    EXPECT_TRUE(square->load_from_data(png).ok());
    return std::make_shared<CLutTransform>(test::gpuQueue(), square, CLut::lut_3d);
}

float largestDifference(const std::vector<float>& a, const std::vector<float>& b) {
    EXPECT_EQ(a.size(), b.size());
    float largest = 0.0f;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        largest = std::max(largest, std::abs(a[i] - b[i]));
    return largest;
}

TEST(SquareLutCubes, TilesOnlyForSquaresOfACubedSide) {
    EXPECT_EQ(square_lut_tiles(512, 512), 8u);
    EXPECT_EQ(square_lut_tiles(64, 64), 4u);
    EXPECT_EQ(square_lut_tiles(1, 1), 1u);
    EXPECT_EQ(square_lut_tiles(60, 60), 0u);
    EXPECT_EQ(square_lut_tiles(512, 64), 0u);
    EXPECT_EQ(square_lut_tiles(0, 0), 0u);
}

TEST(SquareLutCubes, HostCubesEqualTheDeviceConversion) {
    // 4 x 4 tiles of 16 x 16 texels, and 8 x 8 tiles of 64 x 64 as the film profiles ship them;
    // 16-bit BGR as they are stored, 8-bit BGRA and grey laid out from the texture input's floats.
    const std::vector<std::vector<std::uint8_t>> pngs{randomSquarePng(64, 1), randomSquarePng(512, 2),
                                                      randomSquarePng(64, 3, CV_8UC4),
                                                      randomSquarePng(64, 4, CV_8UC1)};
    std::vector<const std::vector<std::uint8_t>*> images;
    for (const auto& png : pngs)
        images.push_back(&png);
    const auto luts = square_luts_to_cubes(test::gpuQueue(), images);
    ASSERT_EQ(luts.size(), pngs.size());
    for (std::size_t i = 0; i < luts.size(); ++i) {
        ASSERT_TRUE(luts[i]) << luts[i].error().message();
        const std::shared_ptr<CLut> expected = convertedOnTheDevice(pngs[i]);
        const std::shared_ptr<CLut>& cube = *luts[i];
        EXPECT_EQ(cube->get_lut_type(), CLut::lut_3d);
        EXPECT_EQ(cube->get_lut_size(), expected->get_lut_size());
        EXPECT_EQ(cube->get_texture()->get_type(), TextureDesc::i3D);
        EXPECT_EQ(cube->get_texture()->get_depth(), expected->get_lut_size());
        // The conversion samples the square at texel centres: the same values but for the
        // sampler's rounding (a few millionths), far inside an 8-bit step.
        EXPECT_LE(largestDifference(contents(cube), contents(expected)), 1e-4f) << "image " << i;
    }
}

TEST(SquareLutCubes, OtherSizesAreConvertedOnTheDevice) {
    const std::vector<std::uint8_t> png = randomSquarePng(60, 3);
    const auto luts = square_luts_to_cubes(test::gpuQueue(), {&png});
    ASSERT_EQ(luts.size(), 1u);
    ASSERT_TRUE(luts[0]) << luts[0].error().message();
    const auto* converted = dynamic_cast<const CLutTransform*>(luts[0]->get());
    ASSERT_NE(converted, nullptr);
    EXPECT_EQ(converted->get_kernel_name(), "kernel_convert2DLut_to_3DLut");
    EXPECT_EQ(largestDifference(contents(*luts[0]), contents(convertedOnTheDevice(png))), 0.0f);
}

TEST(SquareLutCubes, TheListEndsAtTheFirstImageThatFails) {
    const std::vector<std::uint8_t> good = randomSquarePng(64, 4), broken{1, 2, 3, 4};
    const auto luts = square_luts_to_cubes(test::gpuQueue(), {&good, &broken, &good});
    ASSERT_EQ(luts.size(), 2u);
    EXPECT_TRUE(luts[0]);
    ASSERT_FALSE(luts[1]);
    EXPECT_FALSE(luts[1].error().ok());
}

} // namespace
} // namespace lumivant
