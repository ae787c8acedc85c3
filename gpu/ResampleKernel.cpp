/*
 * Picks one of four filter kernels by mode at construction and runs it through Kernel. Only the
 * in-place case needs work of its own: it swaps a temporary copy in as the source for one run.
 */
#include "gpu/ResampleKernel.h"

#include "gpu/PassKernel.h"
#include "gpu/TextureHolder.h"

#include <stdexcept>

namespace lumivant {

namespace {
// Runs before the base class is built, so a bad mode throws before any kernel is made. Mode 2
// gives "kernel_smooth_bicubic"; -1 and 4 throw.
const std::string& name_for_mode(int mode) {
    const auto& names = ResampleKernel::kernel_names();
    if (mode < 0 || mode >= static_cast<int>(names.size()))
        throw std::invalid_argument("ResampleKernel: unknown interpolation mode " + std::to_string(mode));
    return names[static_cast<std::size_t>(mode)];
}
} // namespace

const std::array<std::string, 4>& ResampleKernel::kernel_names() {
    static const std::array<std::string, 4> names = {"kernel_bilinear", "kernel_bicubic", "kernel_smooth_bicubic",
                                                     "kernel_box_average"};
    return names;
}

ResampleKernel::ResampleKernel(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
                               const std::shared_ptr<TextureHolder>& destination, int mode, bool wait_until_completed,
                               const std::string& library_path)
    : Kernel(command_queue, name_for_mode(mode), source, destination, wait_until_completed, library_path) {}

void ResampleKernel::process() {
    const auto source = get_source();
    if (source && source == get_destination()) {
        // Resampled from a copy: a kernel may not read texels that other items of it write.
        auto copy = TextureHolder::Make(get_command_queue(), source->get_desc());
        // The copy has the source's description, so this pass keeps the size and does not
        // resample.
        PassKernel(get_command_queue(), source, copy, get_wait_completed(), get_library_path()).process();
        set_source(copy);
        try {
            Kernel::process();
        } catch (...) {
            // The caller's source is put back on failure too; otherwise later runs would go on
            // reading the stale copy.
            set_source(source);
            throw;
        }
        set_source(source);
        return;
    }
    Kernel::process();
}

} // namespace lumivant
