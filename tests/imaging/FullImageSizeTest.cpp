// The memory an image's road takes is reserved for its full-size image as its loader decodes it:
// a camera raw file's size as the raw library states it, whatever its first TIFF image is and
// whether or not it is a TIFF at all.
#include "imaging/ImageRoadMemory.h"

#include "DngWriter.h"
#include "RasterSceneWriter.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>

namespace lumivant {
namespace {

// A raw format the library knows by the file's length alone: 3,840,000 bytes of 1600 x 1200
// 16-bit samples (a machine-vision camera's), no header at all.
bool writeHeaderlessRaw(const std::string& path) {
    std::ofstream file(path, std::ios::binary);
    const std::string row(1600 * 2, '\0');
    for (int y = 0; y < 1200; ++y) file << row;
    return static_cast<bool>(file.flush());
}

fixtures::BayerDngSpec dngOf(int width, int height, bool previewFirst) {
    fixtures::BayerDngSpec spec;
    spec.width = width;
    spec.height = height;
    spec.previewFirst = previewFirst;
    return spec;
}

TEST(FullImageSize, IsTheFullImageTheLoaderDecodesForEveryKindOfFile) {
    struct Case {
        const char* name;
        std::function<bool(const std::string&)> write;
        std::uint64_t width;
        std::uint64_t height;
        bool raw; // its sensor data is kept while it is open
    };
    const Case cases[] = {
        {"plain.dng", [](const std::string& p) { return fixtures::writeBayerDng(p, dngOf(336, 224, false)); }, 336, 224, true},
        // The first image a preview of 42 x 28.
        {"preview-first.dng", [](const std::string& p) { return fixtures::writeBayerDng(p, dngOf(336, 224, true)); },
         336, 224, true},
        {"headerless.raw", writeHeaderlessRaw, 1600, 1200, true},
        {"scene.jpg", [](const std::string& p) { return fixtures::writeSceneImage(p, 300, 200); }, 300, 200, false},
        {"scene.tif", [](const std::string& p) { return fixtures::writeSceneImage(p, 120, 90, 16); }, 120, 90, false},
    };
    const auto dir = test::makeTempDir("lumivant-full-size");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (dir / c.name).string();
        ASSERT_TRUE(c.write(path));
        const std::optional<ImagePixels> size = fullImageSize(path);
        ASSERT_TRUE(size.has_value());
        EXPECT_EQ(size->width, c.width);
        EXPECT_EQ(size->height, c.height);

        // What the image's road reserves is that image's.
        const std::uint64_t before = ImageMemoryBudget::process().reserved();
        auto held = reserveImageRoad(path, ImageRoad::editor, true, kHeaviestLook);
        ASSERT_TRUE(held.has_value()) << held.error().message();
        EXPECT_EQ(ImageMemoryBudget::process().reserved() - before,
                  imageRoadBytes({c.width, c.height, 2, ImageRoad::editor, c.raw, kHeaviestLook}));
    }
}

// A file no loader can read reserves nothing: its loader says why.
TEST(FullImageSize, IsNothingForAFileNoLoaderReads) {
    const auto dir = test::makeTempDir("lumivant-full-size-none");
    const std::string text = (dir / "notes.nef").string();
    std::ofstream(text) << "not a raw file";
    EXPECT_FALSE(fullImageSize(text).has_value());
    EXPECT_FALSE(fullImageSize((dir / "missing.jpg").string()).has_value());
}

} // namespace
} // namespace lumivant
