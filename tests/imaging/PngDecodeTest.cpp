// The plain PNG decoder gives what OpenCV's decoder gives for IMREAD_UNCHANGED, sample for
// sample, for the layouts it takes, leaves the others to it, and gives nothing for bytes cut
// short, so that the general decoder reports them as before.
#include "imaging/ImageCodecs.h"
#include "imaging/PngDecode.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <vector>

namespace lumivant {
namespace {

cv::Mat noise(int rows, int cols, int type) {
    cv::Mat image(rows, cols, type);
    cv::RNG random(static_cast<std::uint64_t>(rows * 977 + cols * 31 + type));
    random.fill(image, cv::RNG::UNIFORM, 0, CV_MAT_DEPTH(type) == CV_16U ? 65536 : 256);
    return image;
}

bool samePixels(const cv::Mat& a, const cv::Mat& b) {
    return a.type() == b.type() && a.size() == b.size() && cv::norm(a, b, cv::NORM_INF) == 0.0;
}

TEST(PngDecode, TakesPlainColourFilesAsTheGeneralDecoderReadsThem) {
    struct Case {
        int type;
        std::vector<int> params;
        bool taken;
    };
    const Case cases[] = {
        {CV_8UC3, {}, true},
        {CV_8UC4, {}, true},
        {CV_16UC3, {}, true},
        {CV_16UC4, {cv::IMWRITE_PNG_COMPRESSION, 9}, true},
        {CV_8UC3, {cv::IMWRITE_PNG_STRATEGY, cv::IMWRITE_PNG_STRATEGY_RLE}, true},
        {CV_8UC1, {}, false},
        {CV_16UC1, {}, false},
        {CV_8UC1, {cv::IMWRITE_PNG_BILEVEL, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type);
        const cv::Mat image = noise(23, 41, c.type);
        std::vector<uchar> bytes;
        ASSERT_TRUE(cv::imencode(".png", image, bytes, c.params));
        const cv::Mat general = cv::imdecode(bytes, cv::IMREAD_UNCHANGED);
        const cv::Mat plain = codecs::decodePlainPng(cv::Mat(1, static_cast<int>(bytes.size()), CV_8U, bytes.data()));
        EXPECT_EQ(!plain.empty(), c.taken);
        if (c.taken) {
            EXPECT_TRUE(samePixels(plain, general));
            EXPECT_TRUE(samePixels(plain, image)); // lossless
        }
        EXPECT_TRUE(samePixels(codecs::imdecode(bytes, cv::IMREAD_UNCHANGED), general));
    }
}

TEST(PngDecode, BytesCutShortOrOtherFormatsGiveNothing) {
    const cv::Mat image = noise(16, 16, CV_8UC3);
    std::vector<uchar> png, jpeg;
    ASSERT_TRUE(cv::imencode(".png", image, png));
    ASSERT_TRUE(cv::imencode(".jpg", image, jpeg));
    for (const std::size_t keep : {std::size_t{7}, std::size_t{40}, png.size() / 2, png.size() - 13}) {
        SCOPED_TRACE(keep);
        std::vector<uchar> cut(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(keep));
        EXPECT_TRUE(codecs::decodePlainPng(cv::Mat(1, static_cast<int>(cut.size()), CV_8U, cut.data())).empty());
        // The general decoder's answer: empty, or what it salvages.
        EXPECT_TRUE(samePixels(codecs::imdecode(cut, cv::IMREAD_UNCHANGED), cv::imdecode(cut, cv::IMREAD_UNCHANGED)));
    }
    EXPECT_TRUE(codecs::decodePlainPng(cv::Mat(1, static_cast<int>(jpeg.size()), CV_8U, jpeg.data())).empty());
}

} // namespace
} // namespace lumivant
