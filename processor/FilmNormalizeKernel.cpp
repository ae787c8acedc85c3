/*
 * Launches one kernel whose extra argument, the direction, is fixed at construction, so converting
 * the other way takes another instance; setup() binds it for the run.
 */
#include "processor/FilmNormalizeKernel.h"

namespace lumivant {

FilmNormalizeKernel::FilmNormalizeKernel(const void* command_queue, std::shared_ptr<TextureHolder> source,
                                         std::shared_ptr<TextureHolder> destination, bool direction,
                                         bool wait_until_completed, const std::string& library_path)
    : Kernel(command_queue, "kernel_lumivant_clut_normalize", std::move(source), std::move(destination),
             wait_until_completed, library_path),
      direction_(direction) {}

void FilmNormalizeKernel::setup(CommandEncoder& encoder) { encoder.bind(direction_); }

} // namespace lumivant
