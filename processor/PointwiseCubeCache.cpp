#include "processor/PointwiseCubeCache.h"

#include "gpu/CommandEncoder.h"
#include "gpu/MemoryHolder.h"
#include "gpu/QueueContext.h"
#include "gpu/TextureHolder.h"
#include "gpu/TextureStorage.h"

#include <list>
#include <mutex>
#include <string>
#include <vector>

namespace lumivant::processor {

namespace {

// Records what a binding binds: values as their bytes, buffers and textures by identity.
class KeyEncoder final : public CommandEncoder {
public:
    std::string bytes;
    std::vector<std::shared_ptr<const void>> kept;

    using CommandEncoder::set;
    std::size_t get_block_max_size() const override { return 1; }
    void set(const void* data, std::size_t size, int index) override {
        append(&index, sizeof(index));
        append(&size, sizeof(size));
        append(data, size);
        bound_in_order(index);
    }
    void set(const std::shared_ptr<MemoryHolder>& buffer, int index) override {
        keep(buffer, index);
        bound_in_order(index);
    }
    void set(const std::shared_ptr<TextureHolder>& texture, int index) override {
        keep(texture, index);
        bound_in_order(index + argument_count(texture) - 1);
    }

private:
    void append(const void* data, std::size_t size) { bytes.append(static_cast<const char*>(data), size); }
    void keep(const std::shared_ptr<const void>& object, int index) {
        const void* identity = object.get();
        append(&index, sizeof(index));
        append(&identity, sizeof(identity));
        kept.push_back(object);
    }
};

// A kept cube: the objects its key names by identity stay alive while it is kept.
struct KeptCube {
    const void* context = nullptr;
    TextureStorage storage = TextureStorage::buffer;
    std::string key;
    std::vector<std::shared_ptr<const void>> kept;
    std::shared_ptr<TextureHolder> texture;
};

// The cubes kept, the most recently used first.
struct Cubes {
    std::mutex mutex;
    std::list<KeptCube> recent;
};

// Never destroyed: no texture is released after the driver.
Cubes& cubes() {
    static auto* instance = new Cubes();
    return *instance;
}

std::uint64_t bytes_locked(const Cubes& c) {
    std::uint64_t bytes = 0;
    for (const KeptCube& cube : c.recent)
        bytes += cube.texture->get_length();
    return bytes;
}

// The least recently used go until the rest fit; the one used last always stays.
void keep_within_limit(Cubes& c) {
    std::uint64_t bytes = bytes_locked(c);
    while (bytes > baked_cube_byte_limit && c.recent.size() > 1) {
        bytes -= c.recent.back().texture->get_length();
        c.recent.pop_back();
    }
}

} // namespace

std::shared_ptr<TextureHolder> baked_cube(const void* command_queue, const std::vector<RunMember>& slots, int side,
                                          const CubeDomain& domain,
                                          const std::function<void(const std::shared_ptr<TextureHolder>&)>& bake) {
    KeyEncoder key;
    key.bind(side, domain.low, domain.scale, domain.power);
    for (const RunMember& member : slots) {
        key.bind(member.kernel != nullptr);
        if (!member.kernel) continue;
        if (member.stage->pointwise->cube_key)
            member.stage->pointwise->cube_key(*member.kernel, key);
        else
            member.kernel->setup(key);
    }
    const void* context = queue_context(command_queue);
    const TextureStorage storage = texture_storage(command_queue);
    auto& c = cubes();
    // Bakes run one at a time: two queues asking for one cube at once bake it once.
    std::lock_guard lock(c.mutex);
    for (auto it = c.recent.begin(); it != c.recent.end(); ++it)
        if (it->context == context && it->storage == storage && it->key == key.bytes) {
            c.recent.splice(c.recent.begin(), c.recent, it);
            return it->texture;
        }
    TextureDesc desc;
    desc.width = desc.height = desc.depth = static_cast<std::uint64_t>(side);
    desc.type = TextureDesc::i3D;
    desc.pixel_format = TextureDesc::rgba32float;
    desc.label = "baked colour cube";
    // Not from the queue's pool: the pool would hand it to that queue's next run while another
    // queue's run still reads it.
    auto texture = TextureHolder::Make(command_queue, desc);
    bake(texture);
    c.recent.push_front(KeptCube{context, storage, std::move(key.bytes), std::move(key.kept), texture});
    keep_within_limit(c);
    return texture;
}

void release_baked_cubes() {
    auto& c = cubes();
    std::lock_guard lock(c.mutex);
    c.recent.clear();
}

std::uint64_t baked_cube_bytes() {
    auto& c = cubes();
    std::lock_guard lock(c.mutex);
    return bytes_locked(c);
}

} // namespace lumivant::processor
