// The JPEG writer makes the very bytes OpenCV's writer makes with its default parameters, for
// sizes that end inside a block and a chroma pair, and through save_image; a file that cannot be
// made is a failure with its reason.
#include "imaging/ImageCodecs.h"
#include "imaging/ImageWriter.h"
#include "imaging/JpegFile.h"

#include "support/TestEnvironment.h"

#include <opencv2/core.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace lumivant {
namespace {

namespace fs = std::filesystem;

std::vector<char> bytesOf(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Noise over a gradient: every coefficient and Huffman code path is used.
cv::Mat picture(int width, int height) {
    cv::Mat image(height, width, CV_8UC3);
    cv::RNG random(static_cast<std::uint64_t>(width * 131 + height));
    random.fill(image, cv::RNG::UNIFORM, 0, 64);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.at<cv::Vec3b>(y, x) += cv::Vec3b(static_cast<uchar>(x * 191 / std::max(1, width)),
                                                   static_cast<uchar>(y * 191 / std::max(1, height)), 96);
        }
    }
    return image;
}

TEST(JpegFile, WritesTheBytesOfTheGeneralWriter) {
    const fs::path dir = test::makeTempDir("lumivant-jpeg");
    for (const cv::Size size : {cv::Size(1, 1), cv::Size(17, 9), cv::Size(64, 48), cv::Size(333, 201)}) {
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
        const cv::Mat image = picture(size.width, size.height);
        ASSERT_TRUE(codecs::imwrite((dir / "general.jpg").string(), image));
        std::string why;
        ASSERT_TRUE(writeJpegFile(image, (dir / "own.jpg").string(), why)) << why;
        const std::vector<char> general = bytesOf(dir / "general.jpg");
        EXPECT_FALSE(general.empty());
        EXPECT_EQ(bytesOf(dir / "own.jpg"), general);
        // A window of a larger image (rows not packed) is written as its pixels.
        cv::Mat wider(size.height, size.width + 5, CV_8UC3, cv::Scalar(1, 2, 3));
        image.copyTo(wider.colRange(2, 2 + size.width));
        ASSERT_TRUE(save_image(wider.colRange(2, 2 + size.width), (dir / "Saved.JPEG").string()));
        EXPECT_EQ(bytesOf(dir / "Saved.JPEG"), general);
    }
}

TEST(JpegFile, AFileThatCannotBeMadeIsAFailureWithItsReason) {
    const fs::path dir = test::makeTempDir("lumivant-jpeg-fail");
    std::string why;
    EXPECT_FALSE(writeJpegFile(picture(8, 8), (dir / "missing" / "a.jpg").string(), why));
    EXPECT_NE(why.find("cannot be opened"), std::string::npos) << why;
    why.clear();
    EXPECT_FALSE(writeJpegFile(cv::Mat(4, 4, CV_8UC4, cv::Scalar::all(9)), (dir / "b.jpg").string(), why));
    EXPECT_FALSE(why.empty());
    ASSERT_TRUE(fs::exists("/dev/full"));
    why.clear(); // a full disk: the library's flush at the end fails
    EXPECT_FALSE(writeJpegFile(picture(64, 64), "/dev/full", why));
    EXPECT_NE(why.find("write error"), std::string::npos) << why;
    EXPECT_TRUE(isJpegExtension(".JPG") && isJpegExtension(".jpe") && !isJpegExtension(".tiff"));
}

} // namespace
} // namespace lumivant
