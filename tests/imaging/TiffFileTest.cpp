// The general TIFF reader gives what libtiff stores for the layouts the strip decoder leaves to it —
// tiles, planar samples, palette, YCbCr in JPEG strips, white-is-zero, 1 to 4 bits, unassociated
// alpha, every kind of orientation, 16-bit and float samples — refuses inks it cannot convert with a plain message;
// the writer makes LZW strips of the samples given; damaged files are told apart: a strip table of the wrong
// length is an error, one damaged strip is shown and named in the log.
#include "imaging/ExifOrientation.h"
#include "imaging/RasterRead.h"
#include "imaging/TiffFile.h"
#include "imaging/TiffHandle.h"
#include "imaging/TiffStrips.h"
#include "imaging/UniLoader.h"

#include "state/EditSettings.h"

#include "support/TestEnvironment.h"
#include "ImagingFixtures.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <tiffio.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <stdexcept>
#include <vector>

namespace lumivant {
namespace {

namespace fs = std::filesystem;

struct TiffLayout {
    const char* name;
    int width;
    int height;
    int bits;
    int samples;
    int photometric;
    int compression = COMPRESSION_NONE;
    int planar = PLANARCONFIG_CONTIG;
    int tile = 0; // tile side; 0 for strips
    int rowsPerStrip = 5;
    int extraSample = EXTRASAMPLE_UNASSALPHA;
    int orientation = ORIENTATION_TOPLEFT;
    int format = SAMPLEFORMAT_UINT;
};

// Samples that differ in every channel, row and column (floats in 0 … 1); palette indices and
// YCbCr are written from such samples too.
std::vector<std::uint8_t> samplesOf(const TiffLayout& l, std::size_t bytes, std::uint64_t seed) {
    std::vector<std::uint8_t> data(bytes);
    cv::RNG random(seed);
    if (l.format == SAMPLEFORMAT_IEEEFP) {
        auto* f = reinterpret_cast<float*>(data.data());
        for (std::size_t i = 0; i < bytes / 4; ++i) f[i] = random.uniform(0.0f, 1.0f);
    } else {
        for (auto& b : data) b = static_cast<std::uint8_t>(random.uniform(0, 256));
    }
    return data;
}

void writeTiff(const fs::path& path, const TiffLayout& l) {
    std::unique_ptr<TIFF, decltype(&TIFFClose)> tiff(TIFFOpen(path.c_str(), "w"), &TIFFClose);
    if (!tiff) throw std::runtime_error("cannot write fixture " + path.string());
    TIFF* t = tiff.get();
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, l.width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, l.height);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, l.samples);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, l.bits);
    TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, l.format);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, l.planar);
    TIFFSetField(t, TIFFTAG_COMPRESSION, l.compression);
    TIFFSetField(t, TIFFTAG_ORIENTATION, l.orientation);
    if (l.photometric == PHOTOMETRIC_YCBCR) {
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
        TIFFSetField(t, TIFFTAG_JPEGQUALITY, 90);
        TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB); // RGB in, YCbCr in the file
    } else {
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, l.photometric);
    }
    if (l.photometric == PHOTOMETRIC_PALETTE) {
        const int entries = 1 << l.bits;
        std::vector<std::uint16_t> r(entries), g(entries), b(entries);
        for (int i = 0; i < entries; ++i) {
            r[i] = static_cast<std::uint16_t>(i * 37 % 256 * 257);
            g[i] = static_cast<std::uint16_t>(i * 91 % 256 * 257);
            b[i] = static_cast<std::uint16_t>((255 - i % 256) * 257);
        }
        TIFFSetField(t, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
    }
    const bool extra = (l.photometric == PHOTOMETRIC_RGB && l.samples == 4) ||
                       (l.photometric <= PHOTOMETRIC_MINISBLACK && l.samples == 2);
    if (extra) {
        const auto kind = static_cast<std::uint16_t>(l.extraSample);
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &kind);
    }
    const std::uint64_t seed = static_cast<std::uint64_t>(l.width * 7919 + l.height * 31 + l.bits + l.samples);
    if (l.photometric == PHOTOMETRIC_YCBCR) {
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 16);
        const std::vector<std::uint8_t> rgb = samplesOf(l, std::size_t(l.width) * l.height * 3, seed);
        for (int y = 0; y < l.height; ++y) {
            TIFFWriteScanline(t, const_cast<std::uint8_t*>(rgb.data()) + std::size_t(y) * l.width * 3, y, 0);
        }
        return;
    }
    if (l.tile > 0) {
        TIFFSetField(t, TIFFTAG_TILEWIDTH, l.tile);
        TIFFSetField(t, TIFFTAG_TILELENGTH, l.tile);
        const std::size_t size = static_cast<std::size_t>(TIFFTileSize(t));
        for (std::uint32_t i = 0; i < TIFFNumberOfTiles(t); ++i) {
            std::vector<std::uint8_t> data = samplesOf(l, size, seed + i);
            if (TIFFWriteEncodedTile(t, i, data.data(), static_cast<tmsize_t>(size)) < 0) throw std::runtime_error("tile");
        }
        return;
    }
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, l.rowsPerStrip);
    const std::size_t size = static_cast<std::size_t>(TIFFStripSize(t));
    const std::uint32_t strips = TIFFNumberOfStrips(t);
    const std::uint32_t perPlane = l.planar == PLANARCONFIG_SEPARATE ? strips / l.samples : strips;
    for (std::uint32_t i = 0; i < strips; ++i) {
        const std::uint32_t top = (i % perPlane) * l.rowsPerStrip;
        const std::size_t rows = std::min<std::size_t>(l.rowsPerStrip, l.height - top);
        const std::size_t bytes = size / l.rowsPerStrip * rows;
        std::vector<std::uint8_t> data = samplesOf(l, bytes, seed + i);
        if (TIFFWriteEncodedStrip(t, i, data.data(), static_cast<tmsize_t>(bytes)) < 0) throw std::runtime_error("strip");
    }
}

