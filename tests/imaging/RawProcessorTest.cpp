#include "imaging/RawProcessor.h"
#include "imaging/RowParallelLibRaw.h"

#include "BayerDngFixture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <libraw/libraw.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <malloc.h>

#include <array>
#include <cstdlib>
#include <iterator>
#include <vector>
#include <cstring>
#include <fstream>
#include <thread>

namespace lumivant {
namespace {

struct Decoded {
    int code = -1;
    cv::Mat rgb; // a copy of the processor's buffer
};

Decoded decode(const std::string& path, RawProcessingParams params) {
    RawProcessor raw(true);
    Decoded result;
    if ((result.code = raw.open(path)) != 0 || (result.code = raw.unpack()) != 0)
        return result;
    raw.setParams(params);
    if ((result.code = raw.process()) != 0)
        return result;
    int width = 0, height = 0, channels = 0;
    const std::uint8_t* data = raw.getProcessedImage(width, height, channels);
    if (data == nullptr)
        return result;
    const int depth = params.outputBits == 16 ? CV_16U : CV_8U;
    result.rgb = cv::Mat(height, width, CV_MAKETYPE(depth, channels), const_cast<std::uint8_t*>(data)).clone();
    return result;
}

cv::Vec3d meanOf(const cv::Mat& rgb, cv::Rect area) {
    const cv::Scalar mean = cv::mean(rgb(area));
    return {mean[0], mean[1], mean[2]};
}

TEST(RawProcessingParams, DefaultRecordBytes) {
    const RawProcessingParams params;
    std::array<unsigned char, 40> bytes{};
    std::memcpy(bytes.data(), &params, sizeof params);
    bytes[3] = 0; // padding
    const float gainDefaults[6] = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f};
    std::array<unsigned char, 40> expected{0, 1, 0, 0, 1, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0};
    std::memcpy(expected.data() + 16, gainDefaults, sizeof gainDefaults);
    EXPECT_EQ(bytes, expected);
}

TEST(RawProcessor, DecodesTheGeneratedDngInColour) {
    const Decoded full = decode(test::bayerDngFixture(), {});
    ASSERT_EQ(full.code, 0) << RawProcessor::getErrorString(full.code);
    ASSERT_EQ(full.rgb.type(), CV_8UC3);
    EXPECT_EQ(full.rgb.cols, 256);
    EXPECT_EQ(full.rgb.rows, 192);

    // The scene's quadrants: red, green / blue, grey (RGB order in the buffer).
    const cv::Vec3d red = meanOf(full.rgb, {96, 32, 24, 24});
    const cv::Vec3d green = meanOf(full.rgb, {224, 32, 24, 24});
    const cv::Vec3d blue = meanOf(full.rgb, {96, 128, 24, 24});
    const cv::Vec3d grey = meanOf(full.rgb, {224, 128, 24, 24});
    EXPECT_GT(red[0], 2 * std::max(red[1], red[2]));
    EXPECT_GT(green[1], 2 * std::max(green[0], green[2]));
    EXPECT_GT(blue[2], 2 * std::max(blue[0], blue[1]));
    EXPECT_NEAR(grey[0], grey[1], 8.0);
    EXPECT_NEAR(grey[2], grey[1], 8.0);
    // The ramp brightens to the right.
    EXPECT_GT(meanOf(full.rgb, {200, 136, 8, 8})[1], meanOf(full.rgb, {136, 136, 8, 8})[1]);
}

TEST(RawProcessor, HalfSizeAndSixteenBits) {
    RawProcessor raw(true);
    ASSERT_EQ(raw.open(test::bayerDngFixture()), 0);
    EXPECT_FALSE(raw.isHalfSizeSupported()); // not before unpack
    ASSERT_EQ(raw.unpack(), 0);
    EXPECT_TRUE(raw.isHalfSizeSupported());

    RawProcessingParams half;
    half.halfSize = true;
    const Decoded reduced = decode(test::bayerDngFixture(), half);
    ASSERT_EQ(reduced.code, 0);
    EXPECT_EQ(reduced.rgb.size(), cv::Size(128, 96));

    RawProcessingParams deep;
    deep.outputBits = 16;
    const Decoded wide = decode(test::bayerDngFixture(), deep);
    ASSERT_EQ(wide.code, 0);
    ASSERT_EQ(wide.rgb.type(), CV_16UC3);
    EXPECT_EQ(wide.rgb.size(), cv::Size(256, 192));
    // The same picture at 16 bits: about 257 times the 8-bit values.
    const Decoded narrow = decode(test::bayerDngFixture(), {});
    cv::Mat wide8;
    wide.rgb.convertTo(wide8, CV_8U, 1.0 / 257.0);
    EXPECT_LE(cv::norm(wide8, narrow.rgb, cv::NORM_L1) / narrow.rgb.total(), 3.0);
}

TEST(RawProcessor, GainBrightensAndPreservationHoldsHighlights) {
    const cv::Mat base = decode(test::bayerDngFixture(), {}).rgb;
    RawProcessingParams brighter;
    brighter.gain[0] = 1.0f;
    brighter.gain[2] = 3.0f;
    const cv::Mat plain = decode(test::bayerDngFixture(), brighter).rgb;
    EXPECT_GT(cv::mean(plain)[1], cv::mean(base)[1] * 1.2);

    // One stop of gain with full preservation. The top of the green ramp (upper right quadrant)
    // clips to white with the plain gain; preserved, it keeps rising below white and stays
    // brighter than without gain. Below the roll-off (the left of the red ramp, upper left)
    // preservation changes nothing.
    brighter.gainPreserveHighlights[0] = 100.0f;
    brighter.gainPreserveHighlights[2] = 100.0f;
    const cv::Mat preserved = decode(test::bayerDngFixture(), brighter).rgb;
    const auto level = [](const cv::Mat& rgb, int x, int channel) { return meanOf(rgb, {x - 1, 24, 3, 16})[channel]; };
    double previous = 0.0;
    for (int x = 140; x <= 200; x += 20) {
        SCOPED_TRACE("green ramp at x " + std::to_string(x));
        EXPECT_GE(level(plain, x, 1), 254.5);
        const double kept = level(preserved, x, 1);
        EXPECT_LT(kept, 254.0);
        EXPECT_GT(kept, previous + 1.0);
        EXPECT_GT(kept, level(base, x, 1) + 1.0);
        previous = kept;
    }
    for (int x = 4; x <= 40; x += 12) {
        SCOPED_TRACE("red ramp at x " + std::to_string(x));
        EXPECT_GT(level(plain, x, 0), level(base, x, 0) + 10.0);
        EXPECT_NEAR(level(preserved, x, 0), level(plain, x, 0), 1.0);
    }
}

// The library's own result for the processor's default look (camera white balance, sRGB, the
// recorded exposure or, with `autoBright`, its own brightening): its own loops (those it builds for
// OpenMP write what their serial form writes) and its memory image.
cv::Mat libraryImage(const std::string& path, bool halfSize, int bits, bool autoBright = false) {
    LibRaw raw;
    if (raw.open_file(path.c_str()) != LIBRAW_SUCCESS || raw.unpack() != LIBRAW_SUCCESS)
        return {};
    libraw_output_params_t& out = raw.imgdata.params;
    out.half_size = halfSize ? 1 : 0;
    out.use_camera_wb = 1;
    out.output_bps = bits;
    out.gamm[0] = 1.0 / 2.4;
    out.gamm[1] = 12.92;
    out.no_auto_bright = autoBright ? 0 : 1;
    int code = raw.dcraw_process();
    libraw_processed_image_t* image = code == LIBRAW_SUCCESS ? raw.dcraw_make_mem_image(&code) : nullptr;
    if (image == nullptr)
        return {};
    const cv::Mat rgb = cv::Mat(image->height, image->width, CV_MAKETYPE(bits == 16 ? CV_16U : CV_8U, image->colors),
                                image->data)
                            .clone();
    LibRaw::dcraw_clear_mem(image);
    return rgb;
}

// The processor spreads the library's work over the cores (the copy into its memory image in bands
// of rows, the per-pixel loops and the AHD demosaic in bands, each band reading the rows around it)
// and writes its output itself: every sample must be the library's, in either channel order.
// Mostly odd sizes so the last bands are partial; every turn of the picture, both widths, half
// size, a sensor without a black level, each Bayer layout, black levels that repeat in blocks of
// sites, and white balances that scale each colour by its own factor.
TEST(RawProcessor, SamplesEqualTheLibrarysOwnLoops) {
    struct Case {
        int width;
        int height;
        int orientation;
        int bits;
        bool halfSize;
        unsigned blackLevel;
        std::array<std::uint8_t, 4> cfa;
        bool autoBright = false; // the library brightens the output from its histogram
        std::array<float, 3> neutral{1.0f, 1.0f, 1.0f}; // the camera's white balance
    };
    constexpr std::array<std::uint8_t, 4> rggb{0, 1, 1, 2}, grbg{1, 0, 2, 1}, gbrg{1, 2, 0, 1}, bggr{2, 1, 1, 0};
    const Case cases[] = {
        {1031, 521, 1, 8, false, 256, rggb}, {1031, 521, 2, 8, false, 256, grbg},  {1031, 521, 3, 8, false, 256, gbrg},
        {1031, 521, 4, 8, false, 256, bggr}, {1031, 521, 5, 8, false, 256, rggb},  {1031, 521, 6, 16, false, 256, grbg},
        {1031, 521, 7, 8, false, 256, gbrg}, {1031, 521, 8, 16, false, 256, bggr}, {1031, 521, 1, 8, true, 256, grbg},
        {1031, 521, 6, 16, true, 256, gbrg}, {1023, 517, 1, 16, false, 0, rggb},   {250, 172, 3, 8, false, 256, rggb},
        {519, 517, 1, 8, false, 256, bggr},
        {1031, 521, 1, 8, false, 256, rggb, true},   {1031, 521, 6, 16, true, 256, gbrg, true},
        // A white balance that scales each colour by its own factor.
        {1031, 521, 1, 16, false, 256, grbg, false, {0.45f, 1.0f, 0.7f}},
        {519, 517, 6, 8, true, 0, bggr, false, {0.6f, 1.0f, 0.4f}},
    };
    // Levels of a 4 x 4 block of sites over the common one, none alike in its rows or columns: the
    // library folds blocks of 2 x 2 into one level per colour, but subtracts these site by site
    // as it scales the colours, in the rows and columns of the image it scales (halved at half size).
    const std::vector<unsigned> blackBlock{0, 40, 8, 64, 16, 4, 72, 24, 56, 12, 32, 0, 48, 80, 20, 28};
    const Case blockCases[] = {
        {1031, 521, 1, 8, false, 256, rggb},
        {1031, 521, 6, 16, true, 256, gbrg},
        {519, 517, 3, 16, false, 0, bggr},
    };
    const auto dir = test::makeTempDir("lumivant-raw-loops");
    int fileNumber = 0;
    const auto check = [&](const Case& c, bool blackBlocks) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + ", orientation " +
                     std::to_string(c.orientation) + ", " + std::to_string(c.bits) + " bits" +
                     (c.halfSize ? ", half size" : "") + ", black " + std::to_string(c.blackLevel) +
                     (blackBlocks ? " and blocks of 4 x 4" : "") + ", pattern " + std::to_string(c.cfa[0]) +
                     std::to_string(c.cfa[1]) + std::to_string(c.cfa[2]) + std::to_string(c.cfa[3]) +
                     (c.autoBright ? ", brightened" : "") + ", neutral " + std::to_string(c.neutral[0]) + " " +
                     std::to_string(c.neutral[2]));
        fixtures::BayerDngSpec spec;
        spec.width = c.width;
        spec.height = c.height;
        spec.orientation = c.orientation;
        spec.blackLevel = c.blackLevel;
        spec.cfa = c.cfa;
        spec.asShotNeutral = c.neutral;
        if (blackBlocks) {
            spec.blackRepeatRows = spec.blackRepeatColumns = 4;
            spec.blackRepeat = blackBlock;
        }
        const std::string path = (dir / ("scene-" + std::to_string(fileNumber++) + ".dng")).string();
        ASSERT_TRUE(fixtures::writeBayerDng(path, spec));
        const cv::Mat expected = libraryImage(path, c.halfSize, c.bits, c.autoBright);
        ASSERT_FALSE(expected.empty());

