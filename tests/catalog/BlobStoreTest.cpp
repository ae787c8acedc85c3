/*
 * Checks the store that keeps edits and previews as files named by the SHA-256 of their content,
 * alone and through CatalogRepository. Writing returns an id, and that id leads to a path in a
 * folder named by its first two characters and back to the content. Since equal content has an
 * equal name, a write may find its file already there, and the tests damage, empty or age such
 * files to see when it is kept, replaced or swept. The last test covers the JSON text that the
 * edit files hold.
 */
#include "catalog/BlobStore.h"

#include "catalog/CatalogIds.h"
#include "catalog/CatalogManager.h"
#include "catalog/CatalogRepository.h"
#include "catalog/PreviewOptions.h"

#include "CatalogTestSupport.h"
#include "support/AnotherUsersProcess.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <random>

#include <optional>
#include <unistd.h>
#include <thread>

namespace lumivant {
namespace {

namespace fs = std::filesystem;

// The upper bound of randu is exclusive, so the bytes run from 0 to 255. Successive calls go on in
// OpenCV's random sequence and give different pictures.
cv::Mat noiseImage(int width, int height, int channels = 3) {
    cv::Mat image(height, width, CV_8UC(channels));
    cv::randu(image, 0, 256);
    return image;
}

TEST(BlobStore, AnEditSavedTwiceIsOneFileNamedByItsDigest) {
    const BlobStore store((test::freshCatalogFolder() / "blobs" / "edit_states").string());
    const std::string text = CatalogRepository::serializeEditSettings(test::editWithExposure(20));
    const std::string id = store.writeJson(text);
    // The expected digest comes from Qt, so the store's own hashing is checked against a second
    // implementation.
    ASSERT_EQ(id, test::qtSha256Hex(text));
    const fs::path file = fs::path(store.root()) / id.substr(0, 2) / (id + ".json");
    EXPECT_EQ(store.jsonPath(id), file.string());
    EXPECT_EQ(test::fileBytes(file), text);
    const auto written = fs::last_write_time(file);

    // Long enough for a second write to show in the modification time compared below.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(store.writeJson(text), id);
    EXPECT_EQ(fs::last_write_time(file), written); // found in place, not written again
    EXPECT_EQ(test::filesBelow(store.root()), std::vector<fs::path>{file});
    EXPECT_EQ(store.readJson(id), text);
}

TEST(BlobStore, AnEmptyBlobCountsAsAbsent) {
    // What a power loss can leave of a file renamed before its bytes reached the disk.
    const BlobStore store((test::freshCatalogFolder() / "edits").string());
    const std::string text = "{\"x\": 1}";
    const std::string id = sha256Hex(text);
    // An empty file under the right name: writeJson() must not take it for the finished blob just
    // because it exists.
    test::writeFile(store.jsonPath(id), "");
    EXPECT_EQ(store.writeJson(text), id);
    EXPECT_EQ(test::fileBytes(store.jsonPath(id)), text);
}

TEST(BlobStore, OnlyCatalogIdsNameFiles) {
    const fs::path root = test::freshCatalogFolder() / "edits";
    const BlobStore store(root.string());
    test::writeFile(root.parent_path() / "x.json", "{}"); // what "../x" would reach
    // The last id has the right length but capital letters, and ids are lower case. A refused id
    // gives an empty path, so it never reaches the file system.
    for (const std::string& id : std::vector<std::string>{"", "a", "../x", "../../x", std::string(64, 'A')}) {
        EXPECT_EQ(store.jsonPath(id), "") << id;
        EXPECT_EQ(store.previewPath(id), "") << id;
        EXPECT_FALSE(store.readJson(id).has_value()) << id;
        EXPECT_FALSE(store.readPreview(id).has_value()) << id;
    }
    // A well-formed id without a file also reads as nothing.
    EXPECT_FALSE(store.readJson(sha256Hex("never written")).has_value());
}

TEST(BlobStore, PreviewsFitTheLongerSideAndComeBackAsStored) {
    const BlobStore store((test::freshCatalogFolder() / "previews").string());
    // The longer side is limited to 2048 and the other follows in proportion: 4000 * 2048 / 6000 =
    // 1365.3 gives 1365, and 2048 * 2048 / 3000 = 1398.1 gives 1398. A picture within the limit
    // keeps its size and is not enlarged.
    const struct {
        cv::Size given;
        cv::Size stored;
    } cases[] = {
        {{6000, 4000}, {2048, 1365}},
        {{2048, 3000}, {1398, 2048}},
        {{2048, 2048}, {2048, 2048}},
        {{400, 300}, {400, 300}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.given.width << "x" << c.given.height);
        cv::Mat image(c.given, CV_8UC3);
        // A smooth gradient: lossy WebP keeps it close.
        for (int y = 0; y < image.rows; ++y) {
            image.row(y).setTo(cv::Scalar(y * 255.0 / image.rows, 128, 60));
        }
        const std::string id = storePreview(store, image, PreviewOptions{});
        ASSERT_TRUE(isCatalogId(id));
        const std::string bytes = test::fileBytes(store.previewPath(id));
        EXPECT_EQ(id, test::qtSha256Hex(bytes));
        // A WebP file starts with RIFF and a four-byte length, so its format name stands at offset
        // 8.
        EXPECT_EQ(bytes.substr(8, 4), "WEBP");
        const std::optional<cv::Mat> back = store.readPreview(id);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->size(), c.stored);
        EXPECT_EQ(back->type(), CV_8UC3);
        cv::Mat expected;
        cv::resize(image, expected, c.stored, 0, 0, cv::INTER_AREA);
        // The L1 norm adds up the differences of all three channels while total() counts pixels,
        // so 6.0 allows a mean of 2 levels per channel.
        EXPECT_LT(cv::norm(*back, expected, cv::NORM_L1) / back->total(), 6.0);
    }
    // An empty picture gives no id, on either way into the store.
    EXPECT_EQ(storePreview(store, cv::Mat(), PreviewOptions{}), "");
    EXPECT_EQ(store.writePreview(cv::Mat(), 85), "");
    // A smaller limit and another quality give another file.
    const cv::Mat noise = noiseImage(300, 200);
    const std::string small = storePreview(store, noise, PreviewOptions{100, 40});
    // 200 * 100 / 300 = 66.7 becomes 67, so the shorter side is rounded and not cut off.
    EXPECT_EQ(store.readPreview(small)->size(), cv::Size(100, 67));
    // Same picture and size, but quality 90 in place of 40 encodes to other bytes and so to
    // another id.
    EXPECT_NE(storePreview(store, noise, PreviewOptions{100, 90}), small);
}

TEST(BlobStore, DamagedPreviewFilesReadAsNothing) {
    const BlobStore store((test::freshCatalogFolder() / "previews").string());
    // Four channels, to show that the alpha channel survives being stored.
    const std::string id = store.writePreview(noiseImage(64, 48, 4), 85);
    ASSERT_EQ(store.readPreview(id)->channels(), 4);
    // Has RIFF and WEBP at the right offsets, so a look at the signature alone would accept it;
    // the decoding has to fail.
    test::writeFile(store.previewPath(id), "RIFF....WEBPVP8 garbage");
    EXPECT_FALSE(store.readPreview(id).has_value());
    test::writeFile(store.previewPath(id), "");
    EXPECT_FALSE(store.readPreview(id).has_value());
}

TEST(BlobStore, ADamagedBlobIsWrittenAgainByTheNextSaveOfItsContent) {
    const fs::path folder = test::freshCatalogFolder();
    const EditSettings edit = test::editWithExposure(41);
    const std::string text = CatalogRepository::serializeEditSettings(edit);
    const cv::Mat picture = noiseImage(40, 30);
    const struct {
        const char* what;
        // A plain function pointer is enough, since the lambdas below capture nothing.
        std::string (*damage)(const std::string& whole);
    } cases[] = {
        {"same size, other bytes", [](const std::string& whole) { return std::string(whole.size(), 'x'); }},
        {"one byte flipped",
         [](const std::string& whole) {
             std::string bytes = whole;
             // Flips a single bit and leaves the size as it was, so only a look at the content can
             // tell this file from the whole one.
             bytes[bytes.size() / 2] ^= 0x20;
             return bytes;
         }},
        {"cut short", [](const std::string& whole) { return whole.substr(0, whole.size() / 3); }},
        {"longer", [](const std::string& whole) { return whole + whole; }},
    };
    // The rounds share one folder. Each adds an entry, but the same edit and picture lead to the
    // same two blobs, which is why one file per store is expected at the end of every round.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CatalogRepository catalog(folder.string());
        const std::string entryId = catalog.insertEntry("/p/a.jpg");
        ASSERT_TRUE(catalog.saveEntryEdit(entryId, edit));
        ASSERT_TRUE(catalog.setEntryPreview(entryId, picture, 1));
        const BlobStore& edits = catalog.manager().editStore();
        const BlobStore& previews = catalog.manager().previewStore();
        const std::string editFile = edits.jsonPath(sha256Hex(text));
        // The preview's id is the digest of its encoded bytes, which the test does not know
        // beforehand, so it is read from the entry. The edit's id follows from its text.
        const std::string previewId = catalog.getEntry(entryId)->preview1BlobId;
        const std::string previewFile = previews.previewPath(previewId);
        const std::string previewBytes = test::fileBytes(previewFile);

        test::writeFile(editFile, c.damage(text));
        test::writeFile(previewFile, c.damage(previewBytes));

        // The same content as before, so the names are already taken: the save has to notice the
        // damage instead of trusting that the file exists.
        EXPECT_TRUE(catalog.saveEntryEdit(entryId, edit));
        EXPECT_TRUE(catalog.setEntryPreview(entryId, picture, 1));
        EXPECT_EQ(test::fileBytes(editFile), text);
        EXPECT_EQ(test::fileBytes(previewFile), previewBytes);
        ASSERT_TRUE(catalog.loadEntryEdit(entryId).has_value());
        EXPECT_EQ(CatalogRepository::serializeEditSettings(*catalog.loadEntryEdit(entryId)), text);
        EXPECT_EQ(catalog.loadEntryPreview(entryId, 1)->size(), picture.size());
        // Replaced through a renamed temporary: nothing else is left in the stores.
        EXPECT_EQ(test::filesBelow(edits.root()), std::vector<fs::path>{editFile});
        EXPECT_EQ(test::filesBelow(previews.root()), std::vector<fs::path>{previewFile});
    }
}