using test::samePixels;

const TiffLayout kLayouts[] = {
    {"8-bit RGB, tiles", 40, 33, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_NONE, PLANARCONFIG_CONTIG, 16},
    {"16-bit RGB, tiles, deflate", 35, 20, 16, 3, PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE, PLANARCONFIG_CONTIG, 16},
    {"16-bit grey, tiles", 17, 40, 16, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW, PLANARCONFIG_CONTIG, 16},
    {"8-bit RGB, planar, LZW", 29, 22, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW, PLANARCONFIG_SEPARATE},
    {"16-bit RGB, planar", 29, 22, 16, 3, PHOTOMETRIC_RGB, COMPRESSION_NONE, PLANARCONFIG_SEPARATE},
    {"16-bit RGBA, planar, tiles", 33, 18, 16, 4, PHOTOMETRIC_RGB, COMPRESSION_NONE, PLANARCONFIG_SEPARATE, 16},
    {"8-bit palette", 31, 26, 8, 1, PHOTOMETRIC_PALETTE},
    {"4-bit palette, packbits", 31, 26, 4, 1, PHOTOMETRIC_PALETTE, COMPRESSION_PACKBITS},
    {"YCbCr in JPEG strips", 48, 40, 8, 3, PHOTOMETRIC_YCBCR, COMPRESSION_JPEG},
    {"8-bit white is zero", 21, 19, 8, 1, PHOTOMETRIC_MINISWHITE},
    {"1-bit black is zero", 45, 12, 1, 1, PHOTOMETRIC_MINISBLACK},
    {"8-bit RGB and unassociated alpha", 21, 18, 8, 4, PHOTOMETRIC_RGB},
    {"8-bit grey and alpha", 21, 18, 8, 2, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, PLANARCONFIG_CONTIG, 0, 5,
     EXTRASAMPLE_ASSOCALPHA},
    {"8-bit RGB, bottom-left", 14, 12, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_NONE, PLANARCONFIG_CONTIG, 0, 5,
     EXTRASAMPLE_UNASSALPHA, ORIENTATION_BOTLEFT},
    {"8-bit RGB, bottom-left, tiles", 40, 33, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_NONE, PLANARCONFIG_CONTIG, 16, 5,
     EXTRASAMPLE_UNASSALPHA, ORIENTATION_BOTLEFT},
    {"16-bit RGB, bottom-right", 14, 12, 16, 3, PHOTOMETRIC_RGB, COMPRESSION_NONE, PLANARCONFIG_CONTIG, 0, 5,
     EXTRASAMPLE_UNASSALPHA, ORIENTATION_BOTRIGHT},
    {"16-bit RGB, right-top", 14, 12, 16, 3, PHOTOMETRIC_RGB, COMPRESSION_NONE, PLANARCONFIG_CONTIG, 0, 5,
     EXTRASAMPLE_UNASSALPHA, ORIENTATION_RIGHTTOP},
    {"8-bit RGB, top-right", 14, 12, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_NONE, PLANARCONFIG_CONTIG, 0, 5,
     EXTRASAMPLE_UNASSALPHA, ORIENTATION_TOPRIGHT},
    {"8-bit palette, left-bottom, tiles", 40, 33, 8, 1, PHOTOMETRIC_PALETTE, COMPRESSION_NONE, PLANARCONFIG_CONTIG, 16,
     5, EXTRASAMPLE_UNASSALPHA, ORIENTATION_LEFTBOT},
    {"8-bit RGB and unassociated alpha, right-bottom", 21, 18, 8, 4, PHOTOMETRIC_RGB, COMPRESSION_NONE,
     PLANARCONFIG_CONTIG, 0, 4, EXTRASAMPLE_UNASSALPHA, ORIENTATION_RIGHTBOT},
    {"32-bit float RGB", 19, 11, 32, 3, PHOTOMETRIC_RGB, COMPRESSION_NONE, PLANARCONFIG_CONTIG, 0, 4,
     EXTRASAMPLE_UNASSALPHA, ORIENTATION_TOPLEFT, SAMPLEFORMAT_IEEEFP},
    {"32-bit float grey, LZW", 19, 11, 32, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW, PLANARCONFIG_CONTIG, 0, 4,
     EXTRASAMPLE_UNASSALPHA, ORIENTATION_TOPLEFT, SAMPLEFORMAT_IEEEFP},
};

// libtiff's whole-image RGBA read as BGR (grey as one channel), upright: libtiff flips the rows
// of the orientations it knows, the transposing ones are read in file order and turned.
cv::Mat wholeRgbaImage(const fs::path& path, const TiffLayout& layout, int channels) {
    std::unique_ptr<TIFF, decltype(&TIFFClose)> tiff(TIFFOpen(path.c_str(), "r"), &TIFFClose);
    std::uint32_t width = 0, height = 0;
    TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
    const bool transposing = layout.orientation >= ORIENTATION_LEFTTOP;
    cv::Mat rgba(static_cast<int>(height), static_cast<int>(width), CV_8UC4);
    if (TIFFReadRGBAImageOriented(tiff.get(), width, height, reinterpret_cast<std::uint32_t*>(rgba.data),
                                  transposing ? layout.orientation : ORIENTATION_TOPLEFT, 0) == 0) {
        return {};
    }
    cv::Mat out;
    cv::cvtColor(rgba, out, channels == 1 ? cv::COLOR_RGBA2GRAY : cv::COLOR_RGBA2BGR);
    if (channels == 1) cv::extractChannel(rgba, out, 0); // R = G = B
    if (transposing) turnByExifOrientation(out, layout.orientation);
    return out;
}

