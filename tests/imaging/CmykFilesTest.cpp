// CMYK JPEG and TIFF files open: through their embedded CMYK profile (a generated one whose
// cyan ink looks yellow, so a picture read without it shows), else plainly (red = (1 − cyan) ×
// (1 − black)); Adobe's JPEGs store their inks inverted. The loader names the working space, as
// the pixels are in it, and says nothing of the file's profile.
#include "imaging/CmykPixels.h"
#include "imaging/JpegFile.h"
#include "imaging/RasterRead.h"
#include "imaging/TiffFile.h"
#include "imaging/UniLoader.h"

#include "state/EditSettings.h"
#include "support/TestEnvironment.h"
#include "ImagingFixtures.h"

#include <jpeglib.h>
#include <lcms2.h>
#include <opencv2/core.hpp>
#include <tiffio.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

namespace lumivant {
namespace {

namespace fs = std::filesystem;

constexpr int kPatch = 16; // whole JPEG blocks, so each patch's inks come back nearly as written

// Ink patches, side by side: none, each ink alone, half black, a mix.
const std::array<cv::Vec4b, 6> kInks = {cv::Vec4b(0, 0, 0, 0),   cv::Vec4b(255, 0, 0, 0), cv::Vec4b(0, 255, 0, 0),
                                        cv::Vec4b(0, 0, 255, 0), cv::Vec4b(0, 0, 0, 128), cv::Vec4b(64, 128, 192, 32)};

cv::Mat inkPatches() {
    cv::Mat inks(kPatch, kPatch * static_cast<int>(kInks.size()), CV_8UC4);
    for (std::size_t i = 0; i < kInks.size(); ++i) {
        inks(cv::Rect(kPatch * static_cast<int>(i), 0, kPatch, kPatch)).setTo(cv::Scalar(kInks[i][0], kInks[i][1], kInks[i][2], kInks[i][3]));
    }
    return inks;
}

// The plain conversion as BGR in 0 … 1; `swapped` gives cyan's light to blue and yellow's to red.
cv::Vec3d plainColour(const cv::Vec4b& ink, bool swapped) {
    const double left = 1.0 - ink[3] / 255.0;
    const double red = (1.0 - ink[swapped ? 2 : 0] / 255.0) * left;
    const double green = (1.0 - ink[1] / 255.0) * left;
    const double blue = (1.0 - ink[swapped ? 0 : 2] / 255.0) * left;
    return {blue, green, red};
}

// A CMYK profile whose inks give the swapped plain colours in sRGB: a 9-point table to Lab.
std::vector<std::uint8_t> makeSwappedCmykProfile() {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM toLab = cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsStage* table = cmsStageAllocCLut16bit(nullptr, 9, 4, 3, nullptr);
    cmsStageSampleCLut16bit(
        table,
        [](const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) -> int {
            const cv::Vec4b ink(static_cast<uchar>(in[0] >> 8), static_cast<uchar>(in[1] >> 8),
                                static_cast<uchar>(in[2] >> 8), static_cast<uchar>(in[3] >> 8));
            const cv::Vec3d bgr = plainColour(ink, true);
            const double rgb[3] = {bgr[2], bgr[1], bgr[0]};
            cmsCIELab value;
            cmsDoTransform(static_cast<cmsHTRANSFORM>(cargo), rgb, &value, 1);
            cmsFloat2LabEncoded(out, &value);
            return 1;
        },
        toLab, 0);
    cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 4, 3);
    // A-curves, table, B-curves: the least a lutAtoBType holds.
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
    cmsPipelineInsertStage(pipeline, cmsAT_END, table);
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsHPROFILE cmyk = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(cmyk, 4.3);
    cmsSetDeviceClass(cmyk, cmsSigOutputClass);
    cmsSetColorSpace(cmyk, cmsSigCmykData);
    cmsSetPCS(cmyk, cmsSigLabData);
    cmsWriteTag(cmyk, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsWriteTag(cmyk, cmsSigAToB0Tag, pipeline);
    cmsMLU* description = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(description, "en", "US", "Swapped test CMYK");
    cmsWriteTag(cmyk, cmsSigProfileDescriptionTag, description);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(cmyk, nullptr, &size);
    std::vector<std::uint8_t> bytes(size);
    cmsSaveProfileToMem(cmyk, bytes.data(), &size);
    cmsMLUfree(description);
    cmsPipelineFree(pipeline);
    cmsCloseProfile(cmyk);
    cmsDeleteTransform(toLab);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
    return bytes;
}

// `inverted`: Adobe's marker, and the inks stored as 255 − ink.
void writeCmykJpeg(const fs::path& path, const cv::Mat& inks, bool inverted, const std::vector<std::uint8_t>& profile) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file) throw std::runtime_error("cannot write " + path.string());
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file.get());
    info.image_width = static_cast<JDIMENSION>(inks.cols);
    info.image_height = static_cast<JDIMENSION>(inks.rows);
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    info.write_Adobe_marker = inverted ? TRUE : FALSE;
    jpeg_start_compress(&info, TRUE);
    if (!profile.empty()) jpeg_write_icc_profile(&info, profile.data(), static_cast<unsigned>(profile.size()));
    cv::Mat stored = inks.clone();
    if (inverted) cv::bitwise_not(stored, stored);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = stored.ptr<JSAMPLE>(static_cast<int>(info.next_scanline));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
}

