/*
 * Checks the conversions between decoder buffers, OpenCV images and Qt images, and the loading of
 * files into the same layouts. Integer images are held as BGR and float images as RGBA from 0 to
 * 1, so the tests look at channel order, scaling and rounding together. The faster conversions are
 * compared with the plain sequence of OpenCV or Qt steps they must equal, often on regions whose
 * rows have gaps between them. Loading is checked with shared fixture files and with files written
 * to temporary folders.
 */
#include "imaging/ImageConversions.h"

#include "ImagingFixtures.h"
#include "support/ConsoleCapture.h"
#include "support/TestEnvironment.h"

#include <QImage>

#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include <opencv2/imgproc.hpp>

namespace lumivant {
namespace {

using test::captureStdout;
using test::standardFixtures;

TEST(RawDataToMat, SwapsToBgrWithoutWritingTheDecoderBuffer) {
    // 2 × 1, 16-bit RGB: red, then blue.
    const std::array<std::uint16_t, 6> buffer{65535, 0, 0, 0, 0, 1000};
    // A second copy of the samples, so that swapping channels inside the decoder's buffer would be
    // noticed.
    const auto before = buffer;
    const cv::Mat mat = rawDataToMat(reinterpret_cast<const std::uint8_t*>(buffer.data()), 2, 1, 3, 16);
    ASSERT_EQ(mat.type(), CV_16UC3);
    EXPECT_EQ(mat.at<cv::Vec3w>(0, 0), cv::Vec3w(0, 0, 65535));
    EXPECT_EQ(mat.at<cv::Vec3w>(0, 1), cv::Vec3w(1000, 0, 0));
    EXPECT_EQ(buffer, before);
    EXPECT_NE(mat.ptr<std::uint16_t>(0), buffer.data()); // owns its pixels
}

TEST(RawDataToMat, FourChannelsGiveThreeAndOtherDepthsAreRefused) {
    const std::array<std::uint8_t, 8> rgba{10, 20, 30, 255, 40, 50, 60, 255};
    const cv::Mat mat = rawDataToMat(rgba.data(), 2, 1, 4, 8);
    ASSERT_EQ(mat.type(), CV_8UC3);
    // The second pixel is 40, 50, 60 in RGB order; its alpha is dropped and the rest reversed.
    EXPECT_EQ(mat.at<cv::Vec3b>(0, 1), cv::Vec3b(60, 50, 40));

    cv::Mat refused;
    // An unsupported depth is logged and gives an empty image, whereas the unsupported channel
    // count below throws.
    const auto out = captureStdout([&] { refused = rawDataToMat(rgba.data(), 2, 1, 4, 12); });
    EXPECT_TRUE(refused.empty());
    EXPECT_NE(out.find("*ERROR* [Image Proc] rawDataToMat: Unsupported bit depth: 12 "), std::string::npos) << out;

    // Four pixels of two channels take exactly the eight bytes of the array, so the call stays
    // within it.
    EXPECT_THROW(rawDataToMat(rgba.data(), 4, 1, 2, 8), cv::Exception);
}

TEST(MatToQImage, ConvertsEachSupportedType) {
    cv::Mat bgr16(1, 1, CV_16UC3, cv::Scalar(65535, 32768, 0));
    QImage fromBgr16 = matToQImage(bgr16);
    ASSERT_FALSE(fromBgr16.isNull());
    // 16-bit samples are divided by 257 and rounded: 32768 / 257 is about 127.502, hence 128.
    EXPECT_EQ(fromBgr16.pixel(0, 0), qRgb(0, 128, 255));

    // Float input is already in RGB order, so unlike the integer types it is not swapped, and its
    // alpha is left out of the picture. The middle value 0.5 * 255 = 127.5 becomes 128.
    cv::Mat rgbaF(1, 1, CV_32FC4, cv::Scalar(1.0, 0.5, 0.0, 1.0));
    QImage fromFloat = matToQImage(rgbaF);
    EXPECT_EQ(fromFloat.format(), QImage::Format_RGB888);
    EXPECT_EQ(fromFloat.pixel(0, 0), qRgb(255, 128, 0));

    cv::Mat bgr8(2, 3, CV_8UC3, cv::Scalar(10, 20, 30));
    QImage fromBgr8 = matToQImage(bgr8);
    // OpenCV takes rows first and Qt takes width first, so 2 rows by 3 columns become a size of 3
    // by 2.
    EXPECT_EQ(fromBgr8.size(), QSize(3, 2));
    EXPECT_EQ(fromBgr8.pixel(2, 1), qRgb(30, 20, 10));
    // A QImage built over foreign memory only refers to it, so clearing the source would blacken a
    // picture that had not copied its pixels.
    bgr8.setTo(cv::Scalar(0, 0, 0));
    EXPECT_EQ(fromBgr8.pixel(2, 1), qRgb(30, 20, 10)) << "8-bit colour images own their pixels";

    cv::Mat grey(1, 2, CV_8UC1, cv::Scalar(77));
    EXPECT_EQ(matToQImage(grey).pixel(1, 0), qRgb(77, 77, 77));

    cv::Mat bgra(1, 1, CV_8UC4, cv::Scalar(10, 20, 30, 255));
    EXPECT_EQ(matToQImage(bgra).pixel(0, 0), qRgba(30, 20, 10, 255));

    EXPECT_DOUBLE_EQ(fromBgr16.devicePixelRatio(), 2.0); // no main window in tests
}

// The colour pictures are made in one pass over the rows: the same levels as the depth conversion
// followed by the channel swap, for every 16-bit sample, in rows with room after them.
TEST(MatToQImage, ColourPicturesHoldTheDepthConversionsLevelsSwapped) {
    cv::Mat wide16(131, 260, CV_16UC3);
    cv::randu(wide16, cv::Scalar::all(0), cv::Scalar::all(65536));
    std::uint16_t* samples = wide16.ptr<std::uint16_t>(0);
    // The matrix was allocated in one block, so a pointer to row 0 can run on through later rows.
    // It holds 131 * 260 * 3 = 102180 samples, enough for the 65536 values.
    for (int value = 0; value < 65536; ++value) samples[value] = static_cast<std::uint16_t>(value); // the first rows
    cv::Mat wide8(131, 260, CV_8UC3);
    cv::randu(wide8, cv::Scalar::all(0), cv::Scalar::all(256));
    for (const cv::Mat& wide : {wide16, wide8}) {
        // Leaves out three columns, so each row is followed by samples that do not belong to the
        // picture and the row step must be honoured.
        const cv::Mat bgr = wide.colRange(0, 257);
        SCOPED_TRACE(bgr.depth() == CV_16U ? "16 bit" : "8 bit");
        cv::Mat eight;
        bgr.convertTo(eight, CV_8U, bgr.depth() == CV_16U ? 1.0 / 257.0 : 1.0);
        // The step has to be given: rows of 257 pixels take 771 bytes here, while Qt would
        // otherwise assume lines padded to 772. The wrapper points into the converted matrix,
        // which therefore has to stay alive.
        const QImage expected =
            QImage(eight.data, eight.cols, eight.rows, static_cast<qsizetype>(eight.step), QImage::Format_RGB888)
                .rgbSwapped();
        const QImage picture = matToQImage(bgr);
        ASSERT_EQ(picture.format(), expected.format());
        ASSERT_EQ(picture.size(), expected.size());
        int differing = 0;
        for (int y = 0; y < picture.height(); ++y) {
            // Compares only the 3 * width bytes of pixels, because the padding byte at the end of
            // a Qt line has no defined content. Counting rows gives one number on failure instead
            // of a message for each pixel.
            differing += std::memcmp(picture.constScanLine(y), expected.constScanLine(y), 3 * picture.width()) != 0;
        }
        EXPECT_EQ(differing, 0) << "rows";
    }
}

TEST(MatToQImage, UnsupportedTypeWarnsAndGivesNullImage) {
    // Has to exist before the conversion runs, or the warning would be missed.
    const lumivant::test::ConsoleCapture console;
    const QImage image = matToQImage(cv::Mat(2, 2, CV_32FC3, cv::Scalar(0.5, 0.5, 0.5)));
    EXPECT_TRUE(image.isNull());
    EXPECT_TRUE(console.has("WARNING [Image Proc] Unsupported cv::Mat format for conversion to QImage.")) << console.text();
}

TEST(FloatRGBA, RoundTripsThroughWorkingFormat) {
    const cv::Mat blue8(1, 1, CV_8UC3, cv::Scalar(255, 0, 0));
    const cv::Mat rgba = toFloatRGBA(blue8);
    ASSERT_EQ(rgba.type(), CV_32FC4);
    // Blue moves from the first channel to the third, and the alpha that BGR lacks is filled in as
    // 1.
    EXPECT_EQ(rgba.at<cv::Vec4f>(0, 0), cv::Vec4f(0, 0, 1, 1));
    EXPECT_EQ(toBGR8(rgba).at<cv::Vec3b>(0, 0), cv::Vec3b(255, 0, 0));

    const cv::Mat red16(1, 1, CV_16UC3, cv::Scalar(0, 0, 65535));
    EXPECT_EQ(toFloatRGBA(red16).at<cv::Vec4f>(0, 0), cv::Vec4f(1, 0, 0, 1));
}

TEST(FloatRGBA, EqualsDepthThenChannelConversionBitForBit) {
    for (int depth : {CV_8U, CV_16U}) {
        cv::Mat big(37, 301, CV_MAKETYPE(depth, 3));
        cv::randu(big, 0, depth == CV_8U ? 256 : 65536);
        const cv::Mat region = big(cv::Rect(3, 2, 290, 31)); // rows not continuous
        cv::Mat reference;
        // The scale decides the last bits of each float, so a conversion that rounds differently
        // on the way would fail the comparison below.
        region.convertTo(reference, CV_32F, depth == CV_16U ? 1.0 / 65535.0 : 1.0 / 255.0);
        cv::cvtColor(reference, reference, cv::COLOR_BGR2RGBA);
        const cv::Mat fast = toFloatRGBA(region);
        ASSERT_EQ(fast.type(), CV_32FC4);
        // Compares raw memory, which is stricter than a difference of zero and needs both images
        // to be without gaps: 290 * 31 pixels of 16 bytes each.
        EXPECT_EQ(std::memcmp(fast.data, reference.data, reference.total() * reference.elemSize()), 0) << depth;
    }
}

TEST(FloatRGBA, BackTo8BitEqualsDepthThenChannelConversionBitForBit) {
    cv::Mat big(41, 303, CV_32FC4);
    // The range reaches half a unit beyond both ends, so many samples have to be clipped to 0 or
    // 255.
    cv::randu(big, -0.5f, 1.5f);
    // Exact halves of a step (ties), specials and the ends of the range.
    const std::vector<float> specials{0.0f, 1.0f, 0.5f / 255.0f, 1.5f / 255.0f, 2.5f / 255.0f, 254.5f / 255.0f,
                                      -0.0f, -1e-9f, 1.0f + 1e-6f, std::numeric_limits<float>::infinity(),
                                      -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
    // Writes 48 floats, the first 12 pixels of row 0, as four rounds of the 12 special values.
    for (std::size_t i = 0; i < specials.size() * 4; ++i) big.ptr<float>(0)[i] = specials[i % specials.size()];
    const cv::Mat region = big(cv::Rect(2, 1, 300, 39)); // rows not continuous
    cv::Mat reference;
    cv::cvtColor(region, reference, cv::COLOR_RGBA2BGR);
    reference.convertTo(reference, CV_8U, 255.0);
    const cv::Mat fast = toBGR8(region);
    ASSERT_EQ(fast.type(), CV_8UC3);
    ASSERT_EQ(fast.size(), reference.size());
    EXPECT_EQ(cv::norm(fast, reference, cv::NORM_INF), 0.0);
    // The region above begins at row 1 and does not contain the special values, so their 12 pixels
    // are compared separately.
    const cv::Mat specialsRow = toBGR8(big(cv::Rect(0, 0, 12, 1)));
    cv::Mat specialsReference;
    cv::cvtColor(big(cv::Rect(0, 0, 12, 1)), specialsReference, cv::COLOR_RGBA2BGR);
    specialsReference.convertTo(specialsReference, CV_8U, 255.0);
    EXPECT_EQ(cv::norm(specialsRow, specialsReference, cv::NORM_INF), 0.0);
}

TEST(LoadImage, ReadsRasterFilesIntoNormalisedBgr) {
    const auto dir = standardFixtures();
    const cv::Mat png8 = loadImage8BGR((dir / "plain.png").string(), false);
    ASSERT_EQ(png8.type(), CV_8UC3);
    EXPECT_EQ(png8.size(), cv::Size(64, 48));
    EXPECT_TRUE(png8.isContinuous());

    const cv::Mat tiff16As8 = loadImage8BGR((dir / "plain_16.tif").string(), false);
    ASSERT_EQ(tiff16As8.type(), CV_8UC3);
    EXPECT_EQ(tiff16As8.at<cv::Vec3b>(0, 63)[0], 255); // 65535 / 257

    EXPECT_EQ(loadImage16((dir / "plain_16.png").string()).type(), CV_16UC3);
    EXPECT_EQ(loadImage16((dir / "plain_16.tif").string()).type(), CV_16UC3);
    // The 16-bit loader does not widen an 8-bit file: a JPEG stays at 8 bits, so callers must look
    // at the type they get.
    EXPECT_EQ(loadImage16((dir / "plain.jpg").string()).type(), CV_8UC3);

    const cv::Mat rgbaF = loadImageRGBAFloat((dir / "plain.png").string(), false);
    ASSERT_EQ(rgbaF.type(), CV_32FC4);
    const cv::Vec3b bgr = png8.at<cv::Vec3b>(10, 20);
    const cv::Vec4f rgba = rgbaF.at<cv::Vec4f>(10, 20);
    // The same pixel through both loaders: red is first in the float image and last in the BGR
    // one, and the float value is the 8-bit level divided by 255.
    EXPECT_FLOAT_EQ(rgba[0], bgr[2] / 255.0f);
    EXPECT_FLOAT_EQ(rgba[2], bgr[0] / 255.0f);
    EXPECT_FLOAT_EQ(rgba[3], 1.0f);
}

// A float image with values across 0 … 1 in every channel, and one pixel outside (above white,
// below black, not a number), in BGR order.
cv::Mat floatFixture(int channels) {
    cv::Mat image(5, 7, CV_MAKETYPE(CV_32F, channels));
    for (int y = 0; y < image.rows; ++y) {
        for (int x = 0; x < image.cols; ++x) {
            for (int c = 0; c < channels; ++c) {
                // x + 7 * y runs from 0 to 34, so the first channel covers 0 to 1, and the others
                // are scaled by 0.7 and 0.4. At x 3, y 2 the pixel is 0.5, 0.35, 0.2, which
                // reveals exchanged channels.
                image.ptr<float>(y)[x * channels + c] = static_cast<float>((x + 7 * y) / 34.0 * (1.0 - 0.3 * c));
            }
        }
    }
    const float outside[3] = {1.5f, -0.25f, std::nanf("")};
    // Replaces the last pixel. A one-channel image receives only the first value, 1.5.
    for (int c = 0; c < channels; ++c) {
        image.ptr<float>(4)[6 * channels + c] = outside[c];
    }
    return image;
}

// Each sample within half a step of its value scaled to the range, values outside clipped,
// not-a-number black.
void expectScaled(const cv::Mat& loaded, const cv::Mat& source, double top) {
    ASSERT_EQ(loaded.size(), source.size());
    ASSERT_EQ(loaded.channels(), 3);
    for (int y = 0; y < source.rows; ++y) {
        for (int x = 0; x < source.cols; ++x) {
            for (int c = 0; c < 3; ++c) {
                // A grey source has one sample per pixel, and all three loaded channels are
                // compared with it.
                const float v = source.ptr<float>(y)[x * source.channels() + (source.channels() == 3 ? c : 0)];
                // Not-a-number is handled before the clamp, which would pass it through. For
                // example 1.5 becomes the top value and 0.35 at 8 bits becomes 89.25.
                const double expected = std::isnan(v) ? 0.0 : std::clamp(static_cast<double>(v), 0.0, 1.0) * top;
                const double got =
                    loaded.depth() == CV_8U ? loaded.at<cv::Vec3b>(y, x)[c] : loaded.at<cv::Vec3w>(y, x)[c];
                // Rounding to the nearest level is off by at most 0.5; the extra 0.01 allows for
                // float error.
                ASSERT_NEAR(got, expected, 0.51) << "pixel " << x << ", " << y << " channel " << c;
            }
        }
    }
}

TEST(LoadImage, NormalisesGreyAlphaAndFloatFiles) {
    const auto dir = test::makeTempDir("lumivant-load");
    cv::imwrite((dir / "grey.png").string(), cv::Mat(4, 4, CV_8UC1, cv::Scalar(90)));
    cv::imwrite((dir / "alpha.png").string(), cv::Mat(4, 4, CV_8UC4, cv::Scalar(1, 2, 3, 128)));
    EXPECT_EQ(loadImage8BGR((dir / "grey.png").string(), false).at<cv::Vec3b>(1, 1), cv::Vec3b(90, 90, 90));
    // Alpha is discarded without being multiplied in, so the colour stays 1, 2, 3 although the
    // pixel is half transparent.
    EXPECT_EQ(loadImage8BGR((dir / "alpha.png").string(), false).at<cv::Vec3b>(1, 1), cv::Vec3b(1, 2, 3));

    // Float TIFFs as HDR merges and scanners write them: 0 … 1 scaled to the integer range, with
    // every compression and predictor they use; grey ones spread over blue, green and red.
    struct Case {
        const char* name;
        int channels;
        int compression;
        int predictor;
    };
    for (const Case& c :
         {Case{"uncompressed", 3, COMPRESSION_NONE, PREDICTOR_NONE}, Case{"lzw", 3, COMPRESSION_LZW, PREDICTOR_NONE},
          Case{"lzw, horizontal predictor", 3, COMPRESSION_LZW, PREDICTOR_HORIZONTAL},
          Case{"deflate, float predictor", 3, COMPRESSION_ADOBE_DEFLATE, PREDICTOR_FLOATINGPOINT},
          Case{"grey, deflate, float predictor", 1, COMPRESSION_ADOBE_DEFLATE, PREDICTOR_FLOATINGPOINT}}) {
        SCOPED_TRACE(c.name);
        const cv::Mat source = floatFixture(c.channels);
        // Each case has its own file, named after it.
        const std::string path = (dir / (std::string(c.name) + ".tif")).string();
        test::writeTiff(path, source, c.compression, c.predictor);
        const cv::Mat eight = loadImage8BGR(path, false);
        ASSERT_EQ(eight.type(), CV_8UC3);
        expectScaled(eight, source, 255.0);
        const cv::Mat sixteen = loadImage16(path);
        ASSERT_EQ(sixteen.type(), CV_16UC3);
        expectScaled(sixteen, source, 65535.0);
    }
}

TEST(LoadImage, ReducedDecodeIsOneEighth) {
    const auto dir = test::makeTempDir("lumivant-reduced");
    const auto path = (dir / "large.jpg").string();
    // Rows come first here, so the picture is 4000 wide and 3000 high, and an eighth of it is 500
    // by 375.
    cv::imwrite(path, cv::Mat(3000, 4000, CV_8UC3, cv::Scalar(40, 80, 120)));
    const cv::Mat reduced = loadImage8BGR(path, true);
    EXPECT_EQ(reduced.size(), cv::Size(500, 375));
    EXPECT_EQ(reduced.type(), CV_8UC3);
}

TEST(LoadImage, MissingFileIsEmptyWithoutLogOrThrow) {
    const std::string missing = (standardFixtures() / "nothing-here.png").string();
    cv::Mat a, b, c;
    // The three loaders run inside one capture, so a line from whichever of them would make the
    // text non-empty. The images are declared outside to be examined afterwards.
    const auto out = captureStdout([&] {
        EXPECT_NO_THROW(a = loadImage8BGR(missing, false));
        EXPECT_NO_THROW(b = loadImage16(missing));
        EXPECT_NO_THROW(c = loadImageRGBAFloat(missing, true));
    });
    EXPECT_TRUE(a.empty());
    EXPECT_TRUE(b.empty());
    EXPECT_TRUE(c.empty());
    EXPECT_EQ(out, "");
}

} // namespace
} // namespace lumivant