// The samples as the file stores them (8-bit, 16-bit or float), read strip by strip or tile by tile with
// libtiff's raw access, interleaved or planar, as BGR (a fourth sample dropped) or grey, upright.
cv::Mat storedSamples(const fs::path& path, const TiffLayout& layout) {
    std::unique_ptr<TIFF, decltype(&TIFFClose)> tiff(TIFFOpen(path.c_str(), "r"), &TIFFClose);
    const bool planar = layout.planar == PLANARCONFIG_SEPARATE;
    const int bytes = layout.bits / 8;
    const int kept = layout.samples >= 3 ? 3 : 1;
    const int depth = layout.bits == 32 ? CV_32F : layout.bits == 16 ? CV_16U : CV_8U;
    cv::Mat image(layout.height, layout.width, CV_MAKETYPE(depth, kept));
    std::vector<std::uint8_t> block(static_cast<std::size_t>(layout.tile ? TIFFTileSize(tiff.get()) : TIFFStripSize(tiff.get())));
    for (int p = 0; p < kept; ++p)
        for (int y = 0; y < layout.height; ++y)
            for (int x = 0; x < layout.width; ++x) {
                const std::uint16_t plane = planar ? static_cast<std::uint16_t>(p) : 0;
                const std::uint32_t index = layout.tile ? TIFFComputeTile(tiff.get(), x, y, 0, plane)
                                                        : TIFFComputeStrip(tiff.get(), y, plane);
                if ((layout.tile ? TIFFReadEncodedTile(tiff.get(), index, block.data(), -1)
                                 : TIFFReadEncodedStrip(tiff.get(), index, block.data(), -1)) <= 0)
                    return {};
                const int width = layout.tile ? layout.tile : layout.width;
                const int row = layout.tile ? y % layout.tile : y % layout.rowsPerStrip;
                const int column = layout.tile ? x % layout.tile : x;
                const std::size_t at = (static_cast<std::size_t>(row) * width + column) * (planar ? 1 : layout.samples) + (planar ? 0 : p);
                std::memcpy(image.ptr(y) + (static_cast<std::size_t>(x) * kept + (kept == 3 ? 2 - p : 0)) * bytes,
                            block.data() + at * bytes, static_cast<std::size_t>(bytes));
            }
    turnByExifOrientation(image, layout.orientation);
    return image;
}

TEST(TiffFile, EveryLayoutDecodesToWhatLibtiffStores) {
    const fs::path dir = test::makeTempDir("lumivant-tiff-file");
    for (const TiffLayout& layout : kLayouts) {
        SCOPED_TRACE(layout.name);
        const fs::path path = dir / "layout.tif";
        writeTiff(path, layout);
        const auto read = readTiffFile(path.string());
        ASSERT_TRUE(read) << read.error().message();
        const bool grey = layout.photometric <= PHOTOMETRIC_MINISBLACK;
        EXPECT_EQ(read->channels(), grey ? 1 : 3);
        // 8 bits and fewer through libtiff's RGBA image, wider samples as stored.
        const cv::Mat expected = layout.bits <= 8 ? wholeRgbaImage(path, layout, grey ? 1 : 3) : storedSamples(path, layout);
        ASSERT_FALSE(expected.empty());
        EXPECT_TRUE(samePixels(*read, expected)) << read->type() << " vs " << expected.type();
        // And the raster read, whichever road it takes.
        const auto raster = readRasterImage(path.string(), false, true);
        ASSERT_TRUE(raster) << raster.error().message();
        EXPECT_EQ(raster->grey, read->channels() == 1);
    }
}

TEST(TiffFile, AReducedReadAveragesBlocksRowByRow) {
    const fs::path dir = test::makeTempDir("lumivant-tiff-reduced");
    for (const TiffLayout& layout : {kLayouts[1], kLayouts[3], kLayouts[6]}) {
        SCOPED_TRACE(layout.name);
        const fs::path path = dir / "layout.tif";
        writeTiff(path, layout);
        const auto full = readTiffFile(path.string(), {1, true});
        const auto reduced = readTiffFile(path.string(), {4, true});
        ASSERT_TRUE(full && reduced);
        ASSERT_EQ(reduced->depth(), CV_8U);
        ASSERT_EQ(reduced->size(), cv::Size(layout.width / 4, layout.height / 4));
        cv::Mat blocks;
        cv::resize((*full)(cv::Rect(0, 0, layout.width / 4 * 4, layout.height / 4 * 4)), blocks, reduced->size(), 0, 0,
                   cv::INTER_AREA);
        EXPECT_LE(cv::norm(*reduced, blocks, cv::NORM_INF), 1.0);
    }
}