        RawProcessor raw(!c.autoBright);
        ASSERT_EQ(raw.open(path), 0);
        ASSERT_EQ(raw.unpack(), 0);
        RawProcessingParams params;
        params.halfSize = c.halfSize;
        params.outputBits = c.bits;
        raw.setParams(params);
        ASSERT_EQ(raw.process(), 0);
        int width = 0, height = 0, channels = 0;
        ASSERT_TRUE(raw.processedImageSize(width, height));
        EXPECT_EQ(cv::Size(width, height), expected.size());
        cv::Mat bgr(expected.size(), expected.type());
        ASSERT_TRUE(raw.writeProcessedImage(bgr.data, bgr.step, true));
        const std::uint8_t* data = raw.getProcessedImage(width, height, channels);
        ASSERT_NE(data, nullptr);
        ASSERT_EQ(channels, 3);
        const cv::Mat rgb(height, width, expected.type(), const_cast<std::uint8_t*>(data));
        cv::Mat differs;
        cv::compare(rgb.reshape(1), expected.reshape(1), differs, cv::CMP_NE);
        EXPECT_EQ(cv::countNonZero(differs), 0);
        cv::Mat swapped;
        cv::cvtColor(expected, swapped, cv::COLOR_RGB2BGR);
        EXPECT_EQ(cv::norm(bgr, swapped, cv::NORM_INF), 0.0);
        // Doubled as it is written (a reduced decode shown at the full size): each pixel a 2 x 2
        // block, as a nearest-neighbour scale-up makes it; into rows with room after them.
        cv::Mat doubled;
        cv::resize(swapped, doubled, swapped.size() * 2, 0.0, 0.0, cv::INTER_NEAREST);
        cv::Mat wider(doubled.rows, doubled.cols + 7, doubled.type(), cv::Scalar::all(1));
        cv::Mat written = wider.colRange(0, doubled.cols);
        ASSERT_TRUE(raw.writeProcessedImage(written.data, written.step, true, 2));
        EXPECT_EQ(cv::norm(written, doubled, cv::NORM_INF), 0.0);
        EXPECT_EQ(cv::countNonZero(wider.colRange(doubled.cols, wider.cols).reshape(1) != 1), 0) << "past the rows";
    };
    for (const Case& c : cases) check(c, false);
    for (const Case& c : blockCases) check(c, true);
}

