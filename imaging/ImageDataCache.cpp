/*
 * Joins a hash index, which owns paths and entries, to a recency list of pointers to the index's
 * keys. Each node stores its list position, so refreshing or removing a path needs no list search.
 * Both containers change together under the mutex, holding the same paths whenever it is released.
 */
#include "imaging/ImageDataCache.h"

#include <algorithm>
#include <utility>

namespace lumivant {

ImageDataCache::ImageDataCache(std::size_t capacity) : capacity_(std::max<std::size_t>(capacity, 1)) {
    index_.reserve(2 * capacity_);
}

ImageDataCache& ImageDataCache::instance() {
    static ImageDataCache cache(1500);
    return cache;
}

// Splicing keeps the iterator valid, so position needs no update.
void ImageDataCache::touch(Node& node) { recency_.splice(recency_.begin(), recency_, node.position); }

std::optional<ImageDataCache::Entry> ImageDataCache::get(const std::string& path) {
    std::lock_guard lock(mutex_);
    const auto found = index_.find(path);
    if (found == index_.end()) {
        return std::nullopt;
    }
    touch(found->second);
    return found->second.entry;
}

std::optional<ImageMetadata> ImageDataCache::getMetadata(const std::string& path) {
    std::lock_guard lock(mutex_);
    const auto found = index_.find(path);
    if (found == index_.end()) {
        return std::nullopt;
    }
    touch(found->second);
    return found->second.entry.metadata;
}

void ImageDataCache::put(const std::string& path, Entry entry) {
    std::lock_guard lock(mutex_);
    const auto found = index_.find(path);
    if (found != index_.end()) {
        found->second.entry = std::move(entry);
        touch(found->second);
        return;
    }
    if (index_.size() >= capacity_) {
        // Looked up before the pop, which discards the pointer to the key; capacity is at least 1,
        // so a full cache has a back element.
        const auto victim = index_.find(*recency_.back());
        recency_.pop_back();
        index_.erase(victim);
    }
    // The list node first, so a failed allocation leaves index and list holding the same paths.
    recency_.push_front(nullptr);
    try {
        const auto inserted = index_.emplace(path, Node{std::move(entry), recency_.begin()}).first;
        // The key's address exists only after insertion and survives even a rehash.
        recency_.front() = &inserted->first;
    } catch (...) {
        // A leftover null would be dereferenced by a later eviction.
        recency_.pop_front();
        throw;
    }
}

void ImageDataCache::remove(const std::string& path) {
    std::lock_guard lock(mutex_);
    const auto found = index_.find(path);
    if (found == index_.end()) {
        return;
    }
    // List first: erasing the node destroys the stored position.
    recency_.erase(found->second.position);
    index_.erase(found);
}

} // namespace lumivant