TEST(TiffFile, RefusedLayoutsSayWhy) {
    const fs::path dir = test::makeTempDir("lumivant-tiff-refused");
    struct Refused {
        TiffLayout layout;
        const char* message;
    };
    const Refused cases[] = {
        {{"CMYK of 4 bits", 12, 10, 4, 4, PHOTOMETRIC_SEPARATED}, "TIFF images of 4 inks of 4 bits are not supported"},
        {{"32-bit integers", 12, 10, 32, 1, PHOTOMETRIC_MINISBLACK}, "TIFF samples of 32 bits (integer) are not supported"},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.layout.name);
        const fs::path path = dir / "refused.tif";
        writeTiff(path, c.layout);
        const auto read = readRasterImage(path.string(), false, false);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().value(), 300);
        EXPECT_NE(read.error().message().find(c.message), std::string::npos) << read.error().message();
        EXPECT_NE(read.error().message().find(path.string()), std::string::npos) << read.error().message();
    }
}

using test::bytesOf;

// The tags of the first directory of a classic little-endian TIFF, in file order.
std::vector<std::uint16_t> tagsOf(const fs::path& path) {
    const std::vector<char> bytes = bytesOf(path);
    const auto at = [&](std::size_t offset, int count) {
        std::uint32_t value = 0;
        for (int i = count - 1; i >= 0; --i) value = (value << 8) | static_cast<std::uint8_t>(bytes.at(offset + i));
        return value;
    };
    EXPECT_EQ(std::string(bytes.data(), 4), std::string("II*\0", 4));
    const std::uint32_t directory = at(4, 4);
    std::vector<std::uint16_t> tags;
    for (std::uint32_t i = 0; i < at(directory, 2); ++i) tags.push_back(static_cast<std::uint16_t>(at(directory + 2 + 12 * i, 2)));
    return tags;
}

// The writer's file read back with libtiff: LZW with horizontal differencing, RGB (or grey) 8-bit
// samples interleaved, strips of about 8 KB, the tags a reader needs and no others, every sample
// as given (blue last in the file).
TEST(TiffFile, WritesLzwStripsOfTheSamplesAndNothingElse) {
    const fs::path dir = test::makeTempDir("lumivant-tiff-write");
    struct Case {
        int width;
        int height;
        int type;
        std::uint32_t rowsPerStrip;
    };
    // One strip; rows per strip that do and do not divide the height; a row longer than a strip's 8 KB; grey.
    for (const Case& c : {Case{1, 1, CV_8UC3, 1}, Case{33, 17, CV_8UC3, 17}, Case{300, 41, CV_8UC3, 9},
                          Case{3000, 3, CV_8UC3, 1}, Case{64, 70, CV_8UC1, 70}, Case{200, 70, CV_8UC1, 40}}) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " type " << c.type);
        cv::Mat image(c.height, c.width, c.type);
        cv::RNG(static_cast<std::uint64_t>(c.width * 3 + c.height)).fill(image, cv::RNG::UNIFORM, 0, 256);
        const fs::path path = dir / "own.tiff";
        std::string why;
        ASSERT_TRUE(test::writeTiffAt(image, path, why)) << why;
        EXPECT_EQ(tagsOf(path), (std::vector<std::uint16_t>{256, 257, 258, 259, 262, 273, 277, 278, 279, 284, 317, 339}));
        std::unique_ptr<TIFF, decltype(&TIFFClose)> tiff(TIFFOpen(path.c_str(), "r"), &TIFFClose);
        ASSERT_TRUE(tiff);
        const int channels = image.channels();
        EXPECT_EQ(tiffFieldOr<std::uint16_t>(tiff.get(), TIFFTAG_COMPRESSION, 0), COMPRESSION_LZW);
        EXPECT_EQ(tiffFieldOr<std::uint16_t>(tiff.get(), TIFFTAG_PREDICTOR, 0), PREDICTOR_HORIZONTAL);
        EXPECT_EQ(tiffFieldOr<std::uint16_t>(tiff.get(), TIFFTAG_PHOTOMETRIC, 99),
                  channels == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
        EXPECT_EQ(tiffFieldOr<std::uint16_t>(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, 0), channels);
        EXPECT_EQ(tiffFieldOr<std::uint16_t>(tiff.get(), TIFFTAG_BITSPERSAMPLE, 0), 8);
        EXPECT_EQ(tiffFieldOr<std::uint16_t>(tiff.get(), TIFFTAG_PLANARCONFIG, 0), PLANARCONFIG_CONTIG);
        EXPECT_EQ(tiffFieldOr<std::uint16_t>(tiff.get(), TIFFTAG_SAMPLEFORMAT, 0), SAMPLEFORMAT_UINT);
        EXPECT_EQ(tiffFieldOr<std::uint32_t>(tiff.get(), TIFFTAG_ROWSPERSTRIP, 0), c.rowsPerStrip);
        std::vector<std::uint8_t> row(static_cast<std::size_t>(TIFFScanlineSize(tiff.get())));
        ASSERT_EQ(row.size(), static_cast<std::size_t>(c.width * channels));
        for (int y = 0; y < c.height; ++y) {
            ASSERT_EQ(TIFFReadScanline(tiff.get(), row.data(), static_cast<std::uint32_t>(y), 0), 1);
            const std::uint8_t* given = image.ptr<std::uint8_t>(y);
            for (int x = 0; x < c.width; ++x)
                for (int s = 0; s < channels; ++s)
                    ASSERT_EQ(row[x * channels + s], given[x * channels + (channels == 3 ? 2 - s : 0)])
                        << "sample " << s << " at " << x << ", " << y;
        }
    }
    std::string why;
    // A descriptor the file cannot be written through.
    const int readOnly = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(readOnly, 0);
    EXPECT_FALSE(writeTiffFile(cv::Mat(4, 4, CV_8UC3, cv::Scalar::all(1)), readOnly, why));
    ::close(readOnly);
    EXPECT_TRUE(why.starts_with("cannot be ")) << why;
    why.clear();
    EXPECT_FALSE(test::writeTiffAt(cv::Mat(4, 4, CV_16UC3), dir / "b.tiff", why));
    EXPECT_FALSE(why.empty());
}

