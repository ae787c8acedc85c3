// The JPEG reader gives the pixels written out here for stored files (tests/data/imaging/codecs,
// made by tools/fixtures/MakeCodecFixtures.cpp): grey, colour, optimised with restart markers and
// progressive, every Exif orientation and each DCT reduction, the slow integer DCT's rounding and
// the smooth chroma upsampling, and a file cut short; the JPEG writer makes the very bytes stored
// beside them (OpenCV's writer with its default parameters), for sizes that end inside a block
// and a chroma pair, and through save_image; a file that cannot be made is a failure with its
// reason, and save_image's log names the writer that failed.
#include "imaging/DecodeBudget.h"
#include "imaging/ExifOrientation.h"
#include "imaging/ImageWriter.h"
#include "imaging/JpegFile.h"

#include "support/TestEnvironment.h"

#include "ImagingFixtures.h"
#include "tools/fixtures/CodecPictures.h"

#include <jpeglib.h>
#include <opencv2/core.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <iterator>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace lumivant {
namespace {

namespace fs = std::filesystem;

using test::bytesOf;

cv::Mat picture(int width, int height) { return fixtures::noisyGradient(width, height); }

fs::path codecFixture(const std::string& name) { return test::testDataDir() / "imaging" / "codecs" / name; }

TEST(JpegFile, WritesTheStoredBytes) {
    const fs::path dir = test::makeTempDir("lumivant-jpeg");
    for (const cv::Size size : {cv::Size(1, 1), cv::Size(17, 9), cv::Size(64, 48), cv::Size(67, 45)}) {
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
        const cv::Mat image = picture(size.width, size.height);
        std::string why;
        ASSERT_TRUE(test::writeJpegAt(image, dir / "own.jpg", why)) << why;
        const std::vector<char> stored =
            bytesOf(codecFixture("written-" + std::to_string(size.width) + "x" + std::to_string(size.height) + ".jpg"));
        ASSERT_FALSE(stored.empty());
        EXPECT_EQ(bytesOf(dir / "own.jpg"), stored);
        // A window of a larger image (rows not packed) is written as its pixels.
        cv::Mat wider(size.height, size.width + 5, CV_8UC3, cv::Scalar(1, 2, 3));
        image.copyTo(wider.colRange(2, 2 + size.width));
        ASSERT_TRUE(save_image(wider.colRange(2, 2 + size.width), (dir / "Saved.JPEG").string()));
        EXPECT_EQ(bytesOf(dir / "Saved.JPEG"), stored);
    }
}

TEST(JpegFile, AFileThatCannotBeMadeIsAFailureWithItsReason) {
    const fs::path dir = test::makeTempDir("lumivant-jpeg-fail");
    std::string why;
    // A descriptor the file cannot be written through.
    const int readOnly = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(readOnly, 0);
    EXPECT_FALSE(writeJpegFile(picture(8, 8), readOnly, why));
    ::close(readOnly);
    EXPECT_EQ(why, "cannot be opened: Invalid argument");
    why.clear();
    EXPECT_FALSE(test::writeJpegAt(cv::Mat(4, 4, CV_8UC4, cv::Scalar::all(9)), dir / "b.jpg", why));
    EXPECT_FALSE(why.empty());
    ASSERT_TRUE(fs::exists("/dev/full"));
    why.clear(); // a full disk
    EXPECT_FALSE(test::writeJpegAt(picture(64, 64), "/dev/full", why));
    EXPECT_EQ(why, "cannot be written: No space left on device");
    EXPECT_TRUE(isJpegExtension(".JPG") && isJpegExtension(".jpe") && !isJpegExtension(".tiff"));
}

using test::samePixels;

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

// The block fixtures: 21 x 13 pixels, each 8 x 8 block (partial at the right and bottom) of one
// luma, 40 + 50 column + 90 row, and one chroma everywhere (Cb 100, Cr 170), so every block decodes
// to one colour: the JFIF conversion of its luma and that chroma, clamped.
const cv::Vec3b kBlockColours[2][3] = {{{0, 20, 99}, {40, 70, 149}, {90, 120, 199}},
                                       {{80, 110, 189}, {130, 160, 239}, {180, 210, 255}}};
const std::uint8_t kBlockGreys[2][3] = {{40, 90, 140}, {130, 180, 230}};

// The block picture read at 1/reduction: blocks of 8 / reduction pixels, the size rounded up.
cv::Mat blocksAt(int reduction, bool grey) {
    const int side = 8 / reduction;
    cv::Mat image((13 + reduction - 1) / reduction, (21 + reduction - 1) / reduction, grey ? CV_8UC1 : CV_8UC3);
    for (int y = 0; y < image.rows; ++y)
        for (int x = 0; x < image.cols; ++x) {
            if (grey)
                image.at<std::uint8_t>(y, x) = kBlockGreys[y / side][x / side];
            else
                image.at<cv::Vec3b>(y, x) = kBlockColours[y / side][x / side];
        }
    return image;
}

TEST(JpegFile, ReadsEveryLayoutOrientationAndReductionOfTheStoredFiles) {
    const fs::path dir = test::makeTempDir("lumivant-jpeg-read");
    for (const char* name : {"blocks.jpg", "blocks-optimised-restarts.jpg", "blocks-progressive.jpg", "blocks-grey.jpg"}) {
        SCOPED_TRACE(name);
        const fs::path plain = codecFixture(name);
        const bool grey = std::string(name) == "blocks-grey.jpg";
        for (const int reduction : {1, 2, 4, 8}) {
            SCOPED_TRACE(reduction);
            const auto read = readJpegFile(plain.string(), reduction);
            ASSERT_TRUE(read) << read.error().message();
            EXPECT_TRUE(samePixels(*read, blocksAt(reduction, grey)));
        }
        for (int orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(orientation);
            const fs::path turned = dir / "turned.jpg";
            writeBytes(turned, withOrientation(bytesOf(plain), orientation, orientation % 2 == 0));
            const auto read = readJpegFile(turned.string());
            ASSERT_TRUE(read) << read.error().message();
            cv::Mat expected = blocksAt(1, grey);
            turnByExifOrientation(expected, orientation);
            EXPECT_TRUE(samePixels(*read, expected));
        }
    }
}

// What the library's slow integer DCT makes of a noisy grey block (the fast one and the float one
// round other samples otherwise), and its smooth upsampling of two chroma blocks side by side
// (plain replication would show no blend in columns 15 and 16; every row is the same).
TEST(JpegFile, ReadsWithTheSlowIntegerDctAndSmoothUpsampling) {
    const std::uint8_t noise[8][8] = {
        {0, 10, 153, 26, 0, 129, 55, 25},      {5, 71, 136, 49, 30, 140, 51, 49},
        {40, 78, 109, 52, 104, 147, 67, 67},   {10, 104, 112, 32, 135, 118, 70, 133},
        {21, 132, 129, 68, 126, 115, 87, 150}, {58, 158, 113, 40, 166, 132, 89, 152},
        {47, 176, 155, 41, 204, 156, 94, 201}, {18, 227, 142, 75, 193, 125, 86, 212},
    };
    const auto grey = readJpegFile(codecFixture("noise-grey.jpg").string());
    ASSERT_TRUE(grey) << grey.error().message();
    EXPECT_TRUE(samePixels(*grey, cv::Mat(8, 8, CV_8UC1, const_cast<std::uint8_t*>(&noise[0][0]))));

    cv::Mat step(16, 32, CV_8UC3, cv::Scalar(39, 160, 200));
    step.colRange(17, 32).setTo(cv::Scalar(189, 89, 60));
    step.col(15).setTo(cv::Scalar(92, 159, 182));
    step.col(16).setTo(cv::Scalar(136, 91, 78));
    const auto colour = readJpegFile(codecFixture("chroma-step.jpg").string());
    ASSERT_TRUE(colour) << colour.error().message();
    EXPECT_TRUE(samePixels(*colour, step));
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
    // Cut short in its coded data: the library fills the rest (its second MCU grey, the first one's
    // chroma partly lost), and its warning says the file is damaged; a whole file says nothing.
    DecodeNotes wholeNotes;
    ASSERT_TRUE(readJpegFile(codecFixture("blocks.jpg").string(), 1, &wholeNotes));
    EXPECT_EQ(wholeNotes.damage, "");
    DecodeNotes notes;
    const auto partial = readJpegFile(codecFixture("blocks-cut.jpg").string(), 1, &notes);
    ASSERT_TRUE(partial) << partial.error().message();
    // Columns 0-7, 8-14, 15, 16 and 17-20 of the top and bottom block rows.
    const cv::Vec3b top[] = {{0, 51, 40}, {33, 101, 90}, {47, 98, 90}, {114, 131, 128}, {128, 128, 128}};
    const cv::Vec3b bottom[] = {{73, 141, 130}, {123, 191, 180}, {137, 188, 180}, {114, 131, 128}, {128, 128, 128}};
    cv::Mat expected(13, 21, CV_8UC3);
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 21; ++x) {
            const int run = x < 8 ? 0 : x < 15 ? 1 : x == 15 ? 2 : x == 16 ? 3 : 4;
            expected.at<cv::Vec3b>(y, x) = y < 8 ? top[run] : bottom[run];
        }
    EXPECT_TRUE(samePixels(*partial, expected));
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
    const std::vector<unsigned char> bytes = test::encodeJpeg(bgr, {.progressive = progressive});
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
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
