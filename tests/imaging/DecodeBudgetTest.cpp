// Files whose pixels fit the pixel limit but not the memory the process can have: under an
// address-space limit (a child of this test program), a thumbnail of a 16-bit RGBA PNG or TIFF of
// 8,000 × 8,000 reads reduced row by row and succeeds, while a full read is refused with a
// message naming the size instead of running out of memory.
#include "imaging/DecodeBudget.h"
#include "imaging/RasterRead.h"
#include "imaging/UniLoader.h"

#include "state/EditSettings.h"
#include "support/TestEnvironment.h"

#include <opencv2/core.hpp>
#include <png.h>
#include <tiffio.h>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <vector>

namespace lumivant {
namespace {

namespace fs = std::filesystem;

constexpr int kSide = 8000;                       // 64 Mpx: 512 MB of 16-bit RGBA, 192 MB as 8-bit BGR
constexpr std::uint64_t kHeadroom = 300ull << 20; // the address space the child may still map
constexpr const char* kChildFolder = "LUMIVANT_DECODE_BUDGET_CHILD";

// A quiet picture: one grey level in every sample, so the files stay small.
constexpr std::uint16_t kSample = 0x8080;

void writeBombPng(const fs::path& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file.get());
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, kSide, kSide, 16, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const std::vector<std::uint16_t> row(std::size_t{kSide} * 4, kSample);
    for (int y = 0; y < kSide; ++y) png_write_row(png, reinterpret_cast<png_const_bytep>(row.data()));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
}

void writeBombTiff(const fs::path& path) {
    std::unique_ptr<TIFF, decltype(&TIFFClose)> tiff(TIFFOpen(path.c_str(), "w"), &TIFFClose);
    TIFF* t = tiff.get();
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kSide);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, kSide);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 64);
    const std::uint16_t extra = EXTRASAMPLE_ASSOCALPHA;
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
    const std::vector<std::uint16_t> row(std::size_t{kSide} * 4, kSample);
    for (int y = 0; y < kSide; ++y) {
        if (TIFFWriteScanline(t, const_cast<std::uint16_t*>(row.data()), static_cast<std::uint32_t>(y), 0) != 1) {
            throw std::runtime_error("cannot write the TIFF fixture");
        }
    }
}

// The child's part: the limit first, then each file as a thumbnail and in full.
void readUnderTheLimit(const fs::path& folder) {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    statm >> pages;
    const rlimit limit{pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)) + kHeadroom, RLIM_INFINITY};
    ASSERT_EQ(::setrlimit(RLIMIT_AS, &limit), 0);
    ASSERT_LT(decodeBudgetBytes(), 160ull << 20);
    for (const char* name : {"bomb.png", "bomb.tif"}) {
        SCOPED_TRACE(name);
        const std::string path = (folder / name).string();
        // The thumbnail builder's road: a loader told that a small picture will do.
        EditSettings edit;
        auto loader = UniLoader::create(path, &edit, true, false);
        loader->setPreviewSize(256, 256);
        loader->load();
        loader->decode();
        const cv::Mat thumbnail = loader->image();
        ASSERT_FALSE(thumbnail.empty()) << loader->error().message();
        EXPECT_EQ(thumbnail.size(), cv::Size(kSide / 8, kSide / 8));
        EXPECT_EQ(thumbnail.type(), CV_8UC3);
        EXPECT_EQ(thumbnail.at<cv::Vec3b>(600, 700), cv::Vec3b(128, 128, 128));
        // The editor's and the export's road: the whole image, refused with its size.
        for (const bool keep16Bit : {false, true}) {
            const auto full = readRasterImage(path, false, keep16Bit);
            ASSERT_FALSE(full);
            EXPECT_EQ(full.error().value(), 300);
            EXPECT_NE(full.error().message().find("Image too large to decode: 8000 x 8000 pixels need"),
                      std::string::npos)
                << full.error().message();
            EXPECT_NE(full.error().message().find(path), std::string::npos);
        }
    }
}

TEST(DecodeBudget, LargeFilesGiveThumbnailsAndARefusalUnderAnAddressSpaceLimit) {
    if (const char* folder = std::getenv(kChildFolder)) {
        readUnderTheLimit(folder);
        return;
    }
    const fs::path folder = test::makeTempDir("lumivant-decode-budget");
    writeBombPng(folder / "bomb.png");
    writeBombTiff(folder / "bomb.tif");
    EXPECT_LT(fs::file_size(folder / "bomb.png"), 10u << 20);
    ::setenv(kChildFolder, folder.c_str(), 1);
    const std::string output = (folder / "child.txt").string();
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const int status = std::system(("OPENCV_FOR_THREADS_NUM=1 '" + self +
                                    "' --gtest_filter=DecodeBudget.LargeFilesGiveThumbnailsAndARefusalUnderAnAddressSpaceLimit > '" +
                                    output + "' 2>&1")
                                       .c_str());
    ::unsetenv(kChildFolder);
    std::ifstream childFile(output);
    const std::string childOutput{std::istreambuf_iterator<char>(childFile), std::istreambuf_iterator<char>()};
    EXPECT_EQ(status, 0) << childOutput;
    EXPECT_NE(childOutput.find("[  PASSED  ] 1 test."), std::string::npos) << childOutput;
}

// What the budget counts and how a refusal reads, without a limit of the test's own.
TEST(DecodeBudget, RefusalsNameTheSize) {
    const Error pixels = checkDecodedBytes(30000, 30000, 3, "bomb.jpg");
    EXPECT_EQ(pixels.value(), 300);
    EXPECT_NE(pixels.message().find("30000 x 30000 pixels, the limit is 500000000 pixels: bomb.jpg"), std::string::npos)
        << pixels.message();
    EXPECT_FALSE(checkDecodedBytes(20000, 20000, 0, "fits"));
    const std::uint64_t budget = decodeBudgetBytes();
    ASSERT_GT(budget, 0u);
    EXPECT_FALSE(checkDecodeSize(100, 100, budget, "exactly the budget"));
    const Error over = checkDecodeSize(100, 100, budget + 1, "one byte more");
    EXPECT_EQ(over.value(), 300);
    EXPECT_NE(over.message().find("100 x 100 pixels need"), std::string::npos) << over.message();
}

} // namespace
} // namespace lumivant
