/*
 * Exercises reading a film profile from an XMP file, with its LUT payloads and its on-disk cache.
 * The fixture writes a fresh profile with three LUTs for each test, and the tests open it through
 * MLutXmpFile::open() or alter its text and hand that to parse(). A successful open gives the
 * decoded LUTs and the remaining attributes, while a failure gives an error with a code and a
 * message. When a cache folder is used, one metadata file and one file per LUT are stored there,
 * and later opens of the same path can be answered from them. Trouble with the cache is reported
 * apart from the result, in cache_error.
 */
#include "ProfileFixtures.h"
#include "gpu/Hash.h"
#include "profiles/MLutXmpFile.h"
#include "profiles/XmpMeta.h"
#include "support/TestEnvironment.h"

#include <exiv2/value.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <thread>

namespace fs = std::filesystem;

namespace lumivant {
namespace {

using test::readText;
using test::writeText;

// The ampersand in the caption has to survive XML escaping on writing and reading. The numbers are
// stored as text and converted by the getters.
const std::vector<std::pair<std::string, std::string>> kAttributes = {
    {"nsid", "film-a"}, {"nscaption", "Film A & Co"}, {"nsexpandBlendingMode", "2"}, {"nsexpandImpact", "0.25"},
    {"nstags", "negative"}, {"serial", "7"}};

// Gives each test its own folder, an empty cache folder and a valid profile. Tests may overwrite
// or remove these files, as SetUp() runs again before the next one.
class MLutXmpFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = test::makeTempDir("mlut");
        cache = dir / "cache";
        fs::create_directories(cache);
        profile = (dir / "film-a.xmp").string();
        luts = {test::smallLutPng(1), test::smallLutPng(2), test::smallLutPng(3)};
        // Comes last because it needs both the folder and the LUTs made above.
        test::writeFilmProfile(profile, kAttributes, luts, profilePayloadKey());
    }

    fs::path dir;
    fs::path cache;
    std::string profile;
    std::vector<ByteVector> luts;
};

TEST_F(MLutXmpFileTest, WrittenFileDecodesToTheSourceLuts) {
    auto file = MLutXmpFile::open(profile, profilePayloadKey(), "", false);
    ASSERT_TRUE(file) << file.error().message();
    EXPECT_EQ(file->luts, luts);
    EXPECT_EQ(file->getId(), "film-a");
    EXPECT_EQ(file->getCaption(), "Film A & Co");
    EXPECT_EQ(file->getExpandBlendingMode(), 2);
    EXPECT_FLOAT_EQ(file->getExpandImpact(), 0.25f);
    EXPECT_EQ(xmpText(file->meta, MLutXmpFile::attributeKey("serial")), "7");
    // Payload keys count from 1. Once decoded, a payload is found in luts only and no longer among
    // the attributes.
    for (int number = 1; number <= 3; ++number) {
        EXPECT_FALSE(xmpHas(file->meta, MLutXmpFile::payloadKey(number)));
    }
}

// Opening without a key is no error: the payloads stay undecoded under their own keys, luts stays
// empty, and plain attributes such as the id can still be read.
TEST_F(MLutXmpFileTest, WithoutKeyPayloadsStayAttributes) {
    auto file = MLutXmpFile::open(profile, {}, "", false);
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->luts.empty());
    for (int number = 1; number <= 3; ++number) {
        EXPECT_TRUE(xmpHas(file->meta, MLutXmpFile::payloadKey(number)));
    }
    EXPECT_EQ(file->getId(), "film-a");
}

