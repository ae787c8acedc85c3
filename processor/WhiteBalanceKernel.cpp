/*
 * Supplies the white balance kernel with its two parameters, temperature and tint, read from the
 * state whenever setup is called. Both go through mapped_within against a default-constructed
 * WhiteBalance, which provides the reference ranges.
 */
#include "processor/WhiteBalanceKernel.h"

#include "processor/SafeParameters.h"

namespace lumivant {

WBKernel::WBKernel(const void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
                   std::shared_ptr<TextureHolder> destination, bool wait_until_completed,
                   const std::string& library_path)
    : StateKernel(command_queue, "kernel_white_balance", state, std::move(source), std::move(destination),
                  wait_until_completed, library_path) {}

void WBKernel::setup(CommandEncoder& encoder) {
    const states::WhiteBalance& wb = get_state().input.wb;
    const states::WhiteBalance neutral;
    encoder.bind(mapped_within(wb.temperature, neutral.temperature), mapped_within(wb.tint, neutral.tint));
}

} // namespace lumivant