// The offset of the first entry of `tag` in a classic little-endian TIFF's first directory.
std::uint32_t entryOffset(const fs::path& path, std::uint16_t tag) {
    std::ifstream file(path, std::ios::binary);
    const auto readAt = [&](std::uint64_t at, int bytes) {
        std::uint32_t value = 0;
        file.seekg(static_cast<std::streamoff>(at));
        file.read(reinterpret_cast<char*>(&value), bytes);
        return value;
    };
    const std::uint32_t directory = readAt(4, 4);
    const std::uint32_t entries = readAt(directory, 2);
    for (std::uint32_t i = 0; i < entries; ++i) {
        if (readAt(directory + 2 + 12 * i, 2) == tag) return directory + 2 + 12 * i;
    }
    throw std::runtime_error("no such tag");
}

void patch(const fs::path& path, std::uint64_t at, const void* bytes, std::size_t count) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(at));
    file.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(count));
}

// A strip table with fewer entries than strips: libtiff warns and reads the missing strips from
// offset zero, which decoded "successfully" to garbage. Refused for a thumbnail too.
TEST(TiffFile, AStripTableOfTheWrongLengthIsAnError) {
    const fs::path dir = test::makeTempDir("lumivant-tiff-count");
    for (const std::uint16_t tag : {std::uint16_t{TIFFTAG_STRIPOFFSETS}, std::uint16_t{TIFFTAG_STRIPBYTECOUNTS}}) {
        for (const TiffLayout& layout : {TiffLayout{"strips", 30, 40, 8, 3, PHOTOMETRIC_RGB},
                                         TiffLayout{"palette strips", 30, 40, 8, 1, PHOTOMETRIC_PALETTE}}) {
            SCOPED_TRACE(testing::Message() << layout.name << ", tag " << tag);
            const fs::path path = dir / "count.tif";
            writeTiff(path, layout);
            const std::uint32_t count = 3; // of 8 strips
            patch(path, entryOffset(path, tag) + 4, &count, 4);
            for (const bool reduced : {false, true}) {
                SCOPED_TRACE(reduced ? "reduced" : "full size");
                const auto read = readRasterImage(path.string(), reduced, false);
                ASSERT_FALSE(read);
                EXPECT_EQ(read.error().value(), 400);
                EXPECT_NE(read.error().message().find("Incorrect count"), std::string::npos) << read.error().message();
                EXPECT_NE(read.error().message().find(path.string()), std::string::npos);
            }
        }
    }
}

// The heap's free memory filled with a pattern, so that pixels a reader leaves unwritten show.
void fillFreedHeap() {
    mallopt(M_MMAP_THRESHOLD, 1 << 30); // large blocks from the heap, kept when freed
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    std::vector<void*> blocks;
    for (int i = 0; i < 64; ++i) {
        blocks.push_back(std::malloc(std::size_t{1} << 16));
        std::memset(blocks.back(), 0xa5, std::size_t{1} << 16);
    }
    for (void* block : blocks) std::free(block);
}

// The rows of a damaged strip: as far as they decode (what a corrupt stream gives before its
// decoder notices is not the file's either), black from the first that does not (at least one).
void expectBlackFromTheDamage(const cv::Mat& read, int top, int rows) {
    int firstBlack = rows;
    for (int r = 0; r < rows && firstBlack == rows; ++r) {
        if (cv::countNonZero(read.row(top + r).reshape(1)) == 0) firstBlack = r;
    }
    EXPECT_LT(firstBlack, rows) << "no row of the damaged strip is black";
    for (int r = firstBlack; r < rows; ++r) {
        EXPECT_EQ(cv::countNonZero(read.row(top + r).reshape(1)), 0) << "row " << top + r << " is not black";
    }
}

// Where the entry of `strip` in the file's strip offsets or byte counts lies, and its size (libtiff
// writes short byte counts as SHORT).
struct StripEntry {
    std::uint64_t at;
    int bytes;
};
StripEntry stripEntryAt(const fs::path& path, std::uint16_t tag, int strip) {
    std::ifstream file(path, std::ios::binary);
    const std::uint32_t entry = entryOffset(path, tag);
    std::uint16_t type = 0;
    file.seekg(entry + 2);
    file.read(reinterpret_cast<char*>(&type), 2);
    file.seekg(entry + 8);
    std::uint32_t table = 0;
    file.read(reinterpret_cast<char*>(&table), 4);
    const int bytes = type == TIFF_SHORT ? 2 : 4;
    return {table + static_cast<std::uint64_t>(bytes) * static_cast<unsigned>(strip), bytes};
}

std::uint32_t readStripEntry(const fs::path& path, const StripEntry& entry) {
    std::ifstream file(path, std::ios::binary);
    std::uint32_t value = 0;
    file.seekg(static_cast<std::streamoff>(entry.at));
    file.read(reinterpret_cast<char*>(&value), entry.bytes);
    return value;
}

