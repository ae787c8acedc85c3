// Raster files are sized from their headers before any decoder runs, and refused above the pixel
// limit; whatever a decoder does, the loaders hand back an Error, never an exception.
#include "imaging/ImageConversions.h"
#include "imaging/ImageHeader.h"
#include "imaging/RasterRead.h"
#include "imaging/UniLoader.h"

#include "ImagingFixtures.h"
#include "state/EditSettings.h"
#include "support/TestEnvironment.h"

#include <opencv2/imgcodecs.hpp>
#include <tiffio.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace lumivant {
namespace {

namespace fs = std::filesystem;
using test::captureStdout;

// Binary mode keeps the bytes as given, including the NULs and the CR LF of a PNG signature. The
// temporary stream closes at the end of the statement, so the file is complete before the next
// call reads it.
void writeText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// What a refused load leaves to check: the loader's own error, and whatever it printed to stdout
// during both phases.
struct LoaderRun {
    Error error;
    std::string log;
};

// Both phases of a loader for a file it must refuse: nothing thrown, no image, the edit naming
// the default profile.
LoaderRun runLoader(const std::string& path, bool prefer16bit) {
    // Declared before the loader, which is given its address, so it is destroyed after it.
    EditSettings edit;
    auto loader = UniLoader::create(path, &edit, false, prefer16bit);
    LoaderRun run;
    run.log = captureStdout([&] {
        EXPECT_NO_THROW(loader->load());
        // Called even though load() has already met the bad file: the second phase has to cope
        // with a failed first one, and the error read below must survive it.
        EXPECT_NO_THROW(loader->decode());
    });
    EXPECT_TRUE(loader->image().empty());
    EXPECT_EQ(edit.source.icc_profile, "sRGB IEC61966-2.1");
    run.error = loader->error();
    return run;
}

// The sides differ (cv::Mat takes rows first, so 23 high and 37 wide), which makes a reader that
// swaps width and height fail. The later files put the size where a simpler parser would miss it.
TEST(ImageHeader, ReadsTheDeclaredSizeOfEachFormat) {
    const auto dir = test::makeTempDir("lumivant-header");
    const cv::Mat colour(23, 37, CV_8UC3, cv::Scalar(10, 20, 30));
    struct Case {
        const char* file;
        cv::Mat image;
        std::vector<int> parameters;
        const char* format;
    };
    const std::vector<Case> cases{
        {"a.jpg", colour, {}, "JPEG"},
        {"progressive.jpg", colour, {cv::IMWRITE_JPEG_PROGRESSIVE, 1}, "JPEG"},
        {"grey.jpg", cv::Mat(23, 37, CV_8UC1, cv::Scalar(9)), {}, "JPEG"},
        {"a.png", colour, {}, "PNG"},
        {"a.tif", colour, {}, "TIFF"},
        {"lossy.webp", colour, {}, "WebP"},
        {"lossless.webp", colour, {cv::IMWRITE_WEBP_QUALITY, 101}, "WebP"},
        {"alpha.webp", cv::Mat(23, 37, CV_8UC4, cv::Scalar(1, 2, 3, 4)), {}, "WebP"},
        {"a.bmp", colour, {}, "BMP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(cv::imwrite((dir / c.file).string(), c.image, c.parameters));
        const auto header = readImageHeader((dir / c.file).string());
        ASSERT_TRUE(header) << header.error().message();
        EXPECT_EQ(header->format, c.format);
        EXPECT_EQ(header->width, 37u);
        EXPECT_EQ(header->height, 23u);
    }
    // Big-endian and BigTIFF files, and an Exif block before the JPEG frame header.
    for (const char* mode : {"wb", "w8"}) {
        // The libtiff mode string also names the file, so the two variants do not overwrite each
        // other.
        SCOPED_TRACE(mode);
        const std::string path = (dir / (std::string(mode) + ".tif")).string();
        TIFF* tiff = TIFFOpen(path.c_str(), mode);
        ASSERT_NE(tiff, nullptr);
        // Wider than 16 bits can hold: a reader that took the width as a 16-bit value would report
        // 70000 - 65536 = 4464.
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 70000u);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 3u);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 3u);
        std::vector<std::uint8_t> row(70000, 7);
        for (std::uint32_t y = 0; y < 3; ++y)
            TIFFWriteScanline(tiff, row.data(), y, 0);
        // Closing writes out the directory that holds the size, so it has to come before the
        // header is read.
        TIFFClose(tiff);
        const auto header = readImageHeader(path);
        ASSERT_TRUE(header) << header.error().message();
        EXPECT_EQ(header->width, 70000u);
        EXPECT_EQ(header->height, 3u);
    }
    const fs::path exif = dir / "exif.jpg";
    // Relies on a.jpg, written by the first case of the loop above.
    fs::copy_file(dir / "a.jpg", exif);
    // The 3000-character value pushes the frame header more than 3000 bytes into the file, so the
    // reader must step over the Exif segment by its length to reach the size.
    test::setExifStrings(exif, {{"Exif.Image.Make", std::string(3000, 'm')}});
    const auto withExif = readImageHeader(exif.string());
    ASSERT_TRUE(withExif);
    EXPECT_EQ(withExif->width, 37u);
}

