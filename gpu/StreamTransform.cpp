/*
 * Sets up the kernel that applies a colour space's curves, matrices and cube table to a texture,
 * and keeps the cubes made from such tables for reuse. setup asks the shared cache for the cube of
 * its queue, space and direction; the cache chooses a table, widens it to RGBA, uploads it and
 * hands the same object to later calls with an equal key. When no cube comes back, a one-texel
 * cube is bound and the table is switched off, so the kernel's texture argument is filled either
 * way. The cache and the fallback cubes have a mutex each.
 */
#include "gpu/StreamTransform.h"

#include "gpu/CLut.h"
#include "gpu/CommandEncoder.h"
#include "gpu/TextureHolder.h"

#include <map>
#include <mutex>
#include <vector>

namespace lumivant {

namespace {

// The one-texel cube bound where no table could be loaded: one per queue, kept for the process
// (never released after the driver), so that every transform binds the same texture.
std::shared_ptr<TextureHolder> fallback_cube(const void* queue) {
    static auto* mutex = new std::mutex();
    static auto* cubes = new std::map<const void*, std::shared_ptr<TextureHolder>>();
    std::lock_guard lock(*mutex);
    // A new queue gets an empty entry here. Should Make throw, the entry stays empty and the next
    // call tries again.
    auto& cube = (*cubes)[queue];
    if (!cube) {
        TextureDesc desc;
        desc.width = desc.height = desc.depth = 1;
        desc.type = TextureDesc::i3D;
        const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        cube = TextureHolder::Make(queue, desc, zero);
    }
    return cube;
}

// One texel of four zeros, marked as not enabled. It is a single static object, so the address of
// its data, which goes into the cache key, is the same on every call.
const LutParameters& default_table() {
    static const LutParameters table = [] {
        LutParameters t;
        t.enabled = 0;
        t.size = 1;
        t.channels = 4;
        t.data = std::make_shared<const std::vector<float>>(4, 0.0f);
        return t;
    }();
    return table;
}

// The result refers into `space` or to the static default, so it must not be kept longer than the
// space. A table that is not enabled for its direction gives the default.
const LutParameters& table_for(const ColorSpace& space, int direction) {
    if (direction == LMVT_Inverse && space.transform_lut.inverse.enabled != 0)
        return space.transform_lut.inverse;
    if (direction == LMVT_Forward && space.transform_lut.forward.enabled != 0)
        return space.transform_lut.forward;
    return default_table();
}

// The table as RGBA texels; empty when the data is missing or shorter than size³ texels.
std::vector<float> rgba_cube(const LutParameters& table) {
    // The first factor is widened so that the product is taken in 64 bits: a size of 2048 gives
    // 2^33 texels, which 32 bits cannot hold.
    const std::uint64_t texels = std::uint64_t{table.size} * table.size * table.size;
    if (!table.data || table.channels < 3 || table.channels > 4 || table.data->size() < texels * table.channels)
        return {};
    // Filled with 1 beforehand, so a table of three channels gets an alpha of 1; one of four
    // overwrites it.
    std::vector<float> rgba(texels * 4, 1.0f);
    for (std::uint64_t i = 0; i < texels; ++i)
        for (std::uint32_t c = 0; c < table.channels; ++c)
            rgba[i * 4 + c] = (*table.data)[i * table.channels + c];
    return rgba;
}

} // namespace

StreamTransformLutCache& StreamTransformLutCache::instance() {
    static StreamTransformLutCache cache;
    return cache;
}

std::shared_ptr<CLut> StreamTransformLutCache::get(const void* command_queue, const ColorSpace& space,
                                                   int direction) {
    const LutParameters& table = table_for(space, direction);
    const auto& params = space.transform_func;
    // Held through the upload as well, so two threads asking for the same cube do not build it
    // twice; the second waits and finds it.
    std::lock_guard lock(mutex_);
    // The table enters the key by the address of its data, not by its texels, and the two bases as
    // hundredths cut to whole numbers (2.5 gives 250).
    const Key key{command_queue,
                  space.id,
                  direction,
                  space.type,
                  static_cast<std::uint64_t>(params.log.base * 100.0f),
                  static_cast<std::uint64_t>(params.gamma.base * 100.0f),
                  space.expandable,
                  params.log.enabled,
                  params.gamma.enabled,
                  table.data.get()};
    if (const auto found = cache_.find(key); found != cache_.end())
        return found->second;
    const std::vector<float> rgba = rgba_cube(table);
    if (rgba.empty())
        return {};
    auto cube = std::make_shared<CLutCubeInput>(command_queue);
    // A failed load is not stored, so a later call with the same key tries again.
    if (!cube->load_from_cube(rgba, table.size).ok())
        return {};
    cache_.emplace(key, cube);
    return cube;
}

StreamTransform::StreamTransform(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
                                 const std::shared_ptr<TextureHolder>& destination, const ColorSpace& space,
                                 int direction, float impact, bool wait_until_completed,
                                 const std::string& library_path)
    : Kernel(command_queue, "kernel_stream_transform_ext", source, destination, wait_until_completed, library_path),
      space_(space), direction_(direction), impact_(impact) {}

void StreamTransform::setup(CommandEncoder& encoder) {
    const auto cube = StreamTransformLutCache::instance().get(get_command_queue(), space_, direction_);
    std::shared_ptr<TextureHolder> cube_texture = cube ? cube->get_texture() : nullptr;
    // The default table yields a valid cube too, so having a texture does not by itself mean that
    // a table applies; the space's enabled flag decides.
    bool lut_enabled = false;
    if (cube_texture) {
        const bool forward = direction_ == LMVT_Forward && space_.transform_lut.is_identity == 0;
        lut_enabled = (forward ? space_.transform_lut.forward.enabled : space_.transform_lut.inverse.enabled) != 0;
    } else {
        // No cube could be loaded: bind a one-texel cube and leave the table out.
        cube_texture = fallback_cube(get_command_queue());
    }
    const auto& params = space_.transform_func;
    encoder.bind(cube_texture, CommandEncoder::bytes_of(params.gamma), CommandEncoder::bytes_of(params.log),
                 CommandEncoder::bytes_of(params.cs_forward_matrix), CommandEncoder::bytes_of(params.cs_inverse_matrix),
                 static_cast<std::int32_t>(direction_), static_cast<std::uint32_t>(lut_enabled ? 1 : 0),
                 static_cast<std::uint32_t>(params.is_identity == 0 ? 1 : 0), impact_);
}

} // namespace lumivant
