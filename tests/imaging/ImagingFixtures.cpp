#include "ImagingFixtures.h"

#include "IccProfileBytes.h"

#include <exiv2/exiv2.hpp>
#include <lcms2.h>
#include <tiffio.h>

#include <opencv2/imgcodecs.hpp>

#include <memory>
#include <stdexcept>

namespace lumivant::test {

std::vector<std::uint8_t> makeDisplayP3Profile() {
    const cmsCIExyY whitePoint{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
    const cmsFloat64Number srgbCurve[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, srgbCurve);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&whitePoint, &primaries, curves);
    cmsFreeToneCurve(curve);
    return describedProfileBytes(profile, "Display P3");
}

std::string iccDescription(const std::vector<std::uint8_t>& bytes) {
    cmsHPROFILE profile = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
    if (profile == nullptr) {
        return {};
    }
    char text[256] = {};
    cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", text, sizeof text);
    cmsCloseProfile(profile);
    return text;
}

cv::Mat makeGradient(int width, int height, int depth) {
    const double top = depth == CV_16U ? 65535.0 : 255.0;
    cv::Mat image(height, width, CV_MAKETYPE(depth, 3));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double b = top * x / std::max(1, width - 1);
            const double g = top * y / std::max(1, height - 1);
            const double r = top * 0.5;
            if (depth == CV_16U) {
                image.at<cv::Vec3w>(y, x) = cv::Vec3w(cv::saturate_cast<ushort>(b), cv::saturate_cast<ushort>(g),
                                                      cv::saturate_cast<ushort>(r));
            } else {
                image.at<cv::Vec3b>(y, x) = cv::Vec3b(cv::saturate_cast<uchar>(b), cv::saturate_cast<uchar>(g),
                                                      cv::saturate_cast<uchar>(r));
            }
        }
    }
    return image;
}

void writeWithProfile(const std::filesystem::path& path, const cv::Mat& bgr8,
                      const std::vector<std::uint8_t>& profile) {
    if (!cv::imwrite(path.string(), bgr8)) {
        throw std::runtime_error("cannot write fixture " + path.string());
    }
    if (profile.empty()) {
        return;
    }
    auto image = Exiv2::ImageFactory::open(path.string());
    image->readMetadata();
    Exiv2::DataBuf buffer(profile.data(), static_cast<long>(profile.size()));
    image->setIccProfile(buffer);
    image->writeMetadata();
}

void writeTiff16(const std::filesystem::path& path, const cv::Mat& bgr16,
                 const std::vector<std::uint8_t>& profile) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (tiff == nullptr) {
        throw std::runtime_error("cannot write fixture " + path.string());
    }
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, bgr16.cols);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, bgr16.rows);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 16);
    if (!profile.empty()) {
        TIFFSetField(tiff, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(profile.size()), profile.data());
    }
    std::vector<std::uint16_t> row(static_cast<std::size_t>(bgr16.cols) * 3);
    for (int y = 0; y < bgr16.rows; ++y) {
        for (int x = 0; x < bgr16.cols; ++x) {
            const auto& p = bgr16.at<cv::Vec3w>(y, x);
            row[x * 3 + 0] = p[2];
            row[x * 3 + 1] = p[1];
            row[x * 3 + 2] = p[0];
        }
        TIFFWriteScanline(tiff, row.data(), static_cast<uint32_t>(y), 0);
    }
    TIFFClose(tiff);
}

void setExifStrings(const std::filesystem::path& path,
                    const std::vector<std::pair<std::string, std::string>>& tags) {
    auto image = Exiv2::ImageFactory::open(path.string());
    image->readMetadata();
    Exiv2::ExifData& exif = image->exifData();
    for (const auto& [key, value] : tags) {
        exif[key] = value;
    }
    image->writeMetadata();
}

void writeExifSidecar(const std::filesystem::path& path, long width, long height, bool withLength) {
    auto image = Exiv2::ImageFactory::create(Exiv2::ImageType::exv, path.string());
    Exiv2::ExifData exif;
    exif["Exif.Image.ImageWidth"] = static_cast<uint32_t>(width);
    if (withLength) {
        exif["Exif.Image.ImageLength"] = static_cast<uint32_t>(height);
    }
    exif["Exif.Image.Make"] = "Test";
    image->setExifData(exif);
    image->writeMetadata();
}

} // namespace lumivant::test

#include "support/TestEnvironment.h"

namespace lumivant::test {

const std::filesystem::path& standardFixtures() {
    static const std::filesystem::path dir = [] {
        const auto folder = makeTempDir("lumivant-imaging");
        const auto p3 = makeDisplayP3Profile();
        const cv::Mat image8 = makeGradient(64, 48, CV_8U);
        const cv::Mat image16 = makeGradient(64, 48, CV_16U);
        writeWithProfile(folder / "plain.png", image8, {});
        writeWithProfile(folder / "plain.jpg", image8, {});
        writeWithProfile(folder / "p3.png", image8, p3);
        writeWithProfile(folder / "p3.jpg", image8, p3);
        writeTiff16(folder / "p3_16.tif", image16, p3);
        writeTiff16(folder / "plain_16.tif", image16, {});
        cv::imwrite((folder / "plain_16.png").string(), image16);
        return folder;
    }();
    return dir;
}

} // namespace lumivant::test