TEST(BlobStore, OpeningTheCatalogRemovesTheStoresStaleTemporariesOnly) {
    const fs::path folder = test::freshCatalogFolder();
    const fs::path edits = folder / "blobs" / "edit_states";
    const fs::path previews = folder / "blobs" / "previews";
    const std::string id = sha256Hex("a blob");
    const std::string shard = id.substr(0, 2);
    const std::string gone = "999999999"; // above any process id the kernel hands out
    const std::string alive = std::to_string(::getpid());
    // Temporaries come in two forms, one ending in process id, number and .tmp, the other starting
    // with a dot and ending in .tmp, process id and number. They go when their process is gone,
    // or, as the third shows, when they are old although the process lives.
    const std::vector<fs::path> stale = {
        edits / shard / (id + ".json." + gone + "-3.tmp"),
        previews / shard / (id + ".webp." + gone + "-0.tmp"),
        edits / shard / (id + ".json." + alive + "-7.tmp"), // made old below
        edits / shard / ("." + id + ".json.tmp" + gone + "-3"),
        previews / shard / ("." + id + ".webp.tmp" + gone + "-0"),
        folder / (".kept-writes.json.tmp" + gone + "-1"),
    };
    // Fresh writes of this live process, then near misses that each break one part of the pattern:
    // something after .tmp, another extension, an id of 63 characters, no number, a name without
    // an id, a folder that is not two hex digits, and places outside the shard folders. The sweep
    // must leave whatever it does not recognise fully.
    const std::vector<fs::path> kept = {
        edits / shard / (id + ".json"),
        edits / shard / (id + ".json." + alive + "-8.tmp"), // a write of a running process
        edits / shard / ("." + id + ".json.tmp" + alive + "-9"),
        folder / (".kept-writes.json.tmp" + alive + "-2"),
        edits / shard / (id + ".json." + gone + "-3.tmp.bak"),
        edits / shard / (id + ".txt." + gone + "-3.tmp"),
        edits / shard / (id.substr(1) + ".json." + gone + "-3.tmp"),
        edits / shard / (id + ".json." + gone + ".tmp"),
        edits / shard / "notes.tmp",
        edits / "zz" / (id + ".json." + gone + "-3.tmp"),
        edits / (id + ".json." + gone + "-3.tmp"),
        folder / "blobs" / shard / (id + ".json." + gone + "-3.tmp"),
        folder / (id + ".json." + gone + "-3.tmp"),
    };
    for (const fs::path& file : stale) test::writeFile(file, "partial");
    for (const fs::path& file : kept) test::writeFile(file, "keep");
    // The index is the entry marked in the list above, so the order there matters. Its fresh
    // counterpart with number 8 is kept, so age alone makes the difference.
    fs::last_write_time(stale[2], fs::file_time_type::clock::now() - std::chrono::hours(2));

    // Opening the catalog runs the sweep, so the files had to be in place before this line.
    const CatalogRepository catalog(folder.string());
    ASSERT_TRUE(catalog.isOpen());
    for (const fs::path& file : stale) EXPECT_FALSE(fs::exists(file)) << file;
    for (const fs::path& file : kept) EXPECT_EQ(test::fileBytes(file), "keep") << file;
}

