/*
 * Fixes the kernel name and passes everything else to Kernel; both texture pointers are moved, so
 * no extra reference is taken here.
 */
#include "gpu/PassKernel.h"

namespace lumivant {

PassKernel::PassKernel(const void* command_queue, std::shared_ptr<TextureHolder> source,
                       std::shared_ptr<TextureHolder> destination, bool wait_until_completed,
                       const std::string& library_path)
    : Kernel(command_queue, "kernel_lumivant_pass", std::move(source), std::move(destination), wait_until_completed,
             library_path) {}

} // namespace lumivant
