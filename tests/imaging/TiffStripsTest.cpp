// The strip decoder on several threads gives exactly the samples written, for the
// strip layouts where splitting goes wrong (a short last strip, several strips per run, more runs
// than strips), both depths, three and four samples, grey, and compressed strips; it leaves the
// layouts it does not take to that reader, and a cut-off file is an error, never a partial image.
#include "imaging/RasterRead.h"
#include "ImagingFixtures.h"
#include "imaging/TiffStrips.h"

#include "support/TestEnvironment.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <tiffio.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace lumivant {
namespace {

namespace fs = std::filesystem;

struct Layout {
    const char* name;
    int width;
    int height;
    int rowsPerStrip;
    int bits;    // 8 or 16
    int samples; // 1, 3 or 4
    int compression;
    int extraSample = EXTRASAMPLE_UNASSALPHA; // the fourth sample's kind
    int parts = 3;
    bool tiled = false;
    int orientation = ORIENTATION_TOPLEFT;
};

// Samples that differ in every channel, row and column, so a strip landing on the wrong rows, a
// channel swap or a dropped row shows.
cv::Mat samplesFor(const Layout& layout) {
    cv::Mat image(layout.height, layout.width, CV_MAKETYPE(layout.bits == 16 ? CV_16U : CV_8U, layout.samples));
    cv::RNG random(static_cast<std::uint64_t>(layout.width * 7919 + layout.height * 31 + layout.bits));
    random.fill(image, cv::RNG::UNIFORM, 0, layout.bits == 16 ? 65536 : 256);
    return image;
}

// Writes the samples in file order (red first) with libtiff.
void writeLayout(const fs::path& path, const Layout& layout, const cv::Mat& samples) {
    std::unique_ptr<TIFF, decltype(&TIFFClose)> tiff(TIFFOpen(path.c_str(), "w"), &TIFFClose);
    if (!tiff) throw std::runtime_error("cannot write fixture " + path.string());
    TIFF* t = tiff.get();
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, layout.width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, layout.height);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, layout.samples);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, layout.bits);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, layout.samples == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, layout.compression);
    TIFFSetField(t, TIFFTAG_ORIENTATION, layout.orientation);
    if (layout.samples == 4) {
        const std::uint16_t extra = static_cast<std::uint16_t>(layout.extraSample);
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    const std::size_t rowBytes = samples.cols * samples.elemSize();
    if (layout.tiled) {
        TIFFSetField(t, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(t, TIFFTAG_TILELENGTH, 16);
        const std::size_t pixel = samples.elemSize();
        std::vector<std::uint8_t> tile(16 * 16 * pixel);
        for (int y = 0; y < layout.height; y += 16) {
            for (int x = 0; x < layout.width; x += 16) {
                std::fill(tile.begin(), tile.end(), 0);
                for (int r = 0; r < 16 && y + r < layout.height; ++r) {
                    const int n = std::min(16, layout.width - x);
                    std::memcpy(tile.data() + r * 16 * pixel, samples.ptr(y + r) + x * pixel, n * pixel);
                }
                TIFFWriteTile(t, tile.data(), x, y, 0, 0);
            }
        }
        return;
    }
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, layout.rowsPerStrip);
    for (int top = 0, strip = 0; top < layout.height; top += layout.rowsPerStrip, ++strip) {
        const int rows = std::min(layout.rowsPerStrip, layout.height - top);
        if (TIFFWriteEncodedStrip(t, strip, const_cast<std::uint8_t*>(samples.ptr(top)),
                                  static_cast<tmsize_t>(rowBytes * rows)) < 0) {
            throw std::runtime_error("cannot write fixture " + path.string());
        }
    }
}

// The samples written (red first), as the readers give them: BGR with a fourth sample dropped, or
// grey.
cv::Mat asRead(const cv::Mat& samples) {
    if (samples.channels() == 1) return samples.clone();
    cv::Mat bgr;
    cv::cvtColor(samples, bgr, samples.channels() == 4 ? cv::COLOR_RGBA2BGR : cv::COLOR_RGB2BGR);
    return bgr;
}

using test::samePixels;