// A write of another user's live process (kill gives EPERM) is no stale temporary
// (support/AnotherUsersProcess.h: as root, the sweep runs in a child that became another user).
TEST(BlobStore, AWriteOfAnotherUsersLiveProcessIsKept) {
    constexpr int kKept = 0, kRemoved = 1;
    const pid_t writer = test::anotherUsersProcess();
    const fs::path store = test::folderForAnotherUser("lumivant-blobs-other-");
    const std::string id = sha256Hex("a blob");
    const fs::path shard = store / id.substr(0, 2);
    const fs::path temporary = shard / (id + ".json." + std::to_string(writer) + "-1.tmp");
    test::writeFile(temporary, "partial");
    // Removing a file needs write permission on its folder. Without owning these, the other user
    // could not delete the temporary, and its survival would prove nothing.
    test::giveToAnotherUser({store, shard, temporary});
    const std::optional<int> seen = test::lookAsAnotherUser([&] {
        BlobStore(store.string()).removeStaleTemporaries();
        return fs::exists(temporary) ? kKept : kRemoved;
    });
    // Read before the folder is removed. The removal comes before the skip, which leaves the test
    // at once, so the folder does not stay behind in either case.
    const bool stayed = fs::exists(temporary);
    fs::remove_all(store);
    if (!seen) GTEST_SKIP() << "no process here that this user may not signal";
    EXPECT_EQ(*seen, kKept) << "another user's live write taken for a stale temporary";
    EXPECT_TRUE(stayed);
}