TEST(RawProcessor, FailuresGiveCodesAndTexts) {
    const auto dir = test::makeTempDir("lumivant-raw-bad");
    const std::string text = (dir / "notes.nef").string();
    std::ofstream(text) << "not a raw file";

    RawProcessor missing(true);
    const int openCode = missing.open((dir / "missing.dng").string());
    EXPECT_NE(openCode, 0);
    EXPECT_FALSE(RawProcessor::getErrorString(openCode).empty());
    EXPECT_NE(missing.unpack(), 0);
    const int processCode = missing.process(); // after a failed open: an error, no image
    EXPECT_NE(processCode, 0);
    EXPECT_FALSE(RawProcessor::getErrorString(processCode).empty());
    int w = -1, h = -1, c = -1;
    EXPECT_EQ(missing.getProcessedImage(w, h, c), nullptr);

    RawProcessor unsupported(true);
    EXPECT_NE(unsupported.open(text), 0);
    EXPECT_NE(unsupported.process(), 0);

    RawProcessingParams twelveBits;
    twelveBits.outputBits = 12;
    const Decoded refused = decode(test::bayerDngFixture(), twelveBits);
    EXPECT_EQ(refused.code, RawProcessor::kInvalidParameters);
    EXPECT_EQ(RawProcessor::getErrorString(refused.code), "Invalid processing parameters");
}

