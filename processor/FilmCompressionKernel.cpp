/*
 * Runs the film compression kernel with four numbers taken from the stage's own copy of the
 * State's section. That copy is made at construction and replaced by update(), so a later change
 * to the State reaches a launch only through update().
 */
#include "processor/FilmCompressionKernel.h"

#include "processor/SafeParameters.h"

namespace lumivant {

FilmCompression::FilmCompression(const void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
                                 std::shared_ptr<TextureHolder> destination, bool wait_until_completed,
                                 const std::string& library_path)
    : Kernel(command_queue, "kernel_lumivant_film_compression", std::move(source), std::move(destination),
             wait_until_completed, library_path),
      section_(state.film_compression) {}

void FilmCompression::setup(CommandEncoder& encoder) {
    const states::FilmCompression neutral;
    // Only the white point is divided by 100: 80 is bound as 0.8.
    encoder.bind(mapped_within(section_.impact, neutral.impact), mapped_within(section_.range, neutral.range),
                 value_within(section_.white_point, neutral.white_point) / 100.0f,
                 mapped_within(section_.color_density, neutral.color_density));
}

} // namespace lumivant
