// The conversion of a file's pixels into the working space, on the host and on the device, by the
// profile name an edit carries: names that mean the working space convert nothing, the others
// give Little CMS's host transform (on the device within one 8-bit step of it), on an 8-bit image
// of every hue at every lightness with noise.
#include "imaging/IccManager.h"
#include "imaging/IccTransform.h"
#include "imaging/ImageConversions.h"
#include "imaging/WorkingSpace.h"

#include "IccTestSupport.h"
#include "support/GpuTestEnvironment.h"

#include "gpu/TextureHolder.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <string>
#include <vector>

namespace lumivant {
namespace {

using test::registry;

// Hue across, lightness down, saturation high, with noise: a 8-bit BGR picture.
cv::Mat picture() {
    cv::Mat hls(64, 180, CV_8UC3);
    for (int y = 0; y < hls.rows; ++y)
        for (int x = 0; x < hls.cols; ++x)
            hls.at<cv::Vec3b>(y, x) = {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y * 4 + 2),
                                       static_cast<std::uint8_t>(255 - (x % 3) * 40)};
    cv::Mat bgr;
    cv::cvtColor(hls, bgr, cv::COLOR_HLS2BGR);
    cv::Mat noise(bgr.size(), CV_8UC3);
    cv::RNG(27).fill(noise, cv::RNG::UNIFORM, 0, 6);
    return bgr + noise;
}

struct Case {
    std::string profile;
    bool converts;
};

const std::vector<Case> kCases{
    {"", false},
    {"sRGB IEC61966-2.1", false},
    {"no such profile", false},
    {"Display P3", true},
    {"Adobe RGB (1998)", true},
    {"ProPhoto RGB", true},
};

TEST(WorkingSpace, OnTheHostTheWorkingSpaceAndUnknownNamesConvertNothingOtherProfilesAsLittleCms) {
    const cv::Mat source = picture();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.profile);
        cv::Mat image = source.clone();
        const uchar* pixels = image.data;
        ASSERT_TRUE(convertToWorkingSpace(image, c.profile, registry()));
        if (!c.converts) {
            EXPECT_EQ(image.data, pixels) << "not even copied";
            EXPECT_EQ(cv::norm(image, source, cv::NORM_INF), 0.0);
            continue;
        }
        cv::Mat expected;
        ASSERT_TRUE(iccTransformParallel(source, registry().findProfile(c.profile), expected,
                                         registry().defaultProfile()));
        EXPECT_EQ(cv::norm(image, expected, cv::NORM_INF), 0.0);
        EXPECT_GT(cv::norm(image, source, cv::NORM_INF), 8.0) << "a conversion that changes the picture";
    }
}

TEST(WorkingSpace, OnTheDeviceWithinOneEightBitStepOfTheHostTransform) {
    const cv::Mat source = toFloatRGBA(picture());
    const auto desc = test::textureDesc(static_cast<std::uint64_t>(source.cols), static_cast<std::uint64_t>(source.rows));
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.profile);
        const auto texture = TextureHolder::Make(test::gpuQueue(), desc, source.ptr<float>());
        ASSERT_TRUE(convertToWorkingSpaceOnDevice(test::gpuQueue(), texture, c.profile, registry()));
        cv::Mat device(source.size(), CV_32FC4);
        ASSERT_TRUE(texture->get_contents(device.ptr<float>(), device.total() * device.elemSize()).ok());
        cv::Mat host = source.clone();
        if (c.converts) {
            ASSERT_TRUE(iccTransformParallel(source, registry().findProfile(c.profile), host,
                                             registry().defaultProfile()));
        }
        // Colours a wider space leaves outside the working space stay outside on both sides.
        EXPECT_LE(cv::norm(device, host, cv::NORM_INF), 1.0 / 255.0);
        if (!c.converts) {
            EXPECT_EQ(cv::norm(device, source, cv::NORM_INF), 0.0);
        }
    }
}

} // namespace
} // namespace lumivant
