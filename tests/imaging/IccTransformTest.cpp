/*
 * Runs images through the linear, parallel and grey ICC transforms and checks the pixels, the
 * return value and the log text. Profiles come from one shared registry or, for grey, from bytes
 * built inside the test. The linear and parallel functions take the same arguments, so tests loop
 * over both through a small table and hold them to one expectation, at its strictest the exact
 * output of a single Little CMS call. When either of them refuses or fails, it must return false,
 * log why, and still leave the unconverted source pixels in memory that belongs to the
 * destination.
 */
#include "imaging/IccTransform.h"

#include "IccTestSupport.h"
#include "ImagingFixtures.h"
#include "imaging/IccManager.h"

#include <gtest/gtest.h>
#include <lcms2.h>
#include <opencv2/core.hpp>

#include <cmath>
#include <functional>
#include <thread>

namespace lumivant {
namespace {

using test::captureLog;
using Transform = std::function<bool(const cv::Mat&, IccProfileHandle, cv::Mat&, IccProfileHandle)>;

using test::registry;

// Repeated calls must give the same handle, because the same-handle test relies on handle
// equality. The tests do not close registry handles, unlike the grey profiles they open
// themselves.
IccProfileHandle srgb() {
    return registry().findProfile("sRGB IEC61966-2.1");
}
IccProfileHandle adobe() {
    return registry().findProfile("Adobe RGB (1998)");
}
IccProfileHandle displayP3() {
    return registry().findProfile("Display P3");
}

// The prefix ends in a space because a test joins it directly to the message it expects in the
// log.
struct Variant {
    const char* name;
    Transform transform;
    const char* prefix;
};

const std::vector<Variant>& variants() {
    static const std::vector<Variant> all{{"linear", iccTransformLinear, "ICC transform (linear): "},
                                          {"parallel", iccTransformParallel, "ICC transform (par): "}};
    return all;
}

// The generator is seeded with the same number on each call, so equal arguments give equal pixels
// and a failure can be repeated.
cv::Mat randomImage(int rows, int cols, int type) {
    cv::Mat image(rows, cols, type);
    cv::RNG rng(7);
    // The upper bound of a uniform fill is exclusive for integers, so 256 and 65536 are what let
    // 255 and 65535 occur.
    if (CV_MAT_DEPTH(type) == CV_32F)
        rng.fill(image, cv::RNG::UNIFORM, 0.0, 1.0);
    else
        rng.fill(image, cv::RNG::UNIFORM, 0, CV_MAT_DEPTH(type) == CV_8U ? 256 : 65536);
    return image;
}

// One Little CMS call over the whole image: what both functions must agree with.
cv::Mat referenceTransform(const cv::Mat& source, IccProfileHandle from, IccProfileHandle to, cmsUInt32Number format,
                           cmsUInt32Number flags) {
    cv::Mat result(source.size(), source.type());
    cmsHTRANSFORM transform = cmsCreateTransform(from, format, to, format, INTENT_PERCEPTUAL, flags);
    // Passes the whole image as one run of total() pixels, which is right only for a source
    // without gaps between its rows. The result is freshly allocated and so has none.
    cmsDoTransform(transform, source.data, result.data, static_cast<cmsUInt32Number>(source.total()));
    cmsDeleteTransform(transform);
    return result;
}

// Pixels are in blue, green, red order. Pure sRGB red lies inside the wider Adobe RGB gamut, so it
// comes out as red 219 instead of 255, and sRGB green needs some red (144) and blue (60) mixed in.
TEST(IccTransform, SrgbToAdobeRgbOnKnownColours) {
    for (const Variant& v : variants()) {
        SCOPED_TRACE(v.name);
        cv::Mat bgr(1, 3, CV_8UC3);
        bgr.at<cv::Vec3b>(0, 0) = {0, 0, 255}; // red
        bgr.at<cv::Vec3b>(0, 1) = {0, 255, 0}; // green
        bgr.at<cv::Vec3b>(0, 2) = {128, 128, 128};
        cv::Mat out;
        ASSERT_TRUE(v.transform(bgr, srgb(), out, adobe()));
        EXPECT_EQ(out.at<cv::Vec3b>(0, 0), cv::Vec3b(0, 0, 219));
        EXPECT_EQ(out.at<cv::Vec3b>(0, 1), cv::Vec3b(60, 255, 144));
        // Grey stays neutral, but the two tone curves differ slightly, so 128 may come out one
        // level lower.
        for (int c = 0; c < 3; ++c) {
            EXPECT_GE(out.at<cv::Vec3b>(0, 2)[c], 127);
            EXPECT_LE(out.at<cv::Vec3b>(0, 2)[c], 128);
        }
    }
}

// The maximum difference must be exactly 0, so cutting the image into bands may not change a
// single sample. With 1001 rows the bands are uneven: seven of 126 rows and a last one of 119.
TEST(IccTransform, EveryFormatMatchesOneLittleCmsCall) {
    struct Format {
        int type;
        cmsUInt32Number lcms;
        cmsUInt32Number flags;
    };
    // Pairs each OpenCV type with the Little CMS layout of the same memory: integer images are
    // BGR, float images RGBA. Little CMS carries the fourth channel over only when asked by the
    // copy-alpha flag, so the float reference needs it.
    for (const Format& f : {Format{CV_8UC3, TYPE_BGR_8, 0}, Format{CV_16UC3, TYPE_BGR_16, 0},
                            Format{CV_32FC4, TYPE_RGBA_FLT, cmsFLAGS_COPY_ALPHA}}) {
        const cv::Mat source = randomImage(1001, 37, f.type);
        // A const cv::Mat does not protect the pixels it points to, so a separate copy is needed
        // to notice a write to the source.
        const cv::Mat before = source.clone();
        const cv::Mat expected = referenceTransform(source, srgb(), displayP3(), f.lcms, f.flags);
        for (const Variant& v : variants()) {
            SCOPED_TRACE(std::string(v.name) + " type " + std::to_string(f.type));
            cv::Mat out;
            ASSERT_TRUE(v.transform(source, srgb(), out, displayP3()));
            EXPECT_EQ(out.type(), f.type);
            EXPECT_EQ(cv::norm(out, expected, cv::NORM_INF), 0.0);
            EXPECT_EQ(cv::norm(source, before, cv::NORM_INF), 0.0); // the source is never modified
        }
    }
}

TEST(IccTransform, FloatRgbaKeepsItsAlpha) {
    cv::Mat rgba(4, 4, CV_32FC4, cv::Scalar(0.5, 0.5, 0.5, 1.0));
    // One alpha differs from the rest, so a transform that simply wrote 1.0 everywhere would be
    // caught.
    rgba.at<cv::Vec4f>(1, 1)[3] = 0.25f;
    for (const Variant& v : variants()) {
        SCOPED_TRACE(v.name);
        // Size and type already match the result, so cv::Mat::create would keep this buffer, and
        // an alpha that was not written would still read -7.
        cv::Mat out(4, 4, CV_32FC4, cv::Scalar::all(-7)); // stale content must not survive
        ASSERT_TRUE(v.transform(rgba, srgb(), out, adobe()));
        std::vector<cv::Mat> channels;
        cv::split(out, channels);
        EXPECT_EQ(channels[3].at<float>(0, 0), 1.0f);
        EXPECT_EQ(channels[3].at<float>(1, 1), 0.25f);
        // Mid grey barely moves between the two tone curves: 0.5 in sRGB is about 0.214 linear,
        // which is about 0.496 in Adobe RGB.
        EXPECT_NEAR(channels[0].at<float>(0, 0), 0.5f, 0.02f);
    }
}

// Bands are half-open row ranges whose height is the row count divided by eight, rounded up, with
// both ends capped at the row count. For 9 rows the height is 2: four full bands, one with the
// single row 8, and three empty ones at {9, 9}.
TEST(IccTransform, BandsCoverTheRowsInEightParts) {
    using Bands = std::array<std::pair<int, int>, 8>;
    EXPECT_EQ(iccTransformBandRows(1000),
              (Bands{{{0, 125}, {125, 250}, {250, 375}, {375, 500}, {500, 625}, {625, 750}, {750, 875}, {875, 1000}}}));
    EXPECT_EQ(iccTransformBandRows(1001),
              (Bands{{{0, 126}, {126, 252}, {252, 378}, {378, 504}, {504, 630}, {630, 756}, {756, 882}, {882, 1001}}}));
    EXPECT_EQ(iccTransformBandRows(9),
              (Bands{{{0, 2}, {2, 4}, {4, 6}, {6, 8}, {8, 9}, {9, 9}, {9, 9}, {9, 9}}}));
    EXPECT_EQ(iccTransformBandRows(1), (Bands{{{0, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}}}));

    // Small images with empty bands convert every row.
    for (int rows : {1, 9}) {
        const cv::Mat source = randomImage(rows, 5, CV_8UC3);
        cv::Mat out;
        ASSERT_TRUE(iccTransformParallel(source, srgb(), out, adobe()));
        EXPECT_EQ(cv::norm(out, referenceTransform(source, srgb(), adobe(), TYPE_BGR_8, 0), cv::NORM_INF), 0.0);
    }
}

// With equal handles the pixels are copied before the checks on size and type apply: the
// four-channel 8-bit image and the empty one succeed here, while the same inputs are refused when
// the profiles differ.
TEST(IccTransform, SameHandleIsADeepCopy) {
    for (const Variant& v : variants()) {
        SCOPED_TRACE(v.name);
        for (const cv::Mat& source : {randomImage(3, 4, CV_8UC4), cv::Mat(), randomImage(2, 2, CV_16UC3)}) {
            cv::Mat out;
            EXPECT_TRUE(v.transform(source, adobe(), out, adobe()));
            EXPECT_EQ(out.size(), source.size());
            EXPECT_EQ(out.type(), source.type());
            // Empty images have no pixel memory, so comparing their data pointers would say
            // nothing.
            if (!source.empty()) {
                EXPECT_NE(out.data, source.data);
                EXPECT_EQ(cv::norm(out, source, cv::NORM_INF), 0.0);
            }
        }
    }
    // Two handles of the same profile are not the same handle: the transform runs.
    const IccManager other(test::builtinIccDir().string(), {});
    const cv::Mat source = randomImage(8, 8, CV_8UC3);
    cv::Mat out;
    EXPECT_TRUE(iccTransformParallel(source, srgb(), out, other.defaultProfile()));
    // The conversion really runs here, so rounding may move a sample by one level.
    EXPECT_LE(cv::norm(out, source, cv::NORM_INF), 1.0);
}

// A refused image leaves the source's pixels in the destination (never stale or unwritten ones):
// the renderer goes on with the destination whatever the result.
void expectUnconvertedCopy(const cv::Mat& out, const cv::Mat& source) {
    // The assertions on size and type come before cv::norm, which throws on images that do not
    // match. A failed assertion leaves only this helper, and the calling test goes on.
    if (source.empty()) {
        EXPECT_TRUE(out.empty());
        return;
    }
    ASSERT_EQ(out.size(), source.size());
    ASSERT_EQ(out.type(), source.type());
    EXPECT_NE(out.data, source.data);
    EXPECT_EQ(cv::norm(out, source, cv::NORM_INF), 0.0);
}

TEST(IccTransform, RefusedInputsAreLoggedAndReturnFalse) {
    // A 10 by 10 region of this image keeps the 20-pixel row step, which makes it non-contiguous.
    const cv::Mat big = randomImage(20, 20, CV_8UC3);
    struct Case {
        const char* name;
        cv::Mat source;
        std::string message;
    };
    const std::vector<Case> cases{
        {"empty", cv::Mat(), "Invalid image dimensions"},
        {"zero columns", cv::Mat(5, 0, CV_8UC3), "Invalid image dimensions"},
        {"region of a larger image", big(cv::Rect(2, 2, 10, 10)), "Non-contiguous memory"},
        {"8-bit four channels", randomImage(6, 6, CV_8UC4), "Invalid image type"},
        {"float three channels", randomImage(6, 6, CV_32FC3), "Invalid image type"},
    };
    // Looked up before the capture starts, so nothing the lookup may log can mix with the text
    // under test.
    const IccProfileHandle from = srgb(), to = adobe();
    for (const Variant& v : variants()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(v.name) + ": " + c.name);
            cv::Mat out(3, 3, CV_8UC3, cv::Scalar::all(7)); // what an earlier frame left
            // Starts as true, so a false afterwards must come from the call.
            bool ok = true;
            const std::string log = captureLog([&] { ok = v.transform(c.source, from, out, to); });
            EXPECT_FALSE(ok);
            // Drops the start of the log up to the first space at or after index 6 and compares
            // the rest whole, including the space before the newline. A second logged line would
            // therefore fail the test.
            EXPECT_EQ(log.substr(log.find(' ', 6) + 1), "*ERROR* [ICC] " + std::string(v.prefix) + c.message + " \n");
            expectUnconvertedCopy(out, c.source);
        }
    }
}