// `bits` 8 or 16; a fifth sample (alpha) after the inks when asked.
void writeCmykTiff(const fs::path& path, const cv::Mat& inks, int bits, bool alpha, const std::vector<std::uint8_t>& profile) {
    std::unique_ptr<TIFF, decltype(&TIFFClose)> tiff(TIFFOpen(path.c_str(), "w"), &TIFFClose);
    if (!tiff) throw std::runtime_error("cannot write " + path.string());
    TIFF* t = tiff.get();
    const int samples = alpha ? 5 : 4;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, inks.cols);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, inks.rows);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
    TIFFSetField(t, TIFFTAG_INKSET, INKSET_CMYK);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 5);
    if (alpha) {
        const std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    if (!profile.empty()) TIFFSetField(t, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(profile.size()), profile.data());
    cv::Mat samplesOf;
    std::vector<cv::Mat> planes;
    cv::split(inks, planes);
    if (alpha) planes.push_back(cv::Mat(inks.size(), CV_8U, cv::Scalar(200)));
    cv::merge(planes, samplesOf);
    if (bits == 16) samplesOf.convertTo(samplesOf, CV_16U, 257.0);
    for (int y = 0; y < inks.rows; ++y) {
        if (TIFFWriteScanline(t, samplesOf.ptr(y), static_cast<std::uint32_t>(y), 0) != 1) {
            throw std::runtime_error("cannot write " + path.string());
        }
    }
}

void expectPatches(const cv::Mat& bgr, bool swapped, double tolerance) {
    const double most = bgr.depth() == CV_16U ? 65535.0 : 255.0;
    for (std::size_t i = 0; i < kInks.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "patch " << i << " inks " << kInks[i]);
        const cv::Scalar mean = cv::mean(bgr(cv::Rect(kPatch * static_cast<int>(i) + 4, 4, kPatch - 8, kPatch - 8)));
        const cv::Vec3d expected = plainColour(kInks[i], swapped);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(mean[c] / most * 255.0, expected[c] * 255.0, tolerance) << "channel " << c;
    }
}

TEST(CmykFiles, OpenThroughTheirProfileOrPlainly) {
    const fs::path dir = test::makeTempDir("lumivant-cmyk");
    const cv::Mat inks = inkPatches();
    const std::vector<std::uint8_t> profile = makeSwappedCmykProfile();
    {
        const std::unique_ptr<void, decltype(&cmsCloseProfile)> opened(
            cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size())), &cmsCloseProfile);
        ASSERT_NE(opened, nullptr);
        ASSERT_EQ(cmsGetColorSpace(opened.get()), cmsSigCmykData);
    }
    struct Case {
        const char* name;
        bool jpeg;
        bool inverted; // JPEG: Adobe's marker
        int bits;      // TIFF
        bool alpha;    // TIFF
        bool withProfile;
    };
    const Case cases[] = {
        {"JPEG", true, false, 8, false, false},
        {"JPEG, Adobe", true, true, 8, false, false},
        {"JPEG with profile", true, false, 8, false, true},
        {"JPEG, Adobe, with profile", true, true, 8, false, true},
        {"TIFF", false, false, 8, false, false},
        {"TIFF, 16 bits, alpha", false, false, 16, true, false},
        {"TIFF with profile", false, false, 8, false, true},
        {"TIFF, 16 bits, with profile", false, false, 16, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir / (c.jpeg ? "cmyk.jpg" : "cmyk.tif");
        const std::vector<std::uint8_t> embedded = c.withProfile ? profile : std::vector<std::uint8_t>{};
        if (c.jpeg) {
            writeCmykJpeg(path, inks, c.inverted, embedded);
        } else {
            writeCmykTiff(path, inks, c.bits, c.alpha, embedded);
        }
        const double tolerance = c.withProfile ? 6.0 : 3.0;
        const auto read = readRasterImage(path.string(), false, true);
        ASSERT_TRUE(read) << read.error().message();
        EXPECT_TRUE(read->fromCmyk);
        EXPECT_EQ(read->bgr.depth(), c.bits == 16 ? CV_16U : CV_8U);
        expectPatches(read->bgr, c.withProfile, tolerance);
        // A thumbnail's reduced read shows the same colours.
        const auto reduced = readRasterImage(path.string(), true, false);
        ASSERT_TRUE(reduced) << reduced.error().message();
        EXPECT_EQ(reduced->bgr.size(), cv::Size(inks.cols / 8, inks.rows / 8));
        // The loader: the pixels are in the working space, and nothing is said of the CMYK profile.
        EditSettings edit;
        auto loader = UniLoader::create(path.string(), &edit, false, false);
        const std::string log = test::captureStdout([&] {
            loader->load();
            loader->decode();
        });
        ASSERT_FALSE(loader->image().empty()) << loader->error().message();
        EXPECT_EQ(edit.source.icc_profile, "sRGB IEC61966-2.1");
        EXPECT_EQ(log.find("ICC"), std::string::npos) << log;
        expectPatches(loader->image(), c.withProfile, tolerance);
    }
}

