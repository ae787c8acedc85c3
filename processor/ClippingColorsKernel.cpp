/*
 * Hands the two clipping thresholds to the overlay's GPU kernel. Both constructors end in the one
 * taking Options, so a kernel built without them starts at 0 and 1, and setup passes on whatever
 * set_options stored last.
 */
#include "processor/ClippingColorsKernel.h"

namespace lumivant {

ClippingColorsKernel::ClippingColorsKernel(const void* command_queue, std::shared_ptr<TextureHolder> source,
                                           std::shared_ptr<TextureHolder> destination, bool wait_until_completed,
                                           const std::string& library_path)
    : ClippingColorsKernel(command_queue, Options{}, std::move(source), std::move(destination), wait_until_completed,
                           library_path) {}

ClippingColorsKernel::ClippingColorsKernel(const void* command_queue, const Options& options,
                                           std::shared_ptr<TextureHolder> source,
                                           std::shared_ptr<TextureHolder> destination, bool wait_until_completed,
                                           const std::string& library_path)
    : Kernel(command_queue, "kernel_clipping_colors", std::move(source), std::move(destination), wait_until_completed,
             library_path),
      options_(options) {}

// The low threshold goes first; this order has to follow the kernel's parameter list.
void ClippingColorsKernel::setup(CommandEncoder& encoder) { encoder.bind(options_.low, options_.high); }

} // namespace lumivant
