// A large JPEG is encoded in bands side by side and joined with restart markers: the written file
// decodes to the pixels of one encode of the whole image (OpenCV's writer, whose bytes the writer
// makes for one band), whatever the size's remainder against the MCUs; the bands are planned two a
// thread, none under the least band, no restart interval past 16 bits; the joiner refuses what it
// cannot join and says why.
#include "app/ParallelLoop.h"
#include "imaging/DecodeNotes.h"
#include "imaging/JpegBands.h"
#include "imaging/JpegFile.h"

#include "support/TestEnvironment.h"

#include "ImagingFixtures.h"
#include "tools/fixtures/CodecPictures.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <expected>
#include <filesystem>
#include <iterator>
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

// A baseline file with no chroma subsampling (4:4:4: MCUs of 8 x 8), quality 95.
std::vector<unsigned char> encodedFull(const cv::Mat& bgr) {
    return test::encodeJpeg(bgr, {.quality = 95, .fullChroma = true});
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

// The file is its segments and the bands' data, read as a decoder walks it, and nothing more: no fill
// bytes (a 0xFF before a marker, which decoders skip) between segments or in the entropy-coded data,
// and the file ends at its end-of-image marker. A segment's own bytes may hold 0xFF (a restart
// interval of 0x07FF), so the walk skips each segment by its length.
void expectNothingButSegments(const std::vector<char>& bytes) {
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    ASSERT_GE(bytes.size(), 4u);
    ASSERT_EQ(at(0), 0xFF);
    ASSERT_EQ(at(1), 0xD8);
    std::size_t i = 2;
    while (i + 1 < bytes.size()) {
        ASSERT_EQ(at(i), 0xFF) << "no marker at byte " << i;
        const unsigned char marker = at(i + 1);
        ASSERT_NE(marker, 0xFF) << "a fill byte before the marker at byte " << i + 1;
        if (marker == 0xD9) {
            EXPECT_EQ(i + 2, bytes.size()) << "bytes after the end-of-image marker";
            return;
        }
        ASSERT_LT(i + 3, bytes.size());
        i += 2 + (std::size_t(at(i + 2)) << 8 | at(i + 3));
        if (marker != 0xDA) continue;
        // The scan's data: 0xFF is followed by a stuffed zero or a restart marker; any other marker ends it.
        while (i + 1 < bytes.size() && !(at(i) == 0xFF && at(i + 1) != 0x00 && (at(i + 1) & 0xF8) != 0xD0))
            i += at(i) == 0xFF ? 2 : 1;
    }
    FAIL() << "no end-of-image marker";
}

TEST(JpegBands, AnImageWrittenInBandsDecodesAsOneEncodeOfIt) {
    const fs::path dir = test::makeTempDir("lumivant-jpeg-bands");
    // Widths and heights ending inside a block and a chroma pair, a band's rows exactly, narrow and tall.
    // The tallest image a JPEG holds, in bands.
    for (const cv::Size size : {cv::Size(333, 1000), cv::Size(640, 256), cv::Size(17, 700), cv::Size(1001, 517),
                                cv::Size(96, 4097), cv::Size(16, kJpegMaxSide)}) {
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
        // Full-range noise takes several bytes a pixel: the bands' buffers grow while they are written.
        cv::Mat noise(size, CV_8UC3);
        cv::randu(noise, cv::Scalar::all(0), cv::Scalar::all(256));
        for (const cv::Mat& image : {fixtures::noisyGradient(size.width, size.height), noise}) {
            const JpegBandPlan plan = planJpegBands(size.width, size.height, parallel_loop_threads());
            ASSERT_GT(plan.count, 1);
            const fs::path path = dir / "banded.jpg";
            std::string why;
            ASSERT_TRUE(test::writeJpegAt(image, path, why)) << why;
            const std::vector<char> bytes = test::bytesOf(path);
            EXPECT_EQ(restartMarkers(bytes), plan.count - 1);
            expectNothingButSegments(bytes);
            DecodeNotes notes;
            const auto read = readJpegFile(path.string(), 1, &notes);
            ASSERT_TRUE(read) << read.error().message();
            EXPECT_EQ(notes.damage, "") << "the library decoded past something";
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
             Row{100, 0, 8, {0, 0}},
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
    expectNothingButSegments(std::vector<char>(file->begin(), file->end()));
    EXPECT_TRUE(test::samePixels(decoded(*file), decoded(encodedWhole(whole))));
    // Bands of 4:4:4 samples have MCUs of 8 rows.
    const cv::Mat upper = fixtures::noisyGradient(40, 24), lower = fixtures::noisyGradient(40, 11);
    cv::Mat both;
    cv::vconcat(upper, lower, both);
    const auto fine = joined({encodedFull(upper), encodedFull(lower)}, 24);
    ASSERT_TRUE(fine) << fine.error();
    EXPECT_TRUE(test::samePixels(decoded(*fine), decoded(encodedFull(both))));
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
             Row{"garbage after the start",
                 {band(32, 32), {0xFF, 0xD8, 0, 1, 2, 3, 4, 5, 0xFF, 0xD9}},
                 32,
                 "band 1: a segment runs past the end"},
             Row{"a segment longer than the file",
                 {band(32, 32), {0xFF, 0xD8, 0xFF, 0xE0, 0x40, 0, 0, 0, 0xFF, 0xD9}},
                 32,
                 "band 1: a segment runs past the end"},
             Row{"a frame header without components",
                 {band(32, 32), {0xFF, 0xD8, 0xFF, 0xC0, 0, 8, 8, 0, 32, 0, 32, 0, 0xFF, 0xD9}},
                 32,
                 "band 1: a damaged frame header"},
             Row{"no frame header",
                 {band(32, 32), {0xFF, 0xD8, 0xFF, 0xDA, 0, 2, 0xFF, 0xD9}},
                 32,
                 "band 1: a scan before its frame header"},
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
    for (const cv::Size size : {cv::Size(1, kJpegMaxSide), cv::Size(kJpegMaxSide, 1)}) {
        std::string why;
        EXPECT_TRUE(test::writeJpegAt(cv::Mat(size, CV_8UC3, cv::Scalar::all(7)), dir / "largest.jpg", why))
            << why;
        const auto read = readJpegFile((dir / "largest.jpg").string());
        ASSERT_TRUE(read) << read.error().message();
        EXPECT_EQ(read->size(), size);
    }
    for (const cv::Size size : {cv::Size(1, kJpegMaxSide + 1), cv::Size(kJpegMaxSide + 1, 1)}) {
        std::string why;
        EXPECT_FALSE(test::writeJpegAt(cv::Mat(size, CV_8UC3, cv::Scalar::all(7)), dir / "large.jpg", why));
        EXPECT_EQ(why, "the encoder failed: Maximum supported image dimension is 65500 pixels");
    }
}

} // namespace
} // namespace lumivant
