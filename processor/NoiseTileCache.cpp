#include "processor/NoiseTileCache.h"

#include "gpu/CommandEncoder.h"
#include "gpu/Function.h"
#include "gpu/Hash.h"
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

std::shared_ptr<TextureHolder> noise_tile(const void* command_queue, const std::string& kernel_name, std::uint64_t side,
                                          std::uint64_t key, const std::function<void(CommandEncoder&)>& parameters) {
    key = (key ^ fnv1a_hash(kernel_name)) * fnv1a_prime + side;
    Tiles& t = tiles();
    std::lock_guard lock(t.mutex);
    for (auto it = t.recent.begin(); it != t.recent.end(); ++it)
        if (it->queue == command_queue && it->key == key) {
            t.recent.splice(t.recent.begin(), t.recent, it);
            return it->texture;
        }
    TextureDesc desc;
    desc.width = side;
    desc.height = side;
    desc.pixel_format = TextureDesc::rgba16float;
    auto texture = TextureHolder::Make(command_queue, desc);
    Function(command_queue, kernel_name, false, {}).execute([&](CommandEncoder& encoder) {
        encoder.bind(texture);
        parameters(encoder);
        return CommandEncoder::Size{side, side, 1};
    });
    t.recent.push_front({command_queue, key, texture});
    if (t.recent.size() > kMaxTiles) t.recent.pop_back();
    return texture;
}

} // namespace lumivant
