#include "imaging/ImageConversions.h"

#include "ImagingFixtures.h"
#include "support/TestEnvironment.h"

#include <QImage>

#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include <opencv2/imgproc.hpp>

namespace lumivant {
namespace {

using test::captureStdout;
using test::standardFixtures;

TEST(RawDataToMat, SwapsToBgrWithoutWritingTheDecoderBuffer) {
    // 2 × 1, 16-bit RGB: red, then blue.
    const std::array<std::uint16_t, 6> buffer{65535, 0, 0, 0, 0, 1000};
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
    EXPECT_EQ(mat.at<cv::Vec3b>(0, 1), cv::Vec3b(60, 50, 40));

    cv::Mat refused;
    const auto out = captureStdout([&] { refused = rawDataToMat(rgba.data(), 2, 1, 4, 12); });
    EXPECT_TRUE(refused.empty());
    EXPECT_NE(out.find("*ERROR* [Image Proc] rawDataToMat: Unsupported bit depth: 12 "), std::string::npos) << out;

    EXPECT_THROW(rawDataToMat(rgba.data(), 4, 1, 2, 8), cv::Exception);
}

TEST(MatToQImage, ConvertsEachSupportedType) {
    cv::Mat bgr16(1, 1, CV_16UC3, cv::Scalar(65535, 32768, 0));
    QImage fromBgr16 = matToQImage(bgr16);
    ASSERT_FALSE(fromBgr16.isNull());
    EXPECT_EQ(fromBgr16.pixel(0, 0), qRgb(0, 128, 255));

    cv::Mat rgbaF(1, 1, CV_32FC4, cv::Scalar(1.0, 0.5, 0.0, 1.0));
    QImage fromFloat = matToQImage(rgbaF);
    EXPECT_EQ(fromFloat.format(), QImage::Format_RGB888);
    EXPECT_EQ(fromFloat.pixel(0, 0), qRgb(255, 128, 0));

    cv::Mat bgr8(2, 3, CV_8UC3, cv::Scalar(10, 20, 30));
    QImage fromBgr8 = matToQImage(bgr8);
    EXPECT_EQ(fromBgr8.size(), QSize(3, 2));
    EXPECT_EQ(fromBgr8.pixel(2, 1), qRgb(30, 20, 10));
    bgr8.setTo(cv::Scalar(0, 0, 0));
    EXPECT_EQ(fromBgr8.pixel(2, 1), qRgb(30, 20, 10)) << "8-bit colour images own their pixels";

    cv::Mat grey(1, 2, CV_8UC1, cv::Scalar(77));
    EXPECT_EQ(matToQImage(grey).pixel(1, 0), qRgb(77, 77, 77));

    cv::Mat bgra(1, 1, CV_8UC4, cv::Scalar(10, 20, 30, 255));
    EXPECT_EQ(matToQImage(bgra).pixel(0, 0), qRgba(30, 20, 10, 255));

    EXPECT_DOUBLE_EQ(fromBgr16.devicePixelRatio(), 2.0); // no main window in tests
}

TEST(MatToQImage, UnsupportedTypeWarnsAndGivesNullImage) {
    static QString warning;
    warning.clear();
    const auto previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext&, const QString& message) {
            if (type == QtWarningMsg) {
                warning = message;
            }
        });
    const QImage image = matToQImage(cv::Mat(2, 2, CV_32FC3, cv::Scalar(0.5, 0.5, 0.5)));
    qInstallMessageHandler(previous);
    EXPECT_TRUE(image.isNull());
    EXPECT_EQ(warning, "Unsupported cv::Mat format for conversion to QImage.");
}

TEST(FloatRGBA, RoundTripsThroughWorkingFormat) {
    const cv::Mat blue8(1, 1, CV_8UC3, cv::Scalar(255, 0, 0));
    const cv::Mat rgba = toFloatRGBA(blue8);
    ASSERT_EQ(rgba.type(), CV_32FC4);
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
        region.convertTo(reference, CV_32F, depth == CV_16U ? 1.0 / 65535.0 : 1.0 / 255.0);
        cv::cvtColor(reference, reference, cv::COLOR_BGR2RGBA);
        const cv::Mat fast = toFloatRGBA(region);
        ASSERT_EQ(fast.type(), CV_32FC4);
        EXPECT_EQ(std::memcmp(fast.data, reference.data, reference.total() * reference.elemSize()), 0) << depth;
    }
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
    EXPECT_EQ(loadImage16((dir / "plain.jpg").string()).type(), CV_8UC3);

    const cv::Mat rgbaF = loadImageRGBAFloat((dir / "plain.png").string(), false);
    ASSERT_EQ(rgbaF.type(), CV_32FC4);
    const cv::Vec3b bgr = png8.at<cv::Vec3b>(10, 20);
    const cv::Vec4f rgba = rgbaF.at<cv::Vec4f>(10, 20);
    EXPECT_FLOAT_EQ(rgba[0], bgr[2] / 255.0f);
    EXPECT_FLOAT_EQ(rgba[2], bgr[0] / 255.0f);
    EXPECT_FLOAT_EQ(rgba[3], 1.0f);
}

TEST(LoadImage, NormalisesGreyAlphaAndFloatFiles) {
    const auto dir = test::makeTempDir("lumivant-load");
    cv::imwrite((dir / "grey.png").string(), cv::Mat(4, 4, CV_8UC1, cv::Scalar(90)));
    cv::imwrite((dir / "alpha.png").string(), cv::Mat(4, 4, CV_8UC4, cv::Scalar(1, 2, 3, 128)));
    cv::imwrite((dir / "float.tiff").string(), cv::Mat(4, 4, CV_32FC3, cv::Scalar(0.25, 7.0, -1.0)),
                {cv::IMWRITE_TIFF_COMPRESSION, 1});
    EXPECT_EQ(loadImage8BGR((dir / "grey.png").string(), false).at<cv::Vec3b>(1, 1), cv::Vec3b(90, 90, 90));
    EXPECT_EQ(loadImage8BGR((dir / "alpha.png").string(), false).at<cv::Vec3b>(1, 1), cv::Vec3b(1, 2, 3));
    // loadImage16 hands types other than 8/16-bit BGR (a float TIFF) to loadImage8BGR.
    const std::string floatTiff = (dir / "float.tiff").string();
    const cv::Mat viaFallback = loadImage16(floatTiff);
    const cv::Mat direct = loadImage8BGR(floatTiff, false);
    EXPECT_EQ(viaFallback.size(), direct.size());
    EXPECT_EQ(viaFallback.type(), direct.type());
}

TEST(LoadImage, ReducedDecodeIsOneEighth) {
    const auto dir = test::makeTempDir("lumivant-reduced");
    const auto path = (dir / "large.jpg").string();
    cv::imwrite(path, cv::Mat(3000, 4000, CV_8UC3, cv::Scalar(40, 80, 120)));
    const cv::Mat reduced = loadImage8BGR(path, true);
    EXPECT_EQ(reduced.size(), cv::Size(500, 375));
    EXPECT_EQ(reduced.type(), CV_8UC3);
}

TEST(LoadImage, MissingFileIsEmptyWithoutLogOrThrow) {
    const std::string missing = (standardFixtures() / "nothing-here.png").string();
    cv::Mat a, b, c;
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
