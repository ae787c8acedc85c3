// Square LUTs made into cubes on the host from their float texels: the same cube as the device
// conversion of the same square, and squares of any other side refused.
#include "gpu/SquareLutCubes.h"
#include "gpu/TextureHolder.h"
#include "TextureTestUtils.h"
#include "support/SquareLutInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace lumivant {
namespace {

// Random texels (alpha 1): any texel taken from the wrong tile, row, column or channel differs.
SquareLutTexels randomSquare(std::uint64_t side, unsigned seed) {
    SquareLutTexels square;
    square.side = side;
    square.rgba.resize(side * side * 4);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    for (std::size_t i = 0; i < square.rgba.size(); ++i)
        square.rgba[i] = i % 4 == 3 ? 1.0f : value(random);
    return square;
}

std::vector<float> contents(const std::shared_ptr<CLut>& lut) {
    std::vector<float> values;
    EXPECT_TRUE(lut->get_texture()->get_contents(values).ok());
    return values;
}

// The LUT the device conversion makes of the same texels.
std::shared_ptr<CLut> convertedOnTheDevice(const SquareLutTexels& square) {
    auto input = std::make_shared<test::SquareLutInput>(test::gpuQueue());
    EXPECT_TRUE(input->load_from_buffer(square.rgba.data(), square.side, square.side, 1).ok());
    return std::make_shared<CLutTransform>(test::gpuQueue(), input, CLut::lut_3d);
}

float largestDifference(const std::vector<float>& a, const std::vector<float>& b) {
    EXPECT_EQ(a.size(), b.size());
    float largest = 0.0f;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        largest = std::max(largest, std::abs(a[i] - b[i]));
    return largest;
}

TEST(SquareLutCubes, TilesOnlyForSquaresOfACubedSideOfTwoTilesOrMore) {
    EXPECT_EQ(square_lut_tiles(512, 512), 8u);
    EXPECT_EQ(square_lut_tiles(64, 64), 4u);
    EXPECT_EQ(square_lut_tiles(8, 8), 2u);
    EXPECT_EQ(square_lut_tiles(1, 1), 0u) << "one texel turns every colour into one";
    EXPECT_EQ(square_lut_tiles(60, 60), 0u);
    EXPECT_EQ(square_lut_tiles(500, 500), 0u);
    EXPECT_EQ(square_lut_tiles(512, 64), 0u);
    EXPECT_EQ(square_lut_tiles(0, 0), 0u);
}

TEST(SquareLutCubes, HostCubesEqualTheDeviceConversion) {
    // 2 x 2 tiles of 4 x 4 texels, 4 x 4 of 16 x 16 and 8 x 8 tiles of 64 x 64 as the film profiles
    // ship them.
    for (const std::uint64_t side : {8u, 64u, 512u}) {
        SCOPED_TRACE(side);
        const SquareLutTexels square = randomSquare(side, static_cast<unsigned>(side));
        const auto cube = square_lut_to_cube(test::gpuQueue(), square);
        ASSERT_TRUE(cube) << cube.error().message();
        const std::shared_ptr<CLut> expected = convertedOnTheDevice(square);
        EXPECT_EQ((*cube)->get_lut_type(), CLut::lut_3d);
        EXPECT_EQ((*cube)->get_lut_size(), expected->get_lut_size());
        EXPECT_EQ((*cube)->get_texture()->get_type(), TextureDesc::i3D);
        EXPECT_EQ((*cube)->get_texture()->get_depth(), expected->get_lut_size());
        // The conversion samples the square at texel centres: the same values but for the
        // sampler's rounding (a few millionths).
        EXPECT_LE(largestDifference(contents(*cube), contents(expected)), 1e-4f);
    }
}

TEST(SquareLutCubes, OtherSidesAreRefused) {
    for (const std::uint64_t side : {1u, 60u, 500u}) {
        SCOPED_TRACE(side);
        const auto cube = square_lut_to_cube(test::gpuQueue(), randomSquare(side, 3));
        ASSERT_FALSE(cube);
        EXPECT_NE(cube.error().message().find(std::to_string(side) + " x " + std::to_string(side)), std::string::npos)
            << cube.error().message();
    }
    SquareLutTexels short_of_texels = randomSquare(64, 4);
    short_of_texels.rgba.resize(100);
    EXPECT_FALSE(square_lut_to_cube(test::gpuQueue(), short_of_texels));
}

} // namespace
} // namespace lumivant