TEST(IccTransform, MissingProfileFailsEveryBand) {
    // Nine rows give bands starting at 0, 2, 4, 6, 8, 9, 9 and 9, which is where the six distinct
    // row numbers below come from.
    const cv::Mat source = randomImage(9, 4, CV_8UC3);
    cv::Mat out;
    bool ok = true;
    std::string log = captureLog([&] { ok = iccTransformLinear(source, nullptr, out, adobe()); });
    EXPECT_FALSE(ok);
    EXPECT_NE(log.find("*ERROR* [ICC] ICC transform (linear): Failed to create color transform. \n"), std::string::npos);
    expectUnconvertedCopy(out, source);

    // Every band reports its first row, and the whole call reports the failure.
    log = captureLog([&] { ok = iccTransformParallel(source, srgb(), out, nullptr); });
    EXPECT_FALSE(ok);
    for (int firstRow : {0, 2, 4, 6, 8, 9})
        EXPECT_NE(log.find("ICC transform (par): Failed to create transform for chunk " + std::to_string(firstRow) +
                           " \n"),
                  std::string::npos)
            << firstRow;
    std::size_t lines = 0;
    for (char ch : log)
        lines += ch == '\n';
    // Eight lines for six distinct rows: the three empty bands at row 9 also try to create a
    // transform, and each reports its failure.
    EXPECT_EQ(lines, 8u);
    expectUnconvertedCopy(out, source);

    // A grey profile cannot read BGR pixels: the transform fails, the image stays as it was.
    const std::vector<std::uint8_t> greyBytes = test::makeGreyProfile(2.2, "Grey");
    cmsHPROFILE grey = cmsOpenProfileFromMem(greyBytes.data(), static_cast<cmsUInt32Number>(greyBytes.size()));
    for (const Variant& v : variants()) {
        SCOPED_TRACE(v.name);
        // Same size and type as the source but other content, so pixels left untouched would show
        // up in the comparison.
        cv::Mat stale(9, 4, CV_8UC3, cv::Scalar::all(7));
        log = captureLog([&] { ok = v.transform(source, grey, stale, srgb()); });
        EXPECT_FALSE(ok);
        expectUnconvertedCopy(stale, source);
    }
    cmsCloseProfile(grey);
}

