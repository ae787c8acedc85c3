// The codecs opened on first use give what OpenCV's linked ones give, byte for byte.
#include "imaging/ImageCodecs.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace lumivant;

// Every pixel different, in every channel.
cv::Mat gradient(int type) {
    cv::Mat image(37, 53, type);
    const int channels = image.channels();
    for (int y = 0; y < image.rows; ++y) {
        for (int x = 0; x < image.cols; ++x) {
            for (int c = 0; c < channels; ++c) {
                // At x 2, y 1, channel 1 this is 14 + 13 + 101 = 128. The channel offset keeps the
                // channels of one pixel apart, so a swapped order shows.
                const int value = (x * 7 + y * 13 + c * 101) % 256;
                if (image.depth() == CV_16U) {
                    // Multiplying by 257 repeats the value in both bytes, and adding the channel
                    // changes the low one: 128 in channel 1 becomes 32897. The cast wraps at the
                    // top, so 255 in channel 2 is stored as 1.
                    image.ptr<unsigned short>(y)[x * channels + c] = static_cast<unsigned short>(value * 257 + c);
                } else {
                    image.ptr<unsigned char>(y)[x * channels + c] = static_cast<unsigned char>(value);
                }
            }
        }
    }
    return image;
}

bool same(const cv::Mat& a, const cv::Mat& b) {
    // Size and type are tested first because cv::norm throws when they differ.
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0.0;
}

struct CodecCase {
    const char* extension;
    int type;
    // Pairs of an OpenCV write flag and its value; an empty list keeps the encoder's defaults.
    std::vector<int> params;
};

TEST(ImageCodecs, EncodeDecodeWriteAndReadAsOpenCvDoes) {
    const std::vector<CodecCase> cases = {
        {".png", CV_8UC3, {}},
        {".png", CV_16UC3, {}},
        {".png", CV_8UC1, {}},
        {".jpg", CV_8UC3, {cv::IMWRITE_JPEG_QUALITY, 83}},
        {".webp", CV_8UC3, {cv::IMWRITE_WEBP_QUALITY, 70}},
        {".tif", CV_16UC3, {cv::IMWRITE_TIFF_COMPRESSION, 1}},
    };
    const std::filesystem::path folder = test::makeTempDir("image_codecs");
    for (const CodecCase& c : cases) {
        SCOPED_TRACE(std::string(c.extension) + " type " + std::to_string(c.type));
        const cv::Mat image = gradient(c.type);
        std::vector<uchar> ours, theirs;
        ASSERT_TRUE(codecs::imencode(c.extension, image, ours, c.params));
        ASSERT_TRUE(cv::imencode(c.extension, image, theirs, c.params));
        EXPECT_EQ(ours, theirs);

        const cv::Mat decoded = codecs::imdecode(ours, cv::IMREAD_UNCHANGED);
        ASSERT_FALSE(decoded.empty());
        EXPECT_TRUE(same(decoded, cv::imdecode(theirs, cv::IMREAD_UNCHANGED)));
        // JPEG and this WebP quality lose detail, so only PNG and TIFF must return the original
        // pixels.
        if (std::string(c.extension) != ".jpg" && std::string(c.extension) != ".webp") {
            EXPECT_TRUE(same(decoded, image)) << "lossless";
        }

        // The extension selects the encoder. Cases sharing one overwrite the same file, which
        // works because each reads it back before the next begins.
        const std::string path = (folder / (std::string("image") + c.extension)).string();
        ASSERT_TRUE(codecs::imwrite(path, image, c.params));
        const cv::Mat read = codecs::imread(path, cv::IMREAD_UNCHANGED);
        EXPECT_TRUE(same(read, cv::imread(path, cv::IMREAD_UNCHANGED)));
        EXPECT_TRUE(same(read, decoded)) << "the file holds what the encoder gave";
    }
}

TEST(ImageCodecs, WhatCannotBeDecodedGivesAnEmptyImage) {
    // No image signature matches these bytes, and the failure must show as an empty image, not as
    // an exception.
    const std::vector<uchar> garbage = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    EXPECT_TRUE(codecs::imdecode(garbage, cv::IMREAD_UNCHANGED).empty());
    EXPECT_TRUE(codecs::imread("/nonexistent/folder/image.png", cv::IMREAD_UNCHANGED).empty());
}

} // namespace
