/*
 * Makes the kernel benchmarks' textures on the shared bench queue, with a repeatable pattern or
 * without contents.
 */
#include "support/KernelBench.h"

#include "support/BenchQueue.h"

#include <vector>

namespace lumivant::bench {

std::shared_ptr<TextureHolder> benchTexture(std::uint64_t width, std::uint64_t height, bool filled) {
    TextureDesc desc;
    desc.width = width;
    desc.height = height;
    if (!filled)
        return TextureHolder::Make(benchQueue(), desc);
    std::vector<float> values(width * height * 4);
    // Index 1 gives 0.761 and index 2 gives 0.522: neighbours differ, every run alike.
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<float>((i * 2654435761u) % 1000) / 1000.0f;
    return TextureHolder::Make(benchQueue(), desc, values.data());
}

} // namespace lumivant::bench