TEST_F(MLutXmpFileTest, FourthPayloadIsAnAttribute) {
    // The writer refuses four LUTs; build the packet by adding a fourth item by hand.
    std::string packet = readText(profile);
    const std::string item = "<rdf:li xml:lang=\"x-default\">QUJD</rdf:li>\n       </rdf:Seq>";
    // Only the first line of the match is replaced, though the search text spans two so that it
    // hits the sequence inside clutList. The replacement ends with the same closing tag, so the
    // packet stays well formed.
    packet.replace(packet.find("       </rdf:Seq>\n      </rdf:clutList>"), std::string("       </rdf:Seq>").size(), item);
    auto file = MLutXmpFile::parse(packet, profilePayloadKey(), profile, "");
    ASSERT_TRUE(file) << file.error().message();
    // Three payloads are decoded at most. The fourth leaves the first three untouched and keeps
    // its text as it was.
    EXPECT_EQ(file->luts, luts);
    EXPECT_EQ(xmpText(file->meta, MLutXmpFile::payloadKey(4)), "QUJD");
}

TEST_F(MLutXmpFileTest, PayloadItemsWithoutQualifierCollapseIntoOneDatum) {
    // Why the writer qualifies every payload item: Exiv2 turns a sequence of plain items into a
    // single array datum, so no "clutList[n]" key would exist.
    std::string packet = readText(profile);
    // Searches from the start again after each erase, because erasing shifts the text, and ends
    // when no qualifier is left.
    for (auto at = packet.find(" xml:lang=\"x-default\""); at != std::string::npos;
         at = packet.find(" xml:lang=\"x-default\"")) {
        packet.erase(at, std::string(" xml:lang=\"x-default\"").size());
    }
    auto file = MLutXmpFile::parse(packet, profilePayloadKey(), profile, "");
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->luts.empty());
    EXPECT_TRUE(xmpHas(file->meta, std::string(MLutXmpFile::kPayloadPrefix) + "clutList"));
}

// Two codes are told apart here: 602 when the file can't be opened, which includes a path that is
// a folder, and 604 when it opens but isn't valid XML. Both messages name the file.
TEST_F(MLutXmpFileTest, FailuresCarryTheirCodesAndMessages) {
    const auto missing = MLutXmpFile::open((dir / "missing.xmp").string(), profilePayloadKey(), cache.string(), false);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().value(), 602);
    EXPECT_NE(missing.error().message().find("mlut xmp file " + (dir / "missing.xmp").string() +
                                             " could not be opened or found"),
              std::string::npos);

    const auto folder = MLutXmpFile::open(dir.string(), profilePayloadKey(), "", false);
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().value(), 602);

    const std::string garbage = (dir / "garbage.xmp").string();
    writeText(garbage, "this is no XML <<<");
    const auto parsed = MLutXmpFile::open(garbage, profilePayloadKey(), cache.string(), false);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().value(), 604);
    EXPECT_NE(parsed.error().message().find("mlut xmp file " + garbage + " could not be parsed"), std::string::npos);
    // Neither failed open may leave anything in the cache, or a later open could find entries for
    // a profile that was never read.
    EXPECT_TRUE(fs::is_empty(cache));
}

TEST_F(MLutXmpFileTest, CacheNamesFollowThePathHash) {
    MLutXmpFile file;
    file.path = "C:\\u\\film.xmp";
    const std::string hash = std::to_string(fnv1a_hash(file.path));
    // A trailing slash is not doubled, so both spellings of the folder lead to the same cache
    // files. A trailing backslash, checked after the loop, is kept and still gets a slash added.
    for (const std::string folder : {"C:\\c", "C:\\c/"}) {
        file.cache_dir = folder;
        EXPECT_EQ(file.metaPath(), "C:\\c/mlut_" + hash + ".meta");
        EXPECT_EQ(file.clutPath(2), "C:\\c/mlut_" + hash + ".clut2");
    }
    file.cache_dir = "C:\\c\\";
    EXPECT_EQ(file.metaPath(), "C:\\c\\/mlut_" + hash + ".meta");
}

