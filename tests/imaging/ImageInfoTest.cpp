/*
 * Checks what is read from image files without using their pixels: size, the iPhone flag and the
 * embedded colour profile. Inputs are the shared fixtures or small files written to a temporary
 * folder and then tagged. The size reader answers with an optional, the profile reader with a bool
 * and an array it fills only on success. Captured standard output shows which failures are logged
 * and which results stay silent.
 */
#include "imaging/ImageInfo.h"

#include "ImagingFixtures.h"
#include "support/TestEnvironment.h"

#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

namespace lumivant {
namespace {

using test::captureStdout;
using test::standardFixtures;

TEST(ImageInfo, ReportsPixelSizeOfRasterFiles) {
    for (const char* name : {"plain.png", "plain.jpg", "p3_16.tif"}) {
        SCOPED_TRACE(name);
        const auto info = readImageInfo((standardFixtures() / name).string());
        // An assertion and not an expectation, since reading through an empty optional is
        // undefined.
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->width, 64);
        EXPECT_EQ(info->height, 48);
        EXPECT_FALSE(info->isIPhone);
    }
}

TEST(ImageInfo, IPhoneNeedsExactMakeAndModelContainingIPhone) {
    struct Case {
        std::string make;
        std::string model;
        bool iPhone;
    };
    // The make must match as a whole, so capitals or a trailing space rule it out. The model only
    // has to contain iPhone in this exact case, so "Apple iPhone" passes and "IPHONE" does not.
    const std::vector<Case> cases{
        {"Apple", "iPhone 15 Pro", true},  {"Apple", "Apple iPhone", true}, {"APPLE", "iPhone 15 Pro", false},
        {"Apple ", "iPhone 15 Pro", false}, {"Apple", "iPad Pro", false},   {"Apple", "IPHONE", false},
    };
    const auto dir = test::makeTempDir("lumivant-iphone");
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.make + "/" + c.model);
        const auto path = dir / ("shot" + std::to_string(n++) + ".jpg");
        test::writeWithProfile(path, test::makeGradient(16, 8, CV_8U), {});
        // The tags go into a file that already exists, so the picture has to be written first.
        test::setExifStrings(path, {{"Exif.Image.Make", c.make}, {"Exif.Image.Model", c.model}});
        const auto info = readImageInfo(path.string());
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->isIPhone, c.iPhone);
        EXPECT_EQ(info->width, 16);
    }
}

TEST(ImageInfo, FallsBackToExifSizeOnlyWithBothTags) {
    const auto dir = test::makeTempDir("lumivant-exv");
    // An .exv file is Exiv2's container for metadata alone. It holds no picture to measure, so the
    // size can come only from the tags.
    const auto both = dir / "both.exv";
    test::writeExifSidecar(both, 4000, 3000, true);
    const auto info = readImageInfo(both.string());
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->width, 4000);
    EXPECT_EQ(info->height, 3000);

    const auto widthOnly = dir / "width-only.exv";
    test::writeExifSidecar(widthOnly, 4000, 0, false);
    std::optional<ImageInfo> none;
    const auto out = captureStdout([&] { none = readImageInfo(widthOnly.string()); });
    EXPECT_FALSE(none.has_value());
    // The trailing space ends the path in the searched text, so a longer path would not match.
    EXPECT_NE(out.find("WARNING [Browser] Could not determine image dimensions for: " + widthOnly.string() + " "),
              std::string::npos)
        << out;
}

TEST(ImageInfo, MissingFileLogsExiv2ErrorAndFails) {
    const std::string missing = (standardFixtures() / "missing.jpg").string();
    std::optional<ImageInfo> info;
    const auto out = captureStdout([&] { info = readImageInfo(missing); });
    EXPECT_FALSE(info.has_value());
    EXPECT_NE(out.find("WARNING [Browser] Exiv2 error for " + missing + " "), std::string::npos) << out;
}

TEST(EmbeddedIccProfile, ReadsDisplayP3FromPngJpegAndTiff16) {
    const auto expected = test::makeDisplayP3Profile();
    for (const char* name : {"p3.png", "p3.jpg", "p3_16.tif"}) {
        SCOPED_TRACE(name);
        std::vector<std::uint8_t> bytes(7, 0xAB); // earlier content is replaced, not appended to
        ASSERT_TRUE(readEmbeddedIccProfile((standardFixtures() / name).string(), bytes));
        // The profile made now carries another creation second than the one embedded earlier.
        EXPECT_EQ(test::iccWithoutStamps(bytes), test::iccWithoutStamps(expected));
        // An ICC profile starts with a 128-byte header and a 4-byte tag count.
        EXPECT_GT(bytes.size(), 128u + 4u) << "a header and a tag table";
        EXPECT_EQ(test::iccDescription(bytes), "Display P3");
    }
}

TEST(EmbeddedIccProfile, PlainFileGivesFalseSilentlyAndKeepsArray) {
    for (const char* name : {"plain.jpg", "plain.png", "plain_16.tif"}) {
        SCOPED_TRACE(name);
        std::vector<std::uint8_t> bytes{1, 2, 3};
        // Starts as true, so the false below must come from the call.
        bool found = true;
        const auto out =
            captureStdout([&] { found = readEmbeddedIccProfile((standardFixtures() / name).string(), bytes); });
        EXPECT_FALSE(found);
        // Without a profile the caller's bytes stay as they were, while a found profile replaces
        // them.
        EXPECT_EQ(bytes, (std::vector<std::uint8_t>{1, 2, 3}));
        EXPECT_EQ(out, "");
    }
}

TEST(EmbeddedIccProfile, MissingFileLogsMetaError) {
    std::vector<std::uint8_t> bytes{9};
    bool found = true;
    const auto out = captureStdout(
        [&] { found = readEmbeddedIccProfile((standardFixtures() / "missing.png").string(), bytes); });
    EXPECT_FALSE(found);
    EXPECT_EQ(bytes, std::vector<std::uint8_t>{9});
    // Unlike the size reader, which warns under Browser, a failure here is logged as an error
    // under Meta. Only the prefix is compared, as the rest is the library's own text.
    EXPECT_NE(out.find("*ERROR* [Meta] Exiv2 Exception: "), std::string::npos) << out;
}

} // namespace
} // namespace lumivant
