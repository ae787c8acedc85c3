#include "imaging/ImageDataCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace lumivant {
namespace {

// An entry whose every field tells which path and which store it came from.
ImageDataCache::Entry entryFor(const std::string& path, int store = 0) {
    ImageDataCache::Entry entry;
    entry.width = 100 + store;
    entry.height = 200 + store;
    entry.loadFailed = store % 2 == 1;
    entry.fileMissing = store % 3 == 1;
    entry.metadata.make = "make " + path;
    entry.metadata.model = "model " + std::to_string(store);
    entry.metadata.lens = "lens " + path;
    entry.metadata.dateTimeOriginal = "2024:05:0" + std::to_string(store % 10) + " 10:11:12";
    entry.metadata.iso = 100 * (store + 1);
    entry.metadata.fNumber = "f/" + std::to_string(store + 1);
    entry.metadata.exposureTime = "1/" + std::to_string(store + 2);
    entry.metadata.focalLength = 10 + store;
    return entry;
}

// Runs a script of operations, one per word: "+a" put, "?a" get, "~a" getMetadata, "-a" remove.
void runScript(ImageDataCache& cache, const std::string& script) {
    std::istringstream words(script);
    std::string word;
    while (words >> word) {
        const std::string path = word.substr(1);
        switch (word[0]) {
        case '+':
            cache.put(path, entryFor(path));
            break;
        case '?':
            cache.get(path);
            break;
        case '~':
            cache.getMetadata(path);
            break;
        case '-':
            cache.remove(path);
            break;
        default:
            FAIL() << "bad step " << word;
        }
    }
}

TEST(ImageDataCache, EvictsExactlyTheLeastRecentlyUsedEntry) {
    struct Case {
        std::size_t capacity;
        const char* script;
        const char* present; // every other path of the script is absent afterwards
    };
    const Case cases[] = {
        {0, "+a +b", "b"}, // capacity 0 behaves as 1
        {1, "+a ?a +b", "b"},
        {2, "+a +b +c", "b c"},
        {2, "+a +b ?a +c", "a c"},    // a get counts as use
        {2, "+a +b ~a +c", "a c"},    // so does a metadata lookup
        {2, "+a +b +a +c", "a c"},    // and a store of a present path
        {2, "+a +b +a", "a b"},       // which evicts nothing
        {2, "+a +b ?x ~x +c", "b c"}, // a miss changes nothing
        {2, "+a +b -a +c", "b c"},    // a removal frees a place
        {2, "+a +b -x +c", "b c"},    // removing an absent path does nothing
        {3, "+a +b +c ?a ?b +d +e", "b d e"},
        {3, "+a +b +c -b +d ~a +e +f", "a e f"},
        {2, "+A +a ?a +b", "a b"}, // paths are exact, case-sensitive keys
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("capacity ") + std::to_string(c.capacity) + ": " + c.script);
        ImageDataCache cache(c.capacity);
        runScript(cache, c.script);
        const std::string present = std::string(" ") + c.present + " ";
        std::istringstream words(c.script);
        std::string word;
        while (words >> word) {
            const std::string path = word.substr(1);
            const bool expected = present.find(" " + path + " ") != std::string::npos;
            const auto entry = cache.get(path);
            EXPECT_EQ(entry.has_value(), expected) << path;
            if (entry) {
                EXPECT_EQ(*entry, entryFor(path)) << path;
            }
        }
    }
}

TEST(ImageDataCache, StoringAPresentPathReplacesEveryField) {
    ImageDataCache cache(4);
    cache.put("/photos/a.jpg", entryFor("/photos/a.jpg", 0));
    const ImageDataCache::Entry newer = entryFor("/photos/a.jpg", 1);
    cache.put("/photos/a.jpg", newer);
    EXPECT_EQ(cache.get("/photos/a.jpg"), newer);
    // Back to the default record: stored fields are not merged with the old ones.
    cache.put("/photos/a.jpg", ImageDataCache::Entry{});
    EXPECT_EQ(cache.get("/photos/a.jpg"), ImageDataCache::Entry{});
}

TEST(ImageDataCache, MetadataLookupReturnsOnlyTheMetadata) {
    ImageDataCache cache(2);
    const ImageDataCache::Entry entry = entryFor("b.nef", 4);
    cache.put("b.nef", entry);
    const std::optional<ImageMetadata> metadata = cache.getMetadata("b.nef");
    ASSERT_TRUE(metadata.has_value());
    EXPECT_EQ(*metadata, entry.metadata);
    EXPECT_FALSE(cache.getMetadata("c.nef").has_value());
}

TEST(ImageDataCache, TheApplicationCacheHolds1500Entries) {
    ImageDataCache& cache = ImageDataCache::instance();
    EXPECT_EQ(&cache, &ImageDataCache::instance());
    for (int i = 0; i <= 1500; ++i) {
        cache.put("/instance/" + std::to_string(i), entryFor("i", i));
    }
    EXPECT_FALSE(cache.get("/instance/0").has_value());
    EXPECT_EQ(cache.get("/instance/1"), entryFor("i", 1));
    EXPECT_EQ(cache.get("/instance/1500"), entryFor("i", 1500));
    for (int i = 0; i <= 1500; ++i) {
        cache.remove("/instance/" + std::to_string(i));
    }
}

// Eight threads store, read and remove overlapping paths at once (run it under ThreadSanitizer
// with scripts/tsan-test). Every entry read must be one that was stored whole for its path.
TEST(ImageDataCacheConcurrency, EightThreadsStoreReadAndRemoveAtOnce) {
    constexpr std::size_t kCapacity = 16;
    constexpr int kPaths = 40;
    constexpr int kRounds = 4000;
    ImageDataCache cache(kCapacity);
    std::atomic<int> tornReads{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&cache, &tornReads, t] {
            for (int i = 0; i < kRounds; ++i) {
                const int key = (i * 7 + t * 13) % kPaths;
                const std::string path = "/concurrent/" + std::to_string(key);
                switch ((i + t) % 4) {
                case 0:
                    cache.put(path, entryFor(path, key));
                    break;
                case 1:
                    if (const auto entry = cache.get(path); entry && *entry != entryFor(path, key)) {
                        ++tornReads;
                    }
                    break;
                case 2:
                    if (const auto metadata = cache.getMetadata(path);
                        metadata && *metadata != entryFor(path, key).metadata) {
                        ++tornReads;
                    }
                    break;
                default:
                    cache.remove(path);
                    break;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(tornReads.load(), 0);
    int present = 0;
    for (int key = 0; key < kPaths; ++key) {
        present += cache.get("/concurrent/" + std::to_string(key)).has_value();
    }
    EXPECT_LE(present, static_cast<int>(kCapacity));
    // Index and recency list still agree: a full round of new paths displaces every old one.
    for (std::size_t i = 0; i < kCapacity; ++i) {
        cache.put("/after/" + std::to_string(i), entryFor("after", static_cast<int>(i)));
    }
    for (std::size_t i = 0; i < kCapacity; ++i) {
        EXPECT_TRUE(cache.get("/after/" + std::to_string(i)).has_value()) << i;
    }
    for (int key = 0; key < kPaths; ++key) {
        EXPECT_FALSE(cache.get("/concurrent/" + std::to_string(key)).has_value()) << key;
    }
}

} // namespace
} // namespace lumivant