TEST(EditBlobs, TheDocumentIsTheRecordUnderEditSettings) {
    const EditSettings edit = test::editWithExposure(35);
    const std::string text = CatalogRepository::serializeEditSettings(edit);
    // rfind with position 0 matches only at the start, so this is a test for the prefix.
    EXPECT_EQ(text.rfind("{\n    \"edit_settings\": {", 0), 0u) << text.substr(0, 40);
    EXPECT_EQ(text.back(), '}'); // no line end after the closing brace
    const std::optional<EditSettings> back = CatalogRepository::parseEditSettings(text);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(CatalogRepository::serializeEditSettings(*back), text);
    EXPECT_EQ(back->lum_raw, edit.lum_raw);

    std::string renamed = text;
    // 13 is the length of edit_settings. The new name lacks the last letter, and the record is
    // then not found.
    renamed.replace(renamed.find("edit_settings"), 13, "edit_setting");
    EXPECT_FALSE(CatalogRepository::parseEditSettings(renamed).has_value());
    // Another member beside it, before or after, changes nothing.
    const std::string body = text.substr(1);
    EXPECT_TRUE(CatalogRepository::parseEditSettings("{\"note\": \"x\"," + body).has_value());
    std::string after = text;
    // Goes in just before the closing brace, which relies on the text ending with it, as checked
    // above.
    after.insert(after.size() - 1, ", \"note\": [1, 2]");
    EXPECT_TRUE(CatalogRepository::parseEditSettings(after).has_value());
    EXPECT_FALSE(CatalogRepository::parseEditSettings("").has_value());
    EXPECT_FALSE(CatalogRepository::parseEditSettings(text.substr(0, text.size() / 2)).has_value());
}

} // namespace
} // namespace lumivant