// Grey pixels through a grey profile (gamma 2.2) into sRGB: neutral, at the sRGB encoding of
// the profile's luminance.
TEST(IccTransform, GreyPixelsThroughTheirGreyProfile) {
    const std::vector<std::uint8_t> greyBytes = test::makeGreyProfile(2.2, "Grey");
    cmsHPROFILE grey = cmsOpenProfileFromMem(greyBytes.data(), static_cast<cmsUInt32Number>(greyBytes.size()));
    cv::Mat levels(1, 256, CV_8UC1);
    for (int i = 0; i < 256; ++i)
        levels.at<uchar>(0, i) = static_cast<uchar>(i);
    for (int depth : {CV_8U, CV_16U}) {
        SCOPED_TRACE(depth == CV_8U ? "8-bit" : "16-bit");
        const double top = depth == CV_8U ? 255.0 : 65535.0;
        cv::Mat source;
        // For 16 bits the factor is 257, so level i becomes 257 * i and 255 reaches 65535 exactly.
        levels.convertTo(source, depth, top / 255.0);
        cv::Mat bgr;
        ASSERT_TRUE(iccTransformGreyToBgr(source, grey, bgr, srgb()));
        ASSERT_EQ(bgr.type(), CV_MAKETYPE(depth, 3));
        for (int i = 0; i < 256; i += 5) {
            // Works out the expected level by hand: undo the profile's gamma, then apply the sRGB
            // curve with its straight part near black. Level 125 gives about 0.208 linear and
            // 0.494 encoded, or 125.9 of 255. The tolerance is one 8-bit level, which is 257 steps
            // at 16 bits.
            const double linear = std::pow(i / 255.0, 2.2);
            const double encoded = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
            cv::Vec3d pixel;
            for (int c = 0; c < 3; ++c)
                pixel[c] = depth == CV_8U ? bgr.at<cv::Vec3b>(0, i)[c] : bgr.at<cv::Vec3w>(0, i)[c];
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(pixel[c], encoded * top, top / 255.0) << "grey " << i;
        }
    }
    cv::Mat bgr;
    const std::string log = captureLog([&] { EXPECT_FALSE(iccTransformGreyToBgr(levels, grey, bgr, nullptr)); });
    EXPECT_NE(log.find("ICC transform (grey): Failed to create color transform."), std::string::npos) << log;
    ASSERT_EQ(bgr.type(), CV_8UC3);
    // Without a destination profile the grey level is still spread over three channels. Column 77
    // holds level 77, so the pixel reads 77 three times.
    EXPECT_EQ(bgr.at<cv::Vec3b>(0, 77), cv::Vec3b(77, 77, 77));
    cmsCloseProfile(grey);
}

