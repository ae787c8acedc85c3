/*
 * Checks how Exif tags become the display-ready record of camera, lens, date and exposure. Each
 * test goes through one helper that reads a file while the console is captured, so the record and
 * the log output are checked together. Missing tags leave empty or zero fields without a message,
 * while a file Exiv2 cannot open gives an empty record and one warning line.
 */
#include "imaging/ImageDataCache.h"

#include "ImagingFixtures.h"
#include "support/ConsoleCapture.h"
#include "support/TestEnvironment.h"

#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace lumivant {
namespace {

using Tags = std::vector<std::pair<std::string, std::string>>;

// The capture starts before the read, so the read's messages are caught, and ends when the
// function returns. Callers that pass no output simply discard the text.
ImageMetadata readQuietly(const std::string& path, std::string* output = nullptr) {
    const test::ConsoleCapture console;
    const ImageMetadata metadata = ImageDataCache::readMetadata(path);
    if (output != nullptr) {
        *output = console.text();
    }
    return metadata;
}

TEST(ImageMetadataReader, ReadsEachFieldFromJpegAndTiffExif) {
    struct Case {
        const char* file;
        Tags tags; // written with Exiv2 as text in each key's own type
        ImageMetadata expected;
    };
    // Fractions are evaluated before they are shown: 28/10 gives f/2.8, 10/1250 is reduced to
    // 1/125, and 25/10, longer than a second, becomes 2.5s. A focal length of 185/10 drops its
    // half and ends as 18. Zero denominators count as absent: 5/0 leaves the aperture empty and
    // 35/0 leaves the length 0.
    const Case cases[] = {
        {"full.jpg",
         {{"Exif.Image.Make", "Lumivant Test"},
          {"Exif.Image.Model", "LT-1 Mark II"},
          {"Exif.Photo.LensModel", "50mm F1.4"},
          {"Exif.Photo.DateTimeOriginal", "2023:07:14 09:26:53"},
          {"Exif.Photo.ISOSpeedRatings", "400"},
          {"Exif.Photo.FNumber", "28/10"},
          {"Exif.Photo.ExposureTime", "1/250"},
          {"Exif.Photo.FocalLength", "185/10"}},
         {"Lumivant Test", "LT-1 Mark II", "50mm F1.4", "2023:07:14 09:26:53", 400, "f/2.8", "1/250", 18}},
        {"full.tif",
         {{"Exif.Image.Make", "Tiff Maker"},
          {"Exif.Image.Model", "T2"},
          {"Exif.Photo.LensModel", "24-70mm"},
          {"Exif.Photo.DateTimeOriginal", "1999:12:31 23:59:59"},
          {"Exif.Photo.FNumber", "8/1"},
          {"Exif.Photo.ExposureTime", "25/10"},
          {"Exif.Photo.FocalLength", "50/1"}},
         {"Tiff Maker", "T2", "24-70mm", "1999:12:31 23:59:59", 0, "f/8", "2.5s", 50}}, // no ISO: 0
        {"partial.jpg",
         {{"Exif.Image.Model", "Only Model"},
          {"Exif.Photo.ISOSpeedRatings", "3200"},
          {"Exif.Photo.FNumber", "5/0"},
          {"Exif.Photo.ExposureTime", "10/1250"},
          {"Exif.Photo.FocalLength", "35/0"}},
         {"", "Only Model", "", "", 3200, "", "1/125", 0}},
    };
    const auto dir = test::makeTempDir("lumivant-metadata");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto path = dir / c.file;
        const cv::Mat pixels = test::makeGradient(64, 48, std::string(c.file).ends_with(".tif") ? CV_16U : CV_8U);
        if (path.extension() == ".tif") {
            test::writeTiff16(path, pixels, {});
        } else {
            test::writeWithProfile(path, pixels, {});
        }
        // Tags are added to the finished file, so this must follow the pixel writing.
        test::setExifStrings(path, c.tags);
        std::string output;
        EXPECT_EQ(readQuietly(path.string(), &output), c.expected);
        // The zero denominators in partial.jpg must not cause a message either.
        EXPECT_EQ(output, "");
    }
}

TEST(ImageMetadataReader, FilesWithoutExifGiveAnEmptyRecordSilently) {
    for (const char* file : {"plain.jpg", "plain.png", "plain_16.tif"}) {
        SCOPED_TRACE(file);
        std::string output;
        EXPECT_EQ(readQuietly((test::standardFixtures() / file).string(), &output), ImageMetadata{});
        EXPECT_EQ(output, "");
    }
}

TEST(ImageMetadataReader, UnreadableFilesLogAnExiv2WarningAndGiveAnEmptyRecord) {
    const auto dir = test::makeTempDir("lumivant-metadata-bad");
    const auto notAnImage = dir / "notes.jpg";
    // The name promises a JPEG but the content is text, so the failure comes from the content and
    // not from a missing file.
    std::ofstream(notAnImage) << "these are words, not pixels";
    for (const auto& path : {dir / "missing.jpg", notAnImage}) {
        SCOPED_TRACE(path.string());
        std::string output;
        EXPECT_EQ(readQuietly(path.string(), &output), ImageMetadata{});
        EXPECT_NE(output.find("WARNING [Browser] ImageDataCache: Exiv2 error for " + path.string() + " "),
                  std::string::npos)
            << output;
        // Exactly one line break: each failure is reported once, on a single line.
        EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
    }
}

} // namespace
} // namespace lumivant
