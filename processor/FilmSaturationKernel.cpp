/*
 * Feeds the saturation shader two numbers: a fixed base level and the print saturation read from
 * the held State at setup.
 */
#include "processor/FilmSaturationKernel.h"

#include "processor/SafeParameters.h"

namespace lumivant {

FilmSaturationKernel::FilmSaturationKernel(const void* command_queue, const State& state,
                                           std::shared_ptr<TextureHolder> source,
                                           std::shared_ptr<TextureHolder> destination, bool wait_until_completed,
                                           const std::string& library_path)
    : StateKernel(command_queue, "kernel_film_saturation", state, std::move(source), std::move(destination),
                  wait_until_completed, library_path) {}

// Two floats, as in the film saturation row's bind_unused; a default states::Print supplies the
// second argument of mapped_within().
void FilmSaturationKernel::setup(CommandEncoder& encoder) {
    // The base is the pixel's grey (level 0).
    encoder.bind(0.0f, mapped_within(get_state().print_options.saturation, states::Print{}.saturation));
}

} // namespace lumivant
