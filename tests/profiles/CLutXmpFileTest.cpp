/*
 * Writes camera profile files with an encoded LUT, opens them through CLutXmpFile and checks the
 * LUT, the metadata and the two cache files that opening leaves behind. Writing and reading must
 * use the same payload key, since the LUT is decoded on open. Later opens of the same path may be
 * answered from the cache directory, so each test works in a temporary directory of its own.
 */
#include "ProfileFixtures.h"
#include "profiles/CLutXmpFile.h"
#include "profiles/MLutXmpFile.h"
#include "support/TestEnvironment.h"
#include "tools/profile_tool/ProfileFileWriter.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace lumivant {
namespace {

// Writes a profile with fixed attributes and the given LUTs, encoded with the regular profile key.
// A test that opens the file with another key sees what a failed decode leaves.
void writeCameraProfile(const fs::path& path, const std::vector<ByteVector>& luts) {
    tools::ProfileFileContents contents;
    contents.attributes = {{"nsid", "camera-x"}, {"nsvendor", "Vendor"}, {"nsmodel", "Model"}};
    contents.luts = luts;
    test::writeText(path, tools::writeCameraProfilePacket(contents, profilePayloadKey()));
}

TEST(CLutXmpFile, RoundTripAndCache) {
    const auto dir = test::makeTempDir("clut");
    const auto profile = (dir / "camera.xmp").string();
    const ByteVector lut = test::smallLutPng(3);
    writeCameraProfile(profile, {lut});

    auto first = CLutXmpFile::open(profile, profilePayloadKey(), dir.string(), false);
    ASSERT_TRUE(first) << first.error().message();
    EXPECT_EQ(first->lut, lut);
    EXPECT_EQ(xmpText(first->meta, CLutXmpFile::attributeKey("nsmodel")), "Model");
    // Once the LUT is decoded, its encoded payload is dropped from the metadata.
    EXPECT_FALSE(xmpHas(first->meta, CLutXmpFile::payloadKey()));
    ASSERT_TRUE(fs::exists(first->metaPath()));
    ASSERT_TRUE(fs::exists(first->clutPath()));

    // Served from the cache while size and time are unchanged.
    const auto time = fs::last_write_time(profile);
    // The file becomes blanks of the same length and then gets its old time back, which has to be
    // read before the write changes it. Blanks hold no profile, so the right LUT can only come
    // from the cache.
    test::writeText(profile, std::string(fs::file_size(profile), ' '));
    fs::last_write_time(profile, time);
    auto second = CLutXmpFile::open(profile, profilePayloadKey(), dir.string(), false);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->lut, lut);
}

TEST(CLutXmpFile, EmptyKeyWritesAnEmptyLutThatNeverCountsAsCache) {
    const auto dir = test::makeTempDir("clut-empty");
    const auto profile = (dir / "camera.xmp").string();
    writeCameraProfile(profile, {test::smallLutPng(1)});

    // Without a key the open still succeeds, but the LUT is empty and the encoded payload stays in
    // the metadata. A LUT file of zero bytes is written all the same.
    auto first = CLutXmpFile::open(profile, {}, dir.string(), false);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->lut.empty());
    EXPECT_TRUE(xmpHas(first->meta, CLutXmpFile::payloadKey()));
    ASSERT_TRUE(fs::exists(first->clutPath()));
    EXPECT_EQ(fs::file_size(first->clutPath()), 0u);

    // The empty cached LUT is no cache: the file is parsed again, now with the key.
    auto second = CLutXmpFile::open(profile, profilePayloadKey(), dir.string(), false);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->lut, test::smallLutPng(1));
}

TEST(CLutXmpFile, FailuresAndCacheNamesApartFromFilmProfiles) {
    const auto dir = test::makeTempDir("clut-fail");
    const auto missing = CLutXmpFile::open((dir / "none.xmp").string(), profilePayloadKey(), "", false);
    ASSERT_FALSE(missing);
    // The codes tell the failures apart: 602 for a file that is not there, 604 for one that is
    // there but cannot be parsed.
    EXPECT_EQ(missing.error().value(), 602);
    EXPECT_NE(missing.error().message().find("clut xmp file"), std::string::npos);

    const auto garbage = (dir / "garbage.xmp").string();
    // The closing tags do not match, so this is not well-formed XML.
    test::writeText(garbage, "<x><y></x>");
    const auto parsed = CLutXmpFile::open(garbage, profilePayloadKey(), "", false);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().value(), 604);
    EXPECT_NE(parsed.error().message().find("clut xmp file " + garbage + " could not be parsed"), std::string::npos);

    CLutXmpFile camera;
    MLutXmpFile film;
    // Same source path and same cache directory, so only the naming scheme can keep the two kinds
    // apart. With equal names a camera profile and a film profile would overwrite each other's
    // cache.
    camera.path = film.path = garbage;
    camera.cache_dir = film.cache_dir = dir.string();
    EXPECT_NE(camera.metaPath(), film.metaPath());
    EXPECT_NE(camera.clutPath(), film.clutPath(0));
}

} // namespace
} // namespace lumivant
