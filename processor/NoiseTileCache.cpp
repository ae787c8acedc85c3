/*
 * Runs a noise kernel into a new square texture on the first request and hands the same shared
 * texture to later requests for it. The caller's reference keeps a tile alive after the cache has
 * let it go.
 */
#include "processor/NoiseTileCache.h"

#include "gpu/CommandEncoder.h"
#include "gpu/Function.h"
#include "gpu/Hash.h"
#include "gpu/RecentPerQueue.h"
#include "gpu/TextureHolder.h"


namespace lumivant {

namespace {

constexpr std::size_t kMaxTiles = 8;

// Never destroyed: no texture is released after the driver.
RecentPerQueue<std::uint64_t, std::shared_ptr<TextureHolder>>& tiles() {
    static auto* instance = new RecentPerQueue<std::uint64_t, std::shared_ptr<TextureHolder>>(kMaxTiles);
    return *instance;
}

} // namespace

std::shared_ptr<TextureHolder> noise_tile(const void* command_queue, const std::string& kernel_name, std::uint64_t side,
                                          std::uint64_t key, const std::function<void(CommandEncoder&)>& parameters) {
    // Folds kernel name and side into the caller's key, wrapping at 64 bits; with the same name
    // and key, sides 256 and 512 give keys 256 apart.
    key = (key ^ fnv1a_hash(kernel_name)) * fnv1a_prime + side;
    auto& t = tiles();
    // Held from the lookup to the add, so that two callers missing the same tile do not both make
    // it.
    const auto lock = t.lock();
    if (auto kept = t.find(command_queue, key)) return *kept;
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
    t.add(command_queue, key, texture);
    return texture;
}

void release_noise_tiles() { tiles().clear(); }

} // namespace lumivant
