/*
 * Lets a film stage use its resampling base for an intermediate copy while keeping its own
 * destination apart. The base is constructed without a destination; resample_into lends it one for
 * a single run and then takes it away.
 */
#include "processor/WorkingCopyKernel.h"

#include "gpu/MemoryPool.h"
#include "gpu/TextureHolder.h"

namespace lumivant {

WorkingCopyKernel::WorkingCopyKernel(const void* command_queue, const State& state,
                                     std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
                                     int mode, bool wait, const std::string& library_path)
    : ResampleKernel(command_queue, std::move(source), nullptr, mode, wait, library_path), state_(state),
      destination_(std::move(destination)) {}

WorkingCopyKernel::~WorkingCopyKernel() = default;

std::shared_ptr<TextureHolder> WorkingCopyKernel::working_texture(const TextureHolder& source,
                                                                  const WorkingSize& size) const {
    // Starting from the source's description keeps its other properties, such as the pixel format,
    // the same in the working texture.
    TextureDesc desc = source.get_desc();
    desc.width = size.width;
    desc.height = size.height;
    desc.mem_flags = 8;
    return MemoryPool::instance().texture(get_command_queue(), desc);
}

std::array<std::shared_ptr<TextureHolder>, 4> WorkingCopyKernel::working_textures(const TextureHolder& source,
                                                                                  const WorkingSize& size) const {
    return {working_texture(source, size), working_texture(source, size), working_texture(source, size),
            working_texture(source, size)};
}

void WorkingCopyKernel::resample_into(const std::shared_ptr<TextureHolder>& copy) {
    // The qualified calls bypass virtual dispatch: the override of set_destination here would
    // replace the stage's own destination_ instead, and an override of process in a derived stage
    // would be entered in place of the resampling.
    Kernel::set_destination(copy);
    Kernel::process();
    // The copy goes back to its owner: the base keeps no texture of the run.
    Kernel::set_destination(nullptr);
}

} // namespace lumivant