// One damaged strip in the middle of a file that is all there, of every compression that can be
// damaged: junk codes in its data, or its data cut short by its byte count. The picture opens
// (the other strips exact, the damaged strip's rows as far as they decode and black from the
// first that does not, the same on every read whatever memory held, and the same from both
// readers), the log names the strip and the read says the file is damaged.
TEST(TiffFile, ADamagedStripIsShownAsFarAsItDecodesAndNamed) {
    const fs::path dir = test::makeTempDir("lumivant-tiff-damaged");
    enum class Damage { junk, cutShort };
    struct Case {
        TiffLayout layout;
        Damage damage;
    };
    const Case cases[] = {
        {{"8-bit LZW, junk", 30, 40, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW}, Damage::junk},
        {{"16-bit LZW, junk", 30, 40, 16, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW}, Damage::junk},
        {{"8-bit LZW, cut short", 30, 40, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW}, Damage::cutShort},
        {{"8-bit deflate, junk", 30, 40, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE}, Damage::junk},
        {{"16-bit deflate, cut short", 30, 40, 16, 3, PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE}, Damage::cutShort},
        {{"8-bit PackBits, cut short", 30, 40, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_PACKBITS}, Damage::cutShort},
        {{"8-bit LZMA, cut short", 30, 40, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_LZMA}, Damage::cutShort},
        {{"16-bit ZSTD, cut short", 30, 40, 16, 3, PHOTOMETRIC_RGB, COMPRESSION_ZSTD}, Damage::cutShort},
        {{"8-bit grey deflate, cut short", 30, 40, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE},
         Damage::cutShort},
        {{"8-bit RGBA LZW, junk", 30, 40, 8, 4, PHOTOMETRIC_RGB, COMPRESSION_LZW, PLANARCONFIG_CONTIG, 0, 5,
          EXTRASAMPLE_ASSOCALPHA},
         Damage::junk},
    };
    constexpr int kStrip = 4; // the fifth of eight strips of five rows
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout.name);
        ASSERT_TRUE(TIFFIsCODECConfigured(static_cast<std::uint16_t>(c.layout.compression)));
        const fs::path path = dir / "damaged.tif";
        writeTiff(path, c.layout);
        cv::Mat whole = storedSamples(path, c.layout);
        ASSERT_FALSE(whole.empty());
        if (whole.channels() == 1) cv::cvtColor(whole, whole, cv::COLOR_GRAY2BGR);
        const std::uint32_t offset = readStripEntry(path, stripEntryAt(path, TIFFTAG_STRIPOFFSETS, kStrip));
        const StripEntry count = stripEntryAt(path, TIFFTAG_STRIPBYTECOUNTS, kStrip);
        if (c.damage == Damage::junk) {
            const std::uint8_t junk[6] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff}; // codes past LZW's table
            patch(path, offset + 2, junk, sizeof junk);
        } else {
            const std::uint32_t half = readStripEntry(path, count) / 2;
            patch(path, count.at, &half, static_cast<std::size_t>(count.bytes));
        }
        std::vector<cv::Mat> pictures;
        for (int run = 0; run < 2; ++run) {
            fillFreedHeap();
            std::expected<RasterImage, Error> read;
            const std::string log = test::captureStdout([&] { read = readRasterImage(path.string(), false, true); });
            ASSERT_TRUE(read) << read.error().message();
            EXPECT_NE(log.find("Damaged strip"), std::string::npos) << log;
            EXPECT_NE(log.find("strip 5 of 8"), std::string::npos) << log;
            EXPECT_NE(log.find(path.string()), std::string::npos) << log;
            EXPECT_NE(read->damage.find("strip 5"), std::string::npos) << read->damage;
            pictures.push_back(read->bgr);
        }
        EXPECT_EQ(cv::norm(pictures[0], pictures[1], cv::NORM_INF), 0.0) << "two reads differ";
        // Every other strip is the file's.
        for (int strip : {0, 1, 2, 3, 5, 6, 7}) {
            const cv::Rect band(0, strip * 5, 30, 5);
            EXPECT_EQ(cv::norm(pictures[0](band), whole(band), cv::NORM_INF), 0.0) << "strip " << strip + 1;
        }
        expectBlackFromTheDamage(pictures[0], kStrip * 5, 5);
        // The general reader (a thumbnail's road) shows the same.
        fillFreedHeap();
        DecodeNotes notes;
        std::expected<cv::Mat, Error> general;
        test::captureStdout([&] { general = readTiffFile(path.string(), {}, &notes); });
        ASSERT_TRUE(general) << general.error().message();
        cv::Mat generalBgr = *general;
        if (generalBgr.channels() == 1) cv::cvtColor(generalBgr, generalBgr, cv::COLOR_GRAY2BGR);
        EXPECT_EQ(cv::norm(generalBgr, pictures[0], cv::NORM_INF), 0.0) << "the two readers differ";
        EXPECT_FALSE(notes.damage.empty());
    }
}

