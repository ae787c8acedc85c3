#pragma once
// Image files made by the tests themselves: plain and profiled PNG, JPEG and 16-bit TIFF,
// and Exif variants.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

namespace lumivant::test {

// An ICC v4 RGB profile with the Display P3 primaries, D65 white and the sRGB curve,
// described as "Display P3".
std::vector<std::uint8_t> makeDisplayP3Profile();

// An ICC profile without its stamps: the header's creation time (lcms writes the current second)
// and profile id blanked, everything else (the colour data, the tags) as it stands. Two profiles
// made the same way at different times compare equal so.
std::vector<std::uint8_t> iccWithoutStamps(std::vector<std::uint8_t> profile);

// The description ("desc" tag, en-US) of an ICC profile in memory; empty when lcms cannot
// read the bytes.
std::string iccDescription(const std::vector<std::uint8_t>& profile);

// Whether two images have the same size, type and every sample alike.
bool samePixels(const cv::Mat& a, const cv::Mat& b);

// A whole file's bytes (empty when it cannot be read).
std::vector<char> bytesOf(const std::filesystem::path& path);

// The program's JPEG and TIFF writers making the file at `path` as the export does, through the
// whole-file writer: false with the reason.
bool writeJpegAt(const cv::Mat& bgr8, const std::filesystem::path& path, std::string& why);
bool writeTiffAt(const cv::Mat& image, const std::filesystem::path& path, std::string& why);

// A small BGR gradient test image of the given size and depth (CV_8U or CV_16U).
cv::Mat makeGradient(int width, int height, int depth);

// Writes an 8-bit image with OpenCV and, when `profile` is not empty, embeds it with Exiv2.
void writeWithProfile(const std::filesystem::path& path, const cv::Mat& bgr8,
                      const std::vector<std::uint8_t>& profile);

// A 16-bit RGB TIFF written with libtiff, with an embedded profile when one is given.
void writeTiff16(const std::filesystem::path& path, const cv::Mat& bgr16,
                 const std::vector<std::uint8_t>& profile);

// A TIFF written with libtiff from a grey or BGR image (written as RGB) of 16-bit unsigned or
// 32-bit float samples, with a libtiff compression and predictor (1: none).
void writeTiff(const std::filesystem::path& path, const cv::Mat& image, int compression, int predictor,
               const std::vector<std::uint8_t>& profile = {});

// Grey profiles (D50 white, a pure power curve) and Lab profiles, described as `description`.
std::vector<std::uint8_t> makeGreyProfile(double gamma, const std::string& description);
std::vector<std::uint8_t> makeLabProfile(const std::string& description);

// A JPEG of an 8-bit BGR image made by libjpeg itself, with its defaults (quality 75, 4:2:0,
// sequential) unless asked otherwise.
struct JpegEncoding {
    int quality = 75;
    bool progressive = false;
    bool fullChroma = false; // 4:4:4: MCUs of 8 x 8
};
std::vector<unsigned char> encodeJpeg(const cv::Mat& bgr8, const JpegEncoding& how = {});

// Files of a few hundred bytes whose headers claim `width` × `height` pixels: a decompression
// bomb for each decoder (the pixel data is that of a 16 × 16 image).
void writeJpegClaiming(const std::filesystem::path& path, std::uint16_t width, std::uint16_t height);
void writePngClaiming(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height);
void writeTiffClaiming(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height);

// Sets Exif text tags (key, value) on an existing file through Exiv2.
void setExifStrings(const std::filesystem::path& path,
                    const std::vector<std::pair<std::string, std::string>>& tags);

// An Exiv2 sidecar (.exv), which has no pixels: its only size is what its Exif says.
void writeExifSidecar(const std::filesystem::path& path, long width, long height, bool withLength);

} // namespace lumivant::test

namespace lumivant::test {

// A folder made once per test process holding:
//   plain.png, plain.jpg            64×48 8-bit, no profile
//   p3.png, p3.jpg                  64×48 8-bit with the Display P3 profile
//   p3_16.tif, plain_16.tif         64×48 16-bit RGB TIFF, with and without the profile
//   plain_16.png                    64×48 16-bit PNG
const std::filesystem::path& standardFixtures();

// Everything written to standard output while `action` runs.
template <class Action>
std::string captureStdout(Action&& action);

} // namespace lumivant::test

#include <gtest/gtest.h>

template <class Action>
std::string lumivant::test::captureStdout(Action&& action) {
    testing::internal::CaptureStdout();
    action();
    return testing::internal::GetCapturedStdout();
}
