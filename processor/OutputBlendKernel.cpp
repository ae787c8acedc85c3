#include "processor/OutputBlendKernel.h"

#include "gpu/PassKernel.h"

#include <utility>

namespace lumivant {

OutputBlendKernel::OutputBlendKernel(const void* command_queue, const State& state,
                                     std::shared_ptr<TextureHolder> original, std::shared_ptr<TextureHolder> source,
                                     std::shared_ptr<TextureHolder> destination, bool wait_until_completed,
                                     const std::string& library_path)
    : Kernel(command_queue, "kernel_lumivant_output_blend", std::move(source), std::move(destination),
             wait_until_completed, library_path),
      state_(state), original_(std::move(original)) {}

void OutputBlendKernel::process(const std::shared_ptr<TextureHolder>& source,
                                const std::shared_ptr<TextureHolder>& destination) {
    if (!std::exchange(applied_by_run_, false)) {
        // In place over the unprocessed image itself (a film run on its source), the blend would
        // mix each texel with itself.
        if (source && source == destination && (!original_ || original_ == source)) return;
        Kernel::process(source, destination);
        return;
    }
    if (source && destination && source != destination) {
        PassKernel(get_command_queue(), source, destination, false, get_library_path()).process();
    }
}

void OutputBlendKernel::setup(CommandEncoder& encoder) {
    // Without an unprocessed image the processed one stands in for it (opacity then changes nothing).
    encoder.bind(original_ ? original_ : get_source(), opacity());
}

} // namespace lumivant
