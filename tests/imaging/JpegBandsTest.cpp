// A large JPEG is encoded in bands side by side and joined with restart markers: the written file
// decodes to the pixels of one encode of the whole image (OpenCV's writer, whose bytes the writer
// makes for one band), whatever the size's remainder against the MCUs; the bands are planned two a
// thread, none under the least band, no restart interval past 16 bits; the joiner refuses what it
// cannot join and says why.
#include "app/ParallelLoop.h"
#include "imaging/JpegBands.h"
#include "imaging/JpegFile.h"

#include "support/TestEnvironment.h"

#include "ImagingFixtures.h"
#include "tools/fixtures/CodecPictures.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace lumivant {
namespace {

namespace fs = std::filesystem;

std::vector<unsigned char> encodedWhole(const cv::Mat& image, std::vector<int> parameters = {}) {
    std::vector<unsigned char> bytes;
    EXPECT_TRUE(cv::imencode(".jpg", image, bytes, parameters));
    return bytes;
}

cv::Mat decoded(const std::vector<unsigned char>& bytes) { return cv::imdecode(bytes, cv::IMREAD_COLOR); }

std::expected<std::vector<unsigned char>, std::string> joined(const std::vector<std::vector<unsigned char>>& bands,
                                                              int bandRows) {
    const std::vector<std::span<const unsigned char>> spans(bands.begin(), bands.end());
    const auto file = joinJpegBands(spans, bandRows);
    if (!file) return std::unexpected(file.error());
    std::vector<unsigned char> bytes;
    for (const auto piece : file->pieces)
        bytes.insert(bytes.end(), piece.begin(), piece.end());
    EXPECT_EQ(bytes.size(), file->size());
    return bytes;
}

// Restart markers: in entropy-coded data a 0xFF is followed by a stuffed zero, never by 0xD0-0xD7.
int restartMarkers(const std::vector<char>& bytes) {
    int count = 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
        if (static_cast<unsigned char>(bytes[i]) == 0xFF && (static_cast<unsigned char>(bytes[i + 1]) & 0xF8) == 0xD0)
            ++count;
    return count;
}

TEST(JpegBands, AnImageWrittenInBandsDecodesAsOneEncodeOfIt) {
    const fs::path dir = test::makeTempDir("lumivant-jpeg-bands");
    // Widths and heights ending inside a block and a chroma pair, a band's rows exactly, narrow and tall.
    for (const cv::Size size :
         {cv::Size(333, 1000), cv::Size(640, 256), cv::Size(17, 700), cv::Size(1001, 517), cv::Size(96, 4097)}) {
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
        // Full-range noise takes several bytes a pixel: the bands' buffers grow while they are written.
        cv::Mat noise(size, CV_8UC3);
        cv::randu(noise, cv::Scalar::all(0), cv::Scalar::all(256));
        for (const cv::Mat& image : {fixtures::noisyGradient(size.width, size.height), noise}) {
            const JpegBandPlan plan = planJpegBands(size.width, size.height, parallel_loop_threads());
            ASSERT_GT(plan.count, 1);
            const fs::path path = dir / "banded.jpg";
            std::string why;
            ASSERT_TRUE(writeJpegFile(image, path.string(), why)) << why;
            EXPECT_EQ(restartMarkers(test::bytesOf(path)), plan.count - 1);
            const auto read = readJpegFile(path.string());
            ASSERT_TRUE(read) << read.error().message();
            const cv::Mat whole = decoded(encodedWhole(image));
            EXPECT_TRUE(test::samePixels(*read, whole));
            EXPECT_TRUE(test::samePixels(cv::imread(path.string(), cv::IMREAD_COLOR), whole));
        }
    }
}

TEST(JpegBands, BandsArePlannedTwoAThreadWithinTheLeastBandAndTheRestartInterval) {
    struct Row {
        int width, height, threads;
        JpegBandPlan plan;
    };
    for (const Row& row : {
             Row{6000, 4000, 8, {256, 16}}, // 4000 / 16 = 250 rows, rounded up to MCU rows
             Row{6000, 4000, 2, {1008, 4}}, // the last band 976 rows
             Row{6000, 4000, 0, {2000, 2}}, // no thread known: as one
             Row{100, 255, 8, {255, 1}},    // under two least bands: one band, the image itself
             Row{100, 256, 8, {128, 2}},    // the least band, not 16 rows
             Row{100, 200, 1, {200, 1}},
             Row{65500, 4000, 8, {256, 16}},   // 4094 MCUs a row: 16 MCU rows fill the 16-bit interval
             Row{65500, 65500, 1, {256, 256}}, // likewise, however few threads
             Row{40000, 600, 2, {160, 4}},
             Row{40000, 4000, 1, {416, 10}}, // 2500 MCUs a row: at most 26 MCU rows a band
             Row{0, 100, 8, {0, 0}},
         }) {
        SCOPED_TRACE(testing::Message() << row.width << " x " << row.height << " on " << row.threads);
        EXPECT_EQ(planJpegBands(row.width, row.height, row.threads), row.plan);
    }
    // Bands of 8-row MCUs (4:4:4) are whole 8-row multiples.
    EXPECT_EQ(planJpegBands(6000, 4000, 8, 8, 8), (JpegBandPlan{256, 16}));
    EXPECT_EQ(planJpegBands(6000, 1000, 8, 8, 8), (JpegBandPlan{128, 8}));
}

TEST(JpegBands, JoinedBandsDecodeAsOneEncodeOfTheImageTheyMake) {
    const cv::Mat top = fixtures::noisyGradient(40, 128), bottom = fixtures::noisyGradient(40, 37);
    cv::Mat middle, whole;
    cv::flip(top, middle, -1);
    cv::vconcat(std::vector<cv::Mat>{top, middle, bottom}, whole);
    const auto file = joined({encodedWhole(top), encodedWhole(middle), encodedWhole(bottom)}, 128);
    ASSERT_TRUE(file) << file.error();
    EXPECT_TRUE(test::samePixels(decoded(*file), decoded(encodedWhole(whole))));
    // One band is the band itself.
    EXPECT_EQ(joined({encodedWhole(bottom)}, 128).value(), encodedWhole(bottom));
}

TEST(JpegBands, WhatCannotBeJoinedIsRefusedWithItsReason) {
    const auto band = [](int width, int height, std::vector<int> parameters = {}) {
        return encodedWhole(fixtures::noisyGradient(width, height), parameters);
    };
    struct Row {
        const char* what;
        std::vector<std::vector<unsigned char>> bands;
        int bandRows;
        const char* reason;
    };
    const std::vector<unsigned char> whole = band(32, 32);
    const std::vector<unsigned char> cut(whole.begin(), whole.begin() + 100);
    for (const Row& row : {
             Row{"no band", {}, 128, "no band"},
             Row{"no JPEG", {{1, 2, 3, 4, 5}, band(32, 32)}, 32, "band 0: not a whole JPEG file"},
             Row{"cut short", {band(32, 32), cut}, 32, "band 1: not a whole JPEG file"},
             Row{"progressive",
                 {band(32, 32), band(32, 32, {cv::IMWRITE_JPEG_PROGRESSIVE, 1})},
                 32,
                 "band 1: not a baseline file"},
             Row{"restarts",
                 {band(32, 32, {cv::IMWRITE_JPEG_RST_INTERVAL, 2}), band(32, 32)},
                 32,
                 "band 0: it has restart markers of its own"},
             Row{"widths", {band(32, 32), band(48, 32)}, 32, "band 1 is not laid out as the first"},
             Row{"a middle band short",
                 {band(32, 32), band(32, 16), band(32, 32)},
                 32,
                 "band 1 is 16 rows high, not 32"},
             Row{"the last band tall", {band(32, 32), band(32, 48)}, 32, "band 1 is 48 rows high, not 32"},
             Row{"half an MCU row", {band(32, 24), band(32, 8)}, 24, "24 rows are no whole number of 16-row MCUs"},
         }) {
        SCOPED_TRACE(row.what);
        const auto file = joined(row.bands, row.bandRows);
        ASSERT_FALSE(file);
        EXPECT_EQ(file.error(), row.reason);
    }
}

TEST(JpegBands, AnImageTallerOrWiderThanAJpegIsAFailureWithItsReason) {
    const fs::path dir = test::makeTempDir("lumivant-jpeg-bands-large");
    for (const cv::Size size : {cv::Size(1, kJpegMaxSide + 1), cv::Size(kJpegMaxSide + 1, 1)}) {
        std::string why;
        EXPECT_FALSE(writeJpegFile(cv::Mat(size, CV_8UC3, cv::Scalar::all(7)), (dir / "large.jpg").string(), why));
        EXPECT_EQ(why, "the encoder failed: Maximum supported image dimension is 65500 pixels");
    }
}

} // namespace
} // namespace lumivant