// The id comes from nsid, then nscaption, then the file name. An empty caption counts as absent,
// and only the last extension is dropped, so "film.b.xmp" gives "film.b".
TEST_F(MLutXmpFileTest, GetIdFallsBackToCaptionThenFileStem) {
    const std::vector<std::tuple<std::string, std::vector<std::pair<std::string, std::string>>, std::string>> cases = {
        {"film-a.xmp", {{"nsid", "the-id"}, {"nscaption", "Caption"}}, "the-id"},
        {"film-a.xmp", {{"nscaption", "Caption"}}, "Caption"},
        {"film-a.xmp", {{"nscaption", ""}}, "film-a"},
        {"film-a", {}, "film-a"},
        {"film.b.xmp", {}, "film.b"},
    };
    for (const auto& [name, attributes, expected] : cases) {
        const fs::path path = dir / name;
        test::writeFilmProfile(path, attributes, {}, profilePayloadKey());
        auto file = MLutXmpFile::open(path.string(), profilePayloadKey(), "", false);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->getId(), expected) << name;
    }
    MLutXmpFile windows;
    // A backslash must count as a separator on every platform. On POSIX systems std::filesystem
    // treats it as an ordinary character, and its stem would keep the folders.
    windows.path = "C:\\x\\film-a.xmp";
    EXPECT_EQ(windows.getId(), "film-a");
}

TEST_F(MLutXmpFileTest, CacheIsServedWhileTheFileKeepsSizeAndTime) {
    auto first = MLutXmpFile::open(profile, profilePayloadKey(), cache.string(), false);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->cache_error.ok());
    ASSERT_TRUE(fs::exists(first->metaPath()));
    // Cache files count from 0, unlike the payload keys in the XMP file, which count from 1.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(fs::exists(first->clutPath(i)));
        // The cache holds the LUT after the codec, not in the clear.
        EXPECT_NE(readText(first->clutPath(i)), std::string(luts[i].begin(), luts[i].end()));
    }
    const auto meta = nlohmann::json::parse(readText(first->metaPath()));
    EXPECT_EQ(meta.at("lut_count"), 3);
    EXPECT_EQ(meta.dump(), readText(first->metaPath())); // compact, keys sorted

    // Same size, same time, garbage inside: served from the cache.
    const auto time = fs::last_write_time(profile);
    const auto size = fs::file_size(profile);
    writeText(profile, std::string(size, '#'));
    // Writing changed the modification time, so it is put back. With size and time both equal, the
    // garbage goes unnoticed, and getting the LUTs back shows that the file was not parsed.
    fs::last_write_time(profile, time);
    auto second = MLutXmpFile::open(profile, profilePayloadKey(), cache.string(), false);
    ASSERT_TRUE(second) << second.error().message();
    EXPECT_EQ(second->luts, luts);
    EXPECT_EQ(second->getCaption(), "Film A & Co");
    for (const auto& [key, value] : first->meta) {
        ASSERT_TRUE(xmpHas(second->meta, key)) << key;
        EXPECT_EQ(second->meta.at(key)->toString(), value->toString());
        // Values restored from the cache are expected as plain XMP text, with the same keys and
        // strings as the parsed ones.
        EXPECT_EQ(second->meta.at(key)->typeId(), Exiv2::xmpText);
    }

    // Replaced by the updater: new content and a new time, parsed again.
    const std::vector<ByteVector> replaced = {test::smallLutPng(5)};
    test::writeFilmProfile(profile, {{"nsid", "film-a"}, {"nscaption", "New"}}, replaced, profilePayloadKey());
    // Sets the time explicitly, so that the change doesn't depend on how finely the file system
    // records times.
    fs::last_write_time(profile, time + std::chrono::seconds(5));
    auto third = MLutXmpFile::open(profile, profilePayloadKey(), cache.string(), false);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->luts, replaced);
    EXPECT_EQ(third->getCaption(), "New");
    // ... and the cache now holds the new file.
    fs::remove(profile);
    writeText(profile, "");
    auto ignored = MLutXmpFile::open(profile, profilePayloadKey(), cache.string(), true);
    ASSERT_TRUE(ignored);
    // An empty file still opens, but yields no LUTs.
    EXPECT_TRUE(ignored->luts.empty());
}