TEST(TiffStrips, DecodesEveryTakenLayoutToTheSamplesWritten) {
    const Layout layouts[] = {
        // A last strip of 3 rows, 4 or 5 strips per run; an odd width.
        {"8-bit RGB, plain", 37, 45, 7, 8, 3, COMPRESSION_NONE},
        {"8-bit RGB, LZW, a strip a row", 20, 17, 1, 8, 3, COMPRESSION_LZW, EXTRASAMPLE_UNASSALPHA, 4},
        {"8-bit RGB, one strip, more runs than strips", 9, 5, 5, 8, 3, COMPRESSION_NONE, EXTRASAMPLE_UNASSALPHA, 8},
        {"16-bit RGB, deflate", 23, 23, 5, 16, 3, COMPRESSION_ADOBE_DEFLATE, EXTRASAMPLE_UNASSALPHA, 2},
        {"16-bit RGBA, plain", 19, 26, 4, 16, 4, COMPRESSION_NONE},
        {"8-bit RGB and associated alpha, packbits", 31, 40, 6, 8, 4, COMPRESSION_PACKBITS, EXTRASAMPLE_ASSOCALPHA},
        {"8-bit RGB and an unspecified sample", 12, 11, 3, 8, 4, COMPRESSION_NONE, EXTRASAMPLE_UNSPECIFIED},
        {"8-bit grey", 33, 50, 10, 8, 1, COMPRESSION_NONE, EXTRASAMPLE_UNASSALPHA, 2},
        {"16-bit grey, LZW", 16, 29, 8, 16, 1, COMPRESSION_LZW},
    };
    const fs::path dir = test::makeTempDir("lumivant-tiff-strips");
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        const fs::path path = dir / "layout.tif";
        const cv::Mat samples = samplesFor(layout);
        writeLayout(path, layout, samples);
        const cv::Mat expected = asRead(samples);
        for (const int parts : {1, layout.parts}) {
            const auto strips = readTiffStrips(path.string(), parts);
            ASSERT_TRUE(strips.has_value()) << strips.error().message();
            EXPECT_TRUE(strips->isContinuous());
            EXPECT_TRUE(samePixels(*strips, expected)) << parts << " runs";
        }
        // And through the raster read, with its 8-bit normalisation.
        const auto raster = readRasterImage(path.string(), false, false);
        ASSERT_TRUE(raster.has_value());
        cv::Mat bgr8 = expected;
        if (expected.depth() == CV_16U) expected.convertTo(bgr8, CV_8U, 1.0 / 257.0);
        if (bgr8.channels() == 1) cv::cvtColor(bgr8.clone(), bgr8, cv::COLOR_GRAY2BGR);
        EXPECT_TRUE(samePixels(raster->bgr, bgr8));
        EXPECT_EQ(raster->grey, layout.samples == 1);
    }
}

TEST(TiffStrips, LeavesOtherLayoutsToTheGeneralReader) {
    const Layout layouts[] = {
        // libtiff's RGBA image, which OpenCV reads 8-bit files through, multiplies by this alpha.
        {"8-bit RGB and unassociated alpha", 21, 18, 4, 8, 4, COMPRESSION_NONE},
        {"tiles", 40, 33, 0, 8, 3, COMPRESSION_NONE, EXTRASAMPLE_UNASSALPHA, 3, true},
        {"bottom-left orientation", 14, 12, 5, 8, 3, COMPRESSION_NONE, EXTRASAMPLE_UNASSALPHA, 3, false,
         ORIENTATION_BOTLEFT},
    };
    const fs::path dir = test::makeTempDir("lumivant-tiff-others");
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        const fs::path path = dir / "layout.tif";
        writeLayout(path, layout, samplesFor(layout));
        const auto strips = readTiffStrips(path.string(), 2);
        ASSERT_TRUE(strips.has_value()) << strips.error().message();
        EXPECT_TRUE(strips->empty());
        EXPECT_TRUE(readRasterImage(path.string(), false, false).has_value());
    }
}

// Points the last strip of a classic little-endian TIFF two bytes before the file's end, as the
// strips of a file cut off after its directory run past that end.
void cutLastStrip(const fs::path& path) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    const auto readAt = [&](std::uint64_t at, int bytes) {
        std::uint32_t value = 0;
        file.seekg(static_cast<std::streamoff>(at));
        file.read(reinterpret_cast<char*>(&value), bytes);
        return value;
    };
    const std::uint32_t directory = readAt(4, 4);
    const std::uint32_t entries = readAt(directory, 2);
    for (std::uint32_t i = 0; i < entries; ++i) {
        const std::uint64_t entry = directory + 2 + 12 * i;
        if (readAt(entry, 2) != TIFFTAG_STRIPOFFSETS) continue;
        ASSERT_EQ(readAt(entry + 2, 2), TIFF_LONG);
        const std::uint32_t count = readAt(entry + 4, 4);
        ASSERT_GT(count, 1u);
        const std::uint32_t past = static_cast<std::uint32_t>(fs::file_size(path)) - 2;
        file.seekp(static_cast<std::streamoff>(readAt(entry + 8, 4) + 4 * (count - 1)));
        file.write(reinterpret_cast<const char*>(&past), 4);
        return;
    }
    FAIL() << "no strip offsets";
}

TEST(TiffStrips, ACutOffFileIsAnErrorNamingTheStrip) {
    const Layout layouts[] = {
        {"plain", 30, 40, 4, 8, 3, COMPRESSION_NONE},
        {"LZW", 30, 40, 4, 16, 3, COMPRESSION_LZW},
    };
    const fs::path dir = test::makeTempDir("lumivant-tiff-cut");
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        const fs::path path = dir / "cut.tif";
        writeLayout(path, layout, samplesFor(layout));
        cutLastStrip(path);
        for (const int parts : {1, 3}) {
            const auto strips = readTiffStrips(path.string(), parts);
            ASSERT_FALSE(strips.has_value());
            EXPECT_EQ(strips.error().value(), 400);
            EXPECT_NE(strips.error().message().find("strip 10 of 10"), std::string::npos) << strips.error().message();
            EXPECT_NE(strips.error().message().find(path.string()), std::string::npos);
        }
        // Whatever size is read: a thumbnail reads the general way.
        for (const bool reduced : {false, true}) {
            SCOPED_TRACE(reduced ? "reduced" : "full size");
            const auto raster = readRasterImage(path.string(), reduced, false);
            ASSERT_FALSE(raster.has_value());
            EXPECT_EQ(raster.error().value(), 400);
            EXPECT_NE(raster.error().message().find("strip 10 of 10"), std::string::npos) << raster.error().message();
        }
    }
}

} // namespace
} // namespace lumivant