// A tile (or a strip of one plane) that does not decode in a file whose other blocks do: the
// picture opens on every road with that block blank and every other pixel the file's, and the log
// and the read name the block, as for a damaged strip.
TEST(TiffFile, ADamagedTileIsShownBlankAndTheRestIntact) {
    const fs::path dir = test::makeTempDir("lumivant-tiff-damaged-tile");
    struct Case {
        TiffLayout layout;
        int block;        // the damaged tile or strip, in the file's numbering
        const char* name; // how the log names it
        cv::Rect area;    // the pixels it holds, upright
        int channel;      // the one BGR channel it holds (planar), or -1 for all
    };
    const Case cases[] = { // planar tiles: each plane's after the last's, green second
        {{"8-bit RGB, LZW tiles", 40, 33, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW, PLANARCONFIG_CONTIG, 16}, 4,
         "tile 5 of 9", {16, 16, 16, 16}, -1},
        {{"16-bit grey, LZW tiles", 40, 33, 16, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW, PLANARCONFIG_CONTIG, 16}, 7,
         "tile 8 of 9", {16, 32, 16, 1}, -1},
        {{"16-bit RGBA, planar tiles", 33, 18, 16, 4, PHOTOMETRIC_RGB, COMPRESSION_LZW, PLANARCONFIG_SEPARATE, 16}, 7,
         "tile 8 of 24", {16, 0, 16, 16}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout.name);
        const fs::path path = dir / "damaged.tif";
        writeTiff(path, c.layout);
        cv::Mat whole = storedSamples(path, c.layout);
        ASSERT_FALSE(whole.empty());
        const bool tiled = c.layout.tile > 0;
        const std::uint32_t offset =
            readStripEntry(path, stripEntryAt(path, tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS, c.block));
        const std::uint8_t junk[6] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff}; // codes past LZW's table
        patch(path, offset + 2, junk, sizeof junk);
        // What the picture must be: the file's samples, the damaged block's blank.
        cv::Mat expected = whole.clone();
        std::vector<cv::Mat> channels;
        cv::split(expected, channels);
        for (int ch = 0; ch < expected.channels(); ++ch) {
            if (c.channel < 0 || c.channel == ch) channels[static_cast<std::size_t>(ch)](c.area).setTo(0);
        }
        cv::merge(channels, expected);

        std::expected<RasterImage, Error> read;
        const std::string log = test::captureStdout([&] { read = readRasterImage(path.string(), false, true); });
        ASSERT_TRUE(read) << read.error().message();
        EXPECT_NE(log.find(tiled ? "Damaged tile" : "Damaged strip"), std::string::npos) << log;
        EXPECT_NE(log.find(c.name), std::string::npos) << log;
        EXPECT_NE(read->damage.find(c.name), std::string::npos) << read->damage;
        cv::Mat bgr = read->bgr;
        if (expected.channels() == 1 && bgr.channels() == 3) cv::cvtColor(expected, expected, cv::COLOR_GRAY2BGR);
        ASSERT_EQ(bgr.size(), expected.size());
        ASSERT_EQ(bgr.type(), expected.type());
        EXPECT_EQ(cv::norm(bgr, expected, cv::NORM_INF), 0.0);
        // A thumbnail's road (8-bit) opens it too.
        std::expected<cv::Mat, Error> eightBit;
        test::captureStdout([&] { eightBit = readTiffFile(path.string(), {.eightBit = true}); });
        EXPECT_TRUE(eightBit) << eightBit.error().message();
    }
}

// Junk codes in the data of each of `strips` (file numbering from 0), so that none of their rows decodes.
void damageStrips(const fs::path& path, const std::vector<int>& strips) {
    for (const int strip : strips) {
        const std::uint32_t offset = readStripEntry(path, stripEntryAt(path, TIFFTAG_STRIPOFFSETS, strip));
        const std::uint8_t junk[6] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff}; // codes past LZW's table
        patch(path, offset, junk, sizeof junk);
    }
}

// The lines of `log` that hold `words`.
std::vector<std::string> linesWith(const std::string& log, const std::string& words) {
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        if (line.find(words) != std::string::npos) lines.push_back(line);
    }
    return lines;
}

// A file none of whose strips decodes has nothing to show: every road refuses it (a black picture
// would pass for the photograph), naming the file and its first strip, and logs no strip as shown.
// Layouts: the strip decoder's (whole reads) and the general reader's rows, and planar strips.
TEST(TiffFile, AFileOfWhichNoStripDecodesIsRefusedOnEveryRoad) {
    const fs::path dir = test::makeTempDir("lumivant-tiff-all-damaged");
    struct Case {
        TiffLayout layout;
        int strips;
    };
    const Case cases[] = {
        {{"8-bit RGB, LZW", 30, 40, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW}, 8},
        {{"16-bit grey, LZW", 30, 40, 16, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW}, 8},
        {{"16-bit RGB, planar, LZW", 30, 40, 16, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW, PLANARCONFIG_SEPARATE}, 24},
        // Read through libtiff's RGBA image, which goes past strips that do not decode.
        {{"8-bit RGB, planar, LZW", 30, 40, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW, PLANARCONFIG_SEPARATE}, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout.name);
        const fs::path path = dir / "nothing.tif";
        writeTiff(path, c.layout);
        std::vector<int> every(static_cast<std::size_t>(c.strips));
        for (int i = 0; i < c.strips; ++i) every[static_cast<std::size_t>(i)] = i;
        damageStrips(path, every);
        const std::string first = "strip 1 of " + std::to_string(c.strips);
        const auto expectRefused = [&](const auto& read, const std::string& road) {
            SCOPED_TRACE(road);
            ASSERT_FALSE(read) << "a picture of nothing";
            EXPECT_EQ(read.error().value(), 400);
            EXPECT_NE(read.error().message().find(first), std::string::npos) << read.error().message();
            EXPECT_NE(read.error().message().find(path.string()), std::string::npos) << read.error().message();
        };
        std::string log;
        for (const int parts : {1, 3}) {
            std::expected<cv::Mat, Error> strips;
            log += test::captureStdout([&] { strips = readTiffStrips(path.string(), parts); });
            if (!strips || !strips->empty()) expectRefused(strips, "the strip decoder in " + std::to_string(parts));
        }
        for (const bool reduced : {false, true}) {
            std::expected<RasterImage, Error> read;
            log += test::captureStdout([&] { read = readRasterImage(path.string(), reduced, true); });
            expectRefused(read, reduced ? "a reduced read" : "a whole read");
        }
        for (const bool eightBit : {false, true}) {
            std::expected<cv::Mat, Error> read;
            log += test::captureStdout([&] { read = readTiffFile(path.string(), {.eightBit = eightBit}); });
            expectRefused(read, eightBit ? "the general reader, 8 bits" : "the general reader");
        }
        EditSettings edit;
        auto loader = UniLoader::create(path.string(), &edit, false, false);
        log += test::captureStdout([&] { loader->load(); });
        EXPECT_EQ(loader->error().value(), 400);
        EXPECT_EQ(loader->warning(), "");
        EXPECT_EQ(linesWith(log, "shown as far as it decodes").size(), 0u) << log;
    }
}

