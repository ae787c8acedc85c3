// Profile conversions on the device against Little CMS's host transform of the same pair, on a
// table of colours: primaries and secondaries, greys from black to white (with the toe of the
// curves), colours of the wide spaces that leave the narrow ones, a few mixtures and random
// colours; between every ordered pair of the built-in spaces. Within one 8-bit step of the host
// transform, inside and outside [0, 1].
#include "imaging/IccCube.h"
#include "imaging/IccManager.h"
#include "imaging/IccTransform.h"

#include "IccTestSupport.h"
#include "support/GpuTestEnvironment.h"

#include "gpu/CubeTransform.h"
#include "gpu/TextureHolder.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace lumivant {
namespace {

using test::registry;

constexpr int kRandomColours = 2000;

// R, G, B, A rows; alpha varies so the test sees it carried over.
cv::Mat colourTable() {
    const std::vector<cv::Vec4f> colours{
        // primaries and secondaries
        {1, 0, 0, 1},
        {0, 1, 0, 0.5f},
        {0, 0, 1, 0.25f},
        {0, 1, 1, 1},
        {1, 0, 1, 1},
        {1, 1, 0, 1},
        // greys, the curves' toe included
        {0, 0, 0, 1},
        {1.0f / 255, 1.0f / 255, 1.0f / 255, 1},
        {0.02f, 0.02f, 0.02f, 1},
        {0.18f, 0.18f, 0.18f, 1},
        {0.5f, 0.5f, 0.5f, 0},
        {0.8f, 0.8f, 0.8f, 1},
        {1, 1, 1, 1},
        // saturated colours near the wide spaces' edges (outside sRGB once converted from them)
        {0.9f, 0.05f, 0.02f, 1},
        {0.02f, 0.85f, 0.1f, 1},
        {0.05f, 0.1f, 0.95f, 1},
        {0.95f, 0.95f, 0.02f, 1},
        {0.01f, 0.6f, 0.7f, 1},
        {0.7f, 0.0f, 0.4f, 1},
        // mixtures between the grid points of the cube
        {0.33f, 0.61f, 0.12f, 1},
        {0.71f, 0.29f, 0.53f, 1},
        {0.07f, 0.44f, 0.93f, 1},
        {0.997f, 0.503f, 0.011f, 1},
    };
    cv::Mat table(1, static_cast<int>(colours.size()) + kRandomColours, CV_32FC4);
    std::copy(colours.begin(), colours.end(), table.ptr<cv::Vec4f>());
    // and colours from all over the cube
    cv::Mat random = table.colRange(static_cast<int>(colours.size()), table.cols);
    cv::RNG(27).fill(random, cv::RNG::UNIFORM, 0.0, 1.0);
    return table;
}

cv::Mat onDevice(const cv::Mat& table, IccProfileHandle from, IccProfileHandle to, bool inPlace) {
    const auto desc = test::textureDesc(static_cast<std::uint64_t>(table.cols), 1);
    const auto source = TextureHolder::Make(test::gpuQueue(), desc, table.ptr<float>());
    const auto destination = inPlace ? source : TextureHolder::Make(test::gpuQueue(), desc);
    EXPECT_TRUE(iccTransformOnDevice(test::gpuQueue(), source, destination, from, to));
    std::vector<float> values;
    EXPECT_TRUE(destination->get_contents(values).ok());
    cv::Mat result(1, table.cols, CV_32FC4);
    std::copy_n(values.begin(), table.total() * 4, result.ptr<float>());
    return result;
}

TEST(IccDeviceTransform, WithinOneEightBitStepOfTheHostTransformBetweenEveryPairOfBuiltinSpaces) {
    const cv::Mat table = colourTable();
    // A second registry: sRGB to sRGB through two handles runs a real conversion too.
    const IccManager other(test::builtinIccDir().string(), {});
    const auto& rows = IccManager::builtinProfileTable();
    for (const auto& from : rows)
        for (const auto& to : rows) {
            SCOPED_TRACE(std::string(from.name) + " to " + std::string(to.name));
            const IccProfileHandle source = registry().findBuiltinProfile(from.name);
            const IccProfileHandle destination = other.findBuiltinProfile(to.name);
            ASSERT_NE(source, nullptr);
            ASSERT_NE(destination, nullptr);
            cv::Mat host;
            ASSERT_TRUE(iccTransformLinear(table, source, host, destination));
            const cv::Mat device = onDevice(table, source, destination, from.name == to.name);
            for (int i = 0; i < table.cols; ++i) {
                const cv::Vec4f h = host.at<cv::Vec4f>(0, i), d = device.at<cv::Vec4f>(0, i);
                for (int c = 0; c < 3; ++c) {
                    // Values outside [0, 1] too (a conversion into a smaller gamut gives them).
                    EXPECT_NEAR(d[c], h[c], 1.0f / 255.0f) << "colour " << table.at<cv::Vec4f>(0, i) << " channel " << c;
                }
                EXPECT_EQ(d[3], table.at<cv::Vec4f>(0, i)[3]);
            }
        }
}

TEST(IccDeviceTransform, OneProfileCopiesAndAMissingProfileRunsNothing) {
    const cv::Mat table = colourTable();
    const IccProfileHandle srgb = registry().defaultProfile();
    const cv::Mat copied = onDevice(table, srgb, srgb, false);
    EXPECT_EQ(cv::norm(copied, table, cv::NORM_INF), 0.0);

    const auto desc = test::textureDesc(4, 1);
    const auto texture = TextureHolder::Make(test::gpuQueue(), desc);
    EXPECT_FALSE(iccTransformOnDevice(test::gpuQueue(), texture, texture, nullptr, srgb));
    EXPECT_FALSE(iccTransformOnDevice(test::gpuQueue(), texture, texture, srgb, nullptr));
}

TEST(IccDeviceTransform, CubeSampledOncePerPairOfProfileContents) {
    const IccProfileHandle srgb = registry().findBuiltinProfile("sRGB IEC61966-2.1");
    const IccProfileHandle adobe = registry().findBuiltinProfile("Adobe RGB (1998)");
    const auto first = iccCube(srgb, adobe);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->size, kIccCubeSize);
    ASSERT_EQ(first->texels.size(), kIccCubeSize * kIccCubeSize * kIccCubeSize * 4);
    // Equal profiles behind other handles find the same cube; the other direction is its own.
    const IccManager other(test::builtinIccDir().string(), {});
    EXPECT_EQ(iccCube(other.findBuiltinProfile("sRGB IEC61966-2.1"), other.findBuiltinProfile("Adobe RGB (1998)")),
              first);
    const auto back = iccCube(adobe, srgb);
    ASSERT_NE(back, nullptr);
    EXPECT_NE(back, first);
    EXPECT_NEAR(back->input_curve.gamma, 563.0 / 256.0, 1e-3);
    EXPECT_NEAR(back->output_curve.gamma, 2.4, 1e-3);
    EXPECT_NEAR(back->output_curve.split, 0.04045, 1e-4);
    // Corner (r, g, b) = (1, 0, 0) of the cube is sRGB red in Adobe RGB: the two reds share their
    // chromaticity, sRGB's with 0.2126 / 0.2974 of the luminance, so (0.715, 0, 0) in linear light;
    // sRGB's curve and Adobe RGB's pure gamma known on either side.
    EXPECT_NEAR(first->input_curve.c, 1.0 / 12.92, 1e-4);
    EXPECT_NEAR(first->output_curve.gamma, 563.0 / 256.0, 1e-3);
    EXPECT_EQ(first->output_curve.c, 0.0f);
    const std::size_t red = (kIccCubeSize - 1) * 4;
    EXPECT_NEAR(first->texels[red], 0.2126 / 0.2974, 0.002);
    EXPECT_NEAR(first->texels[red + 1], 0.0, 0.002);
    EXPECT_NEAR(first->texels[red + 2], 0.0, 0.002);
    EXPECT_EQ(first->texels[red + 3], 1.0f);
    EXPECT_EQ(iccCube(nullptr, srgb), nullptr);
}

} // namespace
} // namespace lumivant
