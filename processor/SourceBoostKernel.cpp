/*
 * Binds the input section's exposure and developer settings for one kernel launch, reading them
 * from the private State copy at setup time, so a set_state() call takes effect at the next setup.
 */
#include "processor/SourceBoostKernel.h"

#include "processor/SafeParameters.h"

namespace lumivant {

SourceBoost::SourceBoost(const void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
                         std::shared_ptr<TextureHolder> destination, bool wait_until_completed,
                         const std::string& library_path)
    : StateKernel(command_queue, "kernel_lumivant_source_boost", state, std::move(source), std::move(destination),
                  wait_until_completed, library_path) {}

void SourceBoost::setup(CommandEncoder& encoder) {
    // The exposure record's own enabled flag is not consulted.
    const states::Camera::Exposure neutral_exposure;
    // A default-constructed record supplies limits and fallback, so a stored exposure with a
    // corrupt min or max cannot widen its own range.
    const states::Camera::Exposure& exposure = get_state().input.camera.exposure;
    const states::Developer& developer = get_state().input.developer;
    const states::Developer neutral;
    // The developer values are bound even when it is off; the last argument tells the kernel which
    // case applies.
    encoder.bind(
        value_within(exposure.compensation, neutral_exposure.min, neutral_exposure.max, neutral_exposure.compensation),
        mapped_within(developer.contrast, neutral.contrast),
        mapped_within(developer.midtone_point, neutral.midtone_point),
        mapped_within(developer.color_contrast, neutral.color_contrast),
        mapped_within(developer.color_boost, neutral.color_boost),
        static_cast<std::uint32_t>(developer.enabled ? 1 : 0));
}

} // namespace lumivant
