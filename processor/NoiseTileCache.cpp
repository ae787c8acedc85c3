#include "processor/NoiseTileCache.h"

#include "gpu/TextureHolder.h"

#include <list>
#include <mutex>

namespace lumivant {

namespace {

constexpr std::size_t kMaxTiles = 8;

struct Tile {
    const void* queue;
    std::uint64_t key;
    std::shared_ptr<TextureHolder> texture;
};

struct Tiles {
    std::mutex mutex;
    std::list<Tile> recent; // most recently used first
};

Tiles& tiles() {
    static Tiles* instance = new Tiles(); // never destroyed: no texture is released after the driver
    return *instance;
}

} // namespace

std::shared_ptr<TextureHolder> noise_tile(const void* command_queue, std::uint64_t key,
                                          const std::function<std::shared_ptr<TextureHolder>()>& make) {
    Tiles& t = tiles();
    std::lock_guard lock(t.mutex);
    for (auto it = t.recent.begin(); it != t.recent.end(); ++it)
        if (it->queue == command_queue && it->key == key) {
            t.recent.splice(t.recent.begin(), t.recent, it);
            return it->texture;
        }
    auto texture = make();
    t.recent.push_front({command_queue, key, texture});
    if (t.recent.size() > kMaxTiles) t.recent.pop_back();
    return texture;
}

} // namespace lumivant
