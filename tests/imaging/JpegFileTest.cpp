// The JPEG reader gives OpenCV's pixels for grey, colour, optimised and progressive files, every Exif
// orientation and each DCT reduction, and names a damaged file's damage; the JPEG writer makes the very bytes
// OpenCV's writer makes with its default parameters, for sizes that end inside a block and a
// chroma pair, and through save_image; a file that cannot be made is a failure with its reason,
// and save_image's log names the writer that failed.
#include "imaging/DecodeBudget.h"
#include "imaging/ImageWriter.h"
#include "imaging/JpegFile.h"

#include "support/TestEnvironment.h"

#include "ImagingFixtures.h"

#include <jpeglib.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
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

TEST(JpegFile, DamagedFilesSayWhat) {
    const fs::path dir = test::makeTempDir("lumivant-jpeg-damaged");
    // Not a JPEG at all; a missing file.
    writeBytes(dir / "text.jpg", {'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g'});
    const auto text = readJpegFile((dir / "text.jpg").string());
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().value(), 400);
    EXPECT_NE(text.error().message().find("text.jpg"), std::string::npos);
    EXPECT_EQ(readJpegFile((dir / "gone.jpg").string()).error().value(), 602);
    // Cut short: the library fills the rest, as OpenCV's reader showed it, and its warning says
    // the file is damaged; a whole file says nothing.
    ASSERT_TRUE(cv::imwrite((dir / "whole.jpg").string(), picture(64, 64)));
    DecodeNotes wholeNotes;
    ASSERT_TRUE(readJpegFile((dir / "whole.jpg").string(), 1, &wholeNotes));
    EXPECT_EQ(wholeNotes.damage, "");
    std::vector<char> cut = bytesOf(dir / "whole.jpg");
    cut.resize(cut.size() * 2 / 3);
    writeBytes(dir / "cut.jpg", cut);
    DecodeNotes notes;
    const auto partial = readJpegFile((dir / "cut.jpg").string(), 1, &notes);
    ASSERT_TRUE(partial) << partial.error().message();
    EXPECT_TRUE(samePixels(*partial, cv::imread((dir / "cut.jpg").string(), cv::IMREAD_ANYCOLOR | cv::IMREAD_ANYDEPTH)));
    EXPECT_NE(notes.damage.find("Premature end of JPEG file"), std::string::npos) << notes.damage;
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

namespace lumivant {
namespace {

void writeJpeg(const fs::path& path, const cv::Mat& bgr, bool progressive) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    ASSERT_TRUE(file);
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file.get());
    info.image_width = static_cast<JDIMENSION>(bgr.cols);
    info.image_height = static_cast<JDIMENSION>(bgr.rows);
    info.input_components = 3;
    info.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&info); // 4:2:0
    if (progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(bgr.ptr<JSAMPLE>(static_cast<int>(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
}

// A progressive file holds every coefficient of the whole image until its last scan, whatever
// the scale it is read at: 256 × 256 pixels in 4:2:0 are 1024 + 2 × 256 blocks of 64
// two-byte coefficients. With a budget that holds the picture and half of those, the
// sequential file is read and the progressive one refused, at full size and reduced.
TEST(JpegFile, AProgressiveFilesCoefficientsCountAgainstTheBudget) {
    const fs::path dir = test::makeTempDir("lumivant-jpeg-progressive");
    writeJpeg(dir / "sequential.jpg", picture(256, 256), false);
    writeJpeg(dir / "progressive.jpg", picture(256, 256), true);
    constexpr std::uint64_t kCoefficientBytes = (1024 + 2 * 256) * 64 * 2;
    DecodeBudget& budget = DecodeBudget::process();
    struct Restore {
        ~Restore() { DecodeBudget::process().setMemorySource(&memoryTheProcessCanHave); }
    } restore;
    for (const int reduction : {1, 8}) {
        const std::uint64_t pictureBytes = std::uint64_t{256u / reduction} * (256u / reduction) * 3;
        // Half of what the process can have is offered to one decode.
        budget.setMemorySource([&] { return 2 * (pictureBytes + kCoefficientBytes / 2); });
        for (const char* name : {"sequential.jpg", "progressive.jpg"}) {
            SCOPED_TRACE(testing::Message() << name << " at 1/" << reduction);
            const auto read = readJpegFile((dir / name).string(), reduction);
            if (std::string(name) == "sequential.jpg") {
                ASSERT_TRUE(read) << read.error().message();
                EXPECT_EQ(read->cols, 256 / reduction);
            } else {
                ASSERT_FALSE(read) << "read within a budget too small for its coefficients";
                EXPECT_EQ(read.error().value(), 300);
                EXPECT_NE(read.error().message().find("Image too large to decode"), std::string::npos)
                    << read.error().message();
            }
        }
    }
}

} // namespace
} // namespace lumivant
