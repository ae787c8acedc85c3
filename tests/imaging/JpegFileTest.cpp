// The JPEG reader gives OpenCV's pixels for grey, colour, optimised and progressive files, every Exif
// orientation and each DCT reduction, and refuses CMYK; the JPEG writer makes the very bytes
// OpenCV's writer makes with its default parameters, for sizes that end inside a block and a
// chroma pair, and through save_image; a file that cannot be made is a failure with its reason,
// and save_image's log names the writer that failed.
#include "imaging/ImageWriter.h"
#include "imaging/JpegFile.h"

#include "support/TestEnvironment.h"

#include "ImagingFixtures.h"

#include <jpeglib.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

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
        ASSERT_TRUE(cv::imwrite((dir / "general.jpg").string(), image));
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

bool samePixels(const cv::Mat& a, const cv::Mat& b) {
    return a.type() == b.type() && a.size() == b.size() && cv::norm(a, b, cv::NORM_INF) == 0.0;
}

// An Exif segment holding only the orientation, put right after the file's SOI marker.
std::vector<char> withOrientation(const std::vector<char>& jpeg, int orientation, bool bigEndian) {
    std::vector<unsigned char> tiff = bigEndian ? std::vector<unsigned char>{'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1,
                                                                          0, static_cast<unsigned char>(orientation), 0, 0, 0, 0, 0, 0}
                                                : std::vector<unsigned char>{'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0,
                                                                          static_cast<unsigned char>(orientation), 0, 0, 0, 0, 0, 0, 0};
    std::vector<unsigned char> segment = {0xff, 0xe1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
    segment.insert(segment.end(), tiff.begin(), tiff.end());
    const std::size_t length = segment.size() - 2;
    segment[2] = static_cast<unsigned char>(length >> 8);
    segment[3] = static_cast<unsigned char>(length & 0xff);
    std::vector<char> out(jpeg.begin(), jpeg.begin() + 2);
    out.insert(out.end(), segment.begin(), segment.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

void writeBytes(const fs::path& path, const std::vector<char>& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST(JpegFile, ReadsEveryLayoutOrientationAndReductionAsOpenCvsReader) {
    const fs::path dir = test::makeTempDir("lumivant-jpeg-read");
    struct Case {
        const char* name;
        cv::Mat image;
        std::vector<int> params;
    };
    const Case cases[] = {
        {"colour 4:2:0", picture(67, 45), {}},
        {"optimised tables, restart markers", picture(67, 45), {cv::IMWRITE_JPEG_OPTIMIZE, 1, cv::IMWRITE_JPEG_RST_INTERVAL, 2}},
        {"progressive", picture(50, 61), {cv::IMWRITE_JPEG_PROGRESSIVE, 1}},
        {"grey", cv::Mat(45, 67, CV_8UC1, cv::Scalar(0)) + picture(67, 45).reshape(1, 45).colRange(0, 67), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path plain = dir / "plain.jpg";
        ASSERT_TRUE(cv::imwrite(plain.string(), c.image, c.params));
        for (const int reduction : {1, 2, 4, 8}) {
            SCOPED_TRACE(reduction);
            const int flag = reduction == 1   ? 0
                             : reduction == 2 ? cv::IMREAD_REDUCED_GRAYSCALE_2
                             : reduction == 4 ? cv::IMREAD_REDUCED_GRAYSCALE_4
                                              : cv::IMREAD_REDUCED_GRAYSCALE_8;
            const auto read = readJpegFile(plain.string(), reduction);
            ASSERT_TRUE(read) << read.error().message();
            EXPECT_TRUE(samePixels(*read, cv::imread(plain.string(), cv::IMREAD_ANYCOLOR | cv::IMREAD_ANYDEPTH | flag)));
        }
        for (int orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(orientation);
            const fs::path turned = dir / "turned.jpg";
            writeBytes(turned, withOrientation(bytesOf(plain), orientation, orientation % 2 == 0));
            const auto read = readJpegFile(turned.string());
            ASSERT_TRUE(read) << read.error().message();
            const cv::Mat expected = cv::imread(turned.string(), cv::IMREAD_ANYCOLOR | cv::IMREAD_ANYDEPTH);
            EXPECT_TRUE(samePixels(*read, expected));
            if (orientation >= 5) {
                EXPECT_EQ(read->cols, c.image.rows);
            }
        }
    }
}

TEST(JpegFile, CmykAndDamagedFilesSayWhat) {
    const fs::path dir = test::makeTempDir("lumivant-jpeg-cmyk");
    // A CMYK file written with libjpeg itself.
    const fs::path cmyk = dir / "cmyk.jpg";
    {
        std::FILE* file = std::fopen(cmyk.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        jpeg_compress_struct info;
        jpeg_error_mgr error;
        info.err = jpeg_std_error(&error);
        jpeg_create_compress(&info);
        jpeg_stdio_dest(&info, file);
        info.image_width = 16;
        info.image_height = 8;
        info.input_components = 4;
        info.in_color_space = JCS_CMYK;
        jpeg_set_defaults(&info);
        jpeg_start_compress(&info, TRUE);
        std::vector<JSAMPLE> row(16 * 4, 100);
        while (info.next_scanline < info.image_height) {
            JSAMPROW r = row.data();
            jpeg_write_scanlines(&info, &r, 1);
        }
        jpeg_finish_compress(&info);
        jpeg_destroy_compress(&info);
        std::fclose(file);
    }
    const auto refused = readJpegFile(cmyk.string());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().value(), 300);
    EXPECT_NE(refused.error().message().find("CMYK JPEG images are not supported: " + cmyk.string()), std::string::npos)
        << refused.error().message();
    // Not a JPEG at all; a missing file.
    writeBytes(dir / "text.jpg", {'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g'});
    const auto text = readJpegFile((dir / "text.jpg").string());
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().value(), 400);
    EXPECT_NE(text.error().message().find("text.jpg"), std::string::npos);
    EXPECT_EQ(readJpegFile((dir / "gone.jpg").string()).error().value(), 602);
    // Cut short: the library fills the rest, as OpenCV's reader showed it.
    ASSERT_TRUE(cv::imwrite((dir / "whole.jpg").string(), picture(64, 64)));
    std::vector<char> cut = bytesOf(dir / "whole.jpg");
    cut.resize(cut.size() * 2 / 3);
    writeBytes(dir / "cut.jpg", cut);
    const auto partial = readJpegFile((dir / "cut.jpg").string());
    ASSERT_TRUE(partial) << partial.error().message();
    EXPECT_TRUE(samePixels(*partial, cv::imread((dir / "cut.jpg").string(), cv::IMREAD_ANYCOLOR | cv::IMREAD_ANYDEPTH)));
}

// The failure's log line names the writer that failed and its reason, for either format.
TEST(JpegFile, SaveImageLogsTheWriterThatFailed) {
    const fs::path dir = test::makeTempDir("lumivant-save-fail");
    // Wider than JPEG's 65,500 columns: the encoder refuses it; TIFF refuses a folder in the way.
    const cv::Mat wide(1, 70000, CV_8UC3, cv::Scalar(1, 2, 3));
    bool saved = true;
    std::string log = test::captureStdout([&] { saved = save_image(wide, (dir / "wide.jpg").string()); });
    EXPECT_FALSE(saved);
    EXPECT_NE(log.find("save_image: JPEG writer failed for: " + (dir / "wide.jpg").string()), std::string::npos) << log;
    EXPECT_NE(log.find("65500"), std::string::npos) << log;
    EXPECT_EQ(log.find("imwrite"), std::string::npos) << log;
    log = test::captureStdout([&] { saved = save_image(wide, (dir / "wide.png").string()); });
    EXPECT_FALSE(saved);
    EXPECT_NE(log.find("save_image: No writer for the extension of: " + (dir / "wide.png").string()), std::string::npos)
        << log;
    EXPECT_FALSE(fs::exists(dir / "wide.png"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 0) << "no temporary left";
}

} // namespace
} // namespace lumivant