// Each strip that does not decode in a file that shows is named on a warning line of its own, with
// the file, counted from 1 of all the strips, in the file's order, by both readers; the read's
// note, which the user is told through the loader, counts them and names the first.
TEST(TiffFile, EachDamagedStripIsNamedOnItsOwnLogLineAndTheNoticeCountsThem) {
    const fs::path dir = test::makeTempDir("lumivant-tiff-two-damaged");
    const fs::path path = dir / "two.tif";
    const TiffLayout layout{"8-bit RGB, LZW", 30, 40, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW};
    const std::string kLine = "Damaged strip, shown as far as it decodes:";
    // What follows "strip N of 8: " on each damaged strip's line: its reason.
    const auto reasons = [&](const std::string& log) {
        std::vector<std::string> found;
        for (const std::string& line : linesWith(log, kLine)) {
            const std::size_t of = line.find(" of 8: ");
            found.push_back(of == std::string::npos ? line : line.substr(of + 7));
        }
        return found;
    };
    // The readers, each as the road that takes it.
    struct Road {
        std::string name;
        std::function<bool(DecodeNotes&)> read;
    };
    std::vector<Road> roads;
    for (const int parts : {1, 3}) {
        roads.push_back({"the strip decoder in " + std::to_string(parts), [&, parts](DecodeNotes& notes) {
                             const auto strips = readTiffStrips(path.string(), parts, &notes);
                             return strips && !strips->empty();
                         }});
    }
    for (const bool eightBit : {false, true}) {
        roads.push_back({eightBit ? "the general reader, 8 bits" : "the general reader", [&, eightBit](DecodeNotes& notes) {
                             const auto read = readTiffFile(path.string(), {.eightBit = eightBit}, &notes);
                             EXPECT_TRUE(read) << read.error().message();
                             return read.has_value();
                         }});
    }
    // The third strip with junk codes, the sixth cut short: two reasons.
    const auto damage = [&](bool third, bool sixth) {
        writeTiff(path, layout);
        if (third) damageStrips(path, {2});
        if (sixth) {
            const StripEntry count = stripEntryAt(path, TIFFTAG_STRIPBYTECOUNTS, 5);
            const std::uint32_t half = readStripEntry(path, count) / 2;
            patch(path, count.at, &half, static_cast<std::size_t>(count.bytes));
        }
    };
    // Each strip's own reason, where it is the only one damaged.
    std::vector<std::vector<std::string>> alone(roads.size());
    for (const int strip : {2, 5}) {
        damage(strip == 2, strip == 5);
        for (std::size_t road = 0; road < roads.size(); ++road) {
            DecodeNotes notes;
            const std::vector<std::string> said = reasons(test::captureStdout([&] { roads[road].read(notes); }));
            ASSERT_EQ(said.size(), 1u) << roads[road].name;
            alone[road].push_back(said[0]);
        }
    }
    damage(true, true);
    for (std::size_t road = 0; road < roads.size(); ++road) {
        SCOPED_TRACE(roads[road].name);
        DecodeNotes notes;
        bool shown = false;
        const std::string log = test::captureStdout([&] { shown = roads[road].read(notes); });
        ASSERT_TRUE(shown);
        const std::vector<std::string> lines = linesWith(log, kLine);
        ASSERT_EQ(lines.size(), 2u) << log;
        EXPECT_NE(lines[0].find("strip 3 of 8"), std::string::npos) << lines[0];
        EXPECT_NE(lines[1].find("strip 6 of 8"), std::string::npos) << lines[1];
        for (const std::string& line : lines) {
            EXPECT_NE(line.find("WARNING"), std::string::npos) << line;
            EXPECT_NE(line.find(path.string()), std::string::npos) << line;
        }
        // Each line gives its own strip's reason, the second not the first's again.
        EXPECT_NE(alone[road][0], alone[road][1]) << "the two strips' reasons cannot be told apart here";
        EXPECT_EQ(reasons(log), alone[road]) << log;
        if (road < 2) {
            EXPECT_EQ(notes.damage.rfind("2 of 8 strips do not decode (the first: strip 3: ", 0), 0u) << notes.damage;
        } else {
            EXPECT_EQ(notes.damage.rfind("2 strips do not decode (the first: ", 0), 0u) << notes.damage;
            EXPECT_NE(notes.damage.find(path.string() + ": strip 3 of 8: "), std::string::npos) << notes.damage;
        }
    }
    EditSettings edit;
    auto loader = UniLoader::create(path.string(), &edit, false, false);
    test::captureStdout([&] { loader->load(); });
    EXPECT_EQ(loader->error().value(), 0) << loader->error().message();
    EXPECT_EQ(loader->warning().rfind("The image file is damaged; it is shown as far as it can be read (2 of 8 strips do "
                                      "not decode (the first: strip 3: ",
                                      0),
              0u)
        << loader->warning();
    EXPECT_NE(loader->warning().find(path.string()), std::string::npos) << loader->warning();
}

} // namespace
} // namespace lumivant