TEST(IccTransform, RegionDestinationGetsItsOwnMemory) {
    const cv::Mat source = randomImage(10, 10, CV_8UC3);
    cv::Mat canvas(20, 20, CV_8UC3, cv::Scalar::all(9));
    const cv::Mat untouched = canvas.clone();
    cv::Mat region = canvas(cv::Rect(0, 0, 10, 10));
    for (const Variant& v : variants()) {
        SCOPED_TRACE(v.name);
        // A new header on the canvas pixels for each variant, since the call before moved its own
        // header to other memory. The region already fits the result in size and type, so reusing
        // it would write into the canvas.
        cv::Mat out = region;
        ASSERT_TRUE(v.transform(source, srgb(), out, adobe()));
        EXPECT_TRUE(out.isContinuous());
        EXPECT_EQ(cv::norm(canvas, untouched, cv::NORM_INF), 0.0); // nothing written past the region
    }
}

TEST(IccTransform, ConcurrentCallsShareTheRegistryHandles) {
    const cv::Mat source = randomImage(257, 64, CV_32FC4);
    cv::Mat expected;
    ASSERT_TRUE(iccTransformLinear(source, srgb(), expected, displayP3()));
    std::vector<cv::Mat> results(8);
    // Holds char because std::vector<bool> packs its elements into shared words, and threads
    // writing neighbouring elements would race.
    std::vector<char> ok(8, 0);
    {
        // The threads join when this scope ends, so the results below are read only after the last
        // write. Each thread writes its own element of vectors that are not resized meanwhile.
        std::vector<std::jthread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&, t] { ok[t] = iccTransformParallel(source, srgb(), results[t], displayP3()); });
    }
    for (int t = 0; t < 8; ++t) {
        EXPECT_TRUE(ok[t]);
        EXPECT_EQ(cv::norm(results[t], expected, cv::NORM_INF), 0.0);
    }
}

} // namespace
} // namespace lumivant
