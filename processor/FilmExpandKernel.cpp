/*
 * Hands the expand kernel its two end points, blend strength and blend mode. They are read through
 * get_state() during setup, so a launch uses the State held at that moment.
 */
#include "processor/FilmExpandKernel.h"

#include "processor/SafeParameters.h"

namespace lumivant {

FilmExpandKernel::FilmExpandKernel(const void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
                                   std::shared_ptr<TextureHolder> destination, bool wait_until_completed,
                                   const std::string& library_path)
    : StateKernel(command_queue, "kernel_film_expand", state, std::move(source), std::move(destination),
                  wait_until_completed, library_path) {}

void FilmExpandKernel::setup(CommandEncoder& encoder) {
    const states::Expand& expand = get_state().expand;
    const states::Expand neutral;
    // Blacks and whites are divided by 100, so 25 is bound as 0.25, while impact is bound
    // undivided and the mode unchanged.
    encoder.bind(value_within(expand.blacks, neutral.blacks) / 100.0f,
                 value_within(expand.whites, neutral.whites) / 100.0f,
                 value_within(expand.value.impact, 0.0f, 1.0f, neutral.value.impact), expand.value.mode);
}

} // namespace lumivant
