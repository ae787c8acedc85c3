#pragma once
// What the browser and the editor show about recently seen image files without opening them
// again: pixel size, preview failure flags and display metadata, in a least-recently-used cache
// keyed by the exact path string (two spellings of one file are two keys).
//
// Used from the GUI thread and the thumbnail workers at once: every operation holds the one
// mutex for its whole run and never touches files. Callers read files outside it:
//
//   auto& cache = ImageDataCache::instance();
//   if (!cache.get(path)) {
//       ImageDataCache::Entry entry{.width = w, .height = h, .metadata = ImageDataCache::readMetadata(path)};
//       cache.put(path, std::move(entry)); // a later store of the same path wins whole
//   }
#include "imaging/ImageMetadata.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace lumivant {

class ImageDataCache {
public:
    struct Entry {
        std::int32_t width = 0; // of the full image; 0 when not determined
        std::int32_t height = 0;
        ImageMetadata metadata;
        bool loadFailed = false;  // the last preview load failed
        bool fileMissing = false; // the file did not exist at the last preview load

        bool operator==(const Entry&) const = default;
    };

    // Holds at most max(capacity, 1) entries; the index is sized so that it never rehashes.
    explicit ImageDataCache(std::size_t capacity);
    ImageDataCache(const ImageDataCache&) = delete;
    ImageDataCache& operator=(const ImageDataCache&) = delete;

    // The application-wide cache of 1500 entries, made on first use.
    static ImageDataCache& instance();

    // A hit makes the path the most recently used. Constant time.
    std::optional<Entry> get(const std::string& path);
    std::optional<ImageMetadata> getMetadata(const std::string& path);

    // Replaces a present path's entry whole (evicting nothing), or adds the path, first evicting
    // the least recently used entry when the cache is full. The path becomes the most recent.
    void put(const std::string& path, Entry entry);

    // Does nothing for an absent path.
    void remove(const std::string& path);

    // The display metadata of a file through Exiv2; fields read before a failure are kept.
    // Errors are logged under "[Browser]" and never thrown; a file without Exif gives an empty
    // record silently. Touches no cache; any thread.
    static ImageMetadata readMetadata(const std::string& path);

private:
    using Recency = std::list<const std::string*>; // most recent first; points at the index's keys
    struct Node {
        Entry entry;
        Recency::iterator position;
    };
    using Index = std::unordered_map<std::string, Node>;

    // Moves the node's path to the front by relinking (no allocation).
    void touch(Node& node);

    const std::size_t capacity_;
    std::mutex mutex_;
    Index index_;
    Recency recency_;
};

} // namespace lumivant