// Without a profile each colour is the nearest level to its light under its ink times what the
// black ink leaves, at 8 and 16 bits: every pair of cyan and black levels at 8 bits, a seeded
// sample at 16. The expected levels are rounded in integers: no level is a half way between two.
TEST(CmykFiles, APlainConversionGivesTheNearestLevel) {
    const auto nearest = [](std::uint64_t most, std::uint64_t ink, std::uint64_t black) {
        return static_cast<int>((2 * (most - ink) * (most - black) + most) / (2 * most));
    };
    for (const int depth : {CV_8U, CV_16U}) {
        SCOPED_TRACE(depth == CV_8U ? "8 bits" : "16 bits");
        const std::uint64_t most = depth == CV_8U ? 255 : 65535;
        std::mt19937 random(7);
        std::uniform_int_distribution<int> level(0, static_cast<int>(most));
        cv::Mat inks(256, 256, CV_MAKETYPE(depth, 4));
        for (int y = 0; y < inks.rows; ++y) {
            for (int x = 0; x < inks.cols; ++x) {
                // 8 bits: cyan x over black y, magenta and yellow their own; 16 bits: any levels.
                const std::array<int, 4> ink = depth == CV_8U ? std::array<int, 4>{x, 255 - x, (x * 7 + y) % 256, y}
                                                              : std::array<int, 4>{level(random), level(random),
                                                                                   level(random), level(random)};
                for (int c = 0; c < 4; ++c) {
                    if (depth == CV_8U) inks.at<cv::Vec4b>(y, x)[c] = static_cast<std::uint8_t>(ink[c]);
                    else inks.at<cv::Vec4w>(y, x)[c] = static_cast<std::uint16_t>(ink[c]);
                }
            }
        }
        const cv::Mat bgr = cmykToBgr(inks, {}, "plain.tif");
        ASSERT_EQ(bgr.type(), CV_MAKETYPE(depth, 3));
        int wrong = 0;
        for (int y = 0; y < inks.rows; ++y) {
            for (int x = 0; x < inks.cols; ++x) {
                std::array<std::uint64_t, 4> ink{};
                std::array<int, 3> got{};
                for (int c = 0; c < 4; ++c) {
                    ink[c] = depth == CV_8U ? inks.at<cv::Vec4b>(y, x)[c] : inks.at<cv::Vec4w>(y, x)[c];
                }
                for (int c = 0; c < 3; ++c) {
                    got[c] = depth == CV_8U ? bgr.at<cv::Vec3b>(y, x)[c] : bgr.at<cv::Vec3w>(y, x)[c];
                }
                // Blue under yellow, green under magenta, red under cyan.
                const std::array<int, 3> expected = {nearest(most, ink[2], ink[3]), nearest(most, ink[1], ink[3]),
                                                     nearest(most, ink[0], ink[3])};
                if (got != expected && ++wrong <= 5) {
                    ADD_FAILURE() << "inks " << ink[0] << ", " << ink[1] << ", " << ink[2] << ", " << ink[3] << ": BGR "
                                  << got[0] << ", " << got[1] << ", " << got[2] << " instead of " << expected[0]
                                  << ", " << expected[1] << ", " << expected[2];
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

} // namespace
} // namespace lumivant
