#include "processor/PointwiseCubeCache.h"

#include "gpu/CommandEncoder.h"
#include "gpu/MemoryHolder.h"
#include "gpu/MemoryPool.h"
#include "gpu/RecentPerQueue.h"
#include "gpu/TextureHolder.h"

#include <string>
#include <vector>

namespace lumivant::processor {

namespace {

constexpr std::size_t kMaxCubes = 6; // 65^3 float texels: 4.4 MB each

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

// What a cube is kept with: the objects its key names by identity stay alive while it is kept.
struct KeptCube {
    std::vector<std::shared_ptr<const void>> kept;
    std::shared_ptr<TextureHolder> texture;
};

// Never destroyed: no texture is released after the driver.
RecentPerQueue<std::string, KeptCube>& cubes() {
    static auto* instance = new RecentPerQueue<std::string, KeptCube>(kMaxCubes);
    return *instance;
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
    auto& c = cubes();
    const auto lock = c.lock();
    if (auto kept = c.find(command_queue, key.bytes)) return kept->texture;
    TextureDesc desc;
    desc.width = desc.height = desc.depth = static_cast<std::uint64_t>(side);
    desc.type = TextureDesc::i3D;
    desc.pixel_format = TextureDesc::rgba32float;
    desc.label = "baked colour cube";
    auto texture = MemoryPool::instance().texture(command_queue, desc);
    bake(texture);
    c.add(command_queue, std::move(key.bytes), KeptCube{std::move(key.kept), texture});
    return texture;
}

void release_baked_cubes() { cubes().clear(); }

} // namespace lumivant::processor
