// Many threads on one catalog (also meant for scripts/tsan-test), and a writer killed mid-save.
#include "catalog/CatalogRepository.h"

#include "catalog/BlobStore.h"
#include "catalog/CatalogManager.h"

#include "CatalogTestSupport.h"
#include "support/ChildRole.h"

#include <opencv2/core.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace lumivant {
namespace {

namespace fs = std::filesystem;

// The extension is compared with its dot and is the last one only, so a file ending in ".json.tmp"
// would not count as ".json".
std::vector<fs::path> filesWithExtension(const fs::path& folder, const std::string& extension) {
    std::vector<fs::path> files;
    for (const fs::path& file : test::filesBelow(folder)) {
        if (file.extension() == extension) {
            files.push_back(file);
        }
    }
    return files;
}

// Eight workers read edits and previews and store one shared image while this thread writes
// ratings and new entries through the same repository object. Failures are only counted while the
// threads run; the files and rows are checked after all of them have ended.
TEST(CatalogConcurrency, ReadersWritersAndOneSharedPreviewNeitherBlockNorCollide) {
    const fs::path folder = test::freshCatalogFolder();
    const CatalogRepository catalog(folder.string());
    constexpr int kEntries = 8;
    std::vector<std::string> ids;
    for (int i = 0; i < kEntries; ++i) {
        ids.push_back(catalog.insertEntry("/p/" + std::to_string(i) + ".jpg"));
        ASSERT_TRUE(catalog.saveEntryEdit(ids.back(), test::editWithExposure(i)));
        // The grey level 20 * i runs from 0 to 140, so the eight first previews differ in content
        // and need eight files.
        ASSERT_TRUE(catalog.setEntryPreview(ids.back(), cv::Mat(24, 32, CV_8UC3, cv::Scalar::all(20 * i)), 1));
    }
    const cv::Mat shared(40, 60, CV_8UC3, cv::Scalar(0, 90, 250));

    std::atomic<int> failures = 0;
    std::atomic<bool> running = true;
    std::vector<std::thread> workers;
    for (int t = 0; t < 8; ++t) {
        // The thread number is captured by value: the loop changes its variable, and ends its
        // life, while the workers still run.
        workers.emplace_back([&, t] {
            // An exception leaving a thread's function would end the whole test program, so it is
            // turned into a counted failure.
            try {
                for (int i = 0; i < 60; ++i) {
                    // Readers walk over all entries from different starts: worker 3 begins at
                    // entry 3 and reaches entry 0 at i = 5.
                    const std::string& id = ids[(t + i) % kEntries];
                    const std::optional<EditSettings> edit = catalog.loadEntryEdit(id);
                    const std::optional<cv::Mat> preview = catalog.loadEntryPreview(id, 1);
                    // Each worker writes to its own entry but with the same image, so all eight
                    // compete for a single content file.
                    const bool stored = catalog.setEntryPreview(ids[t], shared, 2);
                    if (!edit || !preview || preview->empty() || !stored) {
                        ++failures;
                    }
                }
            } catch (...) {
                ++failures;
            }
        });
    }
    // Joining happens in a thread of its own so that this thread can go on writing until the last
    // worker has ended.
    std::thread watcher([&] {
        for (auto& worker : workers) {
            worker.join();
        }
        running = false;
    });
    int round = 0;
    // At least 20 rounds run even when the workers finish first, so "/q/0.jpg", looked up at the
    // end, surely exists.
    while (running || round < 20) {
        const bool rated = catalog.setRating(ids[round % kEntries], round % 6);
        const bool added = !catalog.insertEntry("/q/" + std::to_string(round) + ".jpg").empty();
        if (!rated || !added) {
            ++failures;
        }
        ++round;
    }
    watcher.join();
    EXPECT_EQ(failures.load(), 0);

    // One file per content: the eight first previews and the shared one; nothing half-written.
    const fs::path previews = catalog.manager().previewStore().root();
    EXPECT_EQ(filesWithExtension(previews, ".webp").size(), kEntries + 1u);
    for (const fs::path& file : test::filesBelow(folder / "blobs")) {
        EXPECT_NE(file.extension(), ".tmp") << file;
        // The file name is the hash of the content, so a torn or mixed write shows as a name that
        // no longer fits.
        EXPECT_EQ(file.stem().string(), test::qtSha256Hex(test::fileBytes(file))) << file;
    }
    for (const std::string& id : ids) {
        EXPECT_EQ(catalog.loadEntryPreview(id, 2)->size(), shared.size());
    }
    EXPECT_EQ(catalog.findEntryByPath("/q/0.jpg")->filename, "0.jpg");
}

// The writer's part: saves new edits to the catalog in `folder` until it is killed.
[[noreturn]] void saveEditsUntilKilled(const fs::path& folder, const std::string& path) {
    const CatalogRepository catalog(folder.string());
    const std::string id = catalog.getOrCreateEntryId(path);
    // The counter wraps at 200, giving exposures from -100 to 99. The first 200 rounds all differ,
    // well over the 40 edit files the parent waits for.
    for (int exposure = 0;; exposure = (exposure + 1) % 200) {
        if (!catalog.saveEntryEdit(id, test::editWithExposure(exposure - 100)) ||
            !catalog.setRating(id, exposure % 6)) {
            std::fprintf(stderr, "a save failed at exposure %d\n", exposure);
            // An ordinary exit, unlike the parent's kill, makes the parent's signal check fail and
            // print the message written above.
            _exit(1);
        }
    }
}

TEST(CatalogConcurrency, AWriterKilledMidSaveLeavesAUsableCatalog) {
    const std::string path = "/p/killed.dng";
    // The child runs this same test body. Its branch must come before anything else, or the child
    // would make a catalog and a writer of its own.
    if (test::isChildRole()) saveEditsUntilKilled(test::childValue("folder"), path);
    const fs::path folder = test::freshCatalogFolder();
    test::ChildRole writer({{"folder", folder.string()}});
    const fs::path edits = folder / "blobs" / "edit_states";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The wait ends with 40 edit files, after 30 seconds, or as soon as the writer has ended by
    // itself, so a broken writer does not cost the full time.
    while (filesWithExtension(edits, ".json").size() < 40 && std::chrono::steady_clock::now() < deadline &&
           !writer.ended()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const int status = writer.kill();
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own:\n" << writer.output();

    const CatalogRepository catalog(folder.string());
    ASSERT_TRUE(catalog.isOpen());
    // The writer creates its entry before its first save, so once edit files exist the entry must
    // be found.
    const std::optional<CatalogEntry> entry = catalog.findEntryByPath(path);
    ASSERT_TRUE(entry.has_value());
    EXPECT_TRUE(catalog.loadEntryEdit(entry->entryId).has_value());
    const std::vector<fs::path> blobs = filesWithExtension(edits, ".json");
    EXPECT_GE(blobs.size(), 40u);
    for (const fs::path& blob : blobs) {
        const std::string text = test::fileBytes(blob);
        // The kill may fall at any point of a save, so every file under a final name is checked:
        // it must hold its full content and still parse.
        EXPECT_EQ(blob.stem().string(), test::qtSha256Hex(text)) << blob;
        EXPECT_TRUE(CatalogRepository::parseEditSettings(text).has_value()) << blob;
    }
    // The catalog must also take writes: the dead writer may leave no lock behind.
    EXPECT_TRUE(catalog.setRating(entry->entryId, 2));
}

} // namespace
} // namespace lumivant
