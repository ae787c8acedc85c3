// The stored previews' codec: lossless above quality 100 (every sample back as it was: grey as
// BGR, colour, alpha, but for the colour of wholly transparent pixels), lossy below with its quality showing in the size and the error, the alpha
// of a lossy picture kept whole; what is no WebP is an error.
#include "imaging/WebpCodec.h"
#include "ImagingFixtures.h"

#include <opencv2/core.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace lumivant {
namespace {

using test::samePixels;

// The first chunk of the RIFF container: "VP8 " lossy, "VP8L" lossless, "VP8X" extended (alpha).
std::string firstChunk(const std::vector<std::uint8_t>& bytes) {
    return bytes.size() < 16 ? std::string() : std::string(reinterpret_cast<const char*>(bytes.data()) + 12, 4);
}

cv::Mat channels(const cv::Mat& image, int first, int count) {
    std::vector<cv::Mat> planes;
    cv::split(image, planes);
    cv::Mat kept;
    cv::merge(std::vector<cv::Mat>(planes.begin() + first, planes.begin() + first + count), kept);
    return kept;
}

TEST(WebpCodec, AboveQuality100EverySampleComesBack) {
    for (const int type : {CV_8UC1, CV_8UC3, CV_8UC4}) {
        SCOPED_TRACE(type);
        cv::Mat image(37, 53, type);
        cv::RNG(static_cast<std::uint64_t>(type * 7 + 101)).fill(image, cv::RNG::UNIFORM, 0, 256);
        if (type == CV_8UC4) // the colour of a wholly transparent pixel is not kept
            image.forEach<cv::Vec4b>([](cv::Vec4b& pixel, const int*) { pixel[3] = std::max<std::uint8_t>(pixel[3], 1); });
        const std::vector<std::uint8_t> bytes = encodeWebp(image, 101);
        EXPECT_EQ(firstChunk(bytes), "VP8L");
        const auto decoded = decodeWebp(bytes, true);
        ASSERT_TRUE(decoded) << decoded.error().message();
        const auto colour = decodeWebp(bytes, false);
        ASSERT_TRUE(colour) << colour.error().message();
        if (type == CV_8UC1) {
            cv::Mat bgr;
            cv::merge(std::vector<cv::Mat>{image, image, image}, bgr);
            EXPECT_TRUE(samePixels(*decoded, bgr));
            EXPECT_TRUE(samePixels(*colour, bgr));
        } else {
            EXPECT_TRUE(samePixels(*decoded, image));
            EXPECT_TRUE(samePixels(*colour, channels(image, 0, 3)));
        }
    }
}

// Smooth ramps of their own in each channel: a channel taken for another is far off.
cv::Mat ramps(int type) {
    cv::Mat image(48, 64, type);
    for (int y = 0; y < image.rows; ++y)
        for (int x = 0; x < image.cols; ++x)
            for (int c = 0; c < image.channels(); ++c)
                image.ptr<std::uint8_t>(y)[x * image.channels() + c] =
                    static_cast<std::uint8_t>(c == 0 ? 3 * x : c == 1 ? 5 * y : c == 2 ? 250 - 3 * x : 40 + 4 * y);
    return image;
}

TEST(WebpCodec, BelowItTheQualityShowsAndAlphaIsKeptWhole) {
    const cv::Mat bgr = ramps(CV_8UC3);
    const std::vector<std::uint8_t> good = encodeWebp(bgr, 90), poor = encodeWebp(bgr, 1);
    EXPECT_EQ(firstChunk(good), "VP8 ");
    EXPECT_LT(poor.size(), good.size());
    const auto fromGood = decodeWebp(good, true), fromPoor = decodeWebp(poor, true);
    ASSERT_TRUE(fromGood && fromPoor);
    ASSERT_EQ(fromGood->type(), CV_8UC3);
    EXPECT_LE(cv::norm(*fromGood, bgr, cv::NORM_INF), 12.0);
    EXPECT_LT(cv::norm(*fromGood, bgr, cv::NORM_L1), cv::norm(*fromPoor, bgr, cv::NORM_L1));

    const cv::Mat bgra = ramps(CV_8UC4);
    const std::vector<std::uint8_t> withAlpha = encodeWebp(bgra, 85);
    EXPECT_EQ(firstChunk(withAlpha), "VP8X");
    const auto decoded = decodeWebp(withAlpha, true);
    ASSERT_TRUE(decoded) << decoded.error().message();
    ASSERT_EQ(decoded->type(), CV_8UC4);
    EXPECT_TRUE(samePixels(channels(*decoded, 3, 1), channels(bgra, 3, 1)));
    EXPECT_LE(cv::norm(channels(*decoded, 0, 3), channels(bgra, 0, 3), cv::NORM_INF), 12.0);
    const auto colour = decodeWebp(withAlpha, false);
    ASSERT_TRUE(colour);
    EXPECT_TRUE(samePixels(*colour, channels(*decoded, 0, 3)));

    // Grey is encoded as BGR of three equal channels.
    const cv::Mat grey = channels(bgr, 1, 1);
    const auto fromGrey = decodeWebp(encodeWebp(grey, 90), true);
    ASSERT_TRUE(fromGrey);
    cv::Mat greyBgr;
    cv::merge(std::vector<cv::Mat>{grey, grey, grey}, greyBgr);
    EXPECT_LE(cv::norm(*fromGrey, greyBgr, cv::NORM_INF), 12.0);
}

TEST(WebpCodec, WhatIsNoWebpIsAnError) {
    const std::vector<std::uint8_t> garbage = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    const auto read = decodeWebp(garbage, true, "garbage.webp");
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().value(), 300);
    EXPECT_NE(read.error().message().find("garbage.webp"), std::string::npos);
    std::vector<std::uint8_t> cut = encodeWebp(cv::Mat(64, 64, CV_8UC3, cv::Scalar(1, 2, 3)), 80);
    cut.resize(cut.size() / 2);
    EXPECT_FALSE(decodeWebp(cut, true));
    EXPECT_TRUE(encodeWebp(cv::Mat(4, 4, CV_16UC3), 80).empty());
}

} // namespace
} // namespace lumivant
