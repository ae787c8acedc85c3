/*
 * Checks how paths are sorted into raster, raw and unsupported files, and the extension lists
 * behind that choice. Most cases are bare names with no file on disk, so the extension alone has
 * to decide. One test writes a real DNG with iPhone metadata and switches the native decoder
 * preferences on, to show that the kind stays raw.
 */
#include "imaging/FileKinds.h"

#include "app/Settings.h"
#include "catalog/FsUtil.h"
#include "imaging/ImageInfo.h"

#include "ImagingFixtures.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace lumivant {
namespace {

struct KindCase {
    std::string path;
    bool raster;
    bool raw;
    bool supported;
    ImageFileKind kind;
};

TEST(FileKinds, ClassifiesPathsByExtension) {
    // Unsupported paths also report kRasterFileKind, so the kind alone does not say that a file
    // can be opened; isSupportedFile has to be asked.
    const std::vector<KindCase> cases{
        {"IMG_0001.JPG", true, false, true, kRasterFileKind},
        {"a.Tiff", true, false, true, kRasterFileKind},
        {"photo.jpe", true, false, true, kRasterFileKind},
        {"x.CR3", false, true, true, kRawFileKind},
        {"x.dng", false, true, true, kRawFileKind}, // missing file: the metadata read fails, still raw
        {"/a/b/c.3fr", false, true, true, kRawFileKind},
        {"scan.bmp", false, false, false, kRasterFileKind},
        {"noextension", false, false, false, kRasterFileKind},
        {"C:/my.photos/file", false, false, false, kRasterFileKind},
        {"trailingdot.", false, false, false, kRasterFileKind},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(isRasterFile(c.path), c.raster);
        EXPECT_EQ(isRawFile(c.path), c.raw);
        EXPECT_EQ(isSupportedFile(c.path), c.supported);
        EXPECT_EQ(imageFileKind(c.path), c.kind);
    }
    EXPECT_TRUE(isDngFile("x.DNG"));
    EXPECT_FALSE(isDngFile("x.dng.jpg"));
}

TEST(FileKinds, RawStaysWithRawDecoderWhenNativePreferencesAreOn) {
    auto& system = Settings::instance().system;
    system.nativeIphone = true;
    system.nativeRaw = true;
    // A DNG made by an iPhone: its metadata is read, but Linux has no platform decoder.
    const auto dir = test::makeTempDir("lumivant-kinds");
    const auto iphoneDng = dir / "IMG_0002.DNG";
    test::writeTiff16(iphoneDng, test::makeGradient(8, 8, CV_16U), {});
    test::setExifStrings(iphoneDng, {{"Exif.Image.Make", "Apple"}, {"Exif.Image.Model", "iPhone 15 Pro"}});
    // Makes sure the metadata is recognised as an iPhone's. Otherwise the raw result below would
    // say nothing about the iPhone preference.
    ASSERT_TRUE(readImageInfo(iphoneDng.string()).value().isIPhone);
    EXPECT_EQ(imageFileKind(iphoneDng.string()), kRawFileKind);
    EXPECT_EQ(imageFileKind("x.CR3"), kRawFileKind);
    EXPECT_EQ(imageFileKind("y.nef"), kRawFileKind);
}

TEST(FileKinds, ExtensionIsTextAfterLastDotOfWholePath) {
    // The last dot sits in a folder name, so the "extension" contains a slash. It matches no
    // listed extension, which is why such a path counts as unsupported above.
    EXPECT_EQ(fsutil::lowerExtension("C:/my.photos/file"), "photos/file");
    EXPECT_EQ(fsutil::lowerExtension("IMG_0001.JPG"), "jpg");
    EXPECT_EQ(fsutil::lowerExtension("noextension"), "");
    EXPECT_EQ(fsutil::lowerExtension("a.tar.GZ"), "gz");
}

TEST(FileKinds, ListsHaveTheirOrderAndSize) {
    EXPECT_EQ(rasterFileExtensions().size(), 6u);
    EXPECT_EQ(rawFileExtensions().size(), 21u);
    const auto& all = supportedFileExtensions();
    // The six raster extensions come first, at 0 to 5, then the 21 raw ones from index 6.
    ASSERT_EQ(all.size(), 27u);
    EXPECT_EQ(all.front(), "jpg");
    EXPECT_EQ(all[5], "png");
    EXPECT_EQ(all[6], "raf");
    EXPECT_EQ(all.back(), "ari");
    EXPECT_EQ(&supportedFileExtensions(), &all); // built once
}

TEST(FileKinds, FilterKeepsSupportedPathsInOrder) {
    const std::vector<std::string> paths{"c.NEF", "a.jpg", "b.txt", "d", "e.png", "f.bmp", "g.ari"};
    // Matching ignores case, but the paths come back as they were spelled.
    EXPECT_EQ(filterSupportedFiles(paths), (std::vector<std::string>{"c.NEF", "a.jpg", "e.png", "g.ari"}));
    EXPECT_TRUE(filterSupportedFiles({}).empty());
}

} // namespace
} // namespace lumivant