TEST_F(MLutXmpFileTest, BrokenCacheFallsBackToTheFileAndIsRewritten) {
    auto first = MLutXmpFile::open(profile, profilePayloadKey(), cache.string(), false);
    ASSERT_TRUE(first);
    const std::string goodMeta = readText(first->metaPath());
    // The cases run one after another on the same cache. Each open has to repair the damage, which
    // the checks at the end of the loop confirm, so the next case starts from a good cache again.
    const std::vector<std::pair<std::string, std::function<void()>>> breakages = {
        {"empty object", [&] { writeText(first->metaPath(), "{}"); }},
        {"not JSON", [&] { writeText(first->metaPath(), "{\"lut_count\": 3,"); }},
        {"no LUT", [&] {
             auto meta = nlohmann::json::parse(goodMeta);
             // The metadata stays valid JSON with its other fields intact, so only the count of 0
             // can make it unusable.
             meta["lut_count"] = 0;
             writeText(first->metaPath(), meta.dump());
         }},
        {"missing LUT file", [&] { fs::remove(first->clutPath(1)); }},
        {"missing metadata", [&] { fs::remove(first->metaPath()); }},
    };
    for (const auto& [what, breakCache] : breakages) {
        breakCache();
        auto again = MLutXmpFile::open(profile, profilePayloadKey(), cache.string(), false);
        ASSERT_TRUE(again) << what << ": " << again.error().message();
        EXPECT_EQ(again->luts, luts) << what;
        // The rewritten metadata must match the first byte for byte, so the same profile has to
        // produce the same text each time.
        EXPECT_EQ(readText(first->metaPath()), goodMeta) << what;
        EXPECT_TRUE(fs::exists(first->clutPath(1))) << what;
    }
}

TEST_F(MLutXmpFileTest, CacheWriteFailureStillReturnsTheProfile) {
    // Used only to work out cache file names. Path and folder must equal those passed to open(),
    // since the names depend on both.
    MLutXmpFile names;
    names.path = profile;
    names.cache_dir = cache.string();
    fs::create_directories(names.clutPath(0)); // a folder where a LUT file should go
    auto file = MLutXmpFile::open(profile, profilePayloadKey(), cache.string(), false);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->luts, luts);
    // The open itself succeeds with all LUTs. The failed write shows up only in cache_error, with
    // the same code as a parse failure but a different message.
    EXPECT_EQ(file->cache_error.value(), 604);
    EXPECT_NE(file->cache_error.message().find("mlut xmp file " + profile + " could not be writen to cache: "),
              std::string::npos);
    EXPECT_FALSE(fs::exists(names.metaPath())); // no metadata pointing at missing LUTs
    for (const auto& entry : fs::directory_iterator(cache)) {
        EXPECT_EQ(entry.path().string().find(".tmp-"), std::string::npos) << entry.path(); // nothing half-written
    }
    // A missing cache folder is no failure: nothing is written.
    auto noFolder = MLutXmpFile::open(profile, profilePayloadKey(), (dir / "absent").string(), false);
    ASSERT_TRUE(noFolder);
    EXPECT_TRUE(noFolder->cache_error.ok());
    // The folder is not created on demand either; a caller who wants caching has to make it first.
    EXPECT_FALSE(fs::exists(dir / "absent"));
}

TEST_F(MLutXmpFileTest, ConcurrentDecodesAllSucceed) {
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 5; ++i) {
                auto file = MLutXmpFile::open(profile, profilePayloadKey(), "", false);
                // Threads only read the shared profile and luts, and each has its own result.
                // Successes are counted in an atomic and checked once after the joins: 8 threads
                // with 5 opens each make 40.
                if (file && file->luts == luts) {
                    ++good;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(good.load(), 40);
}

} // namespace
} // namespace lumivant
