/*
 * Lets a neighbour-reading kernel run in place by giving it a pooled copy as its source.
 */
#include "processor/SourceCopy.h"

#include "gpu/MemoryPool.h"
#include "gpu/PassKernel.h"

namespace lumivant {

void launch_reading_a_copy_in_place(const Kernel& kernel, const TextureLaunch& launch) {
    const auto source = kernel.get_source();
    const auto destination = kernel.get_destination();
    if (!source || !destination)
        return;
    if (source != destination) {
        launch(source, destination);
        return;
    }
    const void* queue = kernel.get_command_queue();
    const auto copy = MemoryPool::instance().texture(queue, source->get_desc());
    // The copy must be issued before the launch, which overwrites the original texels while still
    // needing their old values.
    PassKernel(queue, source, copy, kernel.get_wait_completed(), kernel.get_library_path()).process();
    launch(copy, destination);
}

} // namespace lumivant