TEST(RawProcessor, IndependentProcessorsDecodeConcurrently) {
    const cv::Mat expected = decode(test::bayerDngFixture(), {}).rgb;
    ASSERT_FALSE(expected.empty());
    std::vector<cv::Mat> results(8);
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&, t] {
                RawProcessingParams params;
                params.halfSize = t % 2 == 1;
                results[t] = decode(test::bayerDngFixture(), params).rgb;
            });
        }
    }
    const cv::Mat half = decode(test::bayerDngFixture(), RawProcessingParams{.halfSize = true}).rgb;
    for (int t = 0; t < 8; ++t) {
        const cv::Mat& want = t % 2 == 1 ? half : expected;
        ASSERT_EQ(results[t].size(), want.size()) << t;
        EXPECT_EQ(cv::norm(results[t], want, cv::NORM_INF), 0.0) << t;
    }
}

} // namespace
} // namespace lumivant

namespace lumivant {
namespace {

// A decode after the heap was filled with `stale`: memory the decoder never writes shows.
Decoded decodeOverStaleHeap(const std::string& path, unsigned char stale, std::string& message) {
    mallopt(M_MMAP_THRESHOLD, 1 << 30); // large blocks from the heap, so a freed one is handed out again
    {
        std::vector<void*> blocks;
        for (int i = 0; i < 8; ++i) {
            void* block = std::malloc(std::size_t{4} << 20);
            std::memset(block, stale, std::size_t{4} << 20);
            blocks.push_back(block);
        }
        for (void* block : blocks)
            std::free(block);
    }
    RawProcessor raw(true);
    Decoded result;
    if ((result.code = raw.open(path)) != 0 || (result.code = raw.unpack()) != 0) {
        message = raw.errorString(result.code);
        return result;
    }
    if ((result.code = raw.process()) != 0) {
        message = raw.errorString(result.code);
        return result;
    }
    int width = 0, height = 0, channels = 0;
    const std::uint8_t* data = raw.getProcessedImage(width, height, channels);
    result.rgb = cv::Mat(height, width, CV_8UC3, const_cast<std::uint8_t*>(data)).clone();
    return result;
}

// Damaged files: the stream cut short at several places, or sensor bytes overwritten. Each is
// refused with a message, or decoded to the same picture whatever the heap held before.
TEST(RawProcessor, ADamagedFileIsRefusedWithAMessageOrDecodedAlikeOnEveryRun) {
    std::ifstream in(test::bayerDngFixture(), std::ios::binary);
    const std::string whole{std::istreambuf_iterator<char>(in), {}};
    const auto dir = test::makeTempDir("lumivant-raw-damaged");
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::vector<Case> cases;
    for (const double kept : {0.95, 0.75, 0.5, 0.3})
        cases.push_back({"cut short", whole.substr(0, static_cast<std::size_t>(whole.size() * kept))});
    std::string scribbled = whole;
    for (std::size_t i = whole.size() / 2; i < whole.size(); i += 97)
        scribbled[i] = static_cast<char>(0xff);
    cases.push_back({"scribbled", scribbled});
    // Plain samples declared lossless JPEG: the decoder finds no JPEG and stops before it writes a row.
    std::string mislabelled = whole;
    ASSERT_EQ(mislabelled.substr(0, 2), "II");
    std::uint32_t ifd = 0;
    std::memcpy(&ifd, mislabelled.data() + 4, 4);
    std::uint16_t entries = 0;
    std::memcpy(&entries, mislabelled.data() + ifd, 2);
    bool patched = false;
    for (std::uint16_t e = 0; e < entries; ++e) {
        char* entry = mislabelled.data() + ifd + 2 + 12 * e;
        std::uint16_t tag = 0;
        std::memcpy(&tag, entry, 2);
        if (tag == 259) { // Compression
            const std::uint16_t losslessJpeg = 7;
            std::memcpy(entry + 8, &losslessJpeg, 2);
            patched = true;
        }
    }
    ASSERT_TRUE(patched);
    cases.push_back({"mislabelled", mislabelled});
    int refused = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(c.bytes.size()) + " bytes");
        const std::string path = (dir / ("damaged-" + std::to_string(&c - cases.data()) + ".dng")).string();
        std::ofstream(path, std::ios::binary) << c.bytes;
        std::string firstMessage, secondMessage;
        const Decoded first = decodeOverStaleHeap(path, 0xa5, firstMessage);
        const Decoded second = decodeOverStaleHeap(path, 0x5a, secondMessage);
        ASSERT_EQ(first.code, second.code);
        if (first.code != 0) {
            ++refused;
            EXPECT_FALSE(firstMessage.empty());
            EXPECT_EQ(firstMessage, secondMessage);
            continue;
        }
        ASSERT_EQ(first.rgb.size(), second.rgb.size());
        EXPECT_EQ(cv::norm(first.rgb, second.rgb, cv::NORM_INF), 0.0) << "stale heap bytes reached the picture";
    }
    EXPECT_GT(refused, 0) << "a file cut short is refused";
}

} // namespace
} // namespace lumivant

