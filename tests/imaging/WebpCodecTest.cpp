// The stored previews' codec makes the bytes OpenCV's WebP codec made and reads back its pixels:
// lossy and lossless, grey, colour and alpha; what is no WebP is an error.
#include "imaging/WebpCodec.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <vector>

namespace lumivant {
namespace {

bool samePixels(const cv::Mat& a, const cv::Mat& b) {
    return a.type() == b.type() && a.size() == b.size() && cv::norm(a, b, cv::NORM_INF) == 0.0;
}

TEST(WebpCodec, EncodesAndDecodesAsOpenCvsCodec) {
    struct Case {
        int type;
        int quality;
    };
    for (const Case& c : {Case{CV_8UC3, 70}, Case{CV_8UC3, 1}, Case{CV_8UC3, 101}, Case{CV_8UC4, 85}, Case{CV_8UC4, 101},
                          Case{CV_8UC1, 90}}) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " quality " << c.quality);
        cv::Mat image(37, 53, c.type);
        cv::RNG(static_cast<std::uint64_t>(c.type * 7 + c.quality)).fill(image, cv::RNG::UNIFORM, 0, 256);
        std::vector<uchar> theirs;
        ASSERT_TRUE(cv::imencode(".webp", image, theirs, {cv::IMWRITE_WEBP_QUALITY, c.quality}));
        const std::vector<std::uint8_t> ours = encodeWebp(image, c.quality);
        EXPECT_EQ(ours, std::vector<std::uint8_t>(theirs.begin(), theirs.end()));
        const auto decoded = decodeWebp(ours, true);
        ASSERT_TRUE(decoded) << decoded.error().message();
        EXPECT_TRUE(samePixels(*decoded, cv::imdecode(theirs, cv::IMREAD_UNCHANGED)));
        const auto colour = decodeWebp(ours, false);
        ASSERT_TRUE(colour);
        EXPECT_TRUE(samePixels(*colour, cv::imdecode(theirs, cv::IMREAD_COLOR)));
    }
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