TEST(ImageHeader, RefusesWhatItCannotSize) {
    const auto dir = test::makeTempDir("lumivant-header-bad");
    ASSERT_TRUE(cv::imwrite((dir / "whole.jpg").string(), cv::Mat(8, 8, CV_8UC3, cv::Scalar::all(0))));
    std::ifstream whole(dir / "whole.jpg", std::ios::binary);
    std::string bytes(std::istreambuf_iterator<char>(whole), {});
    // 20 bytes are the 2-byte start marker and the 18-byte JFIF segment, so the file is
    // recognisably a JPEG but ends before any frame header.
    writeText(dir / "cut.jpg", bytes.substr(0, 20));
    writeText(dir / "notes.png", "plain text, no image");
    // The explicit length is needed because the literal contains NULs. The 18 bytes are 8 of
    // signature, 4 of chunk length, 4 of chunk name and only 2 of the 4 bytes of the width.
    writeText(dir / "cut.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0", 18));
    writeText(dir / "image.pgm", "P5\n8 8\n255\n" + std::string(64, '\x10'));
    struct Case {
        const char* file;
        int code;
    };
    // 602 is a file that is not there, 604 a recognised format that ends before its size, 300
    // content that is not a format the reader knows. notes.png gets 300 despite its extension, so
    // the content decides, and image.pgm gets it although it is a well-formed image.
    for (const Case& c : {Case{"missing.jpg", 602}, Case{"cut.jpg", 604}, Case{"cut.png", 604}, Case{"notes.png", 300},
                          Case{"image.pgm", 300}}) {
        SCOPED_TRACE(c.file);
        const auto header = readImageHeader((dir / c.file).string());
        ASSERT_FALSE(header);
        EXPECT_EQ(header.error().value(), c.code);
        EXPECT_FALSE(header.error().message().empty());
    }
}

// Files of a few hundred bytes that claim more pixels than any real photograph.
TEST(RasterRead, OversizedHeadersAreRefusedBeforeDecoding) {
    const auto dir = test::makeTempDir("lumivant-bombs");
    struct Case {
        const char* file;
        std::uint64_t width;
        std::uint64_t height;
    };
    // The pixel counts need 64 bits: 100000 x 100000 is 10,000,000,000, which would wrap to
    // 1,410,065,408 in 32 bits.
    const std::vector<Case> cases{{"30000.jpg", 30000, 30000},
                                  {"65500.jpg", 65500, 65500},
                                  {"100000.png", 100000, 100000},
                                  {"40000.tif", 40000, 40000}};
    test::writeJpegClaiming(dir / "30000.jpg", 30000, 30000);
    test::writeJpegClaiming(dir / "65500.jpg", 65500, 65500);
    test::writePngClaiming(dir / "100000.png", 100000, 100000);
    test::writeTiffClaiming(dir / "40000.tif", 40000, 40000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = (dir / c.file).string();
        EXPECT_LT(fs::file_size(path), 2000u);
        // Reading the header succeeds even for these sizes; the pixel limit is applied by
        // readRasterImage, not here.
        const auto header = readImageHeader(path);
        ASSERT_TRUE(header) << header.error().message();
        EXPECT_EQ(header->width, c.width);
        EXPECT_EQ(header->height, c.height);

        const auto read = readRasterImage(path, false, false);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().value(), 300);
        // Code 300 also stands for an unknown format, so the message has to show the real reason:
        // the declared size, such as "30000 x 30000", and the limit.
        const std::string size = std::to_string(c.width) + " x " + std::to_string(c.height);
        EXPECT_NE(read.error().message().find(size), std::string::npos) << read.error().message();
        EXPECT_NE(read.error().message().find(std::to_string(kMaxRasterPixels)), std::string::npos);

        cv::Mat a, b, d;
        const std::string quiet = captureStdout([&] {
            EXPECT_NO_THROW(a = loadImage8BGR(path, false));
            EXPECT_NO_THROW(b = loadImage8BGR(path, true)); // the thumbnail decode too
            EXPECT_NO_THROW(d = loadImage16(path));
        });
        EXPECT_TRUE(a.empty() && b.empty() && d.empty());
        // These three functions report failure by an empty image alone, whereas the loader below
        // also logs it.
        EXPECT_EQ(quiet, "");

        for (bool prefer16bit : {false, true}) {
            const LoaderRun run = runLoader(path, prefer16bit);
            EXPECT_EQ(run.error.value(), 300);
            // The logged line carries the same message as readRasterImage gave for this file,
            // after the path.
            EXPECT_NE(
                run.log.find("*ERROR* [Doc Renderer] Failed to load image: " + path + " " + read.error().message()),
                std::string::npos)
                << run.log;
        }
    }
}

