// What a raw decode reserves covers what LibRaw allocates: the sensor data its unpack keeps, the
// memory image its processing makes, at full size and half, for mosaic sensors of every shape.
#include "imaging/RawDecodeMemory.h"

#include "imaging/RawProcessor.h"

#include "DngWriter.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdint>
#include <string>

namespace lumivant {
namespace {

// The bytes the C library has handed out and not had back, over every heap and mapping.
std::uint64_t allocatedBytes() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// The sensor data and the memory image as the library allocates them: each estimate, less its work
// room, lies at or above what the library holds (below, a memory group would be passed) and within
// a tenth above it (above, images that fit are refused).
TEST(RawDecodeMemory, TheEstimatesCoverWhatTheLibraryHolds) {
    struct Case {
        const char* what;
        int width;
        int height;
        bool halfSize;
    };
    const Case cases[] = {
        {"3 MP at full size", 2000, 1500, false},
        {"3 MP at half size", 2000, 1500, true},
        {"an odd-sided 2.6 MP at half size", 1999, 1301, true},
        {"an upright 2.6 MP at full size", 1301, 1999, false},
    };
    const auto dir = test::makeTempDir("lumivant-raw-memory");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = (dir / "sensor.dng").string();
        fixtures::BayerDngSpec spec;
        spec.width = c.width;
        spec.height = c.height;
        ASSERT_TRUE(fixtures::writeBayerDng(path, spec));
        RawProcessor raw(true);
        ASSERT_EQ(raw.open(path), 0);
        RawLayout layout;
        ASSERT_TRUE(raw.openedLayout(layout));
        EXPECT_EQ(layout.width, static_cast<std::uint64_t>(c.width));
        EXPECT_EQ(layout.height, static_cast<std::uint64_t>(c.height));
        EXPECT_TRUE(layout.oneSampleASite);
        EXPECT_TRUE(layout.halves);

        const std::uint64_t beforeUnpack = allocatedBytes();
        ASSERT_EQ(raw.unpack(), 0);
        const std::uint64_t sensor = allocatedBytes() - beforeUnpack;
        const std::uint64_t sensorEstimate = rawUnpackBytes(layout);
        EXPECT_LE(sensor, sensorEstimate);
        EXPECT_GE(sensor * 11 / 10, sensorEstimate - kRawWorkRoom) << "the sensor data is " << sensor << " bytes";

        RawProcessingParams params;
        params.halfSize = c.halfSize;
        raw.setParams(params);
        const std::uint64_t beforeProcess = allocatedBytes();
        ASSERT_EQ(raw.process(), 0);
        const std::uint64_t memoryImage = allocatedBytes() - beforeProcess;
        int width = 0, height = 0;
        ASSERT_TRUE(raw.processedImageSize(width, height));
        EXPECT_EQ(width, c.halfSize ? (c.width + 1) / 2 : c.width);
        const std::uint64_t picture = std::uint64_t(width) * height * 3;
        const std::uint64_t processEstimate = rawProcessBytes(layout, {c.halfSize, 1, 1});
        EXPECT_LE(memoryImage + picture, processEstimate);
        EXPECT_GE((memoryImage + picture) * 11 / 10, processEstimate - kRawWorkRoom)
            << "the memory image is " << memoryImage << " bytes";
    }
}

// The picture written from one processing: doubled on each side when asked, two bytes a sample for
// 16 bits; a full-colour sensor keeps four samples a site.
TEST(RawDecodeMemory, ThePictureAndAFullColourSensorCountTheirSamples) {
    const RawLayout mosaic{6016, 4016, 6000, 4000, true, true};
    const std::uint64_t pixels = 6000ull * 4000;
    const std::uint64_t halfPixels = 3000ull * 2000;
    struct Case {
        const char* what;
        RawOutput output;
        std::uint64_t bytes;
    };
    const Case cases[] = {
        {"full size, 8 bits", {false, 1, 1}, pixels * 8 + pixels * 3},
        {"full size, 16 bits", {false, 2, 1}, pixels * 8 + pixels * 6},
        {"half size, doubled", {true, 1, 2}, halfPixels * 8 + pixels * 3},
        {"half size, doubled, 16 bits", {true, 2, 2}, halfPixels * 8 + pixels * 6},
        {"half size, as processed", {true, 1, 1}, halfPixels * 8 + halfPixels * 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(rawProcessBytes(mosaic, c.output), c.bytes + kRawWorkRoom);
    }
    // A sensor with no 2 x 2 pattern is processed at full size whatever is asked.
    RawLayout noPattern = mosaic;
    noPattern.halves = false;
    EXPECT_EQ(rawProcessBytes(noPattern, {true, 1, 1}), pixels * 11 + kRawWorkRoom);
    EXPECT_EQ(rawUnpackBytes(mosaic), 6016ull * (4016 + 8) * 2 + kRawWorkRoom);
    RawLayout fullColour = mosaic;
    fullColour.oneSampleASite = false;
    EXPECT_EQ(rawUnpackBytes(fullColour), 6016ull * (4016 + 8) * 8 + kRawWorkRoom);
}

} // namespace
} // namespace lumivant