namespace lumivant {
namespace {

// Plain samples in a file whose Compression tag names another coding: the decoder finds no data
// of that kind and may stop without a word before it writes a sample, which gave a flat black
// picture. Refused as damaged, naming what the file says, on every road.
TEST(RawProcessor, ACompressionTagThatLiesIsRefusedAsDamaged) {
    const auto dir = test::makeTempDir("lumivant-raw-lying");
    for (const std::uint16_t stated : {std::uint16_t{7}, std::uint16_t{8}, std::uint16_t{34892}}) {
        SCOPED_TRACE(testing::Message() << "Compression " << stated);
        const std::string path = (dir / ("lying-" + std::to_string(stated) + ".dng")).string();
        fixtures::BayerDngSpec sensor;
        sensor.statedCompression = stated;
        ASSERT_TRUE(fixtures::writeBayerDng(path, sensor));
        for (const bool halfSize : {false, true}) {
            RawProcessor raw(true);
            int code = raw.open(path);
            if (code == 0) code = raw.unpack();
            if (code == 0) {
                raw.setParams(RawProcessingParams{.halfSize = halfSize});
                code = raw.process();
            }
            ASSERT_NE(code, 0) << "decoded to a picture";
            EXPECT_EQ(code, RawProcessor::kDamagedData) << raw.errorString(code);
            EXPECT_NE(raw.errorString(code).find("Damaged raw data"), std::string::npos) << raw.errorString(code);
        }
    }
}

} // namespace
} // namespace lumivant