// Strips within the pixel limit but longer than OpenCV's decoders took (2^20 a side unless the
// environment raised it) decode here in any process; a file that only claims such a size is
// refused naming the strip that is not there.
TEST(RasterRead, LongStripsDecode) {
    const auto dir = test::makeTempDir("lumivant-long-strip");
    const std::string path = (dir / "strip.tif").string();
    cv::Mat strip(10'000'000, 1, CV_8UC1);
    // The values repeat every 251 rows, a prime, so rows shifted by a power of two such as 256
    // would not match.
    for (int y = 0; y < strip.rows; ++y) strip.at<std::uint8_t>(y, 0) = static_cast<std::uint8_t>(y % 251);
    ASSERT_TRUE(cv::imwrite(path, strip));
    const auto read = readRasterImage(path, false, false);
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_EQ(read->bgr.cols, 1);
    EXPECT_EQ(read->bgr.rows, 10'000'000);
    EXPECT_TRUE(read->grey);
    // Row 9,999,999 holds 9,999,999 % 251 = 159, repeated in three channels because grey files are
    // also returned as BGR. Checking the last row shows that the decode reached the end.
    EXPECT_EQ(read->bgr.at<cv::Vec3b>(9'999'999, 0), cv::Vec3b(9'999'999 % 251, 9'999'999 % 251, 9'999'999 % 251));
    struct Case {
        const char* file;
        std::uint32_t width;
        std::uint32_t height;
    };
    // Both have a side above 2^20 = 1,048,576. tall.tif claims exactly the size that has just
    // decoded, so its refusal comes from the absent data and not from its dimensions, hence code
    // 400 and not 300.
    for (const Case& c : {Case{"wide.tif", 1100000, 10}, Case{"tall.tif", 1, 10000000}}) {
        SCOPED_TRACE(c.file);
        const std::string claiming = (dir / c.file).string();
        test::writeTiffClaiming(claiming, c.width, c.height);
        const auto refused = readRasterImage(claiming, false, false);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().value(), 400);
        EXPECT_NE(refused.error().message().find("strip 1 of 1"), std::string::npos) << refused.error().message();
        const LoaderRun run = runLoader(claiming, true);
        EXPECT_EQ(run.error.value(), 400);
        EXPECT_NE(run.log.find("Failed to load image: " + claiming), std::string::npos) << run.log;
    }
}

TEST(RasterRead, ImagesWithinTheLimitLoadWithTheirGreyFlag) {
    const auto dir = test::makeTempDir("lumivant-raster-read");
    ASSERT_TRUE(cv::imwrite((dir / "grey.png").string(), cv::Mat(6, 9, CV_8UC1, cv::Scalar(77))));
    // 257 and 514 are 1 and 2 times 257, and 65535 is 255 times 257, so the 8-bit values expected
    // below are exact and leave no rounding in doubt.
    ASSERT_TRUE(cv::imwrite((dir / "colour.png").string(), cv::Mat(6, 9, CV_16UC3, cv::Scalar(257, 514, 65535))));
    const auto grey = readRasterImage((dir / "grey.png").string(), false, false);
    ASSERT_TRUE(grey) << grey.error().message();
    EXPECT_TRUE(grey->grey);
    EXPECT_EQ(grey->bgr.type(), CV_8UC3);
    EXPECT_EQ(grey->bgr.at<cv::Vec3b>(2, 3), cv::Vec3b(77, 77, 77));
    // The last argument asks for 16-bit samples to be kept; the same file read without it comes
    // back as 8-bit.
    const auto deep = readRasterImage((dir / "colour.png").string(), false, true);
    ASSERT_TRUE(deep) << deep.error().message();
    EXPECT_FALSE(deep->grey);
    EXPECT_EQ(deep->bgr.type(), CV_16UC3);
    EXPECT_EQ(deep->bgr.at<cv::Vec3w>(5, 8), cv::Vec3w(257, 514, 65535));
    const auto shallow = readRasterImage((dir / "colour.png").string(), false, false);
    ASSERT_TRUE(shallow);
    EXPECT_EQ(shallow->bgr.at<cv::Vec3b>(5, 8), cv::Vec3b(1, 2, 255));
    // The same code as readImageHeader gives for a missing file.
    EXPECT_EQ(readRasterImage((dir / "gone.png").string(), false, false).error().value(), 602);
}

} // namespace
} // namespace lumivant
